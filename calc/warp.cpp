/*
 * Keeps the arithmetic apart from the wording: a caller takes y and k from ComputeWarp and hands
 * them, unrounded, to one of the FormatWarp forms with the same inputs.
 */
#include "calc/warp.h"

#include "calc/number_text.h"

namespace vantrel {

WarpRaw ComputeWarp(const WarpInputs& in) {
    const double product =
        ((in.TargetLength * (1 + in.LossPercent / 100)) * in.ShrinkRatio) * in.ElasticRatio;
    // Inputs 1000 3 1.2 1.5 0.5 4 give product 1854, y 463.5 and k 3708 / 4 = 927; a k taken from
    // the shown 464 would be 928.
    return WarpRaw{product / in.BeamCount, (product / in.RollerCircumference) / in.BeamCount};
}

WarpResult FormatWarp(const WarpInputs& in, double y, double k) {
    return WarpResult{DisplayWholeNumber(y), NumberToText(in.BeamCount), DisplayWholeNumber(k)};
}

void FormatWarp(const WarpInputs& in, double y, double k, std::string& yarnPerBeam,
                std::string& beamsShown, std::string& counterSetting) {
    DisplayWholeNumber(y, yarnPerBeam);
    NumberToText(in.BeamCount, beamsShown);
    DisplayWholeNumber(k, counterSetting);
}

}  // namespace vantrel
