#!/usr/bin/env python3
"""A screen reader's actions are the user's own: the Toggle action of a mute button or of a
visibility checkbox writes to the driver and says its outcome, as a click does, and the control
then holds what the driver holds (a refused hide comes back checked); the Toggle action of an
item in a rate pop-up's list chooses that rate; a volume set through the value interface moves
the fader as the user would, NaN and infinities ignored and other values held within the range;
the fader's Increase steps 1 dB, off 0 dB. Every outcome the status line shows reaches the
screen reader once, as a notification named with the message."""
from pathlib import Path

import atspi
import e2e

IN_USE = 5


def checked(control) -> bool:
    import pyatspi  # pylint: disable=import-outside-toplevel
    return control.getState().contains(pyatspi.STATE_CHECKED)


def scenario(bin_dir: Path) -> None:
    with atspi.A11ySession(bin_dir, before_panel=lambda s: s.ctl("use", str(IN_USE), "on")) as s:
        s.listen("object:state-changed:showing")

        def act(control, action: str, selector: str, said: str) -> dict:
            """Performs an action of the control and returns the write it brought, once the
            screen reader has heard what the status line says."""
            before = s.last_seq()
            actions = control.queryAction()
            names = [actions.getName(i) for i in range(actions.nActions)]
            e2e.check(action in names, f"{control.name} offers {names}, not {action}")
            heard = len(s.announcements())
            e2e.check(actions.doAction(names.index(action)), f"{control.name}: {action} failed")
            e2e.poll(lambda: s.announcements()[heard:] == [said] or None,
                     f"the screen reader to hear {said!r} once (heard "
                     f"{s.announcements()[heard:]})", timeout=5)
            writes = s.writes(after=before, selector=selector)
            e2e.check(len(writes) == 1, f"{action} on {control.name}: writes {writes}")
            return writes[0]

        mute = s.control("Channel 16 mute")
        write = act(mute, "Toggle", "mxmu", "Channel 16 muted.")
        e2e.check(write["value"] == [0] * 15 + [1], f"the mute write: {write}")
        e2e.check(s.channel(16)["mute"] is True, "the driver does not have channel 16 muted")
        e2e.check(checked(mute), "channel 16's mute button is not on")

        visible = s.control("Channel 1 visible")
        write = act(visible, "Toggle", "mxon",
                    "Channel 1 hidden: it no longer shows up in apps or video calls.")
        e2e.check(write["value"] == [0] + [1] * 15, f"the visibility write: {write}")
        e2e.poll(lambda: not s.channel(1)["visible"] and not checked(visible) or None,
                 "channel 1 hidden in the driver and unchecked")
        act(visible, "Toggle", "mxon", "Channel 1 visible.")
        e2e.poll(lambda: s.channel(1)["visible"] and checked(visible) or None,
                 "channel 1 visible again and checked")

        in_use = s.control(f"Channel {IN_USE} visible")
        act(in_use, "Toggle", "mxon", f"Channel {IN_USE} is in use: close it in the app using it "
                                      "before hiding it.")
        e2e.check(s.channel(IN_USE)["visible"] and checked(in_use),
                  f"channel {IN_USE}'s refused hide left it unchecked or hidden")

        popup = s.control("Channel 16 sample rate")
        item = next(i for i in popup[0] if i.name == "88,2 kHz")
        write = act(item, "Toggle", "nsrt", "Channel 16 at 88,2 kHz.")
        device = int(s.ctl("get", "system", "uidd", "Tavrin_16"))
        e2e.check(write["object"] == device and write["value"] == 88200.0,
                  f"the rate write: {write}, device {device}")
        e2e.check("valuetext:88,2 kHz" in popup.getAttributes(),
                  f"the pop-up's value: {popup.getAttributes()}")

        # The visibility changes reloaded every strip from the driver in between.
        e2e.check(s.channel(16)["mute"] and checked(mute), "channel 16 no longer muted")

        fader = s.control("Channel 1 volume")
        value = fader.queryValue()
        before = s.last_seq()
        for refused in (float("nan"), float("inf"), float("-inf")):
            value.currentValue = refused
        value.currentValue = -6.0
        gains = e2e.poll(lambda: s.writes(after=before, selector="mxgn") or None, "a gains write")
        e2e.check(gains[0]["value"][0] == -6.0,
                  f"the first gains write after NaN and infinities then -6 dB: {gains}")
        e2e.check(atspi.value_text(fader) == "-6.0 dB", "the fader does not read -6.0 dB")

        for asked, held in ((100.0, 12.0), (-1000.0, -100.0)):
            before = s.last_seq()
            value.currentValue = asked
            gains = e2e.poll(lambda: s.writes(after=before, selector="mxgn") or None, "a gains write")
            e2e.check(gains[-1]["value"][0] == held, f"{asked} dB asked, written {gains}")

        # The fader shows 0 dB at once; its write goes out at the next tick. Increase is taken
        # from there only once that write is in, so that the write it brings is its own.
        before = s.last_seq()
        value.currentValue = 0.0
        gains = e2e.poll(lambda: s.writes(after=before, selector="mxgn") or None, "a gains write")
        e2e.check(gains[-1]["value"][0] == 0.0, f"0 dB asked, written {gains}")
        e2e.check(atspi.value_text(fader) == "+0.0 dB", "the fader does not read +0.0 dB")
        before = s.last_seq()
        actions = fader.queryAction()
        names = [actions.getName(i) for i in range(actions.nActions)]
        actions.doAction(names.index("Increase"))
        gains = e2e.poll(lambda: s.writes(after=before, selector="mxgn") or None, "a gains write")
        e2e.check(abs(gains[-1]["value"][0] - 1.0) < 1e-4, f"Increase from 0 dB wrote {gains}")


atspi.run(scenario)
