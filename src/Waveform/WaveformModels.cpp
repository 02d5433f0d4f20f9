/*
 * Keeps waveform settings within their limits, converts them to and from JSON, and answers what a
 * stored analysis holds at a given time: peaks, band shares or a colour. The readers multiply time
 * by a table's rate to get an index and clamp it to the table; the spectral ones then weigh the
 * two neighbouring frames, while the peaks are taken over whole buckets. The count functions state
 * how long a table must be for a duration, and colours are used only if their table has exactly
 * that length.
 */
#include "Waveform/WaveformModels.h"

#include "Platform/JsonDecodeError.h"
#include "Platform/JsonFields.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <nlohmann/json.hpp>

namespace {

// At or below the lower bound gives the bound, above the upper gives that bound;
// NaN passes unchanged.
double bounded(double value, double lower, double upper) {
    // NaN fails both comparisons and so reaches the last return.
    if (value <= lower) {
        return lower;
    }
    if (value > upper) {
        return upper;
    }
    return value;
}

} // namespace

namespace WaveformVisibleTimeRanges {

// A plain cast would accept any number; searching allCases lets only listed ranges through.
std::optional<WaveformVisibleTimeRange> fromRawValue(int64_t seconds) {
    for (WaveformVisibleTimeRange range : allCases) {
        if (static_cast<int64_t>(range) == seconds) {
            return range;
        }
    }
    return std::nullopt;
}

} // namespace WaveformVisibleTimeRanges

void to_json(nlohmann::json& json, const WaveformVisibleTimeRange& range) {
    json = static_cast<int>(range);
}

void from_json(const nlohmann::json& json, WaveformVisibleTimeRange& range) {
    int64_t seconds = 0;
    JsonFields::read(json, "visibleTimeRange", seconds);
    const auto decoded = WaveformVisibleTimeRanges::fromRawValue(seconds);
    // Strict, unlike the settings' reader below, which replaces an unknown number with ten
    // seconds.
    if (!decoded) {
        throw JsonDecodeError("visible time range: unknown value " + std::to_string(seconds));
    }
    range = *decoded;
}

WaveformSettings WaveformSettings::normalized() const {
    WaveformSettings copy = *this;
    // Out-of-range values move to the nearest limit: an opacity of 0.1 becomes 0.25, a height
    // ratio of 0.5 becomes 0.35.
    copy.opacity = bounded(opacity, 0.25, 1.0);
    copy.heightRatio = bounded(heightRatio, 0.12, 0.35);
    copy.verticalPosition = bounded(verticalPosition, 0.0, 1.0);
    copy.backdropOpacity = bounded(backdropOpacity, 0.0, 1.0);
    // An enum variable can hold a number that is no listed case, so this is checked as well.
    if (!WaveformVisibleTimeRanges::fromRawValue(static_cast<int>(visibleTimeRange))) {
        copy.visibleTimeRange = WaveformVisibleTimeRange::tenSeconds;
    }
    return copy;
}

void to_json(nlohmann::json& json, const WaveformSettings& settings) {
    json = nlohmann::json::object();
    json["isEnabled"] = settings.isEnabled;
    json["usesSpectralColors"] = settings.usesSpectralColors;
    json["opacity"] = JsonFields::number(settings.opacity);
    json["heightRatio"] = JsonFields::number(settings.heightRatio);
    json["visibleTimeRange"] = settings.visibleTimeRange;
    json["verticalPosition"] = JsonFields::number(settings.verticalPosition);
    json["backdropOpacity"] = JsonFields::number(settings.backdropOpacity);
}

void from_json(const nlohmann::json& json, WaveformSettings& settings) {
    JsonFields::object(json, "waveform settings");
    // Decoding goes into a local value, so an exception halfway leaves the caller's settings
    // untouched.
    WaveformSettings decoded;
    decoded.isEnabled = JsonFields::required<bool>(json, "isEnabled");
    decoded.usesSpectralColors = JsonFields::required<bool>(json, "usesSpectralColors");
    decoded.opacity = JsonFields::required<double>(json, "opacity");
    decoded.heightRatio = JsonFields::required<double>(json, "heightRatio");
    // Read as a bare number, not through the range's own from_json, so that an unknown one does
    // not reject the whole object. A missing key keeps the default.
    if (const std::optional<int64_t> seconds =
            JsonFields::optional<int64_t>(json, "visibleTimeRange")) {
        decoded.visibleTimeRange = WaveformVisibleTimeRanges::fromRawValue(*seconds).value_or(
            WaveformVisibleTimeRange::tenSeconds);
    }
    // This key and the next may be absent; the default of a fresh WaveformSettings then stands.
    decoded.verticalPosition =
        JsonFields::optional<double>(json, "verticalPosition").value_or(decoded.verticalPosition);
    decoded.backdropOpacity =
        JsonFields::optional<double>(json, "backdropOpacity").value_or(decoded.backdropOpacity);
    // Limits are applied last, so numbers from the file cannot bypass them.
    settings = decoded.normalized();
}

namespace WaveformBaselineSnap {

double snapped(double position) {
    // Limited first, so the distances are measured from a position between 0 and 1. NaN passes
    // through to the result, as no comparison with it holds.
    const double limited = position <= 0 ? 0.0 : (position > 1 ? 1.0 : position);
    double nearest = targets[0];
    for (double target : targets) {
        // Strictly closer only, so a tie keeps the earlier target.
        if (std::abs(limited - target) < std::abs(limited - nearest)) {
            nearest = target;
        }
    }
    // A small tolerance keeps 0.27 (whose distance to 0.25 is 0.020000000000000018 in
    // binary) inside the 0.02 catch zone, as a user dragging to it expects.
    return std::abs(limited - nearest) <= 0.02 + 1e-12 ? nearest : limited;
}

} // namespace WaveformBaselineSnap

const WaveformPalette& WaveformPalette::orsan() {
    // Built on the first call and shared afterwards; C++ makes this initialisation safe across
    // threads.
    static const WaveformPalette palette{1,
                                         {{0.00f, 0.96f, 0.25f, 0.12f},
                                          {0.24f, 1.00f, 0.55f, 0.16f},
                                          {0.48f, 0.86f, 0.67f, 0.32f},
                                          {0.72f, 0.48f, 0.48f, 0.94f},
                                          {1.00f, 0.10f, 0.68f, 0.94f}},
                                         0.84f,
                                         0.89f,
                                         0.96f};
    return palette;
}

namespace {

// A floor that stays inside int64_t for the huge or non-finite values the guards leave to it.
int64_t saturatingFloor(double value) {
    // Converting NaN to an integer is undefined, and it would slip past both limits below.
    if (std::isnan(value)) {
        return 0;
    }
    const double floored = std::floor(value);
    // The limits lie just inside the int64_t range of about 9.22e18. Half the extreme is returned
    // so that adding one, as spectralFrameCount does, cannot overflow.
    if (floored <= -9.2e18) {
        return INT64_MIN / 2;
    }
    if (floored >= 9.2e18) {
        return INT64_MAX / 2;
    }
    return static_cast<int64_t>(floored);
}

} // namespace

int64_t WaveformAnalysisData::amplitudeBucketCount(double assetDuration, double bucketsPerSecond) {
    // A partly filled last bucket counts: 2.501 s at 100 buckets a second needs 251. Zero or NaN
    // still gives one.
    return std::max(saturatingFloor(std::ceil(bucketsPerSecond * assetDuration)), int64_t{1});
}

int64_t WaveformAnalysisData::spectralFrameCount(double assetDuration, double framesPerSecond) {
    // One more than the intervals, since frames stand at both ends: 2 s at 10 a second gives 21,
    // from 0.0 to 2.0.
    return std::max(saturatingFloor(std::ceil(framesPerSecond * assetDuration)) + 1, int64_t{1});
}

std::optional<int64_t> WaveformAnalysisData::expectedColorFrameCount(double assetDuration,
                                                                     double framesPerSecond) {
    // A duration of zero is valid and gives one frame; a negative or non-finite one gives no
    // count.
    if (!std::isfinite(assetDuration) || assetDuration < 0) {
        return std::nullopt;
    }
    if (!std::isfinite(framesPerSecond) || !(framesPerSecond > 0)) {
        return std::nullopt;
    }
    const double n = std::ceil(assetDuration * framesPerSecond);
    // The double just below a third of INT64_MAX: three bytes a frame still fit.
    if (!std::isfinite(n) || n > 3074457345618258432.0) {
        return std::nullopt;
    }
    // For 2.5 s at 30 frames a second n is 75, and the frame at the start makes it 76.
    return std::max(static_cast<int64_t>(n) + 1, int64_t{1});
}

int16_t WaveformAnalysisData::storedAmplitude(double fullScale) {
    if (std::isnan(fullScale)) {
        return 0;
    }
    // Limiting comes before the cast, which is undefined for values that do not fit. The scale is
    // symmetric, so -1 becomes -32767 and -32768 never occurs; 0.5 becomes 16384.
    const double limited = fullScale <= -1 ? -1.0 : (fullScale > 1 ? 1.0 : fullScale);
    return static_cast<int16_t>(std::round(limited * 32767.0));
}

bool WaveformAnalysisData::hasPrecomputedSpectralColors() const {
    const std::optional<int64_t> n =
        expectedColorFrameCount(assetDuration, spectralColorsPerSecond);
    // Three bytes a frame, and the length must match exactly: 76 frames need 228 bytes.
    return n && static_cast<uint64_t>(*n) * 3 == spectralColors.size();
}

namespace {

bool spectralFrameHasEnergy(const WaveformAnalysisData& data, int64_t frame) {
    const int64_t bands = data.spectralBandCount;
    const int64_t begin = frame * bands;
    const int64_t end = begin + bands;
    // A frame outside the table counts as silent.
    if (begin < 0 || end > static_cast<int64_t>(data.spectralBands.size())) {
        return false;
    }
    for (int64_t i = begin; i < end; ++i) {
        if (data.spectralBands[static_cast<size_t>(i)] != 0) {
            return true;
        }
    }
    return false;
}

bool spectralHasEnergy(const WaveformAnalysisData& data, double time) {
    const int64_t bands = data.spectralBandCount;
    const int64_t length = static_cast<int64_t>(data.spectralBands.size());
    // The table must hold at least one whole row, otherwise last below would be negative.
    if (bands < 1 || bands > length || !(data.spectralFramesPerSecond > 0) ||
        !std::isfinite(time) || time < 0 || time > data.assetDuration) {
        return false;
    }
    const double p = data.spectralFramesPerSecond * time;
    // Index of the last complete row; leftover bytes are ignored.
    const int64_t last = length / bands - 1;
    const int64_t floored = saturatingFloor(p);
    const int64_t f0 = floored < 0 ? 0 : std::min(floored, last);
    const int64_t f1 = std::min(f0 + 1, last);
    const double frac = p - static_cast<double>(f0);
    // Only frames that carry weight at this time count, as in spectralDistribution: at p = 4.0
    // just frame 4, at p = 4.3 frame 4 or 5. Past the end of the table it is the last one.
    if (frac <= 0) {
        return spectralFrameHasEnergy(data, f0);
    }
    if (frac < 1) {
        return spectralFrameHasEnergy(data, f0) || spectralFrameHasEnergy(data, f1);
    }
    return spectralFrameHasEnergy(data, f1);
}

} // namespace

std::vector<float> WaveformAnalysisData::spectralDistribution(double time) const {
    const int bands = spectralBandCount;
    if (bands < 1) {
        return {};
    }
    // All zeros is the answer for silence and for a time outside the asset; only a band count
    // below one gives an empty vector.
    std::vector<float> values(static_cast<size_t>(bands), 0.0f);
    if (static_cast<size_t>(bands) > spectralBands.size() || std::isnan(time) || time < 0 ||
        time > assetDuration) {
        return values;
    }
    const double p = spectralFramesPerSecond * time;
    const int64_t last = static_cast<int64_t>(spectralBands.size()) / bands - 1;
    const int64_t floored = saturatingFloor(p);
    const int64_t f0 = floored < 0 ? 0 : std::min(floored, last);
    const int64_t f1 = std::min(f0 + 1, last);
    double aWide = p - static_cast<double>(f0);
    // Beyond the last row the difference can exceed 1; limiting it holds the last row instead of
    // extrapolating.
    aWide = aWide < 0 ? 0.0 : (aWide > 1 ? 1.0 : aWide);
    const float a = static_cast<float>(aWide);
    const uint8_t* row0 = spectralBands.data() + f0 * bands;
    const uint8_t* row1 = spectralBands.data() + f1 * bands;
    float sum = 0;
    for (int b = 0; b < bands; ++b) {
        // Squaring undoes the square root of the byte encoding, so weights blend linearly.
        const float w0 = static_cast<float>(row0[b]) / 255.0f;
        const float w1 = static_cast<float>(row1[b]) / 255.0f;
        const float e0 = w0 * w0;
        values[static_cast<size_t>(b)] = e0 + (w1 * w1 - e0) * a;
        sum += values[static_cast<size_t>(b)];
    }
    // Silence has no shares, and dividing by its sum would give NaN. Otherwise the returned values
    // add up to about 1.
    if (!(sum > 0)) {
        return values;
    }
    for (float& value : values) {
        value /= sum;
    }
    return values;
}

std::optional<WaveformDisplayColor> WaveformAnalysisData::spectralColor(double time) const {
    // The colour check also ensures a finite, positive rate and at least one frame, so the
    // divisions by rate and the index last below are valid.
    if (!hasPrecomputedSpectralColors() || !std::isfinite(time) || time < 0 ||
        time > assetDuration) {
        return std::nullopt;
    }
    const double rate = spectralColorsPerSecond;
    const int64_t last = static_cast<int64_t>(spectralColors.size() / 3) - 1;
    const int64_t c0 = std::min(std::max(saturatingFloor(rate * time), int64_t{0}), last);
    const int64_t c1 = std::min(c0 + 1, last);
    double a = rate * time - static_cast<double>(c0);
    a = a < 0 ? 0.0 : (a > 1 ? 1.0 : a);
    // Colours and bands have separate rates, so each colour frame is looked up in the bands by its
    // time, not by its index.
    const bool e0 = spectralHasEnergy(*this, static_cast<double>(c0) / rate);
    const bool e1 = spectralHasEnergy(*this, static_cast<double>(c1) / rate);
    const auto frameColor = [this](int64_t frame) {
        const uint8_t* bytes = spectralColors.data() + frame * 3;
        return WaveformDisplayColor{bytes[0] / 255.0, bytes[1] / 255.0, bytes[2] / 255.0};
    };
    if (e0 != e1) {
        // The span crosses the edge of a silent stretch: a fade would tint the silence.
        const bool e = spectralHasEnergy(*this, time);
        // Takes the frame that agrees with the moment itself: if c0 is silent and c1 is not, a
        // time with energy gets c1 and a silent one c0.
        return frameColor(e0 != e ? c1 : c0);
    }
    const WaveformDisplayColor k0 = frameColor(c0);
    const WaveformDisplayColor k1 = frameColor(c1);
    // A plain blend for each channel: red 0.2 and 0.6 with a = 0.25 give 0.3.
    return WaveformDisplayColor{k0.red + a * (k1.red - k0.red),
                                k0.green + a * (k1.green - k0.green),
                                k0.blue + a * (k1.blue - k0.blue)};
}

std::pair<float, float> WaveformAnalysisData::amplitudeExtrema(double from, double to) const {
    // The shorter table sets the limit, so both can be read with one index.
    const int64_t n = static_cast<int64_t>(std::min(amplitudeMin.size(), amplitudeMax.size()));
    if (n == 0 || std::isnan(to) || to < 0 || from > assetDuration) {
        return {0.0f, 0.0f};
    }
    // Both end buckets are included: at 100 buckets a second, 0.237 s to 0.251 s reads buckets 23
    // to 25.
    const int64_t a = saturatingFloor(amplitudeBucketsPerSecond * from);
    const int64_t b = saturatingFloor(amplitudeBucketsPerSecond * to);
    if (a >= n) {
        return {0.0f, 0.0f};
    }
    const int64_t first = std::max(a, int64_t{0});
    // At least one bucket is read, even if the span lies inside a single bucket or to comes before
    // from. The starting values of lo and hi are therefore always replaced.
    const int64_t last = std::min(std::max(first, b), n - 1);
    int lo = 32767;
    int hi = -32768;
    for (int64_t i = first; i <= last; ++i) {
        lo = std::min<int>(lo, amplitudeMin[static_cast<size_t>(i)]);
        hi = std::max<int>(hi, amplitudeMax[static_cast<size_t>(i)]);
    }
    // The same scale as in storedAmplitude, so a stored 32767 comes back as 1.
    return {static_cast<float>(lo / 32767.0), static_cast<float>(hi / 32767.0)};
}
