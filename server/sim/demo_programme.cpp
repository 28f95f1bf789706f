#include "sim/demo_programme.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <numbers>

namespace tavrin::sim {
namespace {

// A well-mixed 64-bit hash, so that every channel, section and beat draws its own figures.
std::uint64_t mix(std::uint64_t x) {
    x += 0x9e3779b97f4a7c15ULL;
    x = (x ^ (x >> 30U)) * 0xbf58476d1ce4e5b9ULL;
    x = (x ^ (x >> 27U)) * 0x94d049bb133111ebULL;
    return x ^ (x >> 31U);
}

// A figure in [0, 1) drawn for (channel, index, purpose).
double draw(int channel, std::int64_t index, std::uint64_t purpose) {
    const std::uint64_t h =
        mix(mix(static_cast<std::uint64_t>(channel) * 0x100000001b3ULL + purpose) ^
            static_cast<std::uint64_t>(index));
    return static_cast<double>(h >> 11U) * 0x1.0p-53;
}

enum class Section { Verse, Chorus, Break };
// The song form every channel repeats; each starts somewhere before the break, so a demo shows
// movement from the first second.
constexpr std::array<Section, 8> kForm{Section::Verse,  Section::Verse, Section::Chorus,
                                       Section::Chorus, Section::Verse, Section::Break,
                                       Section::Chorus, Section::Chorus};
constexpr std::int64_t kBeatsPerSection = 16;
constexpr std::int64_t kBeatsPerBar = 4;
constexpr double kAttackSeconds = 0.004;

struct Style {
    double beat;    // seconds per beat
    double decay;   // time constant of a hit's decay
    double offset;  // where in its first section the channel starts
    std::int64_t formStart;
    double swell;  // period of the slow movement of the sustained part
};

Style styleOf(int channel) {
    Style s{};
    s.beat = 60.0 / (88.0 + 48.0 * draw(channel, 0, 1));
    s.decay = 0.09 + 0.2 * draw(channel, 0, 2);
    s.offset = s.beat * static_cast<double>(kBeatsPerSection) * draw(channel, 0, 3);
    s.formStart = ((channel - 1) % 4 + 4) % 4;
    s.swell = 1.7 + 2.5 * draw(channel, 0, 4);
    return s;
}

double loudness(int channel, const Style& s, std::int64_t beat) {
    const std::int64_t section = beat / kBeatsPerSection;
    const auto at = static_cast<std::size_t>((s.formStart + section) % std::ssize(kForm));
    const double u = draw(channel, section, 5);
    switch (kForm[at]) {
        case Section::Break:
            return 0.02 + 0.05 * u;
        case Section::Verse:
            return 0.38 + 0.2 * u;
        case Section::Chorus:
            break;
    }
    return 0.86 + 0.12 * u;
}

double envelope(double x, double decay) {
    if (x < kAttackSeconds) {
        return x / kAttackSeconds;
    }
    return std::exp(-(x - kAttackSeconds) / decay);
}

bool hasOffbeat(int channel, std::int64_t beat) {
    return draw(channel, beat, 6) < 0.5;
}

double level(int channel, const Style& s, double seconds) {
    const double t = std::max(seconds, 0.0) + s.offset;
    const auto beat = static_cast<std::int64_t>(std::floor(t / s.beat));
    const double inBeat = t - static_cast<double>(beat) * s.beat;
    const double loud = loudness(channel, s, beat);

    const double accent = beat % kBeatsPerBar == 0 ? 1.0 : 0.55 + 0.3 * draw(channel, beat, 7);
    double out = loud * accent * envelope(inBeat, s.decay);
    if (hasOffbeat(channel, beat) && inBeat >= s.beat / 2.0) {
        out = std::max(out, loud * 0.5 * envelope(inBeat - s.beat / 2.0, s.decay));
    }
    const double body = loud * 0.22 * (1.0 + 0.25 * std::sin(2.0 * std::numbers::pi * t / s.swell));
    return std::clamp(std::max(out, body), 0.0, 1.0);
}

}  // namespace

double demoLevel(int channel, double seconds) {
    return level(channel, styleOf(channel), seconds);
}

double demoPeak(int channel, double from, double to) {
    const Style s = styleOf(channel);
    if (!(to > from)) {
        return level(channel, s, to);
    }
    const double span = to - from;
    const int steps = static_cast<int>(
        std::min(std::ceil(span / kDemoStepSeconds), static_cast<double>(kDemoMaxSamples - 1)));
    double peak = 0.0;
    for (int i = 0; i <= steps; ++i) {
        const double t = i == steps ? to : from + span * static_cast<double>(i) / steps;
        peak = std::max(peak, level(channel, s, t));
    }
    // Hits peak at the end of their attack; sample those instants too, so that an interval longer
    // than the grid covers finely still finds its loudest beat.
    const double shifted = std::max(from, 0.0) + s.offset;
    auto half = static_cast<std::int64_t>(std::floor(shifted / (s.beat / 2.0)));
    for (int n = 0; n < kDemoMaxSamples; ++n, ++half) {
        const double t = static_cast<double>(half) * (s.beat / 2.0) + kAttackSeconds - s.offset;
        if (t > to) {
            break;
        }
        if (t >= from) {
            peak = std::max(peak, level(channel, s, t));
        }
    }
    return peak;
}

}  // namespace tavrin::sim
