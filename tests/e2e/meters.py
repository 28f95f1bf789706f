#!/usr/bin/env python3
"""Signals of 1.0, 0.5 and 0.1 (linear peaks, 0 dB gain) light red, amber and cyan bars inside
their meters, each as long as the meter's scale says: the bar starts 1.5 px into the meter and
spans (width - 3) x f, f = (20 log10(level) + 60) / 60 clamped to 0..1."""
import math
from pathlib import Path
from typing import Optional

import e2e

CASES = [  # channel, signal, colour
    (2, 1.0, e2e.RED),
    (5, 0.5, e2e.AMBER),
    (9, 0.1, e2e.ACCENT),
]


def expected_end(channel: int, level: float) -> float:
    x, _y, w, _h = e2e.meter(channel)
    fraction = min(max((20 * math.log10(level) + 60) / 60, 0.0), 1.0)
    return x + 1.5 + (w - 3) * fraction


def bar_end(shot: e2e.Shot, channel: int, colour: tuple[int, int, int]) -> Optional[float]:
    """Where the bar ends on the meter's middle row, to a fraction of a pixel: the bar runs from
    the meter's left, so the coverage of the row's pixels adds up to its length. None when the
    row holds something that is neither bar nor meter background."""
    x, y, w, h = e2e.meter(channel)
    row = shot.row(y + h // 2, x + 2, x + w - 1)
    for pixel in row:
        if e2e.distance(pixel, colour) > 4 and e2e.distance(pixel, e2e.STRIP_BACKGROUND) > 4:
            # An antialiased end pixel is a blend of the two; anything else is not this bar.
            c = e2e.coverage(pixel, colour, e2e.STRIP_BACKGROUND)
            blend = tuple(round(b + (f - b) * c) for f, b in zip(colour, e2e.STRIP_BACKGROUND))
            if e2e.distance(pixel, blend) > 12:
                return None
    return x + 2 + sum(e2e.coverage(p, colour, e2e.STRIP_BACKGROUND) for p in row)


def scenario(bin_dir: Path) -> None:
    with e2e.Session(bin_dir) as s:
        for channel, level, _colour in CASES:
            s.ctl("signal", str(channel), str(level))

        def all_bars_in_place() -> Optional[list]:
            shot = s.shot()
            found = [bar_end(shot, channel, colour) for channel, _l, colour in CASES]
            if all(end is not None and abs(end - expected_end(channel, level)) <= 2
                   for end, (channel, level, _c) in zip(found, CASES)):
                return found
            return None

        try:
            e2e.poll(all_bars_in_place, "the three bars", timeout=5)
        except e2e.Failure:
            shot = s.last_shot
            report = [(channel, level, bar_end(shot, channel, colour),
                       round(expected_end(channel, level), 2)) for channel, level, colour in CASES]
            raise e2e.Failure(f"bars (channel, level, measured end, expected end): {report}")

        shot = s.last_shot
        for channel, _level, colour in CASES:
            x, y, _w, h = e2e.meter(channel)
            e2e.check(e2e.near(shot.pixel(x + 10, y + h // 2), colour, 3),
                      f"channel {channel}'s bar is {shot.pixel(x + 10, y + h // 2)}, not {colour}")
        for quiet in (1, 3, 16):
            x, y, w, h = e2e.meter(quiet)
            e2e.check(bar_end(shot, quiet, e2e.ACCENT) == x + 2,
                      f"channel {quiet} shows a bar without a signal")


e2e.run(scenario)
