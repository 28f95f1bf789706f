#!/usr/bin/env python3
"""An impulse through a channel and back, timed by a JACK client through PipeWire (run it under
pw-jack); the client of the latency probe and of the one-client loop's test. Standard library
only (ctypes).

usage: pw-jack python3 jack_probe.py one|two SECONDS [RETURNS]
       pw-jack python3 jack_probe.py thru NAME

  one  a single client "probe" with an output port "out" and an input port "in", as a program
       that plays into and records from the same channel (a DAW, a round-trip meter)
  two  a client "probe_play" with "out" and a client "probe_rec" with "in", as two programs
  thru a client NAME that copies its input port "in" to its output port "out" in the same
       cycle, as an effect between two channels does; it prints the ready line and runs until
       its stdin closes

Prints one JSON line {"ready": {"out": PORT, "in": PORT}} once active, then reads one line on
stdin once the caller has linked the ports (out -> channel -> in). Then every half second the
output carries one impulse (1.0) at the first frame of a cycle; the input side finds it and the
latency is the graph frames between the two (JACK frame times, one clock for both clients).
After SECONDS, and once RETURNS impulses have come back (0 by default; a busy machine can take
seconds to start the links' flow) but never more than WAIT_RETURNS seconds later, prints
{"latencies": [...], "cycles": N, "buffer": frames, "rate": Hz,
"capture_latency": [min, max], "playback_latency": [min, max]}; if the process calls stop for
two seconds while linked it prints {"frozen": {"cycles": N}} and leaves without closing (a
close could hang on a stopped graph).
"""
from __future__ import annotations

import ctypes
import json
import os
import sys
import threading
import time

jack = ctypes.CDLL("libjack.so.0")
PROCESS = ctypes.CFUNCTYPE(ctypes.c_int, ctypes.c_uint32, ctypes.c_void_p)
AUDIO = b"32 bit float mono audio"
NO_START_SERVER = 0x01
PORT_INPUT, PORT_OUTPUT = 0x1, 0x2
CAPTURE_LATENCY, PLAYBACK_LATENCY = 0, 1
WAIT_RETURNS = 15.0  # seconds past SECONDS for the impulses asked for


class Range(ctypes.Structure):
    _fields_ = [("min", ctypes.c_uint32), ("max", ctypes.c_uint32)]


jack.jack_client_open.restype = ctypes.c_void_p
jack.jack_client_open.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.POINTER(ctypes.c_int)]
jack.jack_port_register.restype = ctypes.c_void_p
jack.jack_port_register.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_char_p,
                                    ctypes.c_ulong, ctypes.c_ulong]
jack.jack_set_process_callback.argtypes = [ctypes.c_void_p, PROCESS, ctypes.c_void_p]
jack.jack_activate.argtypes = [ctypes.c_void_p]
jack.jack_deactivate.argtypes = [ctypes.c_void_p]
jack.jack_client_close.argtypes = [ctypes.c_void_p]
jack.jack_port_get_buffer.restype = ctypes.c_void_p
jack.jack_port_get_buffer.argtypes = [ctypes.c_void_p, ctypes.c_uint32]
jack.jack_last_frame_time.restype = ctypes.c_uint32
jack.jack_last_frame_time.argtypes = [ctypes.c_void_p]
jack.jack_get_sample_rate.restype = ctypes.c_uint32
jack.jack_get_sample_rate.argtypes = [ctypes.c_void_p]
jack.jack_get_buffer_size.restype = ctypes.c_uint32
jack.jack_get_buffer_size.argtypes = [ctypes.c_void_p]
jack.jack_port_name.restype = ctypes.c_char_p
jack.jack_port_name.argtypes = [ctypes.c_void_p]
jack.jack_port_get_latency_range.argtypes = [ctypes.c_void_p, ctypes.c_int,
                                             ctypes.POINTER(Range)]


class Probe:
    def __init__(self, mode: str):
        self.lock = threading.Lock()
        self.cycles = 0
        self.running = False          # impulses wanted (after the caller linked)
        self.sent: list[int] = []     # frame times of impulses sent
        self.latencies: list[int] = []
        self.next_impulse = 0
        self.rate = 48000
        names = ["probe"] if mode == "one" else ["probe_play", "probe_rec"]
        self.clients = [self._open(n) for n in names]
        self.out = self._port(self.clients[0], b"out", PORT_OUTPUT)
        self.inp = self._port(self.clients[-1], b"in", PORT_INPUT)
        self.rate = jack.jack_get_sample_rate(self.clients[0])
        # Kept referenced: ctypes frees a callback that Python no longer holds.
        self.callbacks = []
        if mode == "one":
            self.callbacks.append(PROCESS(self._both))
        else:
            self.callbacks += [PROCESS(self._play), PROCESS(self._record)]
        for client, callback in zip(self.clients, self.callbacks):
            jack.jack_set_process_callback(client, callback, None)
        for client in self.clients:
            if jack.jack_activate(client) != 0:
                raise SystemExit("jack_activate failed")

    @staticmethod
    def _open(name: str) -> int:
        status = ctypes.c_int(0)
        client = jack.jack_client_open(name.encode(), NO_START_SERVER, ctypes.byref(status))
        if not client:
            raise SystemExit(f"jack_client_open {name} failed (status {status.value:#x})")
        return client

    @staticmethod
    def _port(client: int, name: bytes, flags: int) -> int:
        port = jack.jack_port_register(client, name, AUDIO, flags, 0)
        if not port:
            raise SystemExit(f"jack_port_register {name!r} failed")
        return port

    # -- the process calls (the graph's thread) -------------------------------------------

    def _both(self, frames: int, _arg) -> int:
        self._play(frames, None)
        self._record(frames, None)
        return 0

    def _play(self, frames: int, _arg) -> int:
        self.cycles += 1
        now = jack.jack_last_frame_time(self.clients[0])
        buffer = jack.jack_port_get_buffer(self.out, frames)
        ctypes.memset(buffer, 0, frames * 4)
        if self.running and (now - self.next_impulse) % (1 << 32) < (1 << 31):
            ctypes.c_float.from_address(buffer).value = 1.0
            with self.lock:
                self.sent.append(now)
            self.next_impulse = (now + self.rate // 2) % (1 << 32)
        return 0

    def _record(self, frames: int, _arg) -> int:
        if len(self.clients) > 1:
            self.cycles += 1
        now = jack.jack_last_frame_time(self.clients[-1])
        samples = (ctypes.c_float * frames).from_address(jack.jack_port_get_buffer(self.inp,
                                                                                   frames))
        peak = max(samples)
        if peak > 0.5:
            arrival = (now + list(samples).index(peak)) % (1 << 32)
            with self.lock:
                # The newest impulse sent at or before the arrival.
                earlier = [s for s in self.sent if (arrival - s) % (1 << 32) < (1 << 31)]
                if earlier:
                    self.latencies.append((arrival - earlier[-1]) % (1 << 32))
        return 0

    # -- the caller's side ----------------------------------------------------------------

    def names(self) -> dict:
        return {"out": jack.jack_port_name(self.out).decode(),
                "in": jack.jack_port_name(self.inp).decode()}

    def latency_ranges(self) -> dict:
        capture, playback = Range(), Range()
        jack.jack_port_get_latency_range(self.inp, CAPTURE_LATENCY, ctypes.byref(capture))
        jack.jack_port_get_latency_range(self.out, PLAYBACK_LATENCY, ctypes.byref(playback))
        return {"capture_latency": [capture.min, capture.max],
                "playback_latency": [playback.min, playback.max]}


class Thru:
    """One client passing "in" to "out" in each process call."""

    def __init__(self, name: str):
        self.cycles = 0
        self.client = Probe._open(name)
        self.inp = Probe._port(self.client, b"in", PORT_INPUT)
        self.out = Probe._port(self.client, b"out", PORT_OUTPUT)
        self.callback = PROCESS(self._pass)  # kept referenced, as the probe's
        jack.jack_set_process_callback(self.client, self.callback, None)
        if jack.jack_activate(self.client) != 0:
            raise SystemExit("jack_activate failed")

    def _pass(self, frames: int, _arg) -> int:
        self.cycles += 1
        ctypes.memmove(jack.jack_port_get_buffer(self.out, frames),
                       jack.jack_port_get_buffer(self.inp, frames), frames * 4)
        return 0

    def names(self) -> dict:
        return {"out": jack.jack_port_name(self.out).decode(),
                "in": jack.jack_port_name(self.inp).decode()}


def say(value: dict) -> None:
    sys.stdout.write(json.dumps(value) + "\n")
    sys.stdout.flush()


def main() -> None:
    if len(sys.argv) == 3 and sys.argv[1] == "thru":
        thru = Thru(sys.argv[2])
        say({"ready": thru.names()})
        sys.stdin.read()
        os._exit(0)  # as a frozen probe: a close could hang on a stopped graph
    if len(sys.argv) not in (3, 4) or sys.argv[1] not in ("one", "two"):
        sys.exit(__doc__)
    seconds = float(sys.argv[2])
    returns = int(sys.argv[3]) if len(sys.argv) == 4 else 0
    probe = Probe(sys.argv[1])
    say({"ready": probe.names()})
    sys.stdin.readline()
    probe.next_impulse = jack.jack_last_frame_time(probe.clients[0])
    probe.running = True
    end = time.monotonic() + seconds
    last = end + WAIT_RETURNS
    seen, seen_at = probe.cycles, time.monotonic()
    while time.monotonic() < end or (len(probe.latencies) < returns and time.monotonic() < last):
        time.sleep(0.1)
        if probe.cycles != seen:
            seen, seen_at = probe.cycles, time.monotonic()
        elif time.monotonic() - seen_at > 2.0:
            say({"frozen": {"cycles": probe.cycles}})
            os._exit(0)
    probe.running = False
    with probe.lock:
        result = {"latencies": list(probe.latencies), "cycles": probe.cycles,
                  "buffer": jack.jack_get_buffer_size(probe.clients[0]), "rate": probe.rate}
    result.update(probe.latency_ranges())
    say(result)
    for client in probe.clients:
        jack.jack_deactivate(client)
        jack.jack_client_close(client)


if __name__ == "__main__":
    main()
