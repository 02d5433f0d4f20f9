/*
 * Turns a timeline into JSON bytes and back, and keeps those bytes under one key of the user
 * defaults. Writing and reading must name the same date form, or stored dates would not read back.
 */
#include "Timeline/TimelineDefaults.h"

#include "Platform/JsonDecodeError.h"
#include "Platform/JsonText.h"

#include <nlohmann/json.hpp>

QByteArray TimelineDefaults::data(const VideoTimeline& timeline) {
    return QByteArray::fromStdString(timeline.toJson(JsonDateForm::secondsSince2001).dump());
}

std::optional<VideoTimeline> TimelineDefaults::decode(const QByteArray& data) {
    const auto json = JsonText::parse(data);
    if (json.is_discarded()) {
        return std::nullopt;
    }
    // Valid JSON may still not describe a timeline; the reader's own error and the JSON library's
    // exceptions both end as none.
    try {
        return VideoTimeline::fromJson(json, JsonDateForm::secondsSince2001);
    } catch (const JsonDecodeError&) {
        return std::nullopt;
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

std::optional<VideoTimeline> TimelineDefaults::load(const UserDefaults& defaults) {
    const auto stored = defaults.dataValue(key);
    if (!stored) {
        return std::nullopt;
    }
    return decode(*stored);
}

UserDefaults::Result TimelineDefaults::store(UserDefaults& defaults, const VideoTimeline& timeline,
                                             UserDefaults::FileWrite write) {
    return defaults.set(key, UserDefaults::Value(data(timeline)), write);
}
