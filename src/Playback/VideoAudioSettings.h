#pragma once

#include <nlohmann/json_fwd.hpp>

// Whether and how a movie's own audio plays. By default the picture plays silently.
struct VideoAudioSettings {
    bool isEnabled = false;
    bool isMuted = false;
    // 0 ... 1.
    double volume = 1.0;
    // Sound may be heard during positioning seeks.
    bool playsDuringScrub = false;

    static VideoAudioSettings standard() { return {}; }
    // The volume brought into 0 ... 1.
    VideoAudioSettings normalized() const;

    bool operator==(const VideoAudioSettings&) const = default;
};

// All four keys are written. Reading needs "isEnabled", "isMuted" and "volume";
// "playsDuringScrub" may be missing or null (false); the volume read is clamped.
void to_json(nlohmann::json& json, const VideoAudioSettings& settings);
void from_json(const nlohmann::json& json, VideoAudioSettings& settings);
