/*
 * Gives a source's peak before the fader: a fixed level ignores channel and interval, the demo
 * programme uses both, and Off gives 0.0.
 */
#include "sim/signal_peak.h"

#include "sim/demo_programme.h"

namespace tavrin::sim {

double signalPeak(const core::Signal& signal, int channel, double from, double to) {
    switch (signal.kind) {
        case core::Signal::Kind::Level:
            return static_cast<double>(signal.level);
        case core::Signal::Kind::Demo:
            return demoPeak(channel, from, to);
        case core::Signal::Kind::Off:
            break;
    }
    return 0.0;
}

}  // namespace tavrin::sim
