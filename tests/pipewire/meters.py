#!/usr/bin/env python3
"""'mxlv' reports each channel's post-fader peak since the previous read: it follows a playing
tone (0 dB and -6 dB of gain), and a 10 ms burst that starts and ends between two reads is still
reported once, then no more."""
import time
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

TONE = 0.5  # -6 dBFS
TOLERANCE = 0.01


def levels(rig: pwsession.Rig) -> list[float]:
    return rig.get("plugin", "mxlv")


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir) as rig:
        tone = pwsession.write_wav(pwsession.scratch(rig, "tone.wav"), pwsession.tone(3.0, TONE))
        for channel in (1, 16):
            rig.set_channel("mxgn", channel, 0.0, others=0.0)
            player = rig.play(channel, tone)
            e2e.poll(lambda: abs(levels(rig)[channel - 1] - TONE) <= TOLERANCE,
                     f"channel {channel}'s level to show the tone's peak", timeout=5)
            rig.set_channel("mxgn", channel, -6.0, others=0.0)
            levels(rig)  # the read that spans the change holds the ramp's start
            time.sleep(0.1)
            seen = levels(rig)
            e2e.check(abs(seen[channel - 1] - TONE / 2) <= TOLERANCE,
                      f"channel {channel} at -6 dB reads {seen[channel - 1]}, not {TONE / 2}")
            e2e.check(all(v == 0 for i, v in enumerate(seen) if i != channel - 1),
                      f"other channels moved: {seen}")
            player.wait(timeout=30 * e2e.PATIENCE)

        rig.set_channel("mxgn", 3, 0.0, others=0.0)
        burst = pwsession.write_wav(pwsession.scratch(rig, "burst.wav"),
                                    pwsession.tone(0.010, TONE, lead=0.2) + [0.0] * 9600)
        levels(rig)
        player = rig.play(3, burst)
        player.wait(timeout=30 * e2e.PATIENCE)
        e2e.check(player.returncode == 0, "pw-play failed: " + rig.log("play3"))
        after = levels(rig)[2]
        e2e.check(abs(after - TONE) <= TOLERANCE,
                  f"a 10 ms burst between two reads shows as {after}, not {TONE}")
        e2e.check(levels(rig)[2] == 0, "the burst was reported twice")


e2e.run(scenario, pwsession.PROGRAMS)
