// The panel's colours (sRGB, components 0..255, alpha 0..1).
#pragma once

namespace tavrin::ui::palette {

struct Rgba {
    int red;
    int green;
    int blue;
    double alpha = 1.0;
};

inline constexpr Rgba kBackground{20, 22, 28};
inline constexpr Rgba kStripBackground{30, 33, 42};  // name fields and meters
inline constexpr Rgba kPrimaryText{241, 234, 216};
inline constexpr Rgba kSecondaryText{241, 234, 216, 0.45};
inline constexpr Rgba kAccent{53, 208, 230};
inline constexpr Rgba kAmber{255, 209, 102};
inline constexpr Rgba kRed{255, 77, 94};
inline constexpr Rgba kMeterBorder{53, 208, 230, 0.35};
// Controls' outlines: at least 3:1 against the background and the name fields' fill; dimmer on
// a disabled control.
inline constexpr Rgba kOutline{132, 128, 122};
inline constexpr Rgba kDisabledOutline{70, 70, 72};

// Where each is used.
inline constexpr Rgba kInUseLabel = kAccent;
inline constexpr Rgba kIdleLabel = kSecondaryText;
inline constexpr Rgba kMuteTint = kRed;
inline constexpr Rgba kBoostReadout = kAmber;
inline constexpr Rgba kNormalReadout = kPrimaryText;

}  // namespace tavrin::ui::palette
