// Qt's bridge to the Linux accessibility bus (AT-SPI), amended where it falls short of what a
// screen reader needs from the panel: property reads that must not end the program, the value
// texts and placeholders a screen reader speaks, the rate pop-up's name, and its list's items
// that choose a rate.
#pragma once

namespace tavrin {

// Puts the amendments in front of Qt's bridge as soon as the bridge is on the accessibility bus,
// now or later. Safe to call more than once; does nothing where there is no such bridge. They are
// made for the Qt they were written and tested against (6.4) only: with any other Qt library at
// run time its own bridge is left untouched.
void amendAtSpiBridge();

}  // namespace tavrin
