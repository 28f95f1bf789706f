// What a desktop shows of a channel, without PipeWire: the name its nodes carry, the one law
// between the desktop's linear volume and the fader's gain, and the volume a node's change makes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/levels.h"
#include "pipewire/desktop_change.h"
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

TEST(DesktopVolume, AMasterVolumeScalesTheChannelsVolume) {
    constexpr std::nullopt_t kUnset = std::nullopt;
    struct Case {
        DesktopChange change;  // channel volumes, master, mute
        float current;
        std::optional<float> factor;
    };
    const Case cases[] = {
        {{kUnset, kUnset, kUnset}, 0.5F, kUnset},
        {{kUnset, kUnset, true}, 0.5F, kUnset},
        {{0.25F, kUnset, kUnset}, 0.5F, 0.25F},
        {{kUnset, 0.1F, kUnset}, 1.0F, 0.1F},  // nothing else set: the current volume, scaled
        {{kUnset, 0.1F, kUnset}, 0.5F, 0.05F},
        {{kUnset, 1.0F, kUnset}, 0.5F, 0.5F},  // unity: the volume as it was
        {{kUnset, 4.0F, false}, 0.5F, 2.0F},
        {{0.25F, 0.5F, kUnset}, 1.0F, 0.125F},  // the volumes set with it, scaled
        {{0.25F, 1.0F, true}, 1.0F, 0.25F},
        {{kUnset, 0.0F, kUnset}, 0.5F, 0.0F},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(changedFactor(c.change, c.current), c.factor)
            << "factor " << c.change.factor.value_or(-1.0F) << ", master "
            << c.change.master.value_or(-1.0F) << ", current " << c.current;
    }
}

// A desktop mute, or the volume the nodes show sent back beside it, keeps the gain bit for bit,
// on every gain of the fader in 0.1 dB steps and on one typed in by hand; one that moves the
// volume sets the gain its factor gives.
TEST(DesktopVolume, AChangeThatLeavesTheVolumeKeepsTheGainExactly) {
    std::vector<float> gains{-7.863F};
    for (int tenths = -1000; tenths <= 120; ++tenths) {
        gains.push_back(static_cast<float>(tenths) / 10.0F);
    }
    constexpr std::nullopt_t kUnset = std::nullopt;
    for (const float gainDb : gains) {
        const float shown = shownFactor(gainDb);
        const DesktopChange keeping[] = {
            {kUnset, kUnset, true},   // a mute
            {kUnset, kUnset, false},  // an unmute
            {shown, kUnset, true},    // a mute with the shown volume beside it
            {shown, 1.0F, false},     // and a master volume at unity
            {kUnset, 1.0F, kUnset},   // a master volume at unity alone
        };
        for (const DesktopChange& change : keeping) {
            EXPECT_EQ(changedGain(change, gainDb), kUnset)
                << gainDb << " dB, factor " << change.factor.value_or(-1.0F) << ", master "
                << change.master.value_or(-1.0F);
        }
        const float louder = gainDb < 11.0F ? gainDb + 1.0F : gainDb - 1.0F;
        const std::optional<float> moved =
            changedGain({shownFactor(louder), kUnset, false}, gainDb);
        ASSERT_TRUE(moved.has_value()) << gainDb << " dB";
        EXPECT_NEAR(*moved, louder, 1e-4) << gainDb << " dB";
    }
}

}  // namespace
}  // namespace tavrin::pw
