#!/usr/bin/env python3
"""What the graph keeps while the desktop lives with the channels: a rate change keeps a player
and a recorder linked to the same nodes of channels 1 and 16, and their audio goes on at the new
rate; a second tavrin-driverd on the same PipeWire refuses to start, says who owns the channels
and creates nothing; a real device of usual priority is the default over every channel; a blank
name shows as the channel's number."""
import subprocess
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

CHANNELS = (1, 16)
WINDOW = pwsession.RATE // 10  # 100 ms


def channel_ids(rig: pwsession.Rig, channel: int) -> tuple:
    nodes = rig.nodes()
    return tuple(nodes.get(n, {}).get("id") for n in (f"tavrin_{channel}",
                                                      f"tavrin_{channel}.source"))


def rate_change_keeps_programs(rig: pwsession.Rig) -> None:
    tone = pwsession.write_wav(pwsession.scratch(rig, "long.wav"),
                               pwsession.tone(3.0 * e2e.PATIENCE, 0.5, lead=0.05))
    recordings = {c: pwsession.scratch(rig, f"rate-{c}.wav") for c in CHANNELS}
    recorders = {c: rig.record(c, recordings[c]) for c in CHANNELS}
    players = {c: rig.play(c, tone) for c in CHANNELS}
    wanted = {(f"tavrin_{c}.source", "pw-record") for c in CHANNELS} | {
        ("pw-play", f"tavrin_{c}") for c in CHANNELS}
    e2e.poll(lambda: wanted <= rig.links(), "players and recorders linked", timeout=10)
    before = {c: channel_ids(rig, c) for c in CHANNELS}
    for c in CHANNELS:
        rig.set(f"device:{c}", "nsrt", 96000)
    e2e.check(all(p.poll() is None for p in players.values()),
              "the tone ended before the rate changed")
    e2e.poll(lambda: all(f"{'tavrin_%d' % c}\tPipeWire\tfloat32le 2ch 96000Hz" in
                         rig.tool("pactl", "list", "short", "sinks") for c in CHANNELS),
             "both channels at 96 kHz", timeout=5)
    e2e.check(wanted <= rig.links(), f"a program lost its channel: {sorted(rig.links(), key=str)}")
    e2e.check({c: channel_ids(rig, c) for c in CHANNELS} == before, "the nodes were replaced")
    # Both recordings end before either is judged: judging one takes a busy machine long enough
    # to leave seconds of silence at the end of the other.
    for c in CHANNELS:
        players[c].wait(timeout=30 * e2e.PATIENCE)
    for c in CHANNELS:
        rig.finish_recording(recorders[c])
    for c in CHANNELS:
        samples = pwsession.read_wav(recordings[c])[0]
        # The tone before and after the change: the streams' new format costs a short gap where
        # they agree on it, and a busy machine may drop a player's block or two; what a rate
        # change that stopped the audio would cost is longer than all of that together.
        sounding = [i for i in range(0, len(samples) - WINDOW, WINDOW)
                    if max(abs(s) for s in samples[i:i + WINDOW]) > 0.4]
        e2e.check(len(sounding) >= (3.0 * e2e.PATIENCE - 0.6) * 10,
                  f"channel {c} recorded only {len(sounding) / 10:.1f} s of a "
                  f"{3.0 * e2e.PATIENCE:.1f} s tone across its rate change")
        gaps = [b - a - WINDOW for a, b in zip(sounding, sounding[1:]) if b - a > WINDOW]
        e2e.check(sum(gaps) <= 6 * WINDOW,
                  f"channel {c}'s recording has gaps of {gaps} samples")
        # From its first window to its last the tone spans its whole length, however long the
        # recorder took to stop after it.
        span = (sounding[-1] - sounding[0]) / pwsession.RATE if sounding else 0.0
        e2e.check(span >= 3.0 * e2e.PATIENCE - 0.6,
                  f"channel {c}'s audio did not go on to the tone's end ({span:.1f} s of tone)")


def second_daemon_refused(rig: pwsession.Rig) -> None:
    before = sorted(n for n in rig.nodes() if n.startswith("tavrin_"))
    assert rig.tmp is not None
    second = subprocess.run([str(rig.bin_dir / "tavrin-driverd"), "--socket",
                             str(rig.tmp / "second.sock"), "--state",
                             str(rig.tmp / "second.json")],
                            env=rig.env, capture_output=True, timeout=20 * e2e.PATIENCE)
    said = second.stderr.decode(errors="replace").strip().splitlines()
    e2e.check(second.returncode == 1, f"a second daemon exited {second.returncode}: {said}")
    assert rig.driver is not None
    e2e.check(len(said) == 1 and f"tavrin-driverd (process {rig.driver.pid})" in said[0],
              f"a second daemon did not say in one line who owns the channels: {said}")
    e2e.check(not (rig.tmp / "second.sock").exists() and not (rig.tmp / "second.json").exists(),
              "a refused daemon left a socket or a state file")
    e2e.check(sorted(n for n in rig.nodes() if n.startswith("tavrin_")) == before,
              "a refused daemon changed the channels' nodes")


def real_device_is_default(rig: pwsession.Rig) -> None:
    for media_class, name in (("Audio/Sink", "stand_in_speakers"),
                              ("Audio/Source", "stand_in_microphone")):
        rig.tool("pw-cli", "create-node", "adapter",
                 "{ factory.name=support.null-audio-sink node.name=" + name +
                 " media.class=" + media_class + " priority.session=1000 priority.driver=1000"
                 " audio.position=[ FL FR ] object.linger=true }")
    e2e.poll(lambda: rig.tool("pactl", "get-default-sink").strip() == "stand_in_speakers",
             "the real speakers as the default sink", timeout=5)
    e2e.poll(lambda: rig.tool("pactl", "get-default-source").strip() == "stand_in_microphone",
             "the real microphone as the default source", timeout=5)


def blank_name_is_number(rig: pwsession.Rig) -> None:
    rig.set_channel("mxnm", 16, " \u3000\u00a0 ", others="")
    e2e.poll(lambda: [rig.nodes()[n]["props"].get("node.description")
                      for n in ("tavrin_16", "tavrin_16.source")] == ["Tavrin 16"] * 2,
             "a blank name shown as Tavrin 16", timeout=3)


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir, pulse=True) as rig:
        rate_change_keeps_programs(rig)
        second_daemon_refused(rig)
        blank_name_is_number(rig)
        real_device_is_default(rig)


e2e.run(scenario, pwsession.PROGRAMS)
