#!/usr/bin/env python3
"""'nsrt' is the rate a channel's nodes run at: 96000 shows in their format and properties and to
a Pulse client, a rate outside the four answers '!dat' and changes nothing, and audio still
passes at the new rate (PipeWire resamples to the graph). A state file edited by hand to a rate
no node can run at has the nodes at the nearest one, 8000 to 384000 Hz."""
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

EDITED_RATES = [  # channel, the rate a state file edited by hand holds, what its nodes present
    (1, 1000, 8000),
    (2, 7999.4, 8000),
    (8, 384000.4, 384000),
    (16, 1e300, 384000),
]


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

        rig.stop_driver()
        edited = [{} for _ in range(16)]
        for channel, written, _presented in EDITED_RATES:
            edited[channel - 1] = {"rate": written}
        rig.start_driver(state={"version": 1, "channels": edited})
        for channel, written, presented in EDITED_RATES:
            try:
                e2e.poll(lambda c=channel, p=presented: rates(rig, c) == [(str(p), p)] * 2,
                         f"channel {channel}'s nodes at {presented} Hz", timeout=3)
            except e2e.Failure as failure:
                raise e2e.Failure(f"{failure}: a state file's {written} Hz put them at "
                                  f"{rates(rig, channel)}") from None


e2e.run(scenario, pwsession.PROGRAMS)
