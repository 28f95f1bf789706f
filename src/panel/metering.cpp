// The meters: 25 times a second, pending writes go out, the 16 levels come in with one read,
// and only the meters whose shown level moved are redrawn, all in one pass.
#include <QRegion>

#include "app/mx_app.h"
#include "panel/meter_rules.h"
#include "panel/mx_meter.h"

namespace tavrin {

void MxApp::tickFast() {
    if (plugIn == hal::kUnknownObject) {
        return;
    }
    flushGains();
    const auto read = driver::tryReadFloats(*calls, plugIn, driver::selector::kLevels);
    // The driver answered since the last presence check: a check it missed was a late answer.
    if (read) {
        unansweredLookups = 0;
    }
    const auto levels =
        driver::levelsOrSilence(read.value_or(driver::PerChannel<std::optional<float>>{}));
    QRegion changed;
    for (std::size_t c = 0; c < levels.size(); ++c) {
        shownLevel[c] = panel::decayed(shownLevel[c], levels[c]);
        if (panel::needsRedraw(meter[c]->level(), shownLevel[c])) {
            meter[c]->setLevel(shownLevel[c]);
            changed += meter[c]->takeChange();
        }
    }
    // All the meters that moved, painted in one pass now and sent to the display at once,
    // rather than each asking for a later repaint that comes back through the event loop.
    if (!changed.isEmpty()) {
        meter[0]->parentWidget()->repaint(changed);
    }
}

}  // namespace tavrin
