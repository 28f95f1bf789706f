#!/usr/bin/env python3
"""What a screen reader finds in the panel, in English and in Spanish, for channel 1 as for
channel 16: each control of a strip by its channel and role; the volume's value is its read-out
with the unit ("-6.0 dB", "-∞ dB") and its numbers keep to its range (-100, the silent bottom,
to +12); the level's value is the level ("-12.0 dBFS", "-∞") with its numbers held within its
scale (-60..0), silence included; the rate pop-up's value is its rate; an empty name field reads
as its placeholder, the name other programs show. A message on the status line reaches the
screen reader in the panel's language. The language ("en" or "es") follows the panel's folder
on the command line."""
import sys
from pathlib import Path

import atspi
import e2e

SILENT = "-\u221E"


def before(s: e2e.Session) -> None:
    s.ctl("set", "plugin", "mxgn", "[-6" + ", 0" * 14 + ", -100]")
    s.ctl("set", "plugin", "mxnm", '["Call"' + ', ""' * 15 + "]")
    s.ctl("answer", "mxlv", "[0.25" + ", 0" * 15 + "]")
    s.ctl("rate", "16", "96000")


def check_language(bin_dir: Path, language: str) -> None:
    with atspi.A11ySession(bin_dir, language=language, before_panel=before) as s:
        for channel in (1, 16):
            for index, (role, _en, _es) in enumerate(atspi.STRIP):
                name = atspi.strip_name(index, channel, language)
                control = s.control(name)
                e2e.check(control.getRoleName() == role,
                          f"{name} is a {control.getRoleName()}, not a {role}")

        def volume(channel: int):
            return s.control(atspi.strip_name(3, channel, language))

        def level(channel: int):
            return s.control(atspi.strip_name(2, channel, language))
        # The meter follows the driver 25 times a second; it shows the level once it has read it.
        e2e.poll(lambda: atspi.value_text(level(1)) == "-12.0 dBFS", "channel 1's level")
        expected = {  # object: (value text, current value, minimum, maximum)
            volume(1): ("-6.0 dB", -6.0, -100.0, 12.0),
            volume(16): (f"{SILENT} dB", -100.0, -100.0, 12.0),
            level(1): ("-12.0 dBFS", -12.04, -60.0, 0.0),
            level(16): (SILENT, -60.0, -60.0, 0.0),
        }
        for control, (text, current, low, high) in expected.items():
            value = control.queryValue()
            seen = (atspi.value_text(control), round(value.currentValue, 2), value.minimumValue,
                    value.maximumValue)
            e2e.check(seen == (text, current, low, high),
                      f"{control.name}: {seen}, expected {(text, current, low, high)}")

        for channel, rate in ((1, "48 kHz"), (16, "96 kHz")):
            popup = s.control(atspi.strip_name(5, channel, language))
            e2e.check(f"valuetext:{rate}" in popup.getAttributes(),
                      f"{popup.name}'s value: {popup.getAttributes()}, expected {rate}")
            items = [item.name for item in popup[0]]
            e2e.check(items == ["44,1 kHz", "48 kHz", "88,2 kHz", "96 kHz"],
                      f"{popup.name}'s items: {items}")

        named = s.control(atspi.strip_name(1, 1, language))
        unnamed = s.control(atspi.strip_name(1, 16, language))
        e2e.check(named.queryText().getText(0, -1) == "Call", "channel 1's name is not 'Call'")
        e2e.check(unnamed.queryText().getText(0, -1) == "", "channel 16's name field is not empty")
        e2e.check("placeholder-text:Tavrin 16" in unnamed.getAttributes(),
                  f"channel 16's empty name field: {unnamed.getAttributes()}")

        s.listen("object:state-changed:showing")
        mute = s.control(atspi.strip_name(4, 16, language))
        mute.queryAction().doAction(0)
        said = "Canal 16 en silencio." if language == "es" else "Channel 16 muted."
        e2e.poll(lambda: s.announcements() == [said] or None,
                 f"the screen reader to hear {said!r}", timeout=5)


def scenario(bin_dir: Path) -> None:
    check_language(bin_dir, sys.argv[2])


atspi.run(scenario)
