#include "Project/ProjectSession.h"

#include "Model/AppSettingsStore.h"
#include "Platform/JsonDecodeError.h"

#include <nlohmann/json.hpp>

namespace {

// Decodes one member with the type's own reader; a missing or null member keeps the value.
// A library error from a nested reader becomes a JsonDecodeError like the others.
template <class T>
void decodeMember(const nlohmann::json& object, const char* key, T& value) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null()) {
        return;
    }
    try {
        from_json(*found, value);
    } catch (const nlohmann::json::exception& error) {
        throw JsonDecodeError(error.what());
    }
}

} // namespace

const ProjectSession& ProjectSession::standard() {
    static const ProjectSession session;
    return session;
}

ProjectSession ProjectSession::unnamed(const AppSettingsStore& settings, VideoTimeline timeline) {
    ProjectSession session;
    session.timeline = std::move(timeline);
    session.overlay.timecode = settings.timecodeOverlaySettings();
    session.overlay.imageWatermark = settings.decoded(QStringLiteral("OverlayImageWatermark"),
                                                      ImageWatermarkSettings::standard());
    session.overlay.textWatermark =
        settings.decoded(QStringLiteral("OverlayTextWatermark"), TextWatermarkSettings::standard());
    session.picture = settings.pictureAdjustments();
    session.audio = settings.videoAudioSettings();
    session.waveform = settings.waveformSettings();
    session.navigatorSnap = settings.pictureNavigatorSnap();
    return session;
}

void to_json(nlohmann::json& json, const ProjectSession::OverlaySection& section) {
    json = nlohmann::json::object();
    json["timecode"] = section.timecode;
    json["imageWatermark"] = section.imageWatermark;
    json["textWatermark"] = section.textWatermark;
}

void from_json(const nlohmann::json& json, ProjectSession::OverlaySection& section) {
    if (!json.is_object()) {
        throw JsonDecodeError("the overlay section is not an object");
    }
    ProjectSession::OverlaySection decoded;
    decodeMember(json, "timecode", decoded.timecode);
    decodeMember(json, "imageWatermark", decoded.imageWatermark);
    decodeMember(json, "textWatermark", decoded.textWatermark);
    section = std::move(decoded);
}

void to_json(nlohmann::json& json, const ProjectSession& session) {
    json = nlohmann::json::object();
    json["timeline"] = session.timeline.toJson(JsonDateForm::iso8601);
    json["overlay"] = session.overlay;
    json["picture"] = session.picture;
    json["audio"] = session.audio;
    json["waveform"] = session.waveform;
    json["navigatorSnap"] = session.navigatorSnap;
}

void from_json(const nlohmann::json& json, ProjectSession& session) {
    if (!json.is_object()) {
        throw JsonDecodeError("the session is not an object");
    }
    ProjectSession decoded = ProjectSession::standard();
    if (const auto timeline = json.find("timeline");
        timeline != json.end() && !timeline->is_null()) {
        try {
            decoded.timeline = VideoTimeline::fromJson(*timeline, JsonDateForm::iso8601);
        } catch (const nlohmann::json::exception& error) {
            throw JsonDecodeError(error.what());
        }
    }
    decodeMember(json, "overlay", decoded.overlay);
    decodeMember(json, "picture", decoded.picture);
    decodeMember(json, "audio", decoded.audio);
    decodeMember(json, "waveform", decoded.waveform);
    decodeMember(json, "navigatorSnap", decoded.navigatorSnap);
    session = std::move(decoded);
}
