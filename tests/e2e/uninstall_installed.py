#!/usr/bin/env python3
"""`cmake --install` into a prefix whose name holds spaces, quotes and a line break, then the
installed panel's Uninstall, run for real (the administrator runner a stand-in that runs the
command as the test's user): every file the install wrote is gone, and every folder it made,
except one the user put a file of their own into; the user's file stays; the driver is stopped.
Run twice into the same prefix first, so the second install must remember the folders the first
one made.

Arguments: the build folder and the cmake program."""
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import e2e
import uninstall_flow

LIST = "share/tavrin/installed-files"


def listing(root: Path) -> set[str]:
    return {str(p.relative_to(root)) for p in root.rglob("*")}


def scenario(build: Path) -> None:
    cmake = sys.argv[2] if len(sys.argv) > 2 else "cmake"
    work = Path(tempfile.mkdtemp(prefix="tavrin-uninstall."))
    try:
        prefix = work / "my apps 'q' \"d\" $(x)\nline"
        for _ in range(2):
            installed = subprocess.run([cmake, "--install", str(build), "--prefix", str(prefix)],
                                       capture_output=True, text=True)
            e2e.check(installed.returncode == 0, f"cmake --install failed: {installed.stderr}")
        entries = (prefix / LIST).read_text().splitlines()
        e2e.check("file bin/tavrin" in entries and f"file {LIST}" in entries and
                  "folder share/icons/hicolor/48x48/apps" in entries and "folder bin" in entries,
                  f"the list of installed files is {entries}")
        written = {line.split(" ", 1)[1] for line in entries if line.startswith("file ")}
        e2e.check(written <= listing(prefix), f"listed but not installed: {written - listing(prefix)}")
        mine = prefix / "share/applications/mine.desktop"
        mine.write_text("the user's own\n")

        stand_ins = work / "stand-ins"
        stand_ins.mkdir()

        def stand_in_rights(session: e2e.Session) -> None:
            session.extra_env["TAVRIN_ADMIN_RUNNER"] = str(uninstall_flow.write_runner(stand_ins))
            session.extra_env["TAVRIN_PACKAGE_MANAGER"] = str(
                uninstall_flow.write_package_manager(stand_ins, Path("/usr/bin/tavrin")))

        with e2e.Session(prefix / "bin", before_panel=stand_in_rights) as session:
            uninstall_flow.uninstall(session)

        command = (stand_ins / "admin-command").read_text()
        e2e.check(command.startswith("r=0; /bin/rm -f -- '") and command.endswith("; exit $r"),
                  f"the command run as administrator was {command!r}")
        asked = uninstall_flow.asked(stand_ins)
        e2e.check(asked == [["-S", str(prefix / "bin/tavrin")]],
                  f"the package manager was asked {asked}")
        left = listing(prefix)
        e2e.check(left == {"share", "share/applications", "share/applications/mine.desktop"},
                  f"left in the prefix: {sorted(left)}")
        e2e.check(mine.read_text() == "the user's own\n", "the user's file changed")
    finally:
        shutil.rmtree(work, ignore_errors=True)


e2e.run(scenario, programs=())
