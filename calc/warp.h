// The warping calculation: from the six inputs, the yarn each beam must carry and the value to
// set on the warping machine's counter.
#pragma once

#include <string>

namespace vantrel {

struct WarpInputs {
    double TargetLength;         // L, metres of webbing
    double LossPercent;          // P, per cent
    double ShrinkRatio;          // S, yarn length per webbing length
    double ElasticRatio;         // E, stretched per relaxed length
    double RollerCircumference;  // C, metres per counter turn
    double BeamCount;            // B
};

struct WarpRaw {
    double y;  // yarn length per beam, metres
    double k;  // counter setting, press-roller turns
};

struct WarpResult {
    std::u16string YarnPerBeam;
    std::u16string BeamsShown;
    std::u16string CounterSetting;
};

// k = L × (1 + P / 100) × S × E / C / B and y = L × (1 + P / 100) × S × E / B, each operation
// rounded in turn from left to right; both share the unrounded product, so k need not equal
// y / C in the last unit shown. A zero divisor gives an infinity or NaN, never a trap.
WarpRaw ComputeWarp(const WarpInputs& in);

// The three texts shown: the beam count as read, and y and k through the display chain.
//   100 5 1 1 1 1 -> "105" "1" "105"      1000 3 1.2 1.5 0.5 4 -> "464" "4" "927"
WarpResult FormatWarp(const WarpInputs& in, double y, double k);
// The same three texts in UTF-8, each written over its string (whose memory is kept).
void FormatWarp(const WarpInputs& in, double y, double k, std::string& yarnPerBeam,
                std::string& beamsShown, std::string& counterSetting);

}  // namespace vantrel
