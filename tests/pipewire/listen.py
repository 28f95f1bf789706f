#!/usr/bin/env python3
"""Listening: a channel is heard on an output device (a null sink here, recorded from its
monitor) as its recorders get it, through the listen level: on the desktop's default output,
following it when it changes, or on a device named, silent while that device is gone and back
with it. Listening is no program using the channel: it never shows in use, never refuses a hide
(hiding ends it, showing brings it back), and it comes back after a restart of the driver and of
PipeWire; a default output that is a channel is never listened on. Channels 3 and 16, each
heard alone."""
import time
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

TONE = 0.5            # -6.02 dBFS
TOLERANCE_DB = 0.2
SILENT = 1e-4


def add_output(rig: pwsession.Rig, name: str, description: str) -> int:
    """A null sink, as an output device a user could pick; its module's index."""
    index = rig.tool("pactl", "load-module", "module-null-sink", f"sink_name={name}",
                     f"sink_properties=device.description={description}").strip()
    e2e.poll(lambda: name in rig.nodes(), f"the output {name}", timeout=10)
    return int(index)


def choices(rig: pwsession.Rig) -> dict[str, str]:
    flat = rig.get("plugin", "mxlo")
    return dict(zip(flat[0::2], flat[1::2]))


def hear(rig: pwsession.Rig, channel: int, outputs: tuple[str, ...]) -> dict[str, pwsession.Levels]:
    """Plays a tone into `channel` while recording each output's monitor; what each heard."""
    tone = pwsession.scratch(rig, "tone.wav")
    if not tone.exists():
        pwsession.write_wav(tone, pwsession.tone(2.0, TONE))
    recorders = {}
    for output in outputs:
        path = pwsession.scratch(rig, f"{output}-{time.monotonic_ns()}.wav")
        recorders[output] = (path, rig.record_pulse(f"{output}.monitor", path))
    time.sleep(0.5 * e2e.PATIENCE)
    player = rig.play(channel, tone)
    player.wait(timeout=30 * e2e.PATIENCE)
    time.sleep(0.3)
    for _path, recorder in recorders.values():
        rig.finish_recording(recorder)
    return {o: pwsession.levels(pwsession.read_wav(p)) for o, (p, _r) in recorders.items()}


def check_heard(heard: pwsession.Levels, expected_db: float, what: str) -> None:
    e2e.check(abs(pwsession.db(heard.peak) - expected_db) <= TOLERANCE_DB,
              f"{what}: expected a peak of {expected_db:.2f} dBFS, heard {heard}")


def check_silent(heard: pwsession.Levels, what: str) -> None:
    e2e.check(heard.loudest < SILENT, f"{what}: expected silence, heard {heard}")


def node_state(rig: pwsession.Rig, name: str) -> str:
    """The node's state in the graph ("running", "idle", "suspended"), or "gone"."""
    assert rig.pipewire is not None
    for o in rig.pipewire.dump():
        info = o.get("info") or {}
        if o.get("type", "").endswith(":Node") and (info.get("props") or {}).get("node.name") == name:
            return info.get("state", "unknown")
    return "gone"


def shown_volume(rig: pwsession.Rig, name: str) -> float:
    """The volume the desktop sees on the node: its Props' channel volumes."""
    props = ((rig.nodes().get(name) or {}).get("params") or {}).get("Props") or [{}]
    volumes = props[0].get("channelVolumes") or [-1.0]
    return max(volumes)


def in_use(rig: pwsession.Rig, channel: int) -> bool:
    return rig.get(f"device:{channel}", "gone") != 0


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir, pulse=True) as rig:
        # With no sink but the channels, the default output is a channel: never listened on,
        # which would carry channel 3 into another channel or into itself.
        default = rig.tool("pactl", "get-default-sink").strip()
        e2e.check(default.startswith("tavrin_"), f"the default output to begin with: {default}")
        e2e.check(not choices(rig), f"outputs offered with none there: {choices(rig)}")
        rig.set_channel("mxls", 3, 1)
        time.sleep(1.0 * e2e.PATIENCE)
        e2e.check(node_state(rig, "tavrin_3.listen") == "gone",
                  f"channel 3 is listened on {default}")
        rig.set_channel("mxls", 3, 0)
        add_output(rig, "speakers", "Speakers")
        phones = add_output(rig, "phones", "Phones")
        rig.tool("pactl", "set-default-sink", "speakers")
        offered = choices(rig)
        e2e.check(offered == {"speakers": "Speakers", "phones": "Phones"},
                  f"the outputs offered: {offered}")
        for channel in (3, 16):
            rig.set_channel("mxll", channel, -6.0)
            rig.set_channel("mxls", channel, 1)
            e2e.poll(lambda: node_state(rig, f"tavrin_{channel}.listen") != "gone",
                     "the listening stream", timeout=10)
            heard = hear(rig, channel, ("speakers", "phones"))
            check_heard(heard["speakers"], -12.04, f"channel {channel} on the default output")
            check_silent(heard["phones"], f"channel {channel}, the other output")
            # The desktop shows the listen level as the stream's volume and cannot move it:
            # neither a slider nor the session manager's memory of streams, which would set
            # the same volume on every listening stream as it appears.
            stream = f"tavrin_{channel}.listen"
            e2e.poll(lambda: abs(shown_volume(rig, stream) - 0.501) < 0.01,
                     f"{stream} to show the listen level", timeout=10)
            rig.tool("wpctl", "set-volume", str(rig.nodes()[stream]["id"]), "0.1")
            e2e.poll(lambda: abs(shown_volume(rig, stream) - 0.501) < 0.01,
                     f"{stream} to show the listen level again", timeout=10)
            heard = hear(rig, channel, ("speakers",))
            check_heard(heard["speakers"], -12.04, f"channel {channel} after the desktop's volume")
            # Listening alone is no program: not in use, nothing kept running, hidden at once.
            e2e.poll(lambda: not rig.linked(channel), "the player's link to go", timeout=10)
            e2e.check(not in_use(rig, channel), f"channel {channel} shows in use")
            for name in (f"tavrin_{channel}.listen", "speakers"):
                e2e.poll(lambda: node_state(rig, name) in ("idle", "suspended"),
                         f"{name} to stop running once nothing plays", timeout=10)
            rig.set_channel("mxon", channel, 0)
            e2e.check(rig.get("plugin", "mxon")[channel - 1] == 0, "the hide was refused")
            e2e.poll(lambda: f"tavrin_{channel}.listen" not in rig.nodes(),
                     "the listening stream to go with the hidden channel", timeout=10)
            rig.set_channel("mxon", channel, 1)
            heard = hear(rig, channel, ("speakers",))
            check_heard(heard["speakers"], -12.04, f"channel {channel} shown again")
            rig.set_channel("mxls", channel, 0)

        # The fader, the mute and the listen level add up; the default is followed.
        rig.set_channel("mxls", 3, 1)
        rig.set_channel("mxgn", 3, -3.0)
        rig.set_channel("mxll", 3, 2.0)
        rig.tool("pactl", "set-default-sink", "phones")
        heard = hear(rig, 3, ("speakers", "phones"))
        check_heard(heard["phones"], -7.02, "channel 3 on the new default output")
        check_silent(heard["speakers"], "the default output before")
        rig.set_channel("mxmu", 3, 1)
        check_silent(hear(rig, 3, ("phones",))["phones"], "channel 3 muted")
        rig.set_channel("mxmu", 3, 0)
        # At a rate of its own the channel is heard through the resamplers, whole.
        rig.set("device:3", "nsrt", 96000)
        check_heard(hear(rig, 3, ("phones",))["phones"], -7.02, "channel 3 at 96 kHz")
        rig.set("device:3", "nsrt", 48000)

        # A device named is kept to: silent while it is gone, not the default; back with it.
        rig.set_channel("mxlt", 3, "phones")
        rig.tool("pactl", "set-default-sink", "speakers")
        check_heard(hear(rig, 3, ("phones",))["phones"], -7.02, "channel 3 on the phones named")
        rig.tool("pactl", "unload-module", str(phones))
        e2e.poll(lambda: "phones" not in choices(rig), "the phones to leave the outputs", timeout=10)
        check_silent(hear(rig, 3, ("speakers",))["speakers"], "channel 3 with its phones gone")
        add_output(rig, "phones", "Phones")
        check_heard(hear(rig, 3, ("phones",))["phones"], -7.02, "channel 3 with its phones back")

        # Kept across restarts of the driver and of PipeWire.
        rig.stop_driver()
        rig.start_driver()
        check_heard(hear(rig, 3, ("phones",))["phones"], -7.02, "after the driver's restart")
        assert rig.pipewire is not None
        rig.pipewire.stop_server()
        e2e.poll(lambda: rig.plug_in() == 0, "the plug-in to vanish", timeout=5)
        rig.pipewire.start_server()
        e2e.poll(lambda: rig.plug_in() != 0, "the plug-in to come back", timeout=5)
        add_output(rig, "phones", "Phones")  # a sink of the old server's modules is gone
        check_heard(hear(rig, 3, ("phones",))["phones"], -7.02, "after PipeWire's restart")


e2e.run(scenario, pwsession.PROGRAMS)
