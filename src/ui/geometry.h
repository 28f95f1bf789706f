// Where everything sits in the window's content area: points from its top-left corner,
// (x, y, width, height), y growing downwards.
#pragma once

#include <array>
#include <cstddef>

#include "ui/texts.h"

namespace tavrin::ui::geometry {

struct Frame {
    int x;
    int y;
    int width;
    int height;
};

inline constexpr int kContentWidth = 900;
inline constexpr int kContentHeight = 732;

// Header. L, its left edge, is 92 beside the logo and 24 without it.
inline constexpr Frame kLogo{20, 16, 60, 60};
inline constexpr int kHeaderLeftWithLogo = 92;
inline constexpr int kHeaderLeftWithoutLogo = 24;
inline constexpr int kSubtitleRightEdgeMargin = 280;  // the subtitle always ends at x 620
inline constexpr int kTitleY = 18, kTitleWidth = 400, kTitleHeight = 34;
inline constexpr int kSubtitleY = 54, kSubtitleHeight = 18;
inline constexpr double kTitleSize = 26, kSubtitleSize = 12;

// Column titles, all at y 96, 16 high, 11 pt, in the accent colour.
struct ColumnTitle {
    Text text;
    int x;
    int width;
};
inline constexpr int kColumnTitleY = 96, kColumnTitleHeight = 16;
inline constexpr double kColumnTitleSize = 11;
inline constexpr std::array<ColumnTitle, 7> kColumnTitles{{
    {text::kColumnVisible, 16, 90},
    {text::kColumnNumber, 52, 90},
    {text::kColumnName, 84, 240},
    {text::kColumnLevel, 330, 90},
    {text::kColumnVolume, 470, 90},
    {text::kColumnState, 700, 90},
    {text::kColumnRate, 780, 90},
}};

// A column title's frame may reach past the next title's start; its text takes the width up to
// there, less a gap, so that no two titles touch.
inline constexpr int kColumnTitleGap = 4;
inline constexpr int titleRoom(std::size_t column) {
    const ColumnTitle& title = kColumnTitles.at(column);
    if (column + 1 >= kColumnTitles.size()) {
        return title.width;
    }
    const int untilNext = kColumnTitles.at(column + 1).x - title.x - kColumnTitleGap;
    return untilNext < title.width ? untilNext : title.width;
}

// Strips: channel index i has its row top at 120 + 34 i; y below is relative to the row top.
inline constexpr int kFirstRowTop = 120;
inline constexpr int kRowPitch = 34;
inline constexpr int rowTop(int channelIndex) {
    return kFirstRowTop + kRowPitch * channelIndex;
}

inline constexpr Frame kStripVisible{26, 6, 22, 20};
inline constexpr Frame kStripNumber{52, 7, 26, 18};
inline constexpr Frame kStripName{84, 4, 230, 24};
inline constexpr Frame kStripMeter{330, 10, 126, 12};
inline constexpr Frame kStripFader{470, 6, 130, 20};
inline constexpr Frame kStripReadout{606, 8, 46, 16};
inline constexpr Frame kStripMute{654, 5, 34, 22};
inline constexpr Frame kStripState{700, 8, 76, 16};
inline constexpr Frame kStripRate{780, 3, 100, 26};

inline constexpr double kNumberSize = 13, kNameSize = 13, kReadoutSize = 11, kStateSize = 11,
                        kRateSize = 12;

// Foot.
inline constexpr Frame kNote{20, 672, 860, 32};
inline constexpr Frame kStatus{20, 706, 860, 18};
inline constexpr double kNoteSize = 11, kStatusSize = 12;

inline constexpr Frame inRow(Frame f, int channelIndex) {
    return {f.x, rowTop(channelIndex) + f.y, f.width, f.height};
}

}  // namespace tavrin::ui::geometry
