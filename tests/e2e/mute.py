#!/usr/bin/env python3
"""Clicking channel 1's mute writes the 16 mutes at once with entry 0 = 1, and the button's "M"
turns red."""
from pathlib import Path

import e2e


def red_ink(shot: e2e.Shot, channel: int) -> int:
    # The "M" is antialiased: its stems are the tint itself, its edges blend into the bezel.
    return e2e.count_near(shot.region(*e2e.mute_button(channel)), e2e.RED, tolerance=40)


def scenario(bin_dir: Path) -> None:
    with e2e.Session(bin_dir) as s:
        s.park_mouse()
        e2e.check(red_ink(s.shot(), 1) == 0, "channel 1's M is red before any click")

        write = s.act(lambda: s.click(*e2e.centre(e2e.mute_button(1))),
                      lambda: next(iter(s.writes(selector="mxmu")), None),
                      "an 'mxmu' write after the click", timeout=2)
        e2e.check(write["value"] == [1] + [0] * 15 and write["status"] == 0,
                  f"the mute write should mute channel 1 only: {write}")
        e2e.check(s.channel(1)["mute"] is True, "the driver does not have channel 1 muted")

        s.park_mouse()
        e2e.poll(lambda: red_ink(s.shot(), 1) >= 6, "channel 1's M to turn red", timeout=3)
        e2e.check(red_ink(s.last_shot, 2) == 0, "channel 2's M turned red too")
        # The fast tick must not repeat the mute write on its own.
        e2e.check(len(s.writes(selector="mxmu")) == 1,
                  f"more than one mute write: {s.writes(selector='mxmu')}")


e2e.run(scenario)
