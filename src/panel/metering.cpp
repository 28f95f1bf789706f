// The meters: 25 times a second, pending writes go out, the 16 levels come in with one read,
// and only the meters whose shown level moved are redrawn.
#include "app/mx_app.h"
#include "panel/meter_rules.h"
#include "panel/mx_meter.h"

namespace tavrin {

void MxApp::tickFast() {
    if (plugIn == hal::kUnknownObject) {
        return;
    }
    flushGains();
    const auto levels =
        driver::levelsOrSilence(driver::readFloats(*calls, plugIn, driver::selector::kLevels));
    for (std::size_t c = 0; c < levels.size(); ++c) {
        shownLevel[c] = panel::decayed(shownLevel[c], levels[c]);
        if (panel::needsRedraw(meter[c]->level(), shownLevel[c])) {
            meter[c]->setLevel(shownLevel[c]);
            meter[c]->redrawChange();
        }
    }
}

}  // namespace tavrin
