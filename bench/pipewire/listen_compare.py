#!/usr/bin/env python3
"""What listening to every channel costs, beside the way a Linux user hears a device by hand.

usage: bench/pipewire/listen_compare.py BUILD_DIR [SECONDS]   (default 30 s)

On a private PipeWire session each time, with a null sink as the default output: 16 players
(a looping -12 dBFS tone) into the 16 channels of tavrin-driverd (BUILD_DIR/bin, a release
build) for SECONDS after a warm-up, and
  - nobody listening (what carrying the audio costs alone),
  - each channel listened to on the default output (the driver's own listening), and
  - 16 pw-loopback instances, each recording a channel's source and playing it on the default
    output, as a user hears a device without Listen.
Prints the CPU of the driver, of the loopbacks and of the PipeWire daemon (% of one core) and
what the default output heard (its monitor's peak, so that each run is seen to carry the
audio). A measurement, never a pass/fail test.
"""
from __future__ import annotations

import json
import os
import subprocess
import sys
import time
from pathlib import Path
from typing import Optional

sys.dont_write_bytecode = True
HERE = Path(__file__).resolve().parent
sys.path.insert(0, str(HERE))
sys.path.insert(0, str(HERE.parents[1] / "tests" / "pipewire"))
sys.path.insert(0, str(HERE.parents[1] / "tests" / "support"))
import pwsession  # noqa: E402
from loopback_compare import CHANNELS, TICKS, WARM_UP, cpu_ticks  # noqa: E402
from private_session import PipeWire, Programs  # noqa: E402
from pwsession import e2e  # noqa: E402


def run(bin_dir: Path, seconds: float, way: str) -> dict:
    programs = Programs("tavrin-listen-bench.")
    tmp = programs.folder
    quiet = {"stdout": subprocess.DEVNULL}
    try:
        pw = PipeWire(programs, dict(os.environ), pulse=True)
        pw.start()
        env = pw.env
        subprocess.run(["pactl", "load-module", "module-null-sink", "sink_name=phones"], env=env,
                       capture_output=True, check=True)
        e2e.poll(lambda: "phones" in pw.nodes(), "the output", timeout=10)
        subprocess.run(["pactl", "set-default-sink", "phones"], env=env, check=True)
        state = {"version": 1, "channels": [{"listen": way == "listen"}] * CHANNELS}
        (tmp / "state.json").write_text(json.dumps(state))
        driver = programs.spawn("driverd", [str(bin_dir / "tavrin-driverd"), "--socket",
                                            str(tmp / "hal.sock"), "--state",
                                            str(tmp / "state.json")], env=env, **quiet)
        e2e.poll(lambda: all(f"tavrin_{n}.source" in pw.nodes() for n in range(1, CHANNELS + 1)),
                 "the channels", timeout=20)
        loopbacks = []
        if way == "loopbacks":
            loopbacks = [programs.spawn("loopback", [
                "pw-loopback", "-n", f"hear_{n}", "--capture-props",
                f"target.object=tavrin_{n}.source node.name=hear_{n}"], env=env, **quiet)
                for n in range(1, CHANNELS + 1)]
        tone = pwsession.write_wav(tmp / "tone.wav", pwsession.tone(seconds + WARM_UP + 10, 0.25))
        for n in range(1, CHANNELS + 1):
            programs.spawn("play", ["pw-play", "--target", f"tavrin_{n}", str(tone)], env=env,
                           **quiet)
        time.sleep(WARM_UP)
        heard = tmp / "heard.wav"
        recorder = programs.spawn("monitor", [
            "parecord", "-d", "phones.monitor", "--file-format=wav", "--format=float32le",
            "--channels=2", str(heard)], env=env)
        routers = [driver.pid] + [p.pid for p in loopbacks]
        daemon = pw.servers[0].pid
        start = (time.monotonic(), cpu_ticks([driver.pid]), cpu_ticks(routers[1:]),
                 cpu_ticks([daemon]))
        time.sleep(seconds)
        end = (time.monotonic(), cpu_ticks([driver.pid]), cpu_ticks(routers[1:]),
               cpu_ticks([daemon]))
        e2e.end_process(recorder, 2)
        wall = end[0] - start[0]
        loudest = pwsession.levels(pwsession.read_wav(heard)).loudest
        return {"driver": 100.0 * (end[1] - start[1]) / TICKS / wall,
                "loopbacks": 100.0 * (end[2] - start[2]) / TICKS / wall,
                "pipewire": 100.0 * (end[3] - start[3]) / TICKS / wall,
                "heard": pwsession.db(loudest)}
    finally:
        programs.close()


def main() -> None:
    if len(sys.argv) < 2:
        sys.exit(__doc__)
    bin_dir = Path(sys.argv[1]).resolve() / "bin"
    seconds = float(sys.argv[2]) if len(sys.argv) > 2 else 30.0
    print(f"{CHANNELS} channels, one player each, {seconds:.0f} s per run")
    print(f"{'listening':>12} {'driver':>8} {'loopbacks':>10} {'PipeWire':>9} {'heard':>10}")
    for way in ("none", "listen", "loopbacks"):
        r = run(bin_dir, seconds, way)
        print(f"{way:>12} {r['driver']:>7.2f}% {r['loopbacks']:>9.2f}% {r['pipewire']:>8.2f}% "
              f"{r['heard']:>6.1f} dBFS", flush=True)


if __name__ == "__main__":
    main()
