#!/usr/bin/env python3
"""With LANGUAGE=es the panel speaks Spanish; with LANGUAGE=en, English.

Text cannot be read back from pixels without an OCR, so the test proves the language through
widths it can measure: the same panel is run in both languages and, in the same places, the
Spanish texts are the longer ones. "Canal 1 en silencio." (after clicking channel 1's mute) is
four characters longer than "Channel 1 muted.", "Volumen" one letter longer than "Volume", and
"Estado" longer than "State". Were the language ignored, the widths would match; were it
swapped, the English ones would be longer."""
from pathlib import Path

import e2e

COLUMN_TITLE_Y, COLUMN_TITLE_HEIGHT = 96, 16
PLACES = {  # where, as a frame; and the smallest difference in width, in pixels, to call it
    "status after muting channel 1": (e2e.STATUS_LINE, 5),
    "volume column title": ((470, COLUMN_TITLE_Y, 90, COLUMN_TITLE_HEIGHT), 4),
    # Only up to where the sample-rate title begins.
    "state column title": ((700, COLUMN_TITLE_Y, 80, COLUMN_TITLE_HEIGHT), 4),
}


def widths(bin_dir: Path, language: str) -> dict[str, int]:
    with e2e.Session(bin_dir, language=language) as s:
        s.click(*e2e.centre(e2e.mute_button(1)))
        e2e.poll(lambda: s.writes(selector="mxmu"), "the mute write", timeout=2)
        s.park_mouse()
        shot = e2e.poll(lambda: s.shot() if e2e.ink_extent(s.shot(), *e2e.STATUS_LINE,
                                                           e2e.ACCENT) else None,
                        "the mute message", timeout=3)
        found = {}
        for place, (frame, _margin) in PLACES.items():
            extent = e2e.ink_extent(shot, *frame, e2e.ACCENT)
            e2e.check(extent is not None, f"{language}: no text in the {place}")
            found[place] = extent[1] - extent[0] + 1
        return found


def scenario(bin_dir: Path) -> None:
    english = widths(bin_dir, "en")
    spanish = widths(bin_dir, "es")
    for place in PLACES:
        print(f"{place}: {english[place]} px in English, {spanish[place]} px in Spanish")
    for place, (_frame, margin) in PLACES.items():
        e2e.check(spanish[place] >= english[place] + margin,
                  f"the {place} is not the Spanish text: {spanish[place]} px with LANGUAGE=es, "
                  f"{english[place]} px with LANGUAGE=en")


e2e.run(scenario)
