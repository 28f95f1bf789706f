#!/usr/bin/env python3
"""A name longer than its field shows its beginning while it is not being edited: as loaded from
the driver, and again after an edit that left the cursor at its end. The name is ten W's, many
spaces and "end": its beginning fills the field's left part with ink, its end leaves it empty."""
import json
from pathlib import Path

import e2e

CHANNEL = 6
NAME = "W" * 10 + " " * 60 + "end"


def left_ink(s: e2e.Session) -> int:
    x, y, _w, h = e2e.name_field(CHANNEL)
    return e2e.count_near(s.shot().region(x + 4, y + 4, 90, h - 8), e2e.PRIMARY_TEXT, 90)


def scenario(bin_dir: Path) -> None:
    def name_it(s: e2e.Session) -> None:
        names = [""] * 16
        names[CHANNEL - 1] = NAME
        s.ctl("set", "plugin", "mxnm", json.dumps(names))

    with e2e.Session(bin_dir, before_panel=name_it) as s:
        s.park_mouse()
        e2e.poll(lambda: left_ink(s) >= 40, "the name's beginning in the field", timeout=3)
        # Being edited with the cursor at its end, the field shows the end: the measure tells
        # the two apart.
        s.act(lambda: (s.click(*e2e.centre(e2e.name_field(CHANNEL))), s.keys("End")),
              lambda: left_ink(s) <= 5, "the name's end while the cursor is there", timeout=3)
        s.keys("Tab")
        e2e.poll(lambda: left_ink(s) >= 40, "the beginning again once the editing ended",
                 timeout=3)
        e2e.check(s.channel(CHANNEL)["name"] == NAME.strip(), "the name changed")


e2e.run(scenario)
