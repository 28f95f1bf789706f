#!/usr/bin/env python3
"""JACK programs list a channel's ports by its name, and see a rename where PipeWire lets them: a
JACK program started after the rename sees the new name from PipeWire 1.5.81 on, which keeps the
name it hands out current; before, it sees the name the nodes had when they appeared, until the
channel is hidden and shown again. Channels 1 and 16."""
import re
import subprocess
from pathlib import Path

import pwsession  # first: it finds the e2e helpers
from pwsession import e2e

# The first PipeWire whose registry hands out a node's current name rather than its first.
NAMES_FOLLOW = (1, 5, 81)
RENAMED = {1: "Stage Left", 16: "Click 16"}


def pipewire_version() -> tuple[int, ...]:
    shown = subprocess.run(["pipewire", "--version"], capture_output=True, text=True,
                           timeout=10).stdout
    found = re.search(r"Linked with libpipewire (\d+)\.(\d+)\.(\d+)", shown)
    e2e.check(found is not None, f"no version in pipewire --version: {shown!r}")
    return tuple(int(part) for part in found.groups())


def jack_clients(rig: pwsession.Rig) -> set[str]:
    """The client part of every port a JACK program started now lists."""
    ports = rig.tool("pw-jack", "jack_lsp").splitlines()
    return {port.rsplit(":", 1)[0] for port in ports if ":" in port}


def scenario(bin_dir: Path) -> None:
    follows = pipewire_version() >= NAMES_FOLLOW
    with pwsession.Rig(bin_dir) as rig:
        listed = jack_clients(rig)
        e2e.check({f"Tavrin {channel}" for channel in range(1, 17)} <= listed,
                  f"JACK lists {sorted(listed)}")

        for channel, name in RENAMED.items():
            rig.set_channel("mxnm", channel, name)
        if follows:
            # The new name reaches PipeWire's registry a moment after the driver took it.
            e2e.poll(lambda: set(RENAMED.values()) <= jack_clients(rig),
                     "a JACK program started after the renames to list the new names",
                     timeout=10)
        else:
            listed = jack_clients(rig)
            e2e.check({"Tavrin 1", "Tavrin 16"} <= listed and
                      not set(RENAMED.values()) & listed,
                      f"after the renames a JACK program started then lists {sorted(listed)}, "
                      "not the names the nodes appeared with")

        for visible in (False, True):
            for channel in RENAMED:
                rig.set_channel("mxon", channel, visible)
        e2e.poll(lambda: set(RENAMED.values()) <= jack_clients(rig),
                 "the channels shown again to be listed by their new names", timeout=10)
        listed = jack_clients(rig)
        e2e.check(not {"Tavrin 1", "Tavrin 16"} & listed,
                  f"old names still listed after the channels came back: {sorted(listed)}")


e2e.run(scenario, pwsession.PROGRAMS)
