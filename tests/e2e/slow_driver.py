#!/usr/bin/env python3
"""A driver slow in every call, but answering each well within a call's bound, shows every visible
channel as it is: at 10, 25 and 60 ms per call no visible channel shows "hidden" or loses its rate
pop-up, and channels 1 and 16, in use, show "● in use". Channel 8 is hidden and shown from outside
at each pace: its label following shows that the panel looked again at that pace, and that a
hidden channel still reads "hidden".

Then a driver that misses the panel's bound now and then: every seventh call is held for longer
than the bound. A call that got no answer is not an answer: through several seconds of such
misses, every refresh and meter read among them, no strip ever shows a visible channel hidden, a
channel in use idle, or the driver gone."""
import json
import time
from pathlib import Path

import e2e

IN_USE = (1, 16)
FLIPPED = 8
# "hidden" is the primary text colour at 45 % over the window's background.
HIDDEN_INK = tuple(round(0.45 * t + 0.55 * b) for t, b in zip(e2e.PRIMARY_TEXT, e2e.BACKGROUND))


def state_label(channel: int) -> tuple[int, int, int, int]:
    return 700, e2e.row_top(channel) + 8, 76, 16


def looks(shot: e2e.Shot, channel: int) -> str:
    """What channel's strip shows: "in use", "hidden" (the grey label and a dimmed rate pop-up),
    "" (no label, the pop-up in the primary text colour), or "mixed" for anything else."""
    label = shot.region(*state_label(channel))
    accent = e2e.count_near(label, e2e.ACCENT, tolerance=60)
    grey = e2e.count_near(label, HIDDEN_INK, tolerance=30)
    popup = e2e.count_near(shot.region(*e2e.rate_popup(channel)), e2e.PRIMARY_TEXT, tolerance=60)
    if accent >= 6 and popup > 0:
        return "in use"
    if grey >= 6 and accent == 0 and popup == 0:
        return "hidden"
    if grey == 0 and accent == 0 and popup > 0:
        return ""
    return "mixed"


def expected(channel: int, flipped_hidden: bool) -> str:
    if channel == FLIPPED and flipped_hidden:
        return "hidden"
    return "in use" if channel in IN_USE else ""


def flags(flipped_hidden: bool) -> str:
    return json.dumps([0 if n == FLIPPED and flipped_hidden else 1 for n in range(1, 17)])


def scenario(bin_dir: Path) -> None:
    def prepare(s: e2e.Session) -> None:
        for channel in IN_USE:
            s.ctl("use", str(channel), "on")
        s.ctl("set", "plugin", "mxon", flags(True))

    with e2e.Session(bin_dir, before_panel=prepare) as s:
        s.park_mouse()
        hidden = True
        e2e.poll(lambda: all(looks(s.shot(), n) == expected(n, hidden) for n in range(1, 17)),
                 "every strip as the driver has it", timeout=5)
        for pace in (10, 25, 60):
            s.ctl("stall", str(pace))
            hidden = not hidden
            s.ctl("set", "plugin", "mxon", flags(hidden))
            # The flipped channel follows once the panel has looked at this pace; every other
            # strip was looked at in the same refresh.
            e2e.poll(lambda: looks(s.shot(), FLIPPED) == expected(FLIPPED, hidden),
                     f"channel {FLIPPED} {'hidden' if hidden else 'shown'} at {pace} ms a call",
                     timeout=10)
            shown = {n: looks(s.last_shot, n) for n in range(1, 17)}
            wrong = {n: v for n, v in shown.items() if v != expected(n, hidden)}
            e2e.check(not wrong, f"at {pace} ms a call the strips show {wrong}")
        s.ctl("stall", "0")

        s.ctl("stall", "300", "every", "7")
        deadline = time.monotonic() + 8
        while time.monotonic() < deadline:
            shot = s.shot()
            e2e.check(s.online(shot), "with calls missing now and then the driver shows as gone")
            shown = {n: looks(shot, n) for n in range(1, 17)}
            wrong = {n: v for n, v in shown.items() if v != expected(n, hidden)}
            e2e.check(not wrong, f"with calls missing now and then the strips show {wrong}")
            time.sleep(0.2)
        s.ctl("stall", "0")


e2e.run(scenario)
