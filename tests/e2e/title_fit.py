#!/usr/bin/env python3
"""Every column title fits: in both languages each title's text ends at least two pixels before
the next title begins (no "Visible" touching "#"), and the name column's title ends well inside
its 240-point frame instead of being cut at its edge ("...and the plug", "...videollamadas")."""
from pathlib import Path

import e2e

TITLE_Y, TITLE_HEIGHT = 96, 16
# (x of the title, its frame's width), left to right.
TITLES = [(16, 90), (52, 90), (84, 240), (330, 90), (470, 90), (700, 90), (780, 90)]


def check_titles(bin_dir: Path, language: str) -> None:
    with e2e.Session(bin_dir, language=language) as s:
        s.park_mouse()
        shot = s.shot()
        extents = []
        for i, (x, width) in enumerate(TITLES):
            end = min(x + width, TITLES[i + 1][0] if i + 1 < len(TITLES) else x + width)
            extent = e2e.ink_extent(shot, x, TITLE_Y, end - x, TITLE_HEIGHT, e2e.ACCENT)
            e2e.check(extent is not None, f"{language}: no title at x {x}")
            extents.append(extent)
        for i in range(len(TITLES) - 1):
            gap = extents[i + 1][0] - extents[i][1] - 1
            e2e.check(gap >= 2, f"{language}: the title at x {TITLES[i][0]} ends at "
                                f"{extents[i][1]}, {gap} px from the next one's text")
        name_end = TITLES[2][0] + TITLES[2][1] - 1
        e2e.check(extents[2][1] <= name_end - 4,
                  f"{language}: the name column's title reaches {extents[2][1]}, the edge of its "
                  f"frame ({name_end}): cut")
        print(f"{language}: title ends {[e[1] for e in extents]}")


def scenario(bin_dir: Path) -> None:
    check_titles(bin_dir, "en")
    check_titles(bin_dir, "es")


e2e.run(scenario)
