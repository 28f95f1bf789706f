#!/usr/bin/env python3
"""A pacer PipeWire refuses does not leave its channel paced: with the driver's right to create
nodes taken away (its permissions on the client-node factory), a loop through channel 16 (a JACK
client passing its source back into its sink) finds its pacer refused, as the log says, and no
pacer node; once the right is back, the next change of the graph (a recorder on the channel) asks
for a pacer again, and the loop and the recorder run: the recorder receives audio at the graph's
pace."""
import subprocess
import sys
import time
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

PROBE = Path(__file__).resolve().parent / "jack_probe.py"
CHANNEL = 16
SECONDS = 2.0
NO_PERMISSIONS = "0"
ALL_PERMISSIONS = "0x1c8"  # read, write, execute, metadata


def object_id(rig: pwsession.Rig, kind: str, key: str, value: str) -> int:
    assert rig.pipewire is not None
    found = [o["id"] for o in rig.pipewire.dump()
             if o.get("type", "").endswith(f":{kind}") and
             str((o.get("info") or {}).get("props", {}).get(key)) == value]
    e2e.check(len(found) == 1, f"no single {kind} with {key}={value}: {found}")
    return found[0]


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir) as rig:
        assert rig.driver is not None
        client = object_id(rig, "Client", "pipewire.sec.pid", str(rig.driver.pid))
        factory = object_id(rig, "Factory", "factory.name", "client-node")
        rig.tool("pw-cli", "permissions", str(client), str(factory), NO_PERMISSIONS)

        thru = rig.spawn("thru", ["pw-jack", sys.executable, str(PROBE), "thru", "thru"],
                         env=rig.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
        ports = pwsession.read_json_line(thru, 20 * e2e.PATIENCE)
        e2e.check(ports is not None, f"the pass-through client did not start: {rig.log('thru')}")
        rig.tool("pw-link", f"tavrin_{CHANNEL}.source:capture_FL", ports["ready"]["in"])
        rig.tool("pw-link", ports["ready"]["out"], f"tavrin_{CHANNEL}:playback_FL")
        e2e.poll(lambda: f"refused channel {CHANNEL}'s pacer" in rig.log("driverd"),
                 "the pacer's refusal in the log", timeout=10)
        e2e.check(f"tavrin_{CHANNEL}.pacer" not in rig.nodes(), "a refused pacer has a node")

        rig.tool("pw-cli", "permissions", str(client), str(factory), ALL_PERMISSIONS)
        recording = pwsession.scratch(rig, "looped.wav")
        recorder = rig.record(CHANNEL, recording)
        e2e.poll(lambda: f"tavrin_{CHANNEL}.pacer" in rig.nodes(),
                 "a pacer asked for again at the next change of the graph", timeout=10)
        started = time.monotonic()
        time.sleep(SECONDS * e2e.PATIENCE)
        rig.finish_recording(recorder)
        elapsed = time.monotonic() - started
        got = len(pwsession.read_wav(recording)[0]) / pwsession.RATE
        # Recording starts a little after the pacer and ends a little after the stop.
        e2e.check(0.5 * elapsed <= got <= elapsed + 1.0,
                  f"the looped channel gave {got:.2f} s of audio in {elapsed:.2f} s")


e2e.run(scenario, pwsession.PROGRAMS)
