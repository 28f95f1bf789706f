#!/usr/bin/env python3
"""`cmake --install` into a prefix of the test's user whose name holds spaces, quotes and a line
break, then the installed panel's Uninstall, run for real: the user owns the prefix, so the command
runs as the user and the administrator runner (a stand-in that would run it as the test's user
too) is never asked; every file the install wrote is gone, and every folder it made, except one the
user put a file of their own into; the user's file stays; the driver is stopped. Run twice into
the same prefix first, so the second install must remember the folders the first one made.

Then a second install whose folder of desktop entries was replaced by a link to a folder of the
user's elsewhere, holding a file of the same name as a listed one: the Uninstall refuses the list
(the status line says so, no alert), runs nothing, and removes nothing, there or in the prefix.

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


def install(build: Path, prefix: Path) -> None:
    cmake = sys.argv[2] if len(sys.argv) > 2 else "cmake"
    installed = subprocess.run([cmake, "--install", str(build), "--prefix", str(prefix)],
                               capture_output=True, text=True)
    e2e.check(installed.returncode == 0, f"cmake --install failed: {installed.stderr}")


def stand_ins_in(folder: Path):
    folder.mkdir()

    def stand_in_rights(session: e2e.Session) -> None:
        session.extra_env["TAVRIN_ADMIN_RUNNER"] = str(uninstall_flow.write_runner(folder))
        session.extra_env["TAVRIN_PACKAGE_MANAGER"] = str(
            uninstall_flow.write_package_manager(folder, Path("/usr/bin/tavrin")))
    return stand_in_rights


def removed_as_the_user(build: Path, work: Path) -> None:
    prefix = work / "my apps 'q' \"d\" $(x)\nline"
    for _ in range(2):
        install(build, prefix)
    entries = (prefix / LIST).read_text().splitlines()
    e2e.check("file bin/tavrin" in entries and f"file {LIST}" in entries and
              "folder share/icons/hicolor/48x48/apps" in entries and "folder bin" in entries,
              f"the list of installed files is {entries}")
    written = {line.split(" ", 1)[1] for line in entries if line.startswith("file ")}
    e2e.check(written <= listing(prefix), f"listed but not installed: {written - listing(prefix)}")
    mine = prefix / "share/applications/mine.desktop"
    mine.write_text("the user's own\n")

    stand_ins = work / "stand-ins"
    with e2e.Session(prefix / "bin", before_panel=stand_ins_in(stand_ins)) as session:
        uninstall_flow.uninstall(session)

    e2e.check(not (stand_ins / "admin-command").exists(), "the administrator runner was asked")
    asked = uninstall_flow.asked(stand_ins)
    e2e.check(asked == [["-S", str(prefix / "bin/tavrin")]],
              f"the package manager was asked {asked}")
    left = listing(prefix)
    e2e.check(left == {"share", "share/applications", "share/applications/mine.desktop"},
              f"left in the prefix: {sorted(left)}")
    e2e.check(mine.read_text() == "the user's own\n", "the user's file changed")


def a_link_refuses_the_list(build: Path, work: Path) -> None:
    prefix = work / "linked"
    install(build, prefix)
    elsewhere = work / "elsewhere"
    elsewhere.mkdir()
    (elsewhere / "tavrin.desktop").write_text("the user's own\n")
    e2e.check("file share/applications/tavrin.desktop" in (prefix / LIST).read_text(),
              "the install wrote no desktop entry")
    shutil.rmtree(prefix / "share/applications")
    (prefix / "share/applications").symlink_to(elsewhere)
    before = listing(prefix)

    stand_ins = work / "stand-ins for the link"
    with e2e.Session(prefix / "bin", before_panel=stand_ins_in(stand_ins)) as session:
        uninstall_flow.refused(session)

    e2e.check(not (stand_ins / "admin-command").exists(), "the administrator runner was asked")
    e2e.check(listing(prefix) == before, f"removed: {sorted(before - listing(prefix))}")
    e2e.check((elsewhere / "tavrin.desktop").read_text() == "the user's own\n",
              "the file the link leads to changed")


def scenario(build: Path) -> None:
    work = Path(tempfile.mkdtemp(prefix="tavrin-uninstall."))
    try:
        removed_as_the_user(build, work)
        a_link_refuses_the_list(build, work)
    finally:
        shutil.rmtree(work, ignore_errors=True)


e2e.run(scenario, programs=())
