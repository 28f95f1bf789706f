#!/usr/bin/env python3
"""A recording's level is the tone's where it sounds whole: a block of silence the machine
handed in late, a lost block, or a resampler's overshoot beside it moves neither peak nor RMS,
a wrong level still reads wrong, and a recording with no whole tone says so and reads no level.
Without PipeWire: the recordings are made here."""
import math
import sys
from pathlib import Path

import pwsession

RATE = pwsession.RATE
LEAD = [0.0] * 2400


def sine(seconds: float, level_db: float, phase: int = 0) -> list[float]:
    amplitude = 10 ** (level_db / 20)
    return [amplitude * math.sin(2 * math.pi * 1000 * (i + phase) / RATE)
            for i in range(round(seconds * RATE))]


def gap(samples: list[float], at: int, length: int) -> list[float]:
    return samples[:at] + [0.0] * length + samples[at:]


def dropped(samples: list[float], at: int, length: int, overshoot: float = 1.0) -> list[float]:
    """A block of `length` lost at `at`, and a resampler's ringing just after the step: the third
    sample after it `overshoot` times too loud."""
    after = samples[at + length:]
    return samples[:at] + after[:3] + [after[3] * overshoot] + after[4:]


def ringing(samples: list[float], at: int, overshoot: float) -> list[float]:
    """A step too small to be found, at `at`, and a resampler's ringing just after it: a few
    samples pushed `overshoot` times too loud."""
    step = [s * 0.9 for s in samples[at:at + 24]]
    rung = [s * overshoot for s in samples[at + 24:at + 48]]
    return samples[:at] + step + rung + samples[at + 48:]


def chopped(samples: list[float], every: int) -> list[float]:
    """A recording broken so often that no stretch of it is whole."""
    out: list[float] = []
    for start in range(0, len(samples), every):
        out += samples[start:start + every] + [0.0] * 200
    return out


TONE = sine(0.5, -6.0)
# What was recorded, and the tone's level in dBFS (None: no whole tone).
CASES = [
    ("a whole tone", TONE, -6.0),
    ("a quieter whole tone", sine(0.5, -6.2), -6.2),
    ("a louder whole tone", sine(0.5, -5.8), -5.8),
    ("a block of silence handed in late", gap(TONE, 9000, 4800), -6.0),
    ("two late blocks", gap(gap(TONE, 6000, 1024), 16000, 2048), -6.0),
    ("a lost block that overshoots", dropped(TONE, 12000, 537, overshoot=1.06), -6.0),
    ("a small step that rings", ringing(TONE, 12000, 1.06), -6.0),
    ("a quieter tone with a late block", gap(sine(0.5, -6.2), 9000, 4800), -6.2),
    ("silence", [0.0] * RATE, None),
    ("a tone broken every 25 ms", chopped(sine(1.0, -6.0), RATE // 40), None),
    ("a tone of 40 ms", sine(0.04, -6.0), None),
]


def main() -> int:
    failures = []
    for what, samples, expected in CASES:
        heard = pwsession.levels([LEAD + samples + LEAD])
        if expected is None:
            if heard.whole != 0.0 or heard.peak != 0.0 or "no whole tone" not in str(heard):
                failures.append(f"{what}: read as {heard}, not as no whole tone")
            continue
        peak, rms = pwsession.db(heard.peak), pwsession.db(heard.rms * 2 ** 0.5)
        if not (abs(peak - expected) <= 0.02 and abs(rms - expected) <= 0.02):
            failures.append(f"{what}: {heard}, not {expected} dBFS")
    for failure in failures:
        print(failure)
    print("ok" if not failures else f"{len(failures)} failed")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
