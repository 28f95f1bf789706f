#!/usr/bin/env python3
"""Opening the About box while a name is being typed does not end the editing: nothing is written
while the box is open (it is titled "Tavrin", like the window), and once it is dismissed the
typing goes on in the same field and Return saves the whole name once."""
import json
import subprocess
from pathlib import Path

import e2e

CHANNEL = 2


def windows_named_tavrin(s: e2e.Session) -> int:
    done = subprocess.run(["xdotool", "search", "--onlyvisible", "--name", "^Tavrin$"],
                          env=s.env, capture_output=True, timeout=10 * e2e.PATIENCE)
    return len(done.stdout.split())


def scenario(bin_dir: Path) -> None:
    def name_it(s: e2e.Session) -> None:
        names = [""] * 16
        names[CHANNEL - 1] = "Desk"
        s.ctl("set", "plugin", "mxnm", json.dumps(names))

    with e2e.Session(bin_dir, before_panel=name_it) as s:
        before = s.last_seq()
        s.click(*e2e.centre(e2e.name_field(CHANNEL)))
        s.keys("End")
        s.type(" left")
        # The application menu's title sits at the left of the menu bar, above the content;
        # its first item is About.
        s.click(22, -s.menu_height / 2)
        s.keys("Down", "Return")
        e2e.poll(lambda: windows_named_tavrin(s) == 2, "the About box, titled Tavrin", timeout=5)
        e2e.check(s.writes(after=before, selector="mxnm") == [],
                  "opening the About box wrote the names")
        s.keys("Return")  # its one button
        e2e.poll(lambda: windows_named_tavrin(s) == 1, "the About box to close", timeout=5)
        e2e.check(s.writes(after=before, selector="mxnm") == [],
                  "closing the About box wrote the names")

        s.type(" desk")
        s.keys("Return")
        writes = e2e.poll(lambda: s.writes(after=before, selector="mxnm") or None,
                          "the names written after Return", timeout=3)
        expected = [""] * 16
        expected[CHANNEL - 1] = "Desk left desk"
        e2e.check(len(writes) == 1 and writes[0]["value"] == expected,
                  f"one write of the name typed before and after the About box: {writes}")


e2e.run(scenario)
