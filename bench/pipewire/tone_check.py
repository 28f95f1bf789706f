"""The soak's test tones and the detector that reads them back.

Each channel plays its own sine, 220 Hz * (1 + k/8) for channel k + 1, so a recording that holds
another channel's tone (crossed routes) is seen too. Two seconds hold a whole number of periods
of every such tone, so one two-second buffer loops without a seam.

A recording is judged between the first and the last sample that sound (|x| > ONSET):
  gaps             runs of exact silence longer than GAP_SAMPLES (a sine never holds 0.0 twice)
  discontinuities  steps from one sample to the next larger than the sine can make,
                   2 * A * sin(pi * f / rate) with A the recording's own amplitude, times a margin;
                   the edges of the gaps are not counted again
                   (the rule is the tests' own, tests/pipewire/whole_tone.py, which judges levels
                   only between such breaks)
  frequency        zero crossings per second, against the tone the channel was given
Needs numpy (Debian's python3-numpy).
"""
from __future__ import annotations

import math
import os
import struct
import sys
from dataclasses import dataclass, field
from pathlib import Path

try:
    import numpy as np
except ImportError:  # Debian's numpy belongs to the system's python3: the bench runs again there
    if Path("/usr/bin/python3").exists() and sys.executable != "/usr/bin/python3":
        os.execv("/usr/bin/python3", ["/usr/bin/python3", *sys.argv])
    raise

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "pipewire"))
from whole_tone import GAP_SAMPLES, step_limit  # noqa: E402

RATE = 48000
AMPLITUDE = 0.25        # -12 dBFS
LOOP_SECONDS = 2
ONSET = 0.05


def frequency(channel: int) -> float:
    return 220.0 * (1 + (channel - 1) / 8)


def loop(channel: int) -> bytes:
    """Two seconds of the channel's tone, mono 32-bit float, seamless when repeated."""
    n = np.arange(LOOP_SECONDS * RATE)
    return (AMPLITUDE * np.sin(2 * np.pi * frequency(channel) * n / RATE)).astype("<f4").tobytes()


def write_tone(path: Path, channel: int, seconds: float) -> Path:
    """The channel's tone for at least `seconds`, as a mono 32-bit float WAV file."""
    repeats = math.ceil(seconds / LOOP_SECONDS)
    data = loop(channel) * repeats
    fmt = struct.pack("<HHIIHH", 3, 1, RATE, RATE * 4, 4, 32)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt +
            b"data" + struct.pack("<I", len(data)))
    with open(path, "wb") as out:
        out.write(b"RIFF" + struct.pack("<I", len(body) + len(data)) + body)
        out.write(data)
    return path


@dataclass
class Verdict:
    channel: int
    seconds: float = 0.0            # recorded
    lead: float = 0.0               # silence before the tone first sounded, seconds
    sounding: float = 0.0           # seconds between the first and the last sounding sample
    amplitude: float = 0.0
    hz: float = 0.0                 # measured
    gaps: int = 0
    gap_samples: list[int] = field(default_factory=list)
    gap_at: list[float] = field(default_factory=list)     # seconds into the recording
    early_gaps: int = 0
    jump_at: list[float] = field(default_factory=list)    # seconds into the recording
    jumps: int = 0

    @property
    def right_tone(self) -> bool:
        return abs(self.hz - frequency(self.channel)) <= 0.02 * frequency(self.channel)


def judge(channel: int, path: Path, start: float = 0.0, end: float = math.inf) -> Verdict:
    """The recording of `channel`; gaps and jumps count from `start` seconds into it until `end`
    (those before, while programs joined the graph, count as `early_gaps`; those after, while
    the bench measures and stops what it started, not at all)."""
    x = np.fromfile(path, dtype="<f4") if path.exists() else np.zeros(0, dtype="<f4")
    verdict = Verdict(channel, seconds=len(x) / RATE)
    loud = np.flatnonzero(np.abs(x) > ONSET)
    if len(loud) == 0:
        return verdict
    first, last = int(loud[0]), int(loud[-1])
    span = x[first:last + 1].astype(np.float64)
    verdict.lead = first / RATE
    verdict.sounding = len(span) / RATE
    verdict.amplitude = float(np.percentile(np.abs(span), 99.9))

    # Runs of exact zeros: where a run starts and ends.
    zero = np.concatenate(([False], span == 0.0, [False])).astype(np.int8)
    edges = np.diff(zero)
    starts, ends = np.flatnonzero(edges == 1), np.flatnonzero(edges == -1)
    lengths = ends - starts
    early = starts < start * RATE - first
    late = starts >= end * RATE - first
    verdict.early_gaps = int(np.count_nonzero((lengths > GAP_SAMPLES) & early))
    long_runs = (lengths > GAP_SAMPLES) & ~early & ~late
    verdict.gaps = int(np.count_nonzero(long_runs))
    verdict.gap_samples = [int(n) for n in lengths[long_runs]]
    verdict.gap_at = [(first + int(n)) / RATE for n in starts[long_runs]]

    steps = np.abs(np.diff(span))
    limit = step_limit(verdict.amplitude, frequency(channel), RATE)
    jumping = steps > limit
    for gap_start, gap_end in zip(starts[long_runs], ends[long_runs]):
        jumping[max(gap_start - 1, 0):gap_end + 1] = False  # into and out of a gap
    judged = max(int(start * RATE) - first, 0)
    until = len(jumping)
    if not math.isinf(end):
        until = max(min(int(end * RATE) - first, until), judged)
    at = np.flatnonzero(jumping[judged:until]) + judged + first
    verdict.jumps = len(at)
    verdict.jump_at = [int(i) / RATE for i in at[:20]]

    signs = np.signbit(span)
    crossings = np.count_nonzero(signs[1:] != signs[:-1])
    verdict.hz = crossings / 2 / verdict.sounding if verdict.sounding > 0 else 0.0
    return verdict
