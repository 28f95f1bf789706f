#!/usr/bin/env python3
"""When in each graph cycle the programs of 16 channels run, through each routing: how long a
recorder waits for its player's block, which is the room a routing leaves for a late wakeup.

usage: bench/pipewire/cycle_path.py BUILD_DIR [--seconds N] [--routing tavrin,loopback,nullsink]
                                    [--quantum Q]

For each routing, on a private PipeWire session of its own (see routes.py), every channel gets a
recorder (pw-record) and a player (pw-play of its tone), as in the soak; then PipeWire's own
pw-profiler logs N seconds (20 by default) of cycles: for the driver and each node, when it was
signalled, woke and finished, in microseconds after the driver started the cycle. Printed per
kind of node (players, the routing's sinks and sources, recorders): the median, 99th percentile
and largest of each; when the whole graph was done; and the cycles not done within the quantum.
A recorder that wakes late in the cycle leaves less of it for the machine's wakeup latency: one
that misses its cycle loses a block, or is handed silence, and the next cycle makes it up.
The profiler itself costs a little on PipeWire's real-time thread. A measurement, never a
pass/fail test. Needs PipeWire's tools (pw-profiler, pw-dump) and numpy for the system's python3.
"""
from __future__ import annotations

import json
import signal
import subprocess
import sys
import time
from pathlib import Path

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parent))
import tone_check  # noqa: E402  (first: without numpy here it runs the bench again where it is)
import numpy as np  # noqa: E402
import routes  # noqa: E402
from routes import e2e  # noqa: E402

WARM_UP = 3.0
# The cycles at either end of the log, while the profiler starts and stops, are left out.
EDGE_CYCLES = 200
# pw-profiler's columns: four for the driver, then eight for each follower.
DRIVER_COLUMNS, FOLLOWER_COLUMNS = 4, 8
KINDS = ("players", "sinks", "sources", "recorders")


def kind(name: str, routing: str) -> str | None:
    """Which of KINDS a node of that name is, for the routing (None: not one of them)."""
    if name == "pw-play":
        return "players"
    if name == "pw-record":
        return "recorders"
    channel = next((c for c in routes.channels(routing) if name in (c.play, c.record)), None)
    if channel is None:
        return None
    return "sinks" if name == channel.play else "sources"


def node_names(dump: str) -> dict[int, str]:
    return {o["id"]: o["info"]["props"].get("node.name", "")
            for o in json.loads(dump) if o.get("type") == "PipeWire:Interface:Node"}


def timings(log: Path, names: dict[int, str], routing: str):
    """Per kind, the signal, awake and finish times over the cycles; the graph's finish times;
    the quantum in microseconds."""
    seen = {k: ([], [], []) for k in KINDS}
    done, period = [], 0
    rows = [line.rstrip("\n").split("\t") for line in log.open()]
    edge = min(EDGE_CYCLES, len(rows) // 10)  # a short run at a large quantum keeps most
    for row in rows[edge:len(rows) - edge]:
        period = int(row[3])
        last = 0
        for i in range(DRIVER_COLUMNS, len(row) - FOLLOWER_COLUMNS + 1, FOLLOWER_COLUMNS):
            if not row[i].strip():
                continue
            signalled, awake, finished = (int(row[i + k]) for k in (1, 2, 3))
            last = max(last, finished)
            which = kind(names.get(int(row[i]), ""), routing)
            if which is not None:
                for times, value in zip(seen[which], (signalled, awake, finished)):
                    times.append(value)
        done.append(last)
    return seen, done, period


def spread(values: list[int]) -> str:
    if not values:
        return f"{'—':>17}"
    return (f"{np.median(values):>5.0f} {np.percentile(values, 99):>5.0f} "
            f"{max(values):>5}")


def run(bin_dir: Path, routing: str, seconds: float, quantum: int | None) -> None:
    with routes.Stage(bin_dir, routing, quantum) as stage:
        assert stage.tmp is not None
        for c in stage.channels:
            stage.spawn(f"record{c.number}", ["pw-record", *c.record_args(), "--format", "f32",
                                              "--rate", str(tone_check.RATE), "--channels", "1",
                                              "/dev/null"])
        e2e.poll(stage.recorders_linked, "the recorders' links", timeout=30)
        for c in stage.channels:
            tone = tone_check.write_tone(stage.tmp / f"tone{c.number}.wav", c.number,
                                         seconds + WARM_UP + 30)
            stage.spawn(f"play{c.number}", ["pw-play", "--target", c.play, str(tone)])
        e2e.poll(stage.players_linked, "the players' links", timeout=30)
        time.sleep(WARM_UP)
        names = node_names(stage.tool("pw-dump"))
        profiler = stage.spawn("profiler", ["pw-profiler", "-o", str(stage.tmp / "cycles.log")],
                               cwd=str(stage.tmp))
        time.sleep(seconds)
        e2e.end_process(profiler, signal.SIGINT)
        seen, done, period = timings(stage.tmp / "cycles.log", names, routing)
    late = sum(1 for t in done if t > period)
    print(f"\n{routing}: {len(done)} cycles of {period} µs; µs after the driver started each "
          f"(median, 99th percentile, largest)")
    print(f"  {'':>10} {'signalled':>17} {'awake':>17} {'finished':>17}")
    for which in KINDS:
        if seen[which][0]:
            print(f"  {which:>10} " + " ".join(spread(times) for times in seen[which]))
    print(f"  graph done: {spread(done)}; 99.9th percentile "
          f"{np.percentile(done, 99.9) if done else 0:.0f}; cycles not done within the "
          f"quantum: {late}")


def main() -> int:
    parser = routes.arguments(__doc__.split("\n")[1], seconds=20.0)
    args = parser.parse_args()
    routings = routes.chosen(args.routing)
    routes.raise_on_termination()
    failed = False
    for routing in routings:
        try:
            run(args.build_dir.resolve() / "bin", routing, args.seconds, args.quantum)
        except (e2e.Failure, OSError, subprocess.SubprocessError) as error:
            print(f"\n{routing}: did not run: {str(error)[:300]}")
            failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
