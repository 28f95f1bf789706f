#!/usr/bin/env python3
"""One tavrin-driverd owns the channels on one PipeWire, whatever the timing: two started at the
same moment (as the service at login and one typed by hand), round after round, leave one of them
serving one set of 32 nodes and the other refused in one line that names the owner; and while the
owner waits for a restarted PipeWire, a daemon started meanwhile, or the moment PipeWire is back,
is refused too, leaving one set."""
import collections
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

ROUNDS = 5
NAMES = {f"tavrin_{c}{side}" for c in range(1, 17) for side in ("", ".source")}


def channel_nodes(rig: pwsession.Rig) -> collections.Counter:
    """How many nodes of the graph carry each channel node's name."""
    assert rig.pipewire is not None
    return collections.Counter(
        (o.get("info") or {}).get("props", {}).get("node.name") for o in rig.pipewire.dump()
        if o.get("type", "").endswith(":Node") and
        (o.get("info") or {}).get("props", {}).get("node.name") in NAMES)


def one_set(rig: pwsession.Rig) -> bool:
    return channel_nodes(rig) == collections.Counter({n: 1 for n in NAMES})


def daemon(rig: pwsession.Rig, name: str):
    assert rig.tmp is not None
    return rig.spawn(name, [str(rig.bin_dir / "tavrin-driverd"), "--socket",
                            str(rig.tmp / f"{name}.sock"), "--state",
                            str(rig.tmp / "shared.json")], env=rig.env)


def check_refused(rig: pwsession.Rig, name: str, process, owner) -> None:
    e2e.poll(lambda: process.poll() is not None, f"{name} to give up", timeout=10)
    said = rig.log(name).strip().splitlines()
    e2e.check(process.returncode == 1, f"{name} exited {process.returncode}: {said}")
    e2e.check(len(said) == 1 and f"tavrin-driverd (process {owner.pid})" in said[0],
              f"{name} did not say in one line who owns the channels: {said}")
    assert rig.tmp is not None
    e2e.check(not (rig.tmp / f"{name}.sock").exists(), f"{name} left its socket")


def scenario(bin_dir: Path) -> None:
    with pwsession.Rig(bin_dir) as rig:
        assert rig.driver is not None and rig.pipewire is not None
        e2e.stop_process(rig.driver)
        e2e.poll(lambda: not channel_nodes(rig), "the rig's own channels to go", timeout=10)

        for round_ in range(ROUNDS):
            both = [daemon(rig, f"driverd-{round_}-{i}") for i in (1, 2)]
            ended = e2e.poll(lambda: [p for p in both if p.poll() is not None] or None,
                             f"one of two daemons to give up (round {round_ + 1})", timeout=10)
            owner = both[1] if ended[0] is both[0] else both[0]
            refused = f"driverd-{round_}-{1 if ended[0] is both[0] else 2}"
            check_refused(rig, refused, ended[0], owner)
            e2e.poll(lambda: one_set(rig), f"one set of channels (round {round_ + 1})",
                     timeout=10)
            e2e.check(owner.poll() is None, f"the owner ended (round {round_ + 1})")
            e2e.stop_process(owner)
            e2e.poll(lambda: not channel_nodes(rig), "the channels to go", timeout=10)

        owner = daemon(rig, "driverd-owner")
        e2e.poll(lambda: one_set(rig), "the owner's channels", timeout=10)
        rig.pipewire.stop_server()
        meanwhile = daemon(rig, "driverd-meanwhile")
        check_refused(rig, "driverd-meanwhile", meanwhile, owner)
        rig.pipewire.start_server()
        returning = daemon(rig, "driverd-returning")
        check_refused(rig, "driverd-returning", returning, owner)
        e2e.poll(lambda: one_set(rig), "one set of channels after PipeWire's restart",
                 timeout=10)
        rig.driver = owner  # the rig checks at its end that its daemon still runs


e2e.run(scenario, pwsession.PROGRAMS)
