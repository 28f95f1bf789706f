"""Shared helpers of the PipeWire driver's tests: a private PipeWire session, the real
tavrin-driverd on it, and PipeWire's own tools to play and record.

`Rig` is one private PipeWire session (../support/private_session.py: a D-Bus session bus,
pipewire and wireplumber in a private runtime folder, stopped by PID) with tavrin-driverd on it.
Audio is written and read as 32-bit float WAV files, so levels are checked without any tool's
rounding.

Standard library only; the scenarios beside this file call `e2e.run(scenario, PROGRAMS)`.
"""

from __future__ import annotations

import json
import math
import os
import re
import select
import signal
import struct
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Optional

sys.path.insert(0, str(Path(__file__).resolve().parent.parent / "e2e"))
import e2e  # noqa: E402  pylint: disable=wrong-import-position
import whole_tone  # noqa: E402  pylint: disable=wrong-import-position
from private_session import PipeWire, Programs  # noqa: E402  pylint: disable=wrong-import-position

PROGRAMS = ("tavrin-driverd", "tavrin-driverctl")
RATE = 48000


# ----------------------------------------------------------------------------- audio files


def tone(seconds: float, amplitude: float, hz: float = 1000.0, lead: float = 0.0,
         rate: int = RATE) -> list[float]:
    """A stereo-ready mono sine of `amplitude` (linear peak), after `lead` seconds of silence."""
    silence = [0.0] * round(lead * rate)
    count = round(seconds * rate)
    return silence + [amplitude * math.sin(2 * math.pi * hz * i / rate) for i in range(count)]


def write_wav(path: Path, samples: list[float], channels: int = 2, rate: int = RATE) -> Path:
    """`samples` on every channel, as a 32-bit float WAV file."""
    frames = b"".join(struct.pack("<f", s) * channels for s in samples)
    fmt = struct.pack("<HHIIHH", 3, channels, rate, rate * 4 * channels, 4 * channels, 32)
    body = (b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt +
            b"data" + struct.pack("<I", len(frames)) + frames)
    path.write_bytes(b"RIFF" + struct.pack("<I", len(body)) + body)
    return path


def read_wav(path: Path) -> list[list[float]]:
    """The channels of a 32-bit float WAV file, each a list of samples."""
    data = path.read_bytes()
    e2e.check(data[:4] == b"RIFF" and data[8:12] == b"WAVE", f"{path} is not a WAV file")
    offset, channels, payload = 12, 0, b""
    while offset + 8 <= len(data):
        kind, size = data[offset:offset + 4], struct.unpack("<I", data[offset + 4:offset + 8])[0]
        chunk = data[offset + 8:offset + 8 + size]
        if kind == b"fmt ":
            tag, channels = struct.unpack("<HH", chunk[:4])
            bits = struct.unpack("<H", chunk[14:16])[0]
            e2e.check(tag in (3, 0xFFFE) and bits == 32, f"{path} is not 32-bit float")
        elif kind == b"data":
            payload = chunk
        offset += 8 + size + (size & 1)
    e2e.check(channels > 0, f"{path} has no format chunk")
    values = struct.unpack(f"<{len(payload) // 4}f", payload[:len(payload) // 4 * 4])
    return [list(values[c::channels]) for c in range(channels)]


@dataclass
class Levels:
    """What a recording holds. `peak` and `rms` are the tone's where it sounds whole (see
    whole_tone; 0 when it never does), so that a block the machine was late with does not move
    them; `loudest` is the largest sample anywhere, what a check for silence reads."""
    peak: float     # the whole tone's peak: the median of its periods' largest samples
    rms: float      # of the whole tone
    loudest: float  # largest absolute sample of any channel, anywhere
    whole: float    # seconds of whole tone judged
    breaks: int = 0        # gaps and steps in the tone
    sounding: float = 0.0  # seconds from the tone's first sample to its last
    recorded: float = 0.0  # seconds the recording holds, sound or not

    def __str__(self) -> str:
        found = (f"{self.breaks} breaks in {self.sounding:.2f} s of tone, loudest sample "
                 f"{db(self.loudest):.2f} dBFS, {self.recorded:.2f} s recorded")
        if self.whole == 0.0:
            return f"no whole tone ({found})"
        return (f"peak {db(self.peak):.2f} dBFS, RMS {db(self.rms):.2f} dBFS over "
                f"{self.whole:.2f} s of whole tone ({found})")


def db(level: float) -> float:
    return 20 * math.log10(level) if level > 0 else -math.inf


def levels(channels: list[list[float]], hz: float = 1000.0) -> Levels:
    """The levels of a recording of a `hz` tone, judged on its loudest channel. The peak is each
    period's, and the median of those: a step too small to be found as a break still makes a
    resampler ring past the tone's peak for a period or two."""
    loudest = max((abs(s) for c in channels for s in c), default=0.0)
    samples = max(channels, key=lambda c: max((abs(s) for s in c), default=0.0), default=[])
    period = max(1, round(RATE / hz))
    peaks: list[float] = []
    squares, count = 0.0, 0
    judged = whole_tone.whole_stretches(samples, hz, RATE)
    for start, end in judged.stretches:
        whole = samples[start:end]
        squares += sum(s * s for s in whole)
        count += len(whole)
        peaks += [max(abs(s) for s in whole[i:i + period])
                  for i in range(0, len(whole) - period + 1, period)]
    found = {"breaks": judged.breaks, "sounding": judged.sounding / RATE,
             "recorded": len(samples) / RATE}
    if not peaks:
        return Levels(0.0, 0.0, loudest, 0.0, **found)
    return Levels(sorted(peaks)[len(peaks) // 2], math.sqrt(squares / count), loudest,
                  count / RATE, **found)


# ----------------------------------------------------------------------------- the session


class Rig:
    """One private PipeWire session and the real tavrin-driverd on it."""

    def __init__(self, bin_dir: Path, pulse: bool = False):
        self.bin_dir = bin_dir
        self.pulse = pulse
        self.programs: Optional[Programs] = None
        self.tmp: Optional[Path] = None
        self.pipewire: Optional[PipeWire] = None
        self.driver: Optional[subprocess.Popen] = None

    def __enter__(self) -> "Rig":
        self.programs = Programs("tavrin-pw.")
        self.tmp = self.programs.folder
        try:
            self.pipewire = PipeWire(self.programs, dict(os.environ), pulse=self.pulse)
            self.pipewire.start()
            self.start_driver()
        except BaseException:
            self.__exit__(*sys.exc_info())
            raise
        return self

    def __exit__(self, kind, value, tb) -> None:
        died = None
        if kind is None and self.driver is not None and self.driver.poll() is not None:
            died = e2e.Failure(f"tavrin-driverd ended ({self.driver.returncode}): "
                               + self.log("driverd"))
        if self.programs is not None:
            if kind is not None or died is not None:
                for name, _p in self.programs.processes:
                    sys.stderr.write(f"--- {name}.log\n{self.log(name)[-4000:]}\n")
            self.programs.close()
            self.programs = None
            self.tmp = None
        if died is not None:
            raise died

    def start_driver(self, state: Optional[dict] = None) -> None:
        """tavrin-driverd on the session, with the rig's socket and state file (written from
        `state` first, when given, as a user may edit it by hand), once its channels' nodes are
        there."""
        assert self.tmp is not None
        if state is not None:
            (self.tmp / "driver.json").write_text(json.dumps(state))
        self.driver = self.spawn("driverd", [str(self.bin_dir / "tavrin-driverd"),
                                             "--socket", str(self.tmp / "hal.sock"),
                                             "--state", str(self.tmp / "driver.json")],
                                 env=self.env)
        e2e.poll(lambda: self.ctl_ok("state"), "the driver to answer", timeout=10)
        e2e.poll(self.channels_ready, "the channels' nodes and their ports", timeout=10)

    def channels_ready(self) -> bool:
        """Channels 1 and 16 are there, and every channel there has its ports. The session
        manager gives a node its ports a moment after the node appears, and a program that lists
        or links ports before then misses the channel."""
        nodes = self.nodes()
        if not all(n in nodes for n in ("tavrin_1", "tavrin_16.source")):
            return False
        for name, node in nodes.items():
            inputs, outputs = node["ports"]
            if re.fullmatch(r"tavrin_\d+", name) and inputs == 0:
                return False
            if re.fullmatch(r"tavrin_\d+\.source", name) and outputs == 0:
                return False
        return True

    def stop_driver(self) -> None:
        """The driver stops as a service stop or a logout stops it, and its nodes are gone."""
        assert self.driver is not None
        assert self.programs is not None
        e2e.stop_process(self.driver)
        self.programs.forget(self.driver)
        self.driver = None
        e2e.poll(lambda: not any(n.startswith("tavrin_") for n in self.nodes()),
                 "the channels' nodes to go", timeout=10)

    def spawn(self, name: str, argv: list[str], **kwargs) -> subprocess.Popen:
        assert self.programs is not None
        return self.programs.spawn(name, argv, **kwargs)

    def log(self, name: str) -> str:
        assert self.programs is not None
        return self.programs.log(name)

    @property
    def env(self) -> dict[str, str]:
        assert self.pipewire is not None
        return self.pipewire.env

    def nodes(self) -> dict[str, dict]:
        assert self.pipewire is not None
        return self.pipewire.nodes()

    # -- the driver -----------------------------------------------------------------------

    def ctl_run(self, *args: str) -> subprocess.CompletedProcess:
        assert self.tmp is not None
        return subprocess.run([str(self.bin_dir / "tavrin-driverctl"), "--socket",
                               str(self.tmp / "hal.sock"), *args],
                              env=self.env, capture_output=True, timeout=20 * e2e.PATIENCE)

    def ctl(self, *args: str) -> str:
        done = self.ctl_run(*args)
        if done.returncode != 0:
            raise e2e.Failure(f"tavrin-driverctl {' '.join(args)} failed ({done.returncode}): "
                              f"{done.stderr.decode(errors='replace')}")
        return done.stdout.decode()

    def ctl_ok(self, *args: str) -> bool:
        return self.ctl_run(*args).returncode == 0

    def get(self, *args: str):
        return json.loads(self.ctl("get", *args))

    def set(self, obj: str, selector: str, value) -> None:
        self.ctl("set", obj, selector, json.dumps(value))

    def set_channel(self, selector: str, channel: int, value, others=None) -> None:
        """Writes the per-channel array `selector` with `value` for `channel` and the driver's
        current entries elsewhere (or `others`)."""
        entries = list(self.get("plugin", selector)) if others is None else [others] * 16
        entries[channel - 1] = value
        self.set("plugin", selector, entries)

    def state(self) -> dict:
        return json.loads(self.ctl("state"))

    def plug_in(self) -> int:
        return self.get("system", "bidp", "com.korvane.tavrin.driver")

    # -- programs using the channels --------------------------------------------------------

    def tool(self, *argv: str) -> str:
        """What one of the session's command-line clients prints."""
        done = subprocess.run(argv, env=self.env, capture_output=True, timeout=20 * e2e.PATIENCE)
        e2e.check(done.returncode == 0, f"{' '.join(argv)} failed: {done.stderr!r}")
        return done.stdout.decode(errors="replace")

    def play(self, channel: int, wav: Path) -> subprocess.Popen:
        return self.spawn(f"play{channel}", ["pw-play", "--target", f"tavrin_{channel}",
                                             str(wav)], env=self.env)

    def record(self, channel: int, wav: Path) -> subprocess.Popen:
        return self.spawn(f"record{channel}",
                          ["pw-record", "--target", f"tavrin_{channel}.source", "--format",
                           "f32", "--rate", str(RATE), "--channels", "2", str(wav)],
                          env=self.env)

    def record_pulse(self, device: str, wav: Path) -> subprocess.Popen:
        """Records `device` through the Pulse protocol, as browsers and calls do. A short
        fragment: by default the tool writes nothing until two seconds have arrived."""
        return self.spawn(f"parecord-{device}",
                          ["parecord", "-d", device, "--file-format=wav", "--format=float32le",
                           f"--rate={RATE}", "--channels=2", "--latency-msec=20", str(wav)],
                          env=self.env)

    def links(self) -> set:
        """(output node, input node) by name, for every link of the graph."""
        assert self.pipewire is not None
        dump = self.pipewire.dump()
        names = {o["id"]: (o.get("info") or {}).get("props", {}).get("node.name")
                 for o in dump if o.get("type", "").endswith(":Node")}
        return {(names.get(o["info"].get("output-node-id")),
                 names.get(o["info"].get("input-node-id")))
                for o in dump if o.get("type", "").endswith(":Link") and o.get("info")}

    def linked(self, channel: int) -> bool:
        """Some link ends at the channel's sink or starts at its source."""
        nodes = self.nodes()
        sink = nodes.get(f"tavrin_{channel}", {}).get("id")
        source = nodes.get(f"tavrin_{channel}.source", {}).get("id")
        for o in self.pipewire.dump() if self.pipewire else []:
            if o.get("type", "").endswith(":Link"):
                info = o.get("info") or {}
                if info.get("input-node-id") == sink or info.get("output-node-id") == source:
                    return True
        return False

    def finish_recording(self, recorder: subprocess.Popen) -> None:
        """Stops a recorder the way a user does (Ctrl-C), so that it completes its file."""
        e2e.end_process(recorder, signal.SIGINT)

    def through(self, channel: int, wav: Path, listen: tuple[int, ...] = ()) -> dict[int, Levels]:
        """Plays `wav` into `channel` while recording the sources of `channel` and of `listen`;
        the levels each recording holds."""
        assert self.tmp is not None
        recorders = {}
        for c in (channel, *listen):
            path = self.tmp / f"out-{c}-{time.monotonic_ns()}.wav"
            recorders[c] = (path, self.record(c, path))
        e2e.poll(lambda: all(self.linked(c) for c in recorders), "the recorders' links",
                 timeout=10)
        player = self.play(channel, wav)
        player.wait(timeout=30 * e2e.PATIENCE)
        e2e.check(player.returncode == 0, f"pw-play failed: {self.log(f'play{channel}')}")
        time.sleep(0.2)
        for _path, recorder in recorders.values():
            self.finish_recording(recorder)
        return {c: levels(read_wav(path)) for c, (path, _r) in recorders.items()}


def read_json_line(process: subprocess.Popen, timeout: float) -> Optional[dict]:
    """The next line `process` prints on its stdout (a pipe), as JSON; None if none comes within
    `timeout` seconds, if the process ends first, or if the line is not JSON."""
    assert process.stdout is not None
    deadline = time.monotonic() + timeout
    line = b""
    while not line.endswith(b"\n"):
        left = deadline - time.monotonic()
        if left <= 0 or not select.select([process.stdout], [], [], left)[0]:
            return None
        chunk = process.stdout.read1(4096)
        if not chunk:
            return None
        line += chunk
    try:
        return json.loads(line.decode(errors="replace").splitlines()[0])
    except json.JSONDecodeError:
        return None


def scratch(rig: Rig, name: str) -> Path:
    assert rig.tmp is not None
    return rig.tmp / name
