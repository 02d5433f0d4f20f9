#include "Waveform/WaveformModels.h"

#include "Platform/JsonDecodeError.h"
#include "Platform/JsonFields.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace {

// At or below the lower bound gives the bound, above the upper gives that bound;
// NaN passes unchanged.
double bounded(double value, double lower, double upper) {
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
    if (!decoded) {
        throw JsonDecodeError("visible time range: unknown value " + std::to_string(seconds));
    }
    range = *decoded;
}

WaveformSettings WaveformSettings::normalized() const {
    WaveformSettings copy = *this;
    copy.opacity = bounded(opacity, 0.25, 1.0);
    copy.heightRatio = bounded(heightRatio, 0.12, 0.35);
    copy.verticalPosition = bounded(verticalPosition, 0.0, 1.0);
    copy.backdropOpacity = bounded(backdropOpacity, 0.0, 1.0);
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
    WaveformSettings decoded;
    decoded.isEnabled = JsonFields::required<bool>(json, "isEnabled");
    decoded.usesSpectralColors = JsonFields::required<bool>(json, "usesSpectralColors");
    decoded.opacity = JsonFields::required<double>(json, "opacity");
    decoded.heightRatio = JsonFields::required<double>(json, "heightRatio");
    if (const std::optional<int64_t> seconds =
            JsonFields::optional<int64_t>(json, "visibleTimeRange")) {
        decoded.visibleTimeRange = WaveformVisibleTimeRanges::fromRawValue(*seconds).value_or(
            WaveformVisibleTimeRange::tenSeconds);
    }
    decoded.verticalPosition =
        JsonFields::optional<double>(json, "verticalPosition").value_or(decoded.verticalPosition);
    decoded.backdropOpacity =
        JsonFields::optional<double>(json, "backdropOpacity").value_or(decoded.backdropOpacity);
    settings = decoded.normalized();
}

namespace WaveformBaselineSnap {

double snapped(double position) {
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
