#!/usr/bin/env python3
"""The panel's Uninstall where the package manager says the panel's file is the tavrin package's
(a stand-in that records what it is asked, the administrator runner a stand-in too), from the
build tree: the panel has the package manager remove the package as administrator, checks that it
is gone and stops the driver, removing no file itself. (The packaged panel reads no stand-in: the
package's own test shows that it asks neither.)

Arguments: the build folder and the cmake program."""
import shutil
import tempfile
from pathlib import Path

import e2e
import uninstall_flow


def scenario(build: Path) -> None:
    bin_dir = (build / "bin").resolve()
    program = bin_dir / "tavrin"
    work = Path(tempfile.mkdtemp(prefix="tavrin-uninstall."))
    try:
        stand_ins = work / "stand-ins"
        stand_ins.mkdir()

        def stand_in_rights(session: e2e.Session) -> None:
            session.extra_env["TAVRIN_ADMIN_RUNNER"] = str(uninstall_flow.write_runner(stand_ins))
            session.extra_env["TAVRIN_PACKAGE_MANAGER"] = str(
                uninstall_flow.write_package_manager(stand_ins, program))

        with e2e.Session(bin_dir, before_panel=stand_in_rights) as session:
            uninstall_flow.uninstall(session)

        asked = uninstall_flow.asked(stand_ins)
        e2e.check(asked == [["-S", str(program)], ["--remove", "tavrin"], ["-S", str(program)]],
                  f"the package manager was asked {asked}")
        command = (stand_ins / "admin-command").read_text()
        e2e.check(command == f"'{stand_ins / 'dpkg'}' --remove tavrin || exit 1",
                  f"the command run as administrator was {command!r}")
        e2e.check(program.exists(), "the uninstall removed the panel itself")
    finally:
        shutil.rmtree(work, ignore_errors=True)


e2e.run(scenario, programs=())
