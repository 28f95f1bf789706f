#!/usr/bin/env python3
"""Channel 5's fader by keyboard: a click on its knob gives it the focus without moving it; then
Right is +1 dB, Left twice -1 dB, Home the silent bottom, End the top, each written to the
driver; one wheel notch down from the top is 1 dB less."""
from pathlib import Path

import e2e

CHANNEL = 5
KNOB_WIDTH = 15  # the knob of the fader's style, as in the double-click scenario


def scenario(bin_dir: Path) -> None:
    with e2e.Session(bin_dir) as s:
        x, y, w, h = e2e.fader(CHANNEL)
        knob = x + KNOB_WIDTH / 2 + 5 / 6 * (w - KNOB_WIDTH)  # at 0 dB
        before = s.last_seq()

        def gain_is(db: float):
            return lambda: s.channel(CHANNEL)["gain"] == db

        s.act(lambda: (s.click(knob, y + h / 2), s.keys("Right")), gain_is(1.0),
              f"channel {CHANNEL} at +1 dB after a click on its knob and Right", timeout=3)
        for keys, db in ((("Left", "Left"), -1.0), (("Home",), -100.0), (("End",), 12.0)):
            s.act(lambda keys=keys: s.keys(*keys), gain_is(db),
                  f"channel {CHANNEL} at {db} dB after {' '.join(keys)}", timeout=3)
        sx, sy = s.at(knob, y + h / 2)
        s.act(lambda: s.x("xdotool", "mousemove", str(sx), str(sy), "click", "5"), gain_is(11.0),
              f"channel {CHANNEL} at +11 dB after one wheel notch down", timeout=3)

        seen = [wr["value"][CHANNEL - 1] for wr in s.writes(after=before, selector="mxgn")]
        e2e.check(seen[0] == 1.0,
                  f"the click on the knob moved it: channel {CHANNEL}'s gains went {seen}")
        others = [wr["value"][:CHANNEL - 1] + wr["value"][CHANNEL:]
                  for wr in s.writes(after=before, selector="mxgn")]
        e2e.check(all(o == [0.0] * 15 for o in others), "another channel's gain changed")


e2e.run(scenario)
