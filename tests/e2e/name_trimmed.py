#!/usr/bin/env python3
"""A name typed with outer spaces into channel 4's field and ended with Return reaches the driver
trimmed, inner spaces kept, the other channels' names untouched."""
import json
from pathlib import Path

import e2e

CHANNEL = 4
TYPED = "  Studio  B  "
SAVED = "Studio  B"


def scenario(bin_dir: Path) -> None:
    def name_another_channel(s: e2e.Session) -> None:
        names = [""] * 16
        names[0] = "Desk"
        s.ctl("set", "plugin", "mxnm", json.dumps(names))

    with e2e.Session(bin_dir, before_panel=name_another_channel) as s:
        before = s.last_seq()
        def type_name() -> None:
            s.click(*e2e.centre(e2e.name_field(CHANNEL)))
            s.keys("ctrl+a")
            s.type(TYPED)
            s.keys("Return")

        write = s.act(type_name,
                      lambda: next(iter(s.writes(after=before, selector="mxnm")), None),
                      "an 'mxnm' write after Return", timeout=3)
        expected = [""] * 16
        expected[0] = "Desk"
        expected[CHANNEL - 1] = SAVED
        e2e.check(write["value"] == expected and write["status"] == 0,
                  f"the names written should be the trimmed name beside the others: {write}")
        e2e.check(s.channel(CHANNEL)["name"] == SAVED, "the driver does not hold the trimmed name")
        # Saving read the names back, so the once-a-second refresh does not write them again.
        e2e.poll(lambda: e2e.ink_extent(s.shot(), *e2e.STATUS_LINE, e2e.ACCENT) is not None,
                 "the outcome on the status line", timeout=3)
        e2e.check(len(s.writes(after=before, selector="mxnm")) == 1, "the names were written twice")


e2e.run(scenario)
