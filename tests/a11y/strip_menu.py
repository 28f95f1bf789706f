#!/usr/bin/env python3
"""A strip's context menu as a screen reader meets it: opened from the keyboard (Shift+F10 in
channel 16's name field, the Menu key on channel 1's volume), its items are there by name with
their checked state, the programs using the channel among them and not to be chosen, and the
outputs of Listen on with the chosen one checked; choosing one by the keyboard writes it."""
from pathlib import Path

import atspi
import e2e

DASH = "\u2014"


def before(s: e2e.Session) -> None:
    s.ctl("use", "16", "on", "--name", "Browser", "--pid", "4242")
    s.ctl("use", "16", "on", "--name", "Recorder", "--records")
    s.ctl("set", "plugin", "mxls", "[0" + ", 0" * 14 + ", 1]")
    s.ctl("set", "plugin", "mxlt", '[""' + ', ""' * 14 + ', "headphones"]')


def has(item, state) -> bool:
    return item.getState().contains(state)


def focused(control) -> bool:
    import pyatspi  # pylint: disable=import-outside-toplevel
    return has(control, pyatspi.STATE_FOCUSED)


def kind(item) -> str:
    """An item that opens a submenu, or one to choose. (Qt 6.4 says of no menu item that it can
    be checked, only whether it is.)"""
    return "submenu" if item.childCount > 0 else "item"


class Focus:
    """The objects the panel says took the focus, as a screen reader follows them: a popup menu
    is no child of the application on the bus, so its items are met as they are focused."""

    def __init__(self, s: atspi.A11ySession):
        import pyatspi  # pylint: disable=import-outside-toplevel
        self.session = s
        self.seen = []
        pyatspi.Registry.registerEventListener(
            lambda event: self.seen.append(event.source) if event.detail1 else None,
            "object:state-changed:focused")
        s.app().getRoleName()  # answered once the panel knows of the listener

    def menu(self, first: str):
        """The items of the menu of the last focused item, once its items include `first`, as
        (name, role, checked, enabled)."""
        import pyatspi  # pylint: disable=import-outside-toplevel

        def items():
            self.session.pump()
            if not self.seen or "menu item" not in self.seen[-1].getRoleName() and \
                    self.seen[-1].getRoleName() != "menu":
                return None
            menu = self.seen[-1].parent
            found = [(i.name, kind(i), has(i, pyatspi.STATE_CHECKED),
                      has(i, pyatspi.STATE_ENABLED)) for i in menu
                     if i.getRoleName() != "separator"]
            return found if any(name == first for name, *_ in found) else None
        return e2e.poll(items, f"a focused menu item beside {first!r}", timeout=10)

    def move_to(self, name: str) -> None:
        """Presses Down until the item named `name` has the focus."""
        for _ in range(20):
            self.session.pump(0.2)
            if self.seen and self.seen[-1].name == name:
                return
            self.session.keys("Down")
        raise e2e.Failure(f"Down never reached {name!r}")


def scenario(bin_dir: Path) -> None:
    with atspi.A11ySession(bin_dir, before_panel=before) as s:
        focus = Focus(s)
        s.click(*e2e.centre(e2e.name_field(16)))
        e2e.poll(lambda: focused(s.control(atspi.strip_name(1, 16, "en"))) or None,
                 "channel 16's name field focused")
        s.keys("shift+F10", "Down")
        items = focus.menu("Listen")
        channel = [i for i in items if i[0] in ("Listen", "Listen on") or DASH in i[0]]
        e2e.check(channel == [
            ("Listen", "item", True, True),
            ("Listen on", "submenu", False, True),
            (f"Browser {DASH} plays", "item", False, False),
            (f"Recorder {DASH} records", "item", False, False),
        ], f"channel 16's items: {channel}")
        e2e.check(items[-len(channel):] == channel,
                  f"the channel's items come after the field's own: {items}")
        e2e.check(len(items) > len(channel), f"the field's editing items are missing: {items}")

        # Into Listen on, and the default chosen from there.
        focus.move_to("Listen on")
        s.keys("Right")
        outputs = focus.menu("Default output")
        e2e.check(outputs == [("Default output", "item", False, True),
                              ("Built-in speakers", "item", False, True),
                              ("USB headphones", "item", True, True)],
                  f"Listen on: {outputs}")
        before_seq = s.last_seq()
        s.keys("Home", "Return")
        written = e2e.poll(lambda: s.writes(after=before_seq, selector="mxlt") or None,
                           "the outputs written")
        e2e.check(written[-1]["value"] == [""] * 16, f"the outputs written: {written}")

        # Tab from the last name goes on to channel 1's volume; the Menu key opens its menu.
        s.keys("Tab")
        e2e.poll(lambda: focused(s.control(atspi.strip_name(3, 1, "en"))) or None,
                 "channel 1's volume focused")
        s.keys("Menu", "Down")
        items = focus.menu("Listen")
        e2e.check(items == [("Listen", "item", False, True),
                            ("Listen on", "submenu", False, True)],
                  f"channel 1's menu: {items}")
        s.keys("Escape")


atspi.run(scenario)
