#!/usr/bin/env python3
"""'mxlv' reports each channel's post-fader peak since the previous read: it follows a playing
tone (0 dB, then -6 dB of gain once the change reaches the audio, its ramp metered on the way),
and a 10 ms burst that starts and ends between two reads is still reported once, then no more."""
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

TONE = 0.5  # -6 dBFS
TOLERANCE = 0.01


def levels(rig: pwsession.Rig) -> list[float]:
    return rig.get("plugin", "mxlv")


def follow_change(rig: pwsession.Rig, channel: int) -> list[list[float]]:
    """The reads after the channel's gain went from 0 dB to -6 dB with the tone playing, up to
    the first that spans only blocks after the ramp's. When the audio's next block runs after the
    change depends on the build's speed, not on the driver; so reads are taken until the change
    has reached the audio, and each is checked for what it may hold on the way: blocks from
    before the change or the ramp's (the ramp starts at the old gain), or none at all."""
    reads: list[list[float]] = []

    def settled() -> bool:
        reads.append(levels(rig))
        return abs(reads[-1][channel - 1] - TONE / 2) <= TOLERANCE

    try:
        e2e.poll(settled, f"channel {channel}'s level to follow -6 dB", timeout=5)
    except e2e.Failure as failure:
        raise e2e.Failure(f"{failure}; channel {channel} read "
                          f"{[r[channel - 1] for r in reads]}, not {TONE / 2}") from None
    before = [r[channel - 1] for r in reads[:-1]]
    e2e.check(all(v == 0 or TONE / 2 + TOLERANCE < v <= TONE + TOLERANCE for v in before),
              f"channel {channel} read {before} on its way from {TONE} to {TONE / 2}")
    # The ramp's block runs after the change, so one of these reads holds its start.
    e2e.check(any(v > TONE / 2 + TOLERANCE for v in before),
              f"channel {channel}'s ramp was not metered: {before}")
    return reads


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir) as rig:
        # Longer than the checks need on a busy machine; the player is ended once they are done.
        tone = pwsession.write_wav(pwsession.scratch(rig, "tone.wav"), pwsession.tone(10.0, TONE))
        for channel in (1, 16):
            rig.set_channel("mxgn", channel, 0.0, others=0.0)
            player = rig.play(channel, tone)
            e2e.poll(lambda: abs(levels(rig)[channel - 1] - TONE) <= TOLERANCE,
                     f"channel {channel}'s level to show the tone's peak", timeout=5)
            rig.set_channel("mxgn", channel, -6.0, others=0.0)
            reads = follow_change(rig, channel)
            seen = reads[-1]
            e2e.check(all(v == 0 for i, v in enumerate(seen) if i != channel - 1),
                      f"other channels moved: {seen}")
            e2e.end_process(player)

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
