#!/usr/bin/env python3
"""With LANGUAGE=es the panel speaks Spanish; with LANGUAGE=en, English.

Text cannot be read back from pixels without an OCR, so the test proves the language through
widths it can measure: the same panel is run in both languages and, in the same places, the
Spanish texts are the longer ones. The panel starts without the driver, so the status line holds
the not-found message for as long as the test looks ("No encuentro el driver Tavrin. Arranca
tavrin-driverd (o vuelve a iniciar sesión)." against "Tavrin driver not found. Start tavrin-driverd
(or log in again)."); beside it, two column titles ("Volumen" against "Volume", "Estado"
against "State") and the menu bar ("Tavrin  Edición" against "Tavrin  Edit"). Were the language
ignored, the widths would match; were it swapped, the English ones would be longer."""
from pathlib import Path

import e2e

COLUMN_TITLE_Y, COLUMN_TITLE_HEIGHT = 96, 16
PLACES = {  # where, as a frame in content coordinates; the least difference in pixels to call it
    "not-found message": (e2e.STATUS_LINE, 40),
    "volume column title": ((470, COLUMN_TITLE_Y, 90, COLUMN_TITLE_HEIGHT), 4),
    # Only up to where the sample-rate title begins.
    "state column title": ((700, COLUMN_TITLE_Y, 80, COLUMN_TITLE_HEIGHT), 4),
    "menu bar": (None, 15),
}


def widths(bin_dir: Path, language: str) -> dict[str, int]:
    with e2e.Session(bin_dir, language=language, driver_installed=False,
                     before_panel=lambda s: s.ctl("driver", "remove")) as s:
        s.park_mouse()
        shot = e2e.poll(lambda: s.shot() if e2e.ink_extent(s.shot(), *e2e.STATUS_LINE,
                                                           e2e.ACCENT) else None,
                        "the not-found message", timeout=3)
        found = {}
        for place, (frame, _margin) in PLACES.items():
            if frame is None:  # the menu bar, above the content
                extent = e2e.ink_extent(shot, 0, -s.menu_height, 300, s.menu_height,
                                        e2e.PRIMARY_TEXT)
            else:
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
