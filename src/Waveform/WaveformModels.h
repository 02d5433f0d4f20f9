#pragma once

#include <array>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

// The time span the waveform band shows across the picture width, in seconds.
enum class WaveformVisibleTimeRange { sixSeconds = 6, tenSeconds = 10, twentySeconds = 20 };

namespace WaveformVisibleTimeRanges {
// The order the settings window offers them in.
constexpr std::array<WaveformVisibleTimeRange, 3> allCases = {
    WaveformVisibleTimeRange::sixSeconds, WaveformVisibleTimeRange::tenSeconds,
    WaveformVisibleTimeRange::twentySeconds};
constexpr int seconds(WaveformVisibleTimeRange range) {
    return static_cast<int>(range);
}
// Only 6, 10 and 20.
std::optional<WaveformVisibleTimeRange> fromRawValue(int64_t seconds);
} // namespace WaveformVisibleTimeRanges

// On its own the range is strict: an integer other than 6, 10 or 20 fails.
void to_json(nlohmann::json& json, const WaveformVisibleTimeRange& range);
void from_json(const nlohmann::json& json, WaveformVisibleTimeRange& range);

// The user's settings of the waveform band over the picture. The same seven values are
// kept in projects, presets and (under their own keys) in user defaults.
struct WaveformSettings {
    bool isEnabled = true;
    // Off: one neutral colour instead of the spectrum.
    bool usesSpectralColors = true;
    // Bounded to 0.25 ... 1.
    double opacity = 0.6;
    // Band height as a fraction of the picture height; bounded to 0.12 ... 0.35.
    double heightRatio = 0.22;
    WaveformVisibleTimeRange visibleTimeRange = WaveformVisibleTimeRange::tenSeconds;
    // The band's centre line as a fraction of the picture height; bounded to 0 ... 1.
    double verticalPosition = 0.5;
    // Opacity of the black backdrop behind the band (0: none); bounded to 0 ... 1.
    double backdropOpacity = 0.0;

    static WaveformSettings standard() { return {}; }
    // The bounds that decoding applies, for values made in code.
    WaveformSettings normalized() const;

    bool operator==(const WaveformSettings&) const = default;
};

// All seven keys are written. Reading needs "isEnabled", "usesSpectralColors",
// "opacity" and "heightRatio"; a missing or unknown "visibleTimeRange" gives ten
// seconds (a non-integer fails); missing position and backdrop take their standard
// values; the numbers are then bounded.
void to_json(nlohmann::json& json, const WaveformSettings& settings);
void from_json(const nlohmann::json& json, WaveformSettings& settings);

// Snapping of the band's vertical position to the three preferred heights.
namespace WaveformBaselineSnap {
constexpr std::array<double, 3> targets = {0.25, 0.5, 0.75};
// Limited to 0 ... 1, then pulled to the nearest target when within 0.02 of it (the
// earlier target on a tie).
double snapped(double position);
} // namespace WaveformBaselineSnap

// The colour palette of the spectral colouring.
struct WaveformPalette {
    struct Stop {
        float position = 0;
        float red = 0;
        float green = 0;
        float blue = 0;
        bool operator==(const Stop&) const = default;
    };

    int version = 0;
    // In increasing position.
    std::vector<Stop> stops;
    // Where no spectral colour applies.
    float neutralRed = 0;
    float neutralGreen = 0;
    float neutralBlue = 0;

    // The built-in palette, made once.
    static const WaveformPalette& orsan();

    bool operator==(const WaveformPalette&) const = default;
};
