/*
 * Writes and reads the movie sound settings as JSON and bounds their volume. from_json stores only
 * normalized values, while to_json writes the settings as given.
 */
#include "Playback/VideoAudioSettings.h"

#include "Platform/JsonFields.h"
#include "Platform/ValueClamp.h"

#include <nlohmann/json.hpp>

VideoAudioSettings VideoAudioSettings::normalized() const {
    VideoAudioSettings copy = *this;
    // A volume of 1.5 becomes 1.0 and -0.2 becomes 0.0; the other fields are copied unchanged.
    copy.volume = ValueClamp::clamped(volume, 0.0, 1.0);
    return copy;
}

void to_json(nlohmann::json& json, const VideoAudioSettings& settings) {
    json = nlohmann::json::object();
    json["isEnabled"] = settings.isEnabled;
    json["isMuted"] = settings.isMuted;
    json["volume"] = JsonFields::number(settings.volume);
    json["playsDuringScrub"] = settings.playsDuringScrub;
}

void from_json(const nlohmann::json& json, VideoAudioSettings& settings) {
    JsonFields::object(json, "video audio settings");
    // Decoded into a local first: if a read throws, `settings` keeps its former value.
    VideoAudioSettings decoded;
    decoded.isEnabled = JsonFields::required<bool>(json, "isEnabled");
    decoded.isMuted = JsonFields::required<bool>(json, "isMuted");
    decoded.volume = JsonFields::required<double>(json, "volume");
    decoded.playsDuringScrub = JsonFields::optional<bool>(json, "playsDuringScrub").value_or(false);
    settings = decoded.normalized();
}
