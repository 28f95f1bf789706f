#!/usr/bin/env python3
"""What the graph keeps while the desktop lives with the channels: a rate change keeps a player
and a recorder linked to the same nodes of channels 1 and 16, and their audio goes on at the new
rate; a second tavrin-driverd on the same PipeWire refuses to start, says who owns the channels
and creates nothing; a real device of usual priority is the default over every channel; a blank
name shows as the channel's number."""
import subprocess
import time
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

CHANNELS = (1, 16)
WINDOW = pwsession.RATE // 10  # 100 ms
# The longest silence inside the tone: the streams agreeing on their new format costs a moment,
# and a slower build or a busy machine a little more.
LONGEST_GAP = pwsession.RATE * e2e.PATIENCE
AFTER_CHANGE = 4.0  # seconds of tone after the rate change


def channel_ids(rig: pwsession.Rig, channel: int) -> tuple:
    nodes = rig.nodes()
    return tuple(nodes.get(n, {}).get("id") for n in (f"tavrin_{channel}",
                                                      f"tavrin_{channel}.source"))


def rate_change_keeps_programs(rig: pwsession.Rig) -> None:
    # Longer than a busy machine takes to get to the change; the players are ended after it.
    tone = pwsession.write_wav(pwsession.scratch(rig, "long.wav"),
                               pwsession.tone(20.0, 0.5, lead=0.05))
    recordings = {c: pwsession.scratch(rig, f"rate-{c}.wav") for c in CHANNELS}
    recorders = {c: rig.record(c, recordings[c]) for c in CHANNELS}
    players = {c: rig.play(c, tone) for c in CHANNELS}
    started = time.monotonic()
    wanted = {(f"tavrin_{c}.source", "pw-record") for c in CHANNELS} | {
        ("pw-play", f"tavrin_{c}") for c in CHANNELS}
    e2e.poll(lambda: wanted <= rig.links(), "players and recorders linked", timeout=10)
    before = {c: channel_ids(rig, c) for c in CHANNELS}
    for c in CHANNELS:
        rig.set(f"device:{c}", "nsrt", 96000)
    changed = time.monotonic()
    e2e.check(all(p.poll() is None for p in players.values()),
              "the tone ended before the rate changed")
    e2e.poll(lambda: all(f"{'tavrin_%d' % c}\tPipeWire\tfloat32le 2ch 96000Hz" in
                         rig.tool("pactl", "list", "short", "sinks") for c in CHANNELS),
             "both channels at 96 kHz", timeout=5)
    e2e.check(wanted <= rig.links(), f"a program lost its channel: {sorted(rig.links(), key=str)}")
    after = {c: channel_ids(rig, c) for c in CHANNELS}
    e2e.check(after == before, f"the nodes were replaced: {before} before, {after} after")
    # The tone passes through both channels at the new rate (the meters are post-fader peaks
    # since the previous read, so the first read clears what came before the change).
    rig.get("plugin", "mxlv")
    e2e.poll(lambda: all(v > 0.4 for v in (rig.get("plugin", "mxlv")[c - 1] for c in CHANNELS)),
             "the tone through both channels after the change", timeout=5)
    time.sleep(max(0.0, changed + AFTER_CHANGE - time.monotonic()))
    for c in CHANNELS:
        e2e.end_process(players[c])
        rig.finish_recording(recorders[c])
    for c in CHANNELS:
        samples = pwsession.read_wav(recordings[c])[0]
        # The recordings hold the tone on across the change: more of it than was played before
        # the change. A busy machine drops a player's or a recorder's blocks here and there
        # (dropouts are the soak's to count, not this test's); a change that stopped the audio
        # costs one long silence, longer than any such drop and than the short gap where the
        # streams agree on their new format.
        sounding = [i for i in range(0, len(samples) - WINDOW, WINDOW)
                    if max(abs(s) for s in samples[i:i + WINDOW]) > 0.4]
        e2e.check(len(sounding) / 10 >= changed - started + 1.0,
                  f"channel {c} recorded {len(sounding) / 10:.1f} s of tone: the change came "
                  f"{changed - started:.1f} s into it and the tone went on "
                  f"{AFTER_CHANGE:.0f} s after")
        gaps = [b - a - WINDOW for a, b in zip(sounding, sounding[1:]) if b - a > WINDOW]
        longest = max(gaps, default=0)
        e2e.check(longest <= LONGEST_GAP,
                  f"channel {c}'s recording stopped for {longest / pwsession.RATE:.1f} s "
                  f"(gaps of {gaps} samples)")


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
