#!/usr/bin/env python3
"""Hiding idle channel 5 writes the 16 visibility flags and the driver hides it; hiding channel 2
while a program uses it is written too, but the driver keeps it visible and the panel puts its
checkbox back on."""
from pathlib import Path

import e2e


def checked(shot: e2e.Shot, channel: int) -> bool:
    # The check mark is the only light ink inside the box; an empty box is all dark.
    bright = sum(1 for p in shot.region(*e2e.visible_box(channel)) if min(p) > 150)
    return bright >= 8


def mxon_write(s: e2e.Session, after: int, channel: int, flag: int):
    writes = s.writes(after=after, selector="mxon")
    return next((w for w in writes if w["value"][channel - 1] == flag), None)


def scenario(bin_dir: Path) -> None:
    with e2e.Session(bin_dir, before_panel=lambda s: s.ctl("use", "2", "on")) as s:
        s.park_mouse()
        shot = s.shot()
        e2e.check(checked(shot, 2) and checked(shot, 5), "channels 2 and 5 should start checked")

        # Idle channel 5: hidden.
        before = s.last_seq()
        write = s.act(lambda: s.click(*e2e.centre(e2e.visible_box(5))),
                      lambda: mxon_write(s, before, 5, 0), "a write hiding channel 5", timeout=3)
        expected = [1] * 16
        expected[4] = 0
        e2e.check(write["value"] == expected, f"only channel 5 should be hidden: {write}")
        e2e.poll(lambda: s.channel(5)["visible"] is False, "the driver to hide channel 5", timeout=2)
        s.park_mouse()
        e2e.poll(lambda: not checked(s.shot(), 5), "channel 5's checkbox off", timeout=3)

        # Channel 2 in use: the request is written, refused, and the checkbox comes back on.
        before = s.last_seq()
        write = s.act(lambda: s.click(*e2e.centre(e2e.visible_box(2))),
                      lambda: mxon_write(s, before, 2, 0), "a write hiding channel 2", timeout=3)
        expected[1] = 0
        e2e.check(write["value"] == expected, f"the write should hide channels 2 and 5: {write}")
        e2e.check(s.channel(2)["visible"] is True and s.channel(2)["inUse"] is True,
                  "the driver hid channel 2 although it is in use")
        e2e.check(s.channel(5)["visible"] is False, "channel 5 came back")
        s.park_mouse()
        e2e.poll(lambda: checked(s.shot(), 2), "channel 2's checkbox back on", timeout=3)
        e2e.check(not checked(s.last_shot, 5), "channel 5's checkbox came back on")


e2e.run(scenario)
