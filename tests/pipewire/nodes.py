#!/usr/bin/env python3
"""A channel's two nodes: renamed live, removed when the channel is hidden (refused while a
recorder is linked, to its source or to its sink's monitor, channels 1, 6 and 16), brought back
with their name, rate and gain when it is shown; 'gone' is 1 while a program is linked and 0
once it has stopped."""
import json
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

NAME = "Llamada «Zoom» 2"


def descriptions(rig: pwsession.Rig, channel: int) -> list:
    nodes = rig.nodes()
    return [nodes.get(name, {}).get("props", {}).get("node.description")
            for name in (f"tavrin_{channel}", f"tavrin_{channel}.source")]


def in_use(rig: pwsession.Rig, channel: int) -> int:
    return rig.get(f"device:{channel}", "gone")


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir, pulse=True) as rig:
        e2e.check(descriptions(rig, 5) == ["Tavrin 5", "Tavrin 5"],
                  f"an unnamed channel is described as its number: {descriptions(rig, 5)}")
        rig.set_channel("mxnm", 5, NAME, others="")
        e2e.poll(lambda: descriptions(rig, 5) == [NAME, NAME], "both nodes renamed", timeout=3)
        sinks = rig.tool("pactl", "list", "sinks")
        e2e.check(f"Description: {NAME}" in sinks, "a Pulse client does not see the new name")

        # Hidden: gone from the graph and from the lookups; shown: back as it was.
        rig.set_channel("mxgn", 5, -6.0, others=0.0)
        rig.set("device:5", "nsrt", 88200)
        rig.set_channel("mxon", 5, 0, others=1)
        e2e.poll(lambda: not any(n.startswith("tavrin_5") for n in rig.nodes()),
                 "channel 5's nodes to go", timeout=3)
        e2e.check(rig.get("system", "uidd", "Tavrin_5") == 0, "hidden channel 5 still looked up")
        rig.set_channel("mxon", 5, 1, others=1)
        e2e.poll(lambda: descriptions(rig, 5) == [NAME, NAME], "channel 5's nodes back",
                 timeout=3)
        e2e.check(rig.nodes()["tavrin_5"]["props"].get("audio.rate") in ("88200", 88200),
                  f"channel 5 came back at another rate: {rig.nodes()['tavrin_5']['props']}")
        tone = pwsession.write_wav(pwsession.scratch(rig, "tone.wav"),
                                   pwsession.tone(0.5, 0.5, lead=0.05))
        heard = rig.through(5, tone)[5]
        e2e.check(abs(pwsession.db(heard.peak) - (-12.0)) <= 0.1,
                  f"channel 5 came back without its -6 dB gain: {heard}")

        # In use: a recorder linked to any port of the channel, its source or its sink's
        # monitor, which desktops offer as a microphone.
        for what, channel, start in (
                ("a recorder on its source", 6,
                 lambda c, path: rig.record(c, path)),
                ("a recorder on its sink's monitor", 1,
                 lambda c, path: rig.record_pulse(f"tavrin_{c}.monitor", path)),
                ("a recorder on its sink's monitor", 16,
                 lambda c, path: rig.record_pulse(f"tavrin_{c}.monitor", path))):
            in_use_while(rig, channel, what, start)


def in_use_while(rig: pwsession.Rig, channel: int, what: str, start) -> None:
    """'gone' is 1 while the program `start` begins is linked to the channel, hiding the channel
    is refused meanwhile, and 'gone' is 0 once the program has stopped."""
    what = f"channel {channel} with {what}"
    e2e.check(in_use(rig, channel) == 0, f"{what}: in use before the program")
    recorder = start(channel, pwsession.scratch(rig, f"use-{channel}.wav"))
    e2e.poll(lambda: in_use(rig, channel) == 1, f"{what}: 'gone' while it is linked", timeout=3)
    hide = [1] * 16
    hide[channel - 1] = 0
    refused = rig.ctl_run("set", "plugin", "mxon", json.dumps(hide))
    e2e.check(refused.returncode == 3 and
              f"channel {channel} stays visible".encode() in refused.stderr,
              f"{what}: hiding it was not said to be refused: {refused}")
    e2e.check(rig.get("plugin", "mxon")[channel - 1] == 1, f"{what}: hiding it was not refused")
    nodes = rig.nodes()
    e2e.check(f"tavrin_{channel}" in nodes and f"tavrin_{channel}.source" in nodes,
              f"{what}: the channel lost its nodes")
    rig.finish_recording(recorder)
    # The driver follows the graph: once the graph has let go of the program, 'gone' is 0. How
    # soon is the machine's business (a busy one delays both), so it is waited for, not timed.
    e2e.poll(lambda: not rig.linked(channel), f"{what}: the graph to drop the program's link",
             timeout=5)
    e2e.poll(lambda: in_use(rig, channel) == 0, f"{what}: 'gone' after it stopped", timeout=5)

e2e.run(scenario, pwsession.PROGRAMS)
