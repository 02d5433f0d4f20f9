/*
 * Turns a frequency into a hue by interpolating between fixed anchors. The two accessors hand out
 * constant tables, and interpolate() takes either of them, or another ascending list, as a span.
 * It keeps no state, so calls may come in any order and from any thread.
 */
#include "Waveform/AdaptiveSpectralPalette.h"

#include <algorithm>
#include <cmath>

const std::array<AdaptiveSpectralPalette::Anchor, 12>&
AdaptiveSpectralPalette::compressedAnchors() {
    // Static storage keeps the returned reference valid after the call. Both tables share their
    // frequencies and begin at hue 35; this one ends at 205, the wide one at 280.
    static constexpr std::array<Anchor, 12> anchors = {{{40, 35},
                                                        {80, 38},
                                                        {250, 50},
                                                        {600, 75},
                                                        {1200, 90},
                                                        {2000, 110},
                                                        {3500, 125},
                                                        {6000, 145},
                                                        {9000, 160},
                                                        {12000, 175},
                                                        {16000, 190},
                                                        {20000, 205}}};
    return anchors;
}

const std::array<AdaptiveSpectralPalette::Anchor, 12>& AdaptiveSpectralPalette::wideAnchors() {
    static constexpr std::array<Anchor, 12> anchors = {{{40, 35},
                                                        {80, 40},
                                                        {250, 60},
                                                        {600, 110},
                                                        {1200, 135},
                                                        {2000, 160},
                                                        {3500, 185},
                                                        {6000, 205},
                                                        {9000, 225},
                                                        {12000, 245},
                                                        {16000, 265},
                                                        {20000, 280}}};
    return anchors;
}

double AdaptiveSpectralPalette::interpolate(std::span<const Anchor> anchors, double frequency) {
    if (anchors.empty()) {
        return 0;
    }
    // Not a number is caught first because std::clamp would pass it through, and no comparison
    // below would then hold.
    const double f = std::isnan(frequency) ? 40.0 : std::clamp(frequency, 40.0, 20000.0);
    if (anchors.front().frequency >= f) {
        return anchors.front().hueDegrees;
    }
    if (anchors.back().frequency <= f) {
        return anchors.back().hueDegrees;
    }
    for (size_t k = 0; k + 1 < anchors.size(); ++k) {
        const Anchor& low = anchors[k];
        const Anchor& high = anchors[k + 1];
        if (low.frequency <= f && f <= high.frequency) {
            // Equal frequency ratios give equal hue steps. At about 848.5 Hz, halfway in log2
            // between 600 and 1200, the compressed table gives 75 + 15 * 0.5 = 82.5 and the wide
            // one 110 + 25 * 0.5 = 122.5.
            return low.hueDegrees + (high.hueDegrees - low.hueDegrees) *
                                        std::log2(f / low.frequency) /
                                        std::log2(high.frequency / low.frequency);
        }
    }
    // With the first anchor below f and the last above it, some neighbouring pair encloses f, so
    // this return just completes the function.
    return anchors.back().hueDegrees;
}
