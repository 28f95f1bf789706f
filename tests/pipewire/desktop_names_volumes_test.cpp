// What a desktop shows of a channel, without PipeWire: the name its nodes carry and the one law
// between the desktop's linear volume and the fader's gain.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/levels.h"
#include "pipewire/node_description.h"

namespace tavrin::pw {
namespace {

TEST(NodeDescription, IsTheNameWithoutSurroundingWhiteSpaceOrTheChannelsOwn) {
    struct Case {
        int channel;
        std::string name;
        std::string shown;
    };
    const Case cases[] = {
        {1, "", "Tavrin 1"},
        {16, "   ", "Tavrin 16"},
        {16, "\t\n\u00a0\u3000\u2029", "Tavrin 16"},  // every kind of blank, up to three bytes
        {3, " \u3000Voz principal\t", "Voz principal"},
        {3, "  Ñandú  ", "Ñandú"},
        {1, "Mic  2", "Mic  2"},                // inner spaces stay
        {1, "\u200bX\u200b", "\u200bX\u200b"},  // a zero-width space is not white space
        {16, " \U0001F3A4 ", "\U0001F3A4"},     // four bytes at the edge
    };
    for (const Case& c : cases) {
        EXPECT_EQ(nodeDescription(c.channel, c.name), c.shown) << "name '" << c.name << "'";
    }
}

TEST(DesktopVolume, ALinearFactorIsTheGainWithinTheFadersRange) {
    constexpr double kInf = std::numeric_limits<double>::infinity();
    struct Case {
        double factor;
        float gainDb;
    };
    const Case cases[] = {
        {0.0, -100.0F},
        {-1.0, -100.0F},
        {std::nan(""), -100.0F},
        {1e-6, -100.0F},  // below the silent gain
        {1e-5, -100.0F},
        {0.5, -6.0206F},
        {1.0, 0.0F},
        {std::pow(10.0, 12.0 / 20.0), 12.0F},
        {4.0, 12.0F},  // held at the top
        {kInf, 12.0F},
    };
    for (const Case& c : cases) {
        EXPECT_NEAR(core::gainForFactor(c.factor), c.gainDb, 1e-3) << "factor " << c.factor;
    }
}

TEST(DesktopVolume, AGainShownAsAFactorReadsBackAsTheSameGain) {
    for (const float gainDb : {-100.0F, -99.9F, -60.0F, -6.0F, -0.1F, 0.0F, 0.1F, 6.0F, 12.0F}) {
        const auto shown = static_cast<float>(core::faderFactor(gainDb, false));
        EXPECT_NEAR(core::gainForFactor(shown), gainDb, 1e-4) << gainDb << " dB";
    }
    EXPECT_EQ(core::faderFactor(-100.0F, false), 0.0) << "the fader's bottom is the desktop's 0";
}

}  // namespace
}  // namespace tavrin::pw
