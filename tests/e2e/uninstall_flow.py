"""The panel's Uninstall as a user goes through it, with stand-ins for what a test must never
touch: an administrator runner that runs the command as the test's own user (recording it
first), and a package manager that answers and records as dpkg would. Only a build made for the
tests reads them (TAVRIN_TEST_STAND_INS). Nothing here runs as administrator, and the only driver
stopped is the session's own."""

from __future__ import annotations

import os
from pathlib import Path

import e2e


def write_runner(folder: Path) -> Path:
    """An administrator runner that writes the command it is given to FOLDER/admin-command and
    runs it with /bin/sh, as the test's user; its exit status is the command's."""
    runner = folder / "admin-runner"
    runner.write_text('#!/bin/sh\nprintf %s "$1" > "${0%/*}/admin-command"\n'
                      'exec /bin/sh -c "$1"\n')
    runner.chmod(0o755)
    return runner


def write_package_manager(folder: Path, program: Path) -> Path:
    """A package manager that holds `program` in the package tavrin until it is asked to remove
    tavrin; every call's arguments go to FOLDER/package-manager-asked, each ended by a NUL, and the
    call by a record separator (a path may hold a line break)."""
    manager = folder / "dpkg"
    manager.write_text(f"""#!/bin/sh
dir="${{0%/*}}"
{{ printf '%s\\0' "$@"; printf '\\036'; }} >> "$dir/package-manager-asked"
case "$1" in
-S)
  if [ ! -e "$dir/removed" ] && [ "$2" = '{program}' ]; then
    printf 'tavrin: %s\\n' "$2"
    exit 0
  fi
  echo "dpkg-query: no path found matching pattern $2" >&2
  exit 1 ;;
--remove)
  [ "$2" = tavrin ] && : > "$dir/removed" && exit 0
  exit 1 ;;
esac
exit 2
""")
    manager.chmod(0o755)
    return manager


def windows_named_tavrin(session: e2e.Session) -> int:
    return session.windows_titled("Tavrin")


def choose_uninstall(session: e2e.Session) -> None:
    """Chooses Uninstall from the application menu."""
    # The application menu's title sits at the left of the menu bar, above the content; About is
    # its first item and Uninstall its second.
    session.click(22, -session.menu_height / 2)
    session.keys("Down", "Down", "Return")


def uninstall(session: e2e.Session) -> None:
    """Chooses Uninstall, accepts the confirmation, waits for the success alert and dismisses it;
    the panel then ends, with status 0, and so has the session's driver. Both are forgotten by the
    session."""
    driver = next(p for name, p in session.processes if name == "driverd")
    choose_uninstall(session)
    e2e.poll(lambda: windows_named_tavrin(session) == 2, "the confirmation alert", timeout=10)
    session.keys("Return")  # its default button, Uninstall
    e2e.poll(lambda: driver.poll() is not None, "the driver to be stopped", timeout=30)
    e2e.poll(lambda: windows_named_tavrin(session) == 2, "the success alert", timeout=10)
    session.keys("Return")
    e2e.poll(lambda: session.panel.poll() is not None, "the panel to end", timeout=10)
    e2e.check(session.finish(session.panel) == 0,
              f"the panel ended with {session.panel.returncode}: {session.log('panel')}")
    e2e.check(session.finish(driver) == 0 and "stopped" in session.log("driverd"),
              f"the driver did not stop cleanly: {session.log('driverd')}")


def refused(session: e2e.Session) -> None:
    """Chooses Uninstall and waits for the status line to say why nothing is done: no alert
    opens, and the panel and its driver go on."""
    e2e.check(e2e.ink_extent(session.shot(), *e2e.STATUS_LINE, e2e.ACCENT) is None,
              "the status line says something before the uninstall")
    choose_uninstall(session)
    e2e.poll(lambda: e2e.ink_extent(session.shot(), *e2e.STATUS_LINE, e2e.ACCENT) is not None,
             "the status line to say why nothing is removed", timeout=10)
    e2e.check(windows_named_tavrin(session) == 1, "an alert opened")
    session.assert_alive()


def nothing_to_uninstall(session: e2e.Session) -> None:
    """Chooses Uninstall, waits for the alert that says nothing is installed and dismisses it;
    the panel and its driver go on."""
    choose_uninstall(session)
    e2e.poll(lambda: windows_named_tavrin(session) == 2, "the nothing-installed alert",
             timeout=10)
    session.keys("Return")
    e2e.poll(lambda: windows_named_tavrin(session) == 1, "the alert to close", timeout=10)
    session.assert_alive()


def asked(folder: Path) -> list[list[str]]:
    """What the package manager was asked, one list of arguments a call."""
    path = folder / "package-manager-asked"
    if not path.exists():
        return []
    return [call.split("\0")[:-1] for call in path.read_text().split("\x1e")[:-1]]
