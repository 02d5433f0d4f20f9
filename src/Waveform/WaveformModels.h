#pragma once

#include "Platform/MediaTime.h"
#include "Platform/Movie/MovieTimeline.h"

#include <QString>
#include <QUuid>
#include <array>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <utility>
#include <variant>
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

// A display colour read from the precomputed colours: sRGB components 0 ... 1, in the space the
// colour bytes were made in.
struct WaveformDisplayColor {
    double red = 0;
    double green = 0;
    double blue = 0;
    bool operator==(const WaveformDisplayColor&) const = default;
};

// The result of analysing one movie's audio. Times are seconds from the asset's own time 0.
struct WaveformAnalysisData {
    // New for every finished analysis; the cache keeps it with the result.
    QUuid renderIdentity;
    // Always finite and greater than 0 for a real analysis.
    double assetDuration = 0;
    double amplitudeBucketsPerSecond = 0;
    // Per bucket, the extremes of all channels scaled to ±32767.
    std::vector<int16_t> amplitudeMin;
    std::vector<int16_t> amplitudeMax;
    double spectralFramesPerSecond = 0;
    int spectralBandCount = 0;
    // Frame f, band b at f × spectralBandCount + b; each byte is √weight × 255, an all-zero
    // frame has no energy.
    std::vector<uint8_t> spectralBands;
    // Red, green, blue per colour frame; empty until the colour timeline has filled it.
    std::vector<uint8_t> spectralColors;
    // The bucket rate once colours are present, 0 while there are none.
    double spectralColorsPerSecond = 0;
    double sampleRate = 0;
    int channelCount = 0;
    int32_t audioTrackID = 0;

    // Buckets, spectral frames and colour frames as the analysis makes them for a duration.
    static int64_t amplitudeBucketCount(double assetDuration, double bucketsPerSecond);
    static int64_t spectralFrameCount(double assetDuration, double framesPerSecond);
    // None for a negative or non-finite duration, a rate that is not above 0, or a count
    // whose three bytes a frame would not fit a signed 64-bit size.
    static std::optional<int64_t> expectedColorFrameCount(double assetDuration,
                                                          double framesPerSecond);
    // A bucket's extreme (full scale ±1) as it is stored: limited to ±1, × 32767, nearest
    // with halves away from zero. NaN stores 0.
    static int16_t storedAmplitude(double fullScale);

    // The interpolated band weights at a time, summing to 1, or zeros where there is no
    // energy; empty when there are no bands.
    std::vector<float> spectralDistribution(double time) const;
    // The precomputed colour at a time, blended between colour frames except across the edge
    // of a silent stretch; none without usable colours or outside 0 ... assetDuration.
    std::optional<WaveformDisplayColor> spectralColor(double time) const;
    // The lowest and highest sample (full scale) over the span; a span shorter than one
    // bucket reads the bucket it starts in.
    std::pair<float, float> amplitudeExtrema(double from, double to) const;
    // Exactly the expected number of colour bytes is present.
    bool hasPrecomputedSpectralColors() const;

    bool operator==(const WaveformAnalysisData&) const = default;
};

// The constants of the analysis; the cache key holds them.
struct WaveformAnalysisConfiguration {
    double amplitudeBucketsPerSecond = 200.0;
    int fftSize = 4096;
    int fftHopSize = 1024;
    int spectralBandCount = 24;
    double minimumFrequency = 40.0;
    // Limited to half the sample rate where it is used.
    double maximumFrequency = 20000.0;
    // Frames whose window peak stays below this level are left empty.
    double spectralNoiseFloorDBFS = -72.0;
    double spectralPowerExponent = 0.75;
    // Raised whenever the analysis changes, so that older cached results are not reused.
    int algorithmVersion = 5;

    static WaveformAnalysisConfiguration standard() { return {}; }

    bool operator==(const WaveformAnalysisConfiguration&) const = default;
};

// The audio track an analysis read.
struct AudioTrackDescriptor {
    int32_t trackID = 0;
    MediaTime duration;
    // Greater than 0.
    double sampleRate = 0;
    // At least 1.
    int channelCount = 1;
    std::optional<QString> displayName;
    std::optional<QString> languageCode;
    // Where the track sounds on the item's timeline, as the analysis reads it (see
    // MovieAsset::AudioTrack::placement).
    std::vector<MovieTimeline::Segment> placement;

    bool operator==(const AudioTrackDescriptor&) const = default;
};

// Which audio track to analyse: one by its identifier, or the first decodable one with a usable
// format in the movie's track order.
struct AudioSourcePolicy {
    struct TrackID {
        int32_t trackID = 0;
        bool operator==(const TrackID&) const = default;
    };
    struct Auto {
        bool operator==(const Auto&) const = default;
    };
    std::variant<TrackID, Auto> value = Auto{};

    static AudioSourcePolicy trackID(int32_t id) { return {TrackID{id}}; }
    static AudioSourcePolicy automatic() { return {Auto{}}; }

    bool operator==(const AudioSourcePolicy&) const = default;
};
