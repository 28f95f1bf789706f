#!/usr/bin/env python3
"""Double-clicking channel 3's fader on its knob resets it to 0 dB: exactly one 'mxgn' write
carries entry 2 = 0.0, it is the last, and no write moves channel 3 anywhere else on the way (the
first click grabs the knob where it is) or touches another channel's gain."""
import json
from pathlib import Path
from typing import Optional

import e2e

CHANNEL = 3
START_DB = -30.0
# The knob of the fader's style: this many pixels wide, its centre travelling over the frame's
# width less that.
KNOB_WIDTH = 15


def knob_centre_for(gain_db: float) -> float:
    x, _y, w, _h = e2e.fader(CHANNEL)
    position = (gain_db + 60) / 72
    return x + KNOB_WIDTH / 2 + position * (w - KNOB_WIDTH)


def knob_extent(shot: e2e.Shot) -> Optional[tuple[int, int]]:
    # Above the groove only the knob is drawn: a row through its top half holds nothing else.
    x, y, w, _h = e2e.fader(CHANNEL)
    columns = [px for px in range(x, x + w)
               if e2e.distance(shot.pixel(px, y + 5), e2e.BACKGROUND) > 20]
    return (columns[0], columns[-1]) if columns else None


def scenario(bin_dir: Path) -> None:
    with e2e.Session(bin_dir) as s:
        gains = [0.0] * 16
        gains[CHANNEL - 1] = START_DB
        s.ctl("set", "plugin", "mxgn", json.dumps(gains))
        before = s.last_seq()

        # The panel reads gains back once a second; wait until the knob sits at -30 dB.
        expected = knob_centre_for(START_DB)

        def knob_at_start() -> Optional[tuple[int, int]]:
            extent = knob_extent(s.shot())
            if extent is None or abs((extent[0] + extent[1]) / 2 - expected) > 2:
                return None
            return extent

        left, right = e2e.poll(knob_at_start, f"channel {CHANNEL}'s knob at {START_DB} dB "
                               f"(x about {expected:.1f})", timeout=5)
        _x, y, _w, h = e2e.fader(CHANNEL)
        s.act(lambda: s.click((left + right) / 2, y + h / 2, repeat=2, delay_ms=80),
              lambda: s.channel(CHANNEL)["gain"] == 0.0, f"channel {CHANNEL} at 0 dB", timeout=3)
        s.park_mouse()
        # The knob back at unity on screen comes after the write; by then a stray later write,
        # due within a fast tick (40 ms) of the first, would be in the journal.
        e2e.poll(lambda: knob_extent(s.shot()) is not None and
                 abs(sum(knob_extent(s.last_shot)) / 2 - knob_centre_for(0.0)) <= 2,
                 "the knob at 0 dB", timeout=3)
        writes = s.writes(after=before, selector="mxgn")
        seen = [w["value"][CHANNEL - 1] for w in writes]
        e2e.check(seen.count(0.0) == 1 and seen[-1] == 0.0,
                  f"channel {CHANNEL}'s gain in the writes: {seen}; one 0.0, last, expected")
        e2e.check(all(gain == START_DB for gain in seen[:-1]),
                  f"the first click moved the knob: channel {CHANNEL}'s gain went through "
                  f"{seen[:-1]} on its way to 0.0; a click on the knob must grab it, not move it")
        others = [w["value"][:CHANNEL - 1] + w["value"][CHANNEL:] for w in writes]
        e2e.check(all(o == [0.0] * 15 for o in others) and all(w["status"] == 0 for w in writes),
                  f"a write changed another channel's gain or failed: {writes}")

e2e.run(scenario)
