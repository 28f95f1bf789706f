#!/usr/bin/env python3
"""'nsrt' is the rate a channel's nodes run at: 96000 shows in their format and properties and to
a Pulse client, a rate outside the four answers '!dat' and changes nothing, and audio still
passes at the new rate (PipeWire resamples to the graph)."""
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e


def rates(rig: pwsession.Rig, channel: int) -> list:
    found = []
    for name in (f"tavrin_{channel}", f"tavrin_{channel}.source"):
        node = rig.nodes().get(name, {})
        formats = node.get("params", {}).get("EnumFormat") or [{}]
        found.append((str(node.get("props", {}).get("audio.rate")), formats[0].get("rate")))
    return found


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir, pulse=True) as rig:
        e2e.check(rig.get("device:16", "nsrt") == 48000, "channels start at 48 kHz")
        rig.set("device:16", "nsrt", 96000)
        e2e.check(rig.get("device:16", "nsrt") == 96000, "the rate does not read back")
        e2e.poll(lambda: rates(rig, 16) == [("96000", 96000)] * 2, "both nodes at 96 kHz",
                 timeout=3)
        e2e.poll(lambda: "96000Hz" in rig.tool("pactl", "list", "short", "sinks"),
                 "a Pulse client to see 96 kHz", timeout=3)

        refused = rig.ctl_run("set", "device:16", "nsrt", "32000")
        e2e.check(refused.returncode == 1 and b"'!dat'" in refused.stderr,
                  f"32000 Hz was not refused with '!dat': {refused.stderr!r}")
        e2e.check(rig.get("device:16", "nsrt") == 96000, "a refused rate changed the channel")

        tone = pwsession.write_wav(pwsession.scratch(rig, "tone.wav"),
                                   pwsession.tone(0.5, 0.5, lead=0.05))
        heard = rig.through(16, tone)[16]
        e2e.check(abs(pwsession.db(heard.rms * 2 ** 0.5) - (-6.0)) <= 0.2,
                  f"the tone through a 96 kHz channel: {heard}")


e2e.run(scenario, pwsession.PROGRAMS)
