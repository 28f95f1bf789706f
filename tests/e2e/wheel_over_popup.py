#!/usr/bin/env python3
"""The mouse wheel over a closed sample-rate pop-up chooses no rate: three notches down and three
up over channel 3's pop-up write nothing, and every channel stays at 48 kHz. The same wheel over
channel 3's fader does move it (1 dB a notch), so the notches did reach the window."""
from pathlib import Path

import e2e

CHANNEL = 3


def scenario(bin_dir: Path) -> None:
    with e2e.Session(bin_dir) as s:
        before = s.last_seq()

        def wheel(frame: tuple[int, int, int, int], button: str, notches: int) -> None:
            sx, sy = s.at(*e2e.centre(frame))
            s.x("xdotool", "mousemove", str(sx), str(sy), "click", "--repeat", str(notches),
                "--delay", "80", button)

        wheel(e2e.rate_popup(CHANNEL), "5", 3)  # button 5: the wheel turned down
        wheel(e2e.rate_popup(CHANNEL), "4", 1)  # button 4: up
        # The fader, below the same pointer row: three notches down are -3 dB. Its write also
        # proves the panel handled every wheel event before it.
        s.act(lambda: wheel(e2e.fader(CHANNEL), "5", 3),
              lambda: s.channel(CHANNEL)["gain"] == -3.0,
              f"channel {CHANNEL} at -3 dB from three wheel notches on its fader", timeout=3)
        e2e.check(s.writes(after=before, selector="nsrt") == [],
                  f"the wheel over the pop-up set a rate: {s.writes(after=before)}")
        e2e.check(all(c["rate"] == 48000 for c in s.state()["channels"]),
                  "a channel's rate changed")
        gains = [w["value"] for w in s.writes(after=before, selector="mxgn")]
        e2e.check(all(g[:CHANNEL - 1] + g[CHANNEL:] == [0.0] * 15 for g in gains),
                  f"another channel's gain changed: {gains}")


e2e.run(scenario)
