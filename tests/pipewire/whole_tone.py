"""Where a recorded tone is whole: the rule the soak's detector and the tests' level checks share.

A busy machine may hand a recorder a block of silence where audio was late (a gap: a run of exact
zeros longer than GAP_SAMPLES, which a sine never holds), or lose or repeat a block (a step from
one sample to the next larger than the sine can make, 2 * A * sin(pi * f / rate) for amplitude A,
times MARGIN). A level is the tone's between such breaks, a little away from each (a resampler
rings on both sides of a step); counting the breaks themselves is the soak's business.

Standard library only: the tests run on any Python 3; the soak reads the same constants.
"""
from __future__ import annotations

import math
from dataclasses import dataclass
from typing import Sequence

GAP_SAMPLES = 64
MARGIN = 1.5
GUARD = 64           # samples left unjudged on either side of a break and at the tone's ends
WHOLE_SECONDS = 0.05  # the shortest stretch judged: fifty periods of a 1 kHz tone


def step_limit(amplitude: float, hz: float, rate: int) -> float:
    """The largest step from one sample to the next a whole sine of `amplitude` can make."""
    return MARGIN * 2 * amplitude * math.sin(math.pi * hz / rate)


def amplitude(samples: Sequence[float]) -> float:
    """The tone's amplitude, as the soak reads it: the 99.9th percentile of |x| (one stray
    sample does not set it)."""
    if not samples:
        return 0.0
    ordered = sorted(abs(s) for s in samples)
    return ordered[min(len(ordered) - 1, int(0.999 * (len(ordered) - 1)))]


def breaks(samples: Sequence[float], hz: float, rate: int) -> list[tuple[int, int]]:
    """The breaks in `samples` (a sounding span): [start, end) of each gap, and [i, i + 2) of
    each step too large for the tone, in order."""
    limit = step_limit(amplitude(samples), hz, rate)
    found: list[tuple[int, int]] = []
    run = 0
    for i, s in enumerate(samples):
        if s == 0.0:
            run += 1
            continue
        if run > GAP_SAMPLES:
            found.append((i - run, i))
        run = 0
    if run > GAP_SAMPLES:
        found.append((len(samples) - run, len(samples)))
    for i in range(len(samples) - 1):
        if abs(samples[i + 1] - samples[i]) > limit:
            found.append((i, i + 2))
    return sorted(found)


@dataclass
class Whole:
    stretches: list[tuple[int, int]]  # [start, end) of each whole stretch
    breaks: int                       # gaps and steps between the tone's first and last sample
    sounding: int                     # samples from the tone's first to its last


def whole_stretches(samples: Sequence[float], hz: float = 1000.0, rate: int = 48000) -> Whole:
    """The [start, end) stretches of `samples` where the tone sounds whole: between the first and
    the last sample louder than a quarter of its amplitude, away from every break, each at least
    WHOLE_SECONDS long. None in a recording with no tone at all."""
    tone = amplitude(samples)
    if tone <= 0.0:
        return Whole([], 0, 0)
    loud = [i for i, s in enumerate(samples) if abs(s) > tone / 4]
    first, last = loud[0], loud[-1] + 1
    shortest = round(WHOLE_SECONDS * rate)
    found = breaks(samples[first:last], hz, rate)
    stretches = []
    start = first + GUARD
    for a, b in found + [(last - first, last - first)]:
        if first + a - GUARD - start >= shortest:
            stretches.append((start, first + a - GUARD))
        start = max(start, first + b + GUARD)
    return Whole(stretches, len(found), last - first)
