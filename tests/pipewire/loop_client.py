#!/usr/bin/env python3
"""One program that plays into a channel and records from it, as a DAW or a round-trip meter
does, keeps running: its impulse comes back one graph cycle later, and the latencies its ports
report add up to exactly that. Once that program is gone, two programs on the same channel (a
player and a recorder) hear each other in the same cycle again, with nothing reported. Channels
1 and 16, through JACK clients under pw-jack."""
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


def check_latency(channel: int, mode: str, result: dict, cycles: int) -> None:
    what = f"channel {channel}, {'one client' if mode == 'one' else 'two clients'}"
    e2e.check("frozen" not in result, f"{what}: the program stood still: {result}")
    expected = cycles * result["buffer"]
    e2e.check(result["latencies"] and set(result["latencies"]) == {expected},
              f"{what}: impulses came back after {result['latencies']} frames, "
              f"not {expected}")
    reported = [c + p for c, p in zip(result["capture_latency"], result["playback_latency"])]
    e2e.check(reported == [expected, expected],
              f"{what}: the ports report {result['capture_latency']} + "
              f"{result['playback_latency']}, not {expected}")


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir) as rig:
        for channel in (1, 16):
            check_latency(channel, "one", probe(rig, channel, "one"), cycles=1)
            # The loop is over once its links are gone and the channel's pacer with them.
            e2e.poll(lambda c=channel: not rig.linked(c) and
                     f"tavrin_{c}.pacer" not in rig.nodes() or None,
                     f"the loop through channel {channel} to end", timeout=10)
            check_latency(channel, "two", probe(rig, channel, "two"), cycles=0)


e2e.run(scenario, pwsession.PROGRAMS)
