/*
 * Describes a movie's length and timing reliability in words, and writes the movie's information
 * to JSON and reads it back. Each time goes through one pair of helpers, so the special times keep
 * a text form and an ordinary one its exact value and timescale. The reliability texts come from
 * one table that serves both directions. Reading is stricter than writing: it checks each member's
 * form, refuses a duration that writing lets through, and hands over the result only once the
 * whole object has been decoded.
 */
#include "Media/MediaInfo.h"

#include "Platform/EnumTextTable.h"
#include "Platform/JsonDecodeError.h"
#include "Platform/JsonFields.h"
#include "Platform/NumberText.h"

#include <cmath>
#include <limits>
#include <nlohmann/json.hpp>

const QString MediaInfo::metadataOnlyWarning =
    QStringLiteral("Frame rate comes from track metadata; sample timing could not be fully "
                   "verified.");
const QString MediaInfo::variableFrameRateWarning =
    QStringLiteral("Variable frame rate detected. Frame-accurate positioning cannot be "
                   "guaranteed.");

// Fractions of a second are dropped, not rounded, and a negative duration shows as zero. Hours
// aren't folded into days, so 90000 s gives 25:00:00.
QString MediaInfo::durationDescription() const {
    int64_t wholeSeconds = 0;
    if (duration.isNumeric() && duration.timescale() > 0) {
        // Integer division keeps 3725.9 s at 3725 without a detour through doubles.
        wholeSeconds = duration.value() < 0 ? 0 : duration.value() / duration.timescale();
    } else {
        // Reached for times without a plain value and for a timescale of zero or less, which the
        // division above must not see. NaN needs its own test because it compares false with
        // everything, so `seconds < 0` alone would let it through to the integer cast.
        double seconds = duration.seconds();
        if (std::isnan(seconds) || seconds < 0) {
            seconds = 0;
        }
        // Negative infinity has already become 0 above, so only the positive one ends here. It has
        // to leave before the limit below, which would otherwise show it as an enormous number of
        // hours.
        if (std::isinf(seconds)) {
            return QStringLiteral("Unknown");
        }
        // Durations past the 64-bit range are shown at its end rather than wrapping round.
        wholeSeconds =
            seconds >= 9.2e18 ? std::numeric_limits<int64_t>::max() : static_cast<int64_t>(seconds);
    }
    // For 3725 s: 3725 / 3600 is 1 hour, the remaining 125 s hold 2 minutes, and 3725 % 60 leaves
    // 5 s, shown as 01:02:05.
    const int64_t hours = wholeSeconds / 3600;
    const int64_t minutes = (wholeSeconds % 3600) / 60;
    const int64_t seconds = wholeSeconds % 60;
    return NumberText::zeroPadded(hours, 2) + QLatin1Char(':') +
           NumberText::zeroPadded(minutes, 2) + QLatin1Char(':') +
           NumberText::zeroPadded(seconds, 2);
}

namespace {

// These texts are what the JSON stores, so changing one makes information written earlier
// unreadable: from_json() refuses a text it can't find here.
constexpr auto timingReliabilityTexts = enumTextTable<MediaInfo::TimingReliability>(
    "timing reliability", {{MediaInfo::TimingReliability::constantVerified, "constantVerified"},
                           {MediaInfo::TimingReliability::metadataOnly, "metadataOnly"},
                           {MediaInfo::TimingReliability::variableFrameRate, "variableFrameRate"}});

} // namespace

QString MediaInfo::text(TimingReliability reliability) {
    return timingReliabilityTexts.text(reliability);
}

std::optional<MediaInfo::TimingReliability>
MediaInfo::timingReliabilityFromText(const QString& text) {
    return timingReliabilityTexts.fromText(text);
}

// Constant, verified timing has nothing to warn of and gives no text. The switch has no default,
// which lets a compiler point out an enumerator added later without a case; the return after it
// serves values outside the enumeration.
std::optional<QString> MediaInfo::warningText(TimingReliability reliability) {
    switch (reliability) {
    case TimingReliability::constantVerified:
        return std::nullopt;
    case TimingReliability::metadataOnly:
        return metadataOnlyWarning;
    case TimingReliability::variableFrameRate:
        return variableFrameRateWarning;
    }
    return std::nullopt;
}

namespace {

// The special times are sorted out first, as they have no value and timescale to store; an invalid
// time becomes null. The forms here and in timeFromJson() must stay in step.
nlohmann::json timeToJson(const MediaTime& time) {
    if (!time.isValid()) {
        return nullptr;
    }
    if (time.isIndefinite()) {
        return "indefinite";
    }
    if (time.isPositiveInfinity()) {
        return "+infinity";
    }
    if (time.isNegativeInfinity()) {
        return "-infinity";
    }
    // A braced list of pairs that each begin with a string becomes a JSON object, not an array.
    // Keeping both integers avoids the rounding that a number of seconds would bring.
    return {{"value", time.value()}, {"timescale", time.timescale()}};
}

// Takes the time's own JSON value, not the object around it; `key` serves only the error messages.
MediaTime timeFromJson(const nlohmann::json& json, const char* key) {
    if (json.is_null()) {
        return MediaTime::invalid();
    }
    if (json.is_string()) {
        const auto text = json.get<std::string>();
        if (text == "indefinite") {
            return MediaTime::indefinite();
        }
        if (text == "+infinity") {
            return MediaTime::positiveInfinity();
        }
        if (text == "-infinity") {
            return MediaTime::negativeInfinity();
        }
        throw JsonDecodeError(std::string("unknown media time \"") + text + "\" at " + key);
    }
    // The order matters: at() is reached only once the members are known to exist, so a malformed
    // time ends in this error and not in one of the JSON library's own. A value written as 25.0 is
    // a floating-point number and is refused.
    if (!json.is_object() || !json.contains("value") || !json.contains("timescale") ||
        !json.at("value").is_number_integer() || !json.at("timescale").is_number_integer()) {
        throw JsonDecodeError(std::string("a media time needs integer value and timescale at ") +
                              key);
    }
    // Read in 64 bits so that the range can be checked before narrowing: 2147483648 is refused
    // here, where a direct cast would turn it into a negative timescale.
    const auto timescale = json.at("timescale").get<int64_t>();
    if (timescale < std::numeric_limits<int32_t>::min() ||
        timescale > std::numeric_limits<int32_t>::max()) {
        throw JsonDecodeError(std::string("timescale out of range at ") + key);
    }
    return MediaTime(json.at("value").get<int64_t>(), static_cast<int32_t>(timescale));
}

// Both bounds are inclusive. A caller that narrows the result passes the limits of its target
// type, as is done for the track's timescale.
int64_t requiredInteger(const nlohmann::json& json, const char* key, int64_t minimum,
                        int64_t maximum) {
    const auto& value = JsonFields::requiredMember(json, key);
    if (!value.is_number_integer()) {
        throw JsonDecodeError(std::string("\"") + key + "\" is not an integer");
    }
    // Unsigned JSON numbers beyond the signed range would wrap in get<int64_t>().
    if (value.is_number_unsigned() &&
        value.get<uint64_t>() > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) {
        throw JsonDecodeError(std::string("\"") + key + "\" is out of range");
    }
    const auto number = value.get<int64_t>();
    if (number < minimum || number > maximum) {
        throw JsonDecodeError(std::string("\"") + key + "\" is out of range");
    }
    return number;
}

} // namespace

// Anything `json` held before is discarded. An absent codec or warning is left out altogether
// instead of being written as null.
void to_json(nlohmann::json& json, const MediaInfo& info) {
    json = nlohmann::json::object();
    json["url"] = info.url.toStdString();
    json["frameRate"] = info.frameRate;
    json["duration"] = timeToJson(info.duration);
    json["width"] = info.width;
    json["height"] = info.height;
    json["trackTimeScale"] = info.trackTimeScale;
    json["nominalFrameRate"] = info.nominalFrameRate;
    json["minimumFrameDuration"] = timeToJson(info.minimumFrameDuration);
    if (info.codec) {
        json["codec"] = info.codec->toStdString();
    }
    json["timingReliability"] = MediaInfo::text(info.timingReliability).toStdString();
    if (info.warning) {
        json["warning"] = info.warning->toStdString();
    }
}

void from_json(const nlohmann::json& json, MediaInfo& info) {
    if (!json.is_object()) {
        throw JsonDecodeError("media information is not an object");
    }
    // Decoding fills a local object, so an exception at any step leaves the caller's `info` as it
    // was.
    MediaInfo decoded;
    decoded.url = JsonFields::required<QString>(json, "url");
    decoded.frameRate = JsonFields::requiredMember(json, "frameRate").get<FrameRate>();
    decoded.duration = timeFromJson(JsonFields::requiredMember(json, "duration"), "duration");
    // At least one tick is required: zero, negative, invalid, indefinite and infinite durations
    // are refused, though to_json() can write them. The minimum frame duration below has no such
    // check and may be any of these.
    if (!decoded.duration.isNumeric() || decoded.duration.value() < 1) {
        throw JsonDecodeError("\"duration\" is not a usable movie duration");
    }
    constexpr int64_t int64Min = std::numeric_limits<int64_t>::min();
    constexpr int64_t int64Max = std::numeric_limits<int64_t>::max();
    decoded.width = requiredInteger(json, "width", int64Min, int64Max);
    decoded.height = requiredInteger(json, "height", int64Min, int64Max);
    decoded.trackTimeScale = static_cast<int32_t>(
        requiredInteger(json, "trackTimeScale", std::numeric_limits<int32_t>::min(),
                        std::numeric_limits<int32_t>::max()));
    const auto& nominal = JsonFields::requiredMember(json, "nominalFrameRate");
    // Whole numbers count too, so 25 is accepted as well as 25.0.
    if (!nominal.is_number()) {
        throw JsonDecodeError("\"nominalFrameRate\" is not a number");
    }
    decoded.nominalFrameRate = nominal.get<float>();
    decoded.minimumFrameDuration = timeFromJson(
        JsonFields::requiredMember(json, "minimumFrameDuration"), "minimumFrameDuration");
    decoded.codec = JsonFields::optional<QString>(json, "codec");
    const auto reliability = MediaInfo::timingReliabilityFromText(
        JsonFields::required<QString>(json, "timingReliability"));
    if (!reliability) {
        throw JsonDecodeError("unknown \"timingReliability\"");
    }
    decoded.timingReliability = *reliability;
    // Taken as stored, not derived again from the reliability, so a text differing from
    // warningText() survives the round trip.
    decoded.warning = JsonFields::optional<QString>(json, "warning");
    info = std::move(decoded);
}
