#!/usr/bin/env python3
"""Choosing "88,2 kHz" on channel 3's pop-up sets channel 3's device to 88200 Hz, and no other."""
from pathlib import Path

import e2e

CHANNEL = 3


def list_open(shot: e2e.Shot) -> bool:
    # The open list draws its current item on the accent colour, over the strips around
    # channel 3's pop-up, where nothing else is accent-coloured.
    x, _y, w, _h = e2e.rate_popup(CHANNEL)
    top = e2e.row_top(CHANNEL - 2)
    area = shot.region(x, top, w, e2e.row_top(CHANNEL + 3) - top)
    return e2e.count_near(area, e2e.ACCENT, tolerance=8) > 200


def scenario(bin_dir: Path) -> None:
    with e2e.Session(bin_dir) as s:
        device = int(s.ctl("get", "system", "uidd", f"Tavrin_{CHANNEL}"))
        e2e.check(s.channel(CHANNEL)["rate"] == 48000, "channel 3 should start at 48 kHz")
        e2e.check(not list_open(s.shot()), "accent colour around the pop-up before it opened")

        def choose() -> None:
            s.click(*e2e.centre(e2e.rate_popup(CHANNEL)))
            try:
                e2e.poll(lambda: list_open(s.shot()), "the pop-up's list to open", timeout=2)
            except e2e.Failure:
                return  # a disabled pop-up does not open; keys would go elsewhere
            # Items: 44,1 kHz, 48 kHz, 88,2 kHz, 96 kHz; from the first, two down.
            s.keys("Home", "Down", "Down", "Return")

        s.act(choose, lambda: s.channel(CHANNEL)["rate"] == 88200,
              "the list to open and channel 3's device to be at 88200 Hz", timeout=3)
        writes = s.writes(selector="nsrt")
        e2e.check(len(writes) == 1 and writes[0]["object"] == device and
                  writes[0]["value"] == 88200 and writes[0]["status"] == 0,
                  f"one rate write, to channel 3's device (object {device}): {writes}")
        e2e.check(all(c["rate"] == 48000 for c in s.state()["channels"] if c["channel"] != CHANNEL),
                  "another channel's rate changed")
        e2e.poll(lambda: not list_open(s.shot()), "the list to close", timeout=3)


e2e.run(scenario)
