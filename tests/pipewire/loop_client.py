#!/usr/bin/env python3
"""One program that plays into a channel and records from it, as a DAW or a round-trip meter
does, keeps running: its impulse comes back one graph cycle later, and the latencies its ports
report add up to exactly that. Once that program is gone, two programs on the same channel (a
player and a recorder) hear each other in the same cycle again, with nothing reported. At a
channel rate other than the graph's, what PipeWire's resamplers hold is reported too: the one
program's latencies still add up to its round trip, and each of two programs sees the whole path
from its side. Channels 1 and 16, through JACK clients under pw-jack."""
import subprocess
import sys
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

PROBE = Path(__file__).resolve().parent / "jack_probe.py"
SECONDS = 2.0
RETURNS = 3  # impulses that must come back, however long a busy machine takes to start


def read_json(process: subprocess.Popen, timeout: float) -> dict:
    """The next JSON line the probe prints; a failure if none comes in time."""
    said = pwsession.read_json_line(process, timeout)
    if said is None:
        raise e2e.Failure(f"the probe said nothing within {timeout:.0f} s")
    return said


def probe(rig: pwsession.Rig, channel: int, mode: str) -> dict:
    """Runs the probe ("one" client or "two") linked through `channel`'s front-left ports."""
    client = rig.spawn(f"probe-{mode}-{channel}",
                       ["pw-jack", sys.executable, str(PROBE), mode, str(SECONDS),
                        str(RETURNS)],
                       env=rig.env, stdin=subprocess.PIPE, stdout=subprocess.PIPE)
    try:
        ports = read_json(client, 20 * e2e.PATIENCE)["ready"]
        for port in ports.values():  # only the probe's own links
            subprocess.run(["pw-link", "-d", port], env=rig.env, capture_output=True,
                           timeout=10 * e2e.PATIENCE)
        rig.tool("pw-link", ports["out"], f"tavrin_{channel}:playback_FL")
        rig.tool("pw-link", f"tavrin_{channel}.source:capture_FL", ports["in"])
        assert client.stdin is not None
        client.stdin.write(b"go\n")
        client.stdin.flush()
        return read_json(client, (SECONDS + 30) * e2e.PATIENCE)
    finally:
        e2e.stop_process(client, grace=2)


def check_latency(channel: int, rate: int, mode: str, result: dict) -> None:
    what = f"channel {channel} at {rate} Hz, {'one client' if mode == 'one' else 'two clients'}"
    e2e.check("frozen" not in result, f"{what}: the program stood still: {result}")
    capture, playback = result["capture_latency"], result["playback_latency"]
    # One program's round trip is its capture and playback latencies added; two programs each
    # see the whole path, the player ahead of it and the recorder behind it.
    if mode == "one":
        cycle, reported = result["buffer"], [c + p for c, p in zip(capture, playback)]
    else:
        cycle, reported = 0, capture
        e2e.check(playback == capture, f"{what}: the player is told {playback}, the recorder "
                                       f"{capture}")
    e2e.check(reported[0] == reported[1], f"{what}: the ports report a range, {reported}")
    measured = result["latencies"]
    e2e.check(measured, f"{what}: no impulse came back")
    if rate == pwsession.RATE:
        e2e.check(reported[0] == cycle and set(measured) == {cycle},
                  f"{what}: impulses came back after {measured} frames, the ports report "
                  f"{capture} + {playback}, not {cycle}")
        return
    # The resamplers' delay is reported beyond the cycle, and never more than the audio takes
    # (a resampler spreads the impulse over a few frames: its peak may land a frame early).
    e2e.check(reported[0] > cycle and all(reported[0] <= latency + 1 for latency in measured),
              f"{what}: impulses came back after {measured} frames, the ports report "
              f"{capture} + {playback}")


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir) as rig:
        for channel, rate in ((1, pwsession.RATE), (16, pwsession.RATE), (16, 44100),
                              (1, 96000)):
            if rate != rig.get(f"device:{channel}", "nsrt"):
                rig.set(f"device:{channel}", "nsrt", rate)
                e2e.poll(lambda c=channel, r=rate: all(
                    str(rig.nodes().get(n, {}).get("props", {}).get("audio.rate")) == str(r)
                    for n in (f"tavrin_{c}", f"tavrin_{c}.source")),
                    f"channel {channel}'s nodes at {rate} Hz", timeout=5)
            for mode in ("one", "two"):
                check_latency(channel, rate, mode, probe(rig, channel, mode))
                # The loop is over once its links are gone and the channel's pacer with them.
                e2e.poll(lambda c=channel: not rig.linked(c) and
                         f"tavrin_{c}.pacer" not in rig.nodes() or None,
                         f"the loop through channel {channel} to end", timeout=10)


e2e.run(scenario, pwsession.PROGRAMS)
