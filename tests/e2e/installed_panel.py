#!/usr/bin/env python3
"""`cmake --install` into a temporary prefix gives the three programs, a valid desktop entry whose
program and icon are installed, the icon and the man pages; the installed panel, run from there
against the installed driver, finds its resources: its logo shows and the title stands beside it.

Arguments: the build folder and the cmake program."""
import configparser
import shutil
import subprocess
import sys
import tempfile
from pathlib import Path

import e2e

EXPECTED = [
    "bin/tavrin",
    "bin/tavrin-driverd",
    "bin/tavrin-driverctl",
    "share/applications/tavrin.desktop",
    "share/icons/hicolor/128x128/apps/tavrin.png",
    "share/man/man1/tavrin-driverd.1",
    "share/man/man1/tavrin-driverctl.1",
]
LOGO = (20, 16, 60, 60)
TITLE = (0, 18, 500, 34)
HEADER_LEFT_WITH_LOGO = 92


def check_desktop_entry(prefix: Path) -> None:
    entry = prefix / "share/applications/tavrin.desktop"
    validated = subprocess.run(["desktop-file-validate", str(entry)], capture_output=True,
                               text=True)
    e2e.check(validated.returncode == 0 and not validated.stdout.strip(),
              f"desktop-file-validate: {validated.stdout}{validated.stderr}")
    parser = configparser.ConfigParser(interpolation=None)
    parser.optionxform = str
    parser.read(entry)
    fields = parser["Desktop Entry"]
    e2e.check((prefix / "bin" / fields["Exec"].split()[0]).exists(),
              f"Exec={fields['Exec']} is not an installed program")
    e2e.check(any((prefix / "share/icons/hicolor").glob(f"*/apps/{fields['Icon']}.png")),
              f"Icon={fields['Icon']} is not an installed icon")


def check_panel_from(prefix: Path) -> None:
    with e2e.Session(prefix / "bin") as s:
        shot = s.shot()
        lit = sum(1 for p in shot.region(*LOGO) if e2e.distance(p, e2e.BACKGROUND) > 40)
        e2e.check(lit > 500, f"no logo at {LOGO} ({lit} pixels differ from the background)")
        title = e2e.ink_extent(shot, *TITLE, e2e.PRIMARY_TEXT, tolerance=40)
        e2e.check(title is not None and title[0] >= HEADER_LEFT_WITH_LOGO,
                  f"the title's text spans {title}: it should start right of the logo, at x "
                  f"{HEADER_LEFT_WITH_LOGO} or beyond")


def scenario(build: Path) -> None:
    cmake = sys.argv[2] if len(sys.argv) > 2 else "cmake"
    prefix = Path(tempfile.mkdtemp(prefix="tavrin-install."))
    try:
        installed = subprocess.run([cmake, "--install", str(build), "--prefix", str(prefix)],
                                   capture_output=True, text=True)
        e2e.check(installed.returncode == 0, f"cmake --install failed: {installed.stderr}")
        missing = [path for path in EXPECTED if not (prefix / path).is_file()]
        e2e.check(not missing, f"not installed: {missing}")
        check_desktop_entry(prefix)
        check_panel_from(prefix)
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


e2e.run(scenario, programs=())
