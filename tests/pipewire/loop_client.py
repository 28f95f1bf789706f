#!/usr/bin/env python3
"""Programs that close a loop through channels keep running: one program that plays into a
channel and records from it (as a DAW or a round-trip meter does), and loops through two and three
channels with a pass-through program between each channel and the next, or PipeWire's own
loopback, whose two nodes pass the audio on unseen by the graph. The impulse comes back
one graph cycle later, however many channels the loop passes, and the latencies the probe's ports
report add up to exactly that. Once the loop's programs are gone, the same chain left open (a
player at one end, a recorder at the other) hears itself in the same cycle again, with nothing
reported. At a channel rate other than the graph's, what PipeWire's resamplers hold is reported
too: one program's latencies still add up to its round trip, and each of two programs sees the
whole path from its side. Channels 1 and 16, through JACK clients under pw-jack."""
import subprocess
import sys
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

PROBE = Path(__file__).resolve().parent / "jack_probe.py"
SECONDS = 2.0
RETURNS = 3  # impulses that must come back, however long a busy machine takes to start
# The channels each loop passes, in order (the probe plays into the first and records from the
# last), and what carries each into the next.
LOOPS = (((1,), "thru"), ((16,), "thru"), ((1, 16), "thru"), ((2, 9, 16), "thru"),
         ((1, 16), "loopback"))
# A channel at a rate other than the graph's, looped by one program and passed between two.
RESAMPLED = ((16, 44100), (1, 96000))


def read_json(process: subprocess.Popen, timeout: float) -> dict:
    """The next JSON line the probe prints; a failure if none comes in time."""
    said = pwsession.read_json_line(process, timeout)
    if said is None:
        raise e2e.Failure(f"the probe said nothing within {timeout:.0f} s")
    return said


def jack_client(rig: pwsession.Rig, name: str, args: list) -> subprocess.Popen:
    return rig.spawn(name, ["pw-jack", sys.executable, str(PROBE), *args], env=rig.env,
                     stdin=subprocess.PIPE, stdout=subprocess.PIPE)


def loopback(rig: pwsession.Rig, channel: int, following: int) -> subprocess.Popen:
    """PipeWire's own loopback from `channel`'s source into `following`'s sink, linked: two
    nodes of one node.link-group, the capture starting the playback in the same cycle."""
    process = rig.spawn(f"loopback-{channel}",
                        ["pw-loopback", "-C", f"tavrin_{channel}.source", "-P",
                         f"tavrin_{following}", "--capture-props", f"node.name=loop_in_{channel}",
                         "--playback-props", f"node.name=loop_out_{channel}"], env=rig.env)
    wanted = {(f"tavrin_{channel}.source", f"loop_in_{channel}"),
              (f"loop_out_{channel}", f"tavrin_{following}")}
    e2e.poll(lambda: wanted <= rig.links(), f"the loopback from channel {channel}", timeout=10)
    return process


def probe(rig: pwsession.Rig, channels: tuple, mode: str, carrier: str = "thru") -> dict:
    """Runs the probe ("one" client or "two") playing into the first of `channels` and recording
    from the last through their front-left ports, a pass-through client ("thru") or PipeWire's
    loopback ("loopback") carrying each channel into the next."""
    label = "-".join(map(str, channels))
    hops = [jack_client(rig, f"thru-{c}-{mode}", ["thru", f"thru_{c}"])
            for c in channels[:-1] if carrier == "thru"]
    client = jack_client(rig, f"probe-{mode}-{label}",
                         [mode, str(SECONDS), str(RETURNS)])
    try:
        hop_ports = [read_json(hop, 20 * e2e.PATIENCE)["ready"] for hop in hops]
        ports = read_json(client, 20 * e2e.PATIENCE)["ready"]
        for port in [p for h in [*hop_ports, ports] for p in h.values()]:
            subprocess.run(["pw-link", "-d", port], env=rig.env, capture_output=True,
                           timeout=10 * e2e.PATIENCE)  # only the clients' own links
        rig.tool("pw-link", ports["out"], f"tavrin_{channels[0]}:playback_FL")
        for channel, hop, following in zip(channels, hop_ports, channels[1:]):
            rig.tool("pw-link", f"tavrin_{channel}.source:capture_FL", hop["in"])
            rig.tool("pw-link", hop["out"], f"tavrin_{following}:playback_FL")
        if carrier == "loopback":
            hops += [loopback(rig, c, following) for c, following in zip(channels, channels[1:])]
        rig.tool("pw-link", f"tavrin_{channels[-1]}.source:capture_FL", ports["in"])
        assert client.stdin is not None
        client.stdin.write(b"go\n")
        client.stdin.flush()
        return read_json(client, (SECONDS + 30) * e2e.PATIENCE)
    finally:
        for process in (client, *hops):
            e2e.stop_process(process, grace=2)


def check_latency(channels: tuple, mode: str, result: dict, cycles: int) -> None:
    what = (f"channels {'-'.join(map(str, channels))}, "
            f"{'looped' if mode == 'one' else 'left open'}")
    e2e.check("frozen" not in result, f"{what}: the programs stood still: {result}")
    expected = cycles * result["buffer"]
    e2e.check(result["latencies"] and set(result["latencies"]) == {expected},
              f"{what}: impulses came back after {result['latencies']} frames, "
              f"not {expected}")
    reported = [c + p for c, p in zip(result["capture_latency"], result["playback_latency"])]
    e2e.check(reported == [expected, expected],
              f"{what}: the ports report {result['capture_latency']} + "
              f"{result['playback_latency']}, not {expected}")


def check_resampled(channel: int, rate: int, mode: str, result: dict) -> None:
    what = f"channel {channel} at {rate} Hz, {'looped' if mode == 'one' else 'left open'}"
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
    # The resamplers' delay is reported beyond the cycle, and never more than the audio takes
    # (a resampler spreads the impulse over a few frames: its peak may land a frame early).
    e2e.check(reported[0] > cycle and all(reported[0] <= latency + 1 for latency in measured),
              f"{what}: impulses came back after {measured} frames, the ports report "
              f"{capture} + {playback}")


def loop_ended(rig: pwsession.Rig, channels: tuple) -> None:
    """Waits until the loop's links are gone, and its channels' pacers with them."""
    e2e.poll(lambda: not any(rig.linked(c) for c in channels) and
             not any(f"tavrin_{c}.pacer" in rig.nodes() for c in channels) or None,
             f"the loop through channels {channels} to end", timeout=10)


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir) as rig:
        for channels, carrier in LOOPS:
            check_latency(channels, "one", probe(rig, channels, "one", carrier), cycles=1)
            loop_ended(rig, channels)
            check_latency(channels, "two", probe(rig, channels, "two", carrier), cycles=0)
        for channel, rate in RESAMPLED:
            rig.set(f"device:{channel}", "nsrt", rate)
            e2e.poll(lambda c=channel, r=rate: all(
                str(rig.nodes().get(n, {}).get("props", {}).get("audio.rate")) == str(r)
                for n in (f"tavrin_{c}", f"tavrin_{c}.source")),
                f"channel {channel}'s nodes at {rate} Hz", timeout=5)
            for mode in ("one", "two"):
                check_resampled(channel, rate, mode, probe(rig, (channel,), mode))
                loop_ended(rig, (channel,))


e2e.run(scenario, pwsession.PROGRAMS)
