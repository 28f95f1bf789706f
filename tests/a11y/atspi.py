"""Shared helpers of the accessibility tests: the panel as a screen reader meets it, over the real
accessibility bus.

An `A11ySession` is an end-to-end session (its own X display, driver and panel; see ../e2e/e2e.py)
that first starts, in its private runtime folder, a D-Bus session bus and the AT-SPI stack on it:
the accessibility bus launcher (with screen-reader support on, as a screen reader asks for it)
and the registry. The test itself is the screen reader: it reads the panel through pyatspi, the
client library screen readers use, and calls the bus directly with python3-dbus where pyatspi
has no word for it. Nothing here reaches the user's own desktop bus or display: the environment
is pointed at the private ones before either library is loaded. Everything started is stopped
with the session, by process.

pyatspi and python3-dbus come as Debian packages, for the system's Python: run these with it.
"""

from __future__ import annotations

import os
import select
import signal
import sys
import time
from pathlib import Path
from typing import Callable, Iterable, Optional

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))

import e2e  # noqa: E402  pylint: disable=wrong-import-position

LAUNCHER = "/usr/libexec/at-spi-bus-launcher"
REGISTRY = "/usr/libexec/at-spi2-registryd"
REGISTRY_NAME = "org.a11y.atspi.Registry"
PROPERTIES = "org.freedesktop.DBus.Properties"
ACCESSIBLE = "org.a11y.atspi.Accessible"

# The roles of a strip's controls as AT-SPI names them, and their names in both languages.
STRIP = (  # (role, English name, Spanish name), %d the channel number
    ("check box", "Channel %d visible", "Canal %d visible"),
    ("text", "Channel %d name", "Canal %d nombre"),
    ("progress bar", "Channel %d level", "Canal %d nivel"),
    ("slider", "Channel %d volume", "Canal %d volumen"),
    ("check box", "Channel %d mute", "Canal %d silencio"),
    ("combo box", "Channel %d sample rate", "Canal %d frecuencia"),
)


def strip_name(control: int, channel: int, language: str) -> str:
    """The accessible name of a strip's control (its index in STRIP) in a language."""
    _role, english, spanish = STRIP[control]
    return (spanish if language == "es" else english) % channel


class A11ySession(e2e.Session):
    """A session whose panel is on a private accessibility bus, read as a screen reader reads it."""

    def __init__(self, bin_dir: Path, language: str = "en",
                 before_panel: Optional[Callable[[e2e.Session], None]] = None):
        super().__init__(bin_dir, language=language, before_panel=before_panel,
                         before_driver=lambda _s: self._start_buses())
        self.events: list[tuple[str, str, str, int]] = []
        self._app = None

    # -- the stack ----------------------------------------------------------------------

    def _start_buses(self) -> None:
        assert self.tmp is not None
        read_end, write_end = os.pipe()
        try:
            self.spawn("session-bus", ["dbus-daemon", "--session", "--nofork", "--nopidfile",
                                       f"--address=unix:path={self.tmp / 'bus'}",
                                       f"--print-address={write_end}"],
                       pass_fds=(write_end,))
        finally:
            os.close(write_end)
        try:
            address = _read_line(read_end, 20 * e2e.PATIENCE, "the session bus's address")
        finally:
            os.close(read_end)
        self.extra_env["DBUS_SESSION_BUS_ADDRESS"] = address
        # This process is the screen reader: its libraries find the buses from here.
        for name in ("AT_SPI_BUS_ADDRESS", "DBUS_SYSTEM_BUS_ADDRESS"):
            os.environ.pop(name, None)
        os.environ.update({"DBUS_SESSION_BUS_ADDRESS": address, "DISPLAY": self.display,
                           "XDG_RUNTIME_DIR": str(self.tmp)})

        launcher = self.spawn("atspi-bus", [LAUNCHER, "--launch-immediately", "--a11y=1",
                                            "--screen-reader=1"], env=self.env)
        import dbus  # pylint: disable=import-outside-toplevel
        session_bus = dbus.bus.BusConnection(address)
        e2e.poll(lambda: session_bus.name_has_owner("org.a11y.Bus"),
                 "the accessibility bus launcher", timeout=20)
        self.a11y_address = str(e2e.poll(lambda: _a11y_address(session_bus),
                                         "the accessibility bus", timeout=20))
        # The launcher's own bus daemon: the launcher ends it as it ends; should the launcher not
        # get to it, the session does.
        self.adopted = _children(launcher.pid)
        # Started here rather than on demand by the bus, so that it is ours to stop.
        registry = self.spawn("atspi-registry", [REGISTRY], env=self.env)
        self.bus = dbus.bus.BusConnection(self.a11y_address)
        e2e.poll(lambda: self.bus.name_has_owner(REGISTRY_NAME), "the registry", timeout=20)
        owner = self.bus.get_object("org.freedesktop.DBus", "/org/freedesktop/DBus") \
            .GetConnectionUnixProcessID(self.bus.get_name_owner(REGISTRY_NAME),
                                        dbus_interface="org.freedesktop.DBus")
        e2e.check(owner == registry.pid,
                  f"the registry on the bus is process {owner}, not the one started ({registry.pid})")

    def __exit__(self, kind, value, tb) -> None:
        try:
            super().__exit__(kind, value, tb)
        finally:
            for pid in getattr(self, "adopted", []):
                _end_pid(pid)

    # -- the panel as a screen reader sees it ---------------------------------------------

    def app(self):
        """The panel's application object on the accessibility bus."""
        if self._app is None:
            # pyatspi reads the registry's list of applications once; wait for the panel to be
            # on it first. (pyatspi also keeps to the first bus it met: one session a process.)
            registry = self.bus.get_object(REGISTRY_NAME, "/org/a11y/atspi/accessible/root")
            e2e.poll(lambda: len(registry.GetChildren(dbus_interface=ACCESSIBLE)) > 0,
                     "the panel on the accessibility bus", timeout=20)
            import pyatspi  # pylint: disable=import-outside-toplevel
            desktop = pyatspi.Registry.getDesktop(0)
            found = [a for a in desktop if a is not None and a.name == "tavrin"]
            e2e.check(len(found) == 1, f"applications on the bus: {[a.name for a in desktop]}")
            self._app = found[0]
        return self._app

    def frame(self):
        return next(c for c in self.app() if c.getRoleName() == "frame")

    def content(self):
        """The window's content: the object holding every control, label and strip."""
        return e2e.poll(lambda: next((c for c in self.frame() if c.childCount > 100), None),
                        "the window's content", timeout=10)

    def control(self, name: str):
        """The content's child with this accessible name."""
        found = [c for c in self.content() if c.name == name]
        e2e.check(len(found) == 1, f"{len(found)} objects named {name!r}")
        return found[0]

    # -- events --------------------------------------------------------------------------

    def listen(self, *kinds: str) -> None:
        """Starts recording the panel's events of these kinds, as (kind, role, name, detail)."""
        import pyatspi  # pylint: disable=import-outside-toplevel

        def heard(event) -> None:
            try:
                self.events.append((event.type, event.source.getRoleName(), event.source.name,
                                    event.detail1))
            except Exception as error:  # pylint: disable=broad-except
                self.events.append((event.type, "?", repr(error), event.detail1))
        pyatspi.Registry.registerEventListener(heard, *kinds)
        # The panel learns of a new listener from the registry; a call it answers afterwards
        # proves it has.
        self.app().getRoleName()

    def pump(self, seconds: float = 0.0) -> None:
        """Delivers the events that have come, waiting up to `seconds` for more."""
        from gi.repository import GLib  # pylint: disable=import-outside-toplevel
        context = GLib.MainContext.default()
        deadline = time.monotonic() + seconds
        while True:
            while context.iteration(False):
                pass
            if time.monotonic() >= deadline:
                return
            time.sleep(0.02)

    def heard(self, kind: str, role: str, name: str) -> int:
        """How many recorded events of a kind came from an object of this role and name."""
        self.pump()
        return sum(1 for e in self.events if e[0] == kind and e[1] == role and e[2] == name)

    def announcements(self) -> list[str]:
        """The notifications the panel has shown so far, in order: what a screen reader speaks."""
        self.pump()
        return [e[2] for e in self.events
                if e[0] == "object:state-changed:showing" and e[1] == "notification" and e[3]]


def _read_line(fd: int, timeout: float, what: str) -> str:
    deadline = time.monotonic() + timeout
    text = b""
    while not text.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([fd], [], [], left)[0]:
            raise e2e.Failure(f"no {what}")
        chunk = os.read(fd, 4096)
        if not chunk:
            raise e2e.Failure(f"no {what}: the program ended")
        text += chunk
    return text.decode().strip()


def _children(pid: int) -> list[int]:
    try:
        return [int(c) for c in Path(f"/proc/{pid}/task/{pid}/children").read_text().split()]
    except OSError:
        return []


def _end_pid(pid: int) -> None:
    """Ends a process this test caused but did not start itself, if it is still there."""
    for how in (signal.SIGTERM, signal.SIGKILL):
        try:
            os.kill(pid, how)
        except ProcessLookupError:
            return
        deadline = time.monotonic() + 3 * e2e.PATIENCE
        while time.monotonic() < deadline:
            try:
                if Path(f"/proc/{pid}/stat").read_text().split()[2] == "Z":
                    return
            except OSError:
                return
            time.sleep(0.05)


def _a11y_address(session_bus) -> Optional[str]:
    import dbus  # pylint: disable=import-outside-toplevel
    try:
        return session_bus.get_object("org.a11y.Bus", "/org/a11y/bus").GetAddress(
            dbus_interface="org.a11y.Bus")
    except dbus.DBusException:
        return None


def value_text(obj) -> str:
    """The value's text a screen reader speaks: the value interface's own, which must agree with
    the object attribute older screen readers read."""
    from gi.repository import Atspi  # pylint: disable=import-outside-toplevel
    text = Atspi.Value.get_text(obj)
    attributes = obj.getAttributes()
    e2e.check(f"valuetext:{text}" in attributes,
              f"{obj.name}: the value's text {text!r} is not its attribute: {attributes}")
    return text


def run(scenario: Callable[[Path], None], programs: Iterable[str] = e2e.PROGRAMS) -> None:
    e2e.run(scenario, programs)
