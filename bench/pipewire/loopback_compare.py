#!/usr/bin/env python3
"""The PipeWire driver's cost beside the way a Linux user builds virtual cables by hand.

usage: bench/pipewire/loopback_compare.py BUILD_DIR [SECONDS]   (default 60 s)

For the graph's default quantum and for a forced quantum of 256, on a private PipeWire session
each time: 16 channels, each with one player (a looping -12 dBFS tone) and one recorder, for
SECONDS after a warm-up, through
  - tavrin-driverd (BUILD_DIR/bin, a release build), and
  - 16 pw-loopback instances, each a virtual sink and source like one Tavrin channel.
Prints the CPU of the routing process(es) and of the PipeWire daemon (% of one core) and the
xruns pw-top counts over the measured window (its ERR column, summed over the graph's nodes).
A measurement, never a pass/fail test. Needs PipeWire, WirePlumber, their tools and tmux
(scripts/test installs them).
"""
from __future__ import annotations

import os
import re
import subprocess
import sys
import time
from pathlib import Path
from typing import Optional

sys.dont_write_bytecode = True
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "pipewire"))
sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "tests" / "support"))
import pwsession  # noqa: E402  (the PipeWire tests' audio helpers)
from pwsession import e2e  # noqa: E402
from private_session import PipeWire, Programs  # noqa: E402  (the tests' private session)

CHANNELS = 16
WARM_UP = 5.0
TICKS = os.sysconf("SC_CLK_TCK")


def cpu_ticks(pids: list[int]) -> int:
    total = 0
    for pid in pids:
        fields = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()
        total += int(fields[11]) + int(fields[12])  # utime, stime
    return total


class Bench:
    def __init__(self, bin_dir: Path, seconds: float, quantum: int | None, routing: str):
        self.bin_dir, self.seconds, self.quantum, self.routing = bin_dir, seconds, quantum, routing
        self.programs: Optional[Programs] = None

    def spawn(self, name: str, argv: list[str], env=None, **kwargs) -> subprocess.Popen:
        assert self.programs is not None
        kwargs.setdefault("stdout", subprocess.DEVNULL)
        return self.programs.spawn(name, argv, env=env, **kwargs)

    def run(self) -> dict:
        self.programs = Programs("tavrin-bench.")
        tmp = self.programs.folder
        tmux = f"tavrin-bench-{os.getpid()}"
        try:
            pw = PipeWire(self.programs, dict(os.environ))
            pw.start()
            env = pw.env
            if self.quantum:
                subprocess.run(["pw-metadata", "-n", "settings", "0", "clock.force-quantum",
                                str(self.quantum)], env=env, capture_output=True, check=True)
            routers = self.start_routing(tmp, env, pw)
            tone = pwsession.write_wav(tmp / "tone.wav",
                                       pwsession.tone(self.seconds + WARM_UP + 10, 0.25))
            sink = "tavrin_{}" if self.routing == "tavrin" else "loop_{}"
            for n in range(1, CHANNELS + 1):
                self.spawn("record", ["pw-record", "--target", sink.format(n) + ".source",
                                      "--format", "f32", "-"], env=env)
                self.spawn("play", ["pw-play", "--target", sink.format(n), str(tone)], env=env)
            time.sleep(WARM_UP)
            daemon = pw.servers[0].pid
            # A tmux server of its own, started with this session's environment (see routes.py).
            subprocess.run(["tmux", "-L", tmux, "new-session", "-d", "-s", tmux, "-x", "200",
                            "-y", "80", "pw-top"], env=env, check=True)
            start = (time.monotonic(), cpu_ticks([p.pid for p in routers]), cpu_ticks([daemon]))
            time.sleep(self.seconds)
            end = (time.monotonic(), cpu_ticks([p.pid for p in routers]), cpu_ticks([daemon]))
            screen = subprocess.run(["tmux", "-L", tmux, "capture-pane", "-p", "-t", tmux],
                                    capture_output=True, text=True).stdout
            wall = end[0] - start[0]
            return {
                "routing": 100.0 * (end[1] - start[1]) / TICKS / wall,
                "pipewire": 100.0 * (end[2] - start[2]) / TICKS / wall,
                "xruns": xruns(screen),
            }
        finally:
            subprocess.run(["tmux", "-L", tmux, "kill-server"], capture_output=True)
            self.programs.close()

    def start_routing(self, tmp: Path, env: dict, pw: PipeWire) -> list:
        if self.routing == "tavrin":
            driver = self.spawn("driverd", [str(self.bin_dir / "tavrin-driverd"), "--socket",
                                            str(tmp / "hal.sock"), "--state",
                                            str(tmp / "state.json")], env=env)
            routers = [driver]
            wanted = "tavrin_{}"
        else:
            routers = [self.spawn("loopback", [
                "pw-loopback", "-n", f"loop_{n}",
                "--capture-props", f"media.class=Audio/Sink node.name=loop_{n}",
                "--playback-props", f"media.class=Audio/Source node.name=loop_{n}.source"],
                env=env) for n in range(1, CHANNELS + 1)]
            wanted = "loop_{}"
        e2e.poll(lambda: all(wanted.format(n) + ".source" in pw.nodes()
                             for n in range(1, CHANNELS + 1)), "the 16 routes", timeout=20)
        return routers


def xruns(screen: str) -> int:
    """The ERR column of pw-top's screen, summed."""
    lines = screen.splitlines()
    header = next((i for i, line in enumerate(lines) if " ERR " in f" {line} "), None)
    if header is None:
        return -1
    column = lines[header].split().index("ERR")
    total = 0
    for line in lines[header + 1:]:
        fields = line.split()
        if len(fields) > column and re.fullmatch(r"\d+", fields[column]):
            total += int(fields[column])
    return total


def main() -> None:
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bin_dir = Path(sys.argv[1]).resolve() / "bin"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 60.0
    print(f"{CHANNELS} channels, one player and one recorder each, {seconds:.0f} s per run")
    print(f"{'quantum':>9} {'routing':>12} {'routing CPU':>12} {'PipeWire CPU':>13} {'xruns':>6}")
    for quantum in (None, 256):
        for routing in ("tavrin", "loopbacks"):
            result = Bench(bin_dir, seconds, quantum, routing).run()
            print(f"{quantum or 'default':>9} {routing:>12} {result['routing']:>11.2f}% "
                  f"{result['pipewire']:>12.2f}% {result['xruns']:>6}", flush=True)


if __name__ == "__main__":
    main()
