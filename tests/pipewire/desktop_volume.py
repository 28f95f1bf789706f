#!/usr/bin/env python3
"""A channel has one volume and one mute, whoever sets them: the desktop's volume and mute of
either node (set with pactl or wpctl) are the fader and mute the panel reads, in one law (the
desktop's linear factor in dB, 0 at the fader's bottom, held at +12 dB), and the panel's fader is
the volume pactl reads on both nodes. A node's master volume (set with pw-cli) scales the channel's
volume the same way and goes back to unity. The recording and the sink's monitor follow exactly
that gain; the desktop's changes are saved and are not client writes; a desktop mute keeps the
gain exactly."""
import json
import math
import re
import time
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

TONE_DB = -6.0
HALF_DB = 20 * 3 * math.log10(0.5)  # the desktop's 50 % is cubic: -18.06 dB
MASTER_HALF_DB = 20 * math.log10(0.5)
SILENT = 1e-5
TYPED_DB = -7.863

# What the desktop does, on which channel, and the fader and mute the driver then holds.
DESKTOP = [  # (command, channel, gain in dB, muted)
    (["pactl", "set-sink-volume", "tavrin_1", "50%"], 1, HALF_DB, 0),
    (["pactl", "set-source-volume", "tavrin_16.source", "50%"], 16, HALF_DB, 0),
    (["pactl", "set-sink-volume", "tavrin_1", "200%"], 1, 12.0, 0),  # held at the top
    (["pactl", "set-source-volume", "tavrin_16.source", "0%"], 16, -100.0, 0),  # the bottom
    (["pactl", "set-sink-volume", "tavrin_16", "100%"], 16, 0.0, 0),
    (["pactl", "set-source-mute", "tavrin_1.source", "1"], 1, 12.0, 1),
    (["pactl", "set-sink-mute", "tavrin_1", "0"], 1, 12.0, 0),
    (["wpctl", "set-mute", "@tavrin_16", "1"], 16, 0.0, 1),
    (["wpctl", "set-mute", "@tavrin_16.source", "0"], 16, 0.0, 0),
    (["pw-cli", "set-param", "@tavrin_16", "Props", "{ volume: 0.5 }"], 16, MASTER_HALF_DB, 0),
    (["pw-cli", "set-param", "@tavrin_1.source", "Props", "{ volume: 0.1 }"], 1, -8.0, 0),
    (["pw-cli", "set-param", "@tavrin_1", "Props",  # scales the volumes set with it
      "{ volume: 2.0, channelVolumes: [ 0.25, 0.25 ] }"], 1, MASTER_HALF_DB, 0),
]


def node_id(rig: pwsession.Rig, name: str) -> str:
    return str(rig.nodes()[name]["id"])


def pulse_db(rig: pwsession.Rig, kind: str, name: str) -> list[float]:
    """The dB figures pactl prints for a sink's or source's volume (-inf as -100)."""
    text = rig.tool("pactl", f"get-{kind}-volume", name)
    return [-100.0 if v == "-inf" else float(v) for v in re.findall(r"(-?[\d.]+|-inf) dB", text)]


def master_volume(rig: pwsession.Rig, name: str):
    props = rig.nodes()[name]["params"].get("Props") or [{}]
    return props[0].get("volume")


def desktop(rig: pwsession.Rig, command: list[str]) -> None:
    argv = list(command)
    if argv[0] in ("wpctl", "pw-cli"):  # they take node IDs
        argv = [a if not a.startswith("@") else node_id(rig, a[1:]) for a in argv]
    rig.tool(*argv)


def level_through(rig: pwsession.Rig, channel: int, tone: Path) -> tuple:
    """The tone played into the channel as its source and its sink's monitor record it."""
    source = pwsession.scratch(rig, f"source-{time.monotonic_ns()}.wav")
    monitor = pwsession.scratch(rig, f"monitor-{time.monotonic_ns()}.wav")
    recorders = [rig.record(channel, source), rig.record_pulse(f"tavrin_{channel}.monitor",
                                                                 monitor)]
    e2e.poll(lambda: rig.linked(channel) and len(links_from(rig, f"tavrin_{channel}")) > 0,
             "the recorders' links", timeout=10)
    player = rig.play(channel, tone)
    player.wait(timeout=30 * e2e.PATIENCE)
    time.sleep(0.2)
    for recorder in recorders:
        rig.finish_recording(recorder)
    return tuple(pwsession.levels(pwsession.read_wav(p)) for p in (source, monitor))


def links_from(rig: pwsession.Rig, node: str) -> list:
    ids = rig.nodes().get(node, {}).get("id")
    assert rig.pipewire is not None
    return [o for o in rig.pipewire.dump() if o.get("type", "").endswith(":Link") and
            (o.get("info") or {}).get("output-node-id") == ids]


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir, pulse=True) as rig:
        failures = []
        for command, channel, gain, muted in DESKTOP:
            desktop(rig, command)
            what = " ".join(command)
            try:
                e2e.poll(lambda c=channel, g=gain, m=muted:
                         abs(rig.get("plugin", "mxgn")[c - 1] - g) <= 0.01 and
                         rig.get("plugin", "mxmu")[c - 1] == m,
                         f"the driver to hold {gain:.2f} dB, mute {muted} after {what}",
                         timeout=3)
            except e2e.Failure as failure:
                failures.append(str(failure))
                continue
            # Both nodes show the one volume, and apply no other.
            for kind, name in (("sink", f"tavrin_{channel}"),
                               ("source", f"tavrin_{channel}.source")):
                shown = pulse_db(rig, kind, name)
                if not shown or any(abs(v - gain) > 0.02 for v in shown):
                    failures.append(f"after {what}, pactl reads {name} at {shown}, not {gain:.2f}")
                master = master_volume(rig, name)
                if master != 1.0:
                    failures.append(f"after {what}, {name}'s master volume is {master}")
        e2e.check(not failures, "; ".join(failures))
        e2e.check(rig.ctl("writes").strip() == "",
                  f"the desktop's changes were journaled as writes: {rig.ctl('writes')}")
        saved = pwsession.scratch(rig, "driver.json")
        e2e.poll(lambda: json.loads(saved.read_text())["channels"][15]["mute"] is False and
                 abs(json.loads(saved.read_text())["channels"][0]["gain"] - MASTER_HALF_DB) < 0.01,
                 "the desktop's changes in the state file", timeout=5)

        # A desktop mute and unmute leave the gain as it was, bit for bit, also one typed in by
        # hand whose factor does not lead back to it exactly.
        for channel in (1, 16):
            rig.set_channel("mxgn", channel, TYPED_DB)
            typed = rig.get("plugin", "mxgn")[channel - 1]
            e2e.check(abs(typed - TYPED_DB) <= 1e-5, f"channel {channel} took {typed} dB")
            for muted in (1, 0):
                desktop(rig, ["pactl", "set-sink-mute", f"tavrin_{channel}", str(muted)])
                e2e.poll(lambda c=channel, m=muted: rig.get("plugin", "mxmu")[c - 1] == m,
                         f"channel {channel}'s mute {muted} from the desktop", timeout=3)
            kept = rig.get("plugin", "mxgn")[channel - 1]
            e2e.check(kept == typed, f"a desktop mute and unmute moved channel {channel}'s "
                                     f"{typed!r} dB to {kept!r} dB")

        # The panel's fader is what the desktop reads, on both nodes.
        rig.set_channel("mxgn", 16, -20.0)
        for kind, name in (("sink", "tavrin_16"), ("source", "tavrin_16.source")):
            e2e.poll(lambda k=kind, n=name: pulse_db(rig, k, n) == [-20.0, -20.0],
                     f"pactl to read {name} at the panel's -20 dB", timeout=3)

        # What is recorded, from the source and from the sink's monitor, passed the fader once.
        tone = pwsession.write_wav(pwsession.scratch(rig, "tone.wav"),
                                   pwsession.tone(1.0, 10 ** (TONE_DB / 20), lead=0.05))
        rig.set_channel("mxmu", 16, 0)
        desktop(rig, ["pactl", "set-sink-volume", "tavrin_16", "50%"])
        e2e.poll(lambda: abs(rig.get("plugin", "mxgn")[15] - HALF_DB) <= 0.01, "-18 dB", timeout=3)
        for recorded in level_through(rig, 16, tone):
            e2e.check(abs(pwsession.db(recorded.peak) - (TONE_DB + HALF_DB)) <= 0.1,
                      f"at the desktop's 50 % the recording is {recorded}, not "
                      f"{TONE_DB + HALF_DB:.2f} dBFS")
        # A master volume on the source: the gain the panel shows, and nothing more, is heard.
        desktop(rig, ["pw-cli", "set-param", "@tavrin_16.source", "Props", "{ volume: 0.5 }"])
        scaled = HALF_DB + MASTER_HALF_DB
        e2e.poll(lambda: abs(rig.get("plugin", "mxgn")[15] - scaled) <= 0.01,
                 f"the driver to hold {scaled:.2f} dB", timeout=3)
        for recorded in level_through(rig, 16, tone):
            e2e.check(abs(pwsession.db(recorded.peak) - (TONE_DB + scaled)) <= 0.1,
                      f"after a master volume of 0.5 the recording is {recorded}, not "
                      f"{TONE_DB + scaled:.2f} dBFS")
        desktop(rig, ["pactl", "set-source-mute", "tavrin_16.source", "1"])
        e2e.poll(lambda: rig.get("plugin", "mxmu")[15] == 1, "the desktop's mute", timeout=3)
        for recorded in level_through(rig, 16, tone):
            e2e.check(recorded.loudest <= SILENT, f"a muted channel recorded {recorded}")


e2e.run(scenario, pwsession.PROGRAMS)
