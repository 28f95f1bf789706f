#!/usr/bin/env python3
"""The panel starts while the driver is not installed: the not-found message shows and the
controls are disabled. Installing the driver while the panel runs enables them within about a
second (the panel retries once a second) and clears the message; a mute click then writes."""
import time
from pathlib import Path

import e2e

# The panel looks for the driver once a second; allow that plus the time to see it on screen.
RETRY_PERIOD = 1.0
SLACK = 1.0


def mute_ink(shot: e2e.Shot) -> int:
    # An enabled "M" is drawn in the primary text colour, a disabled one dimmed.
    return e2e.count_near(shot.region(*e2e.mute_button(1)), e2e.PRIMARY_TEXT, tolerance=60)


def message_shown(shot: e2e.Shot) -> bool:
    return e2e.ink_extent(shot, *e2e.STATUS_LINE, e2e.ACCENT) is not None


def scenario(bin_dir: Path) -> None:
    with e2e.Session(bin_dir, driver_installed=False,
                     before_panel=lambda s: s.ctl("driver", "remove")) as s:
        e2e.check(s.state()["installed"] is False, "the driver is still installed")
        s.park_mouse()
        shot = e2e.poll(lambda: s.shot() if message_shown(s.shot()) else None,
                        "the not-found message", timeout=3)
        e2e.check(mute_ink(shot) == 0, "channel 1's mute looks enabled without a driver")

        s.ctl("driver", "install")
        installed_at = time.monotonic()
        e2e.poll(lambda: not message_shown(s.shot()), "the not-found message to go",
                 timeout=RETRY_PERIOD + SLACK)
        took = time.monotonic() - installed_at
        e2e.check(mute_ink(s.last_shot) > 0, "channel 1's mute still looks disabled")
        print(f"controls enabled {took:.2f} s after the driver was installed")

        write = s.act(lambda: s.click(*e2e.centre(e2e.mute_button(1))),
                      lambda: next(iter(s.writes(selector="mxmu")), None),
                      "an 'mxmu' write after the click", timeout=2)
        e2e.check(write["value"] == [1] + [0] * 15 and write["status"] == 0,
                  f"the mute write should mute channel 1 only: {write}")
        e2e.check(len(s.writes()) == 1, f"writes before the click: {s.writes()}")


e2e.run(scenario)
