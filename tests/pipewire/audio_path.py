#!/usr/bin/env python3
"""A -6 dBFS 1 kHz tone played into a channel comes out of that channel's source through its
fader: at -6 dBFS with the gain at 0 dB, -12 dBFS at -6 dB, silent when muted and at the
fader's bottom; the other channels' sources stay silent."""
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

TONE_DB = -6.0
CASES = [  # channel, gain (dB), muted, expected level (dBFS) or None for silence
    (3, 0.0, False, -6.0),
    (3, -6.0, False, -12.0),
    (3, 0.0, True, None),
    (3, -100.0, False, None),
    (16, 0.0, False, -6.0),
]
SILENT = 1e-5
TOLERANCE_DB = 0.1


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir) as rig:
        wav = pwsession.write_wav(pwsession.scratch(rig, "tone.wav"),
                                  pwsession.tone(0.6, 10 ** (TONE_DB / 20), lead=0.05))
        failures = []
        for channel, gain, muted, expected in CASES:
            rig.set_channel("mxgn", channel, gain, others=0.0)
            rig.set_channel("mxmu", channel, 1 if muted else 0, others=0)
            other = 4 if channel != 4 else 5
            heard = rig.through(channel, wav, listen=(other,))
            out, elsewhere = heard[channel], heard[other]
            case = f"channel {channel} at {gain} dB{' muted' if muted else ''}: {out}"
            if expected is None:
                if out.loudest > SILENT:
                    failures.append(case + " (expected silence)")
            elif not (abs(pwsession.db(out.peak) - expected) <= TOLERANCE_DB and
                      abs(pwsession.db(out.rms * 2 ** 0.5) - expected) <= TOLERANCE_DB):
                failures.append(case + f" (expected {expected} dBFS)")
            if elsewhere.loudest > SILENT:
                failures.append(f"channel {other} heard channel {channel}'s tone: {elsewhere}")
        e2e.check(not failures, "; ".join(failures))


e2e.run(scenario, pwsession.PROGRAMS)
