#!/usr/bin/env python3
"""The driver going away is said once, however long it stays away: the panel looks for it again
every second, and a screen reader hears of its absence only when it goes, not at each look.
When it comes back the strips work again, and its going again is said again, once. The looks are
counted on the panel's socket (call_counter.py), so the scenario waits for looks, not for time."""
from pathlib import Path

import atspi
import call_counter
import e2e

NOT_FOUND = "Tavrin driver not found. Start tavrin-driverd (or log in again)."
LOOKS = 3


def enabled(control) -> bool:
    import pyatspi  # pylint: disable=import-outside-toplevel
    return control.getState().contains(pyatspi.STATE_ENABLED)


def scenario(bin_dir: Path) -> None:
    counters: list[call_counter.CallCounter] = []

    def between(s: e2e.Session) -> None:
        assert s.tmp is not None
        counters.append(call_counter.CallCounter(s.tmp / "counted.sock", s.tmp / "hal.sock"))
        s.extra_env["TAVRIN_HAL_SOCKET"] = str(counters[0].path)

    try:
        with atspi.A11ySession(bin_dir, before_panel=between) as s:
            counter = counters[0]
            s.listen("object:state-changed:showing")
            mute = s.control("Channel 16 mute")
            for going in ("goes", "goes again"):
                heard = len(s.announcements())
                s.ctl("driver", "remove")
                e2e.poll(lambda: NOT_FOUND in s.announcements()[heard:] or None,
                         f"the screen reader to hear that the driver {going}", timeout=5)
                looked = counter.requests
                e2e.poll(lambda: counter.requests >= looked + LOOKS or None,
                         f"the panel to look for the driver {LOOKS} more times", timeout=10)
                # The panel answers this call after everything it said before it: what it said at
                # those looks has been heard by now.
                s.app().getRoleName()
                said = s.announcements()[heard:]
                e2e.check(said == [NOT_FOUND],
                          f"while the driver stayed away for {LOOKS} looks the screen reader "
                          f"heard {said}")
                e2e.check(not enabled(mute), "channel 16's mute still works without a driver")

                s.ctl("driver", "install")
                e2e.poll(lambda: enabled(mute) or None, "the strips to work again", timeout=10)
    finally:
        for counter in counters:
            counter.close()


atspi.run(scenario)
