"""A control storm against tavrin-driverd, as a busy panel and desktop make it, through
tavrin-driverctl: gains, mutes, renames and level reads, each paced at its own rate by one thread.

Gains and mutes move only the storm's channels; every other channel keeps 0 dB and unmuted in
each array written, so its recording can be judged sample by sample. Renames give every channel a
new name (a name never touches the audio). Each call is bounded by a timeout; the counts of calls
made and failed are kept per kind.
"""
from __future__ import annotations

import json
import random
import subprocess
import threading
import time
from dataclasses import dataclass
from pathlib import Path

CHANNELS = 16


@dataclass
class Kind:
    name: str
    rate: float          # calls per second wanted
    done: int = 0
    failed: int = 0


class Storm:
    def __init__(self, ctl: Path, socket: Path, env: dict[str, str], stormed: list[int],
                 gains: float = 50, mutes: float = 4, renames: float = 2, levels: float = 100):
        self.ctl, self.socket, self.env = ctl, socket, env
        self.stormed = stormed
        self.kinds = [Kind("gains", gains), Kind("mutes", mutes), Kind("renames", renames),
                      Kind("levels", levels)]
        self.stop_event = threading.Event()
        self.threads: list[threading.Thread] = []
        self.random = random.Random(20)
        self.muted = [0] * CHANNELS
        self.serial = 0
        self.started = self.ended = 0.0

    def start(self) -> None:
        self.started = time.monotonic()
        for kind in self.kinds:
            if kind.rate > 0:
                thread = threading.Thread(target=self._run, args=(kind,), daemon=True)
                thread.start()
                self.threads.append(thread)

    def stop(self) -> None:
        self.stop_event.set()
        for thread in self.threads:
            thread.join(timeout=15)
        self.ended = time.monotonic()

    def summary(self) -> str:
        wall = max(self.ended - self.started, 1e-9)
        return ", ".join(f"{k.name} {k.done / wall:.0f}/s ({k.failed} failed)"
                         for k in self.kinds if k.rate > 0)

    def _run(self, kind: Kind) -> None:
        # Paced by a deadline, not by sleeps after each call: a slow call is caught up, and
        # a loaded machine shows as a rate below the one wanted.
        period, due = 1.0 / kind.rate, time.monotonic()
        while not self.stop_event.is_set():
            ok = self._call(self._args(kind.name))
            kind.done += 1
            kind.failed += 0 if ok else 1
            due = max(due + period, time.monotonic() - 1.0)
            self.stop_event.wait(max(due - time.monotonic(), 0))

    def _args(self, kind: str) -> list[str]:
        if kind == "gains":
            values = [0.0] * CHANNELS
            for c in self.stormed:
                values[c - 1] = round(self.random.uniform(-40.0, 6.0), 2)
            return ["set", "plugin", "mxgn", json.dumps(values)]
        if kind == "mutes":
            c = self.random.choice(self.stormed)
            self.muted[c - 1] ^= 1
            return ["set", "plugin", "mxmu", json.dumps(self.muted)]
        if kind == "renames":
            self.serial += 1
            return ["set", "plugin", "mxnm",
                    json.dumps([f"Soak {c} #{self.serial}" for c in range(1, CHANNELS + 1)])]
        return ["get", "plugin", "mxlv"]

    def _call(self, args: list[str]) -> bool:
        try:
            done = subprocess.run([str(self.ctl), "--socket", str(self.socket), *args],
                                  env=self.env, stdin=subprocess.DEVNULL,
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  timeout=10)
        except subprocess.TimeoutExpired:
            return False
        return done.returncode == 0
