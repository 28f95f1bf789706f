#!/usr/bin/env python3
"""The driver's saved state is a channel's only memory: gains, mutes and names set, then the
names changed, come back whole across three restarts of the driver and three of PipeWire with its
session manager; the session manager's memory of streams keeps no entry for the channels, and
entries it kept for them before (under an old name, the current one or the node's name) set
nothing when the nodes appear."""
import math
import time
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

ROUNDS = 3
# A node the session manager does remember, made after the channels' nodes: once its volume is
# back, the session manager has dealt with the nodes that appeared before it.
SENTINEL = "tavrin-test-sentinel"
SENTINEL_KEY = "Audio/Sink:media.role:Sentinel"  # how the session manager keys its memory of it
SENTINEL_VOLUME = 0.5
STALE_VOLUME = 0.1


def factor(gain: float) -> float:
    return 0.0 if gain <= -100.0 else 10 ** (gain / 20)


def memory_file(rig: pwsession.Rig) -> Path:
    return Path(rig.env["XDG_STATE_HOME"]) / "wireplumber" / "restore-stream"


def memory(rig: pwsession.Rig) -> str:
    path = memory_file(rig)
    return path.read_text(errors="replace") if path.exists() else ""


def props(rig: pwsession.Rig, node: str) -> dict:
    params = rig.nodes().get(node, {}).get("params", {}).get("Props") or [{}]
    return params[0]


def make_sentinel(rig: pwsession.Rig) -> None:
    rig.tool("pw-cli", "create-node", "adapter",
             "{ factory.name=support.null-audio-sink node.name=" + SENTINEL +
             " media.class=Audio/Sink media.role=Sentinel object.linger=true"
             " audio.position=[ FL FR ] }")
    e2e.poll(lambda: SENTINEL in rig.nodes(), "the sentinel node", timeout=5)


def drop_sentinel(rig: pwsession.Rig) -> None:
    if SENTINEL in rig.nodes():
        rig.tool("pw-cli", "destroy", str(rig.nodes()[SENTINEL]["id"]))
        e2e.poll(lambda: SENTINEL not in rig.nodes(), "the sentinel to go", timeout=5)


def session_manager_caught_up(rig: pwsession.Rig) -> None:
    make_sentinel(rig)
    e2e.poll(lambda: props(rig, SENTINEL).get("channelVolumes") == [SENTINEL_VOLUME] * 2,
             "the session manager to restore its sentinel", timeout=10)


def settings(rig: pwsession.Rig) -> tuple:
    return (rig.get("plugin", "mxnm"), rig.get("plugin", "mxgn"), rig.get("plugin", "mxmu"))


def check_settings(rig: pwsession.Rig, expected: tuple, after: str) -> None:
    names, gains, mutes = settings(rig)
    e2e.check(names == expected[0], f"after {after} the names are {names}")
    e2e.check(all(math.isclose(g, e, abs_tol=1e-3) for g, e in zip(gains, expected[1])) and
              mutes == expected[2], f"after {after} the gains are {gains}, the mutes {mutes}")


def shown_otherwise(rig: pwsession.Rig, expected: tuple) -> list[str]:
    """Each node of channels 1 and 16 that does not show the channel's gain and mute, and what it
    shows."""
    wrong = []
    for channel in (1, 16):
        gain, muted = expected[1][channel - 1], bool(expected[2][channel - 1])
        for node in (f"tavrin_{channel}", f"tavrin_{channel}.source"):
            shown = props(rig, node)
            volumes = shown.get("channelVolumes") or []
            if not (len(volumes) == 2 and
                    all(math.isclose(v, factor(gain), rel_tol=1e-4) for v in volumes) and
                    shown.get("mute") is muted and shown.get("volume") == 1.0):
                wrong.append(f"{node} shows {shown}, not {gain} dB, mute {muted}")
    return wrong


def check_back(rig: pwsession.Rig, expected: tuple, after: str) -> None:
    check_settings(rig, expected, after)
    # The nodes show a change of gain or mute at most once a quarter of a second (the driver's
    # interval for the desktop's view), so a change just made may not be shown yet: waited for,
    # and the driver's settings judged again once it is, unmoved by what the nodes came to show.
    deadline = time.monotonic() + 2 * e2e.PATIENCE
    wrong = shown_otherwise(rig, expected)
    while wrong and time.monotonic() < deadline:
        time.sleep(0.05)
        wrong = shown_otherwise(rig, expected)
    e2e.check(not wrong, f"after {after} " + "; ".join(wrong))
    check_settings(rig, expected, after)


def stale_entries(names: list[str]) -> str:
    """What the session manager's memory held for the channels before they opted out of it."""
    lines = []
    for channel, name in enumerate(names, start=1):
        for kind, key in (("Sink", f"media.name:{name}"), ("Sink", f"media.name:Canal {channel}"),
                          ("Source", f"media.name:{name}"),
                          ("Sink", f"node.name:tavrin_{channel}"),
                          ("Source", f"node.name:tavrin_{channel}.source")):
            base = f"Audio/{kind}:{key}".replace(" ", "\\s")
            lines += [f"{base}:volume={STALE_VOLUME}", f"{base}:mute=true",
                      f"{base}:channelVolumes={STALE_VOLUME};{STALE_VOLUME};"]
    return "\n".join(lines) + "\n"


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir) as rig:
        assert rig.pipewire is not None
        # The sentinel's volume, remembered once.
        make_sentinel(rig)
        rig.tool("pw-cli", "set-param", str(rig.nodes()[SENTINEL]["id"]), "Props",
                 f"{{ channelVolumes: [ {SENTINEL_VOLUME}, {SENTINEL_VOLUME} ] }}")
        e2e.poll(lambda: SENTINEL_KEY in memory(rig), "the sentinel's volume remembered", timeout=10)
        drop_sentinel(rig)

        rig.set("plugin", "mxnm", [f"Canal {c}" for c in range(1, 17)])
        rig.set("plugin", "mxgn", [float(-c) for c in range(1, 17)])
        rig.set("plugin", "mxmu", [1 if c in (5, 16) else 0 for c in range(1, 17)])
        rig.set("plugin", "mxnm", [f"Voz {c}" for c in range(1, 17)])
        expected = settings(rig)
        session_manager_caught_up(rig)
        check_back(rig, expected, "the renames")

        for round_ in range(1, ROUNDS + 1):
            drop_sentinel(rig)
            rig.stop_driver()
            rig.start_driver()
            session_manager_caught_up(rig)
            check_back(rig, expected, f"the driver's restart {round_}")
        for round_ in range(1, ROUNDS + 1):
            rig.pipewire.stop_server()
            rig.pipewire.start_server()
            e2e.poll(lambda: "tavrin_16.source" in rig.nodes(), "the nodes to come back",
                     timeout=10)
            session_manager_caught_up(rig)
            check_back(rig, expected, f"PipeWire's restart {round_}")

        kept = [line for line in memory(rig).splitlines()
                if "Audio/S" in line and SENTINEL_KEY not in line]
        e2e.check(not kept, f"the session manager remembers the channels: {kept[:4]}")

        # What an older driver left in that memory sets nothing either.
        rig.pipewire.stop_server()
        with memory_file(rig).open("a") as file:
            file.write(stale_entries(expected[0]))
        rig.pipewire.start_server()
        e2e.poll(lambda: "tavrin_16.source" in rig.nodes(), "the nodes to come back", timeout=10)
        session_manager_caught_up(rig)
        check_back(rig, expected, "PipeWire's restart with old entries remembered")


e2e.run(scenario, pwsession.PROGRAMS)
