#pragma once

#include "Platform/MediaTime.h"
#include "Timecode/FrameRate.h"

#include <QString>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>

// What inspection read from one movie file. Held beside a picture version in memory; the
// timeline's own JSON form never carries it, so it is read again in every run.
struct MediaInfo {
    // How far the movie's frame timing could be checked against its rate.
    enum class TimingReliability { constantVerified, metadataOnly, variableFrameRate };

    // Absolute local path of the inspected file.
    QString url;
    // The known rate the movie runs at.
    FrameRate frameRate{};
    // As the container reports it; valid, numeric and with a value of at least 1.
    MediaTime duration;
    // Displayed size in pixels, after the track's rotation.
    int64_t width = 0;
    int64_t height = 0;
    // Ticks per second of the video track.
    int32_t trackTimeScale = 0;
    // The track's stated rate, 0 when the file states none.
    float nominalFrameRate = 0.0F;
    // The smallest frame duration the track reports; may be invalid.
    MediaTime minimumFrameDuration;
    // Four characters ("avc1", "apcn"); absent when the track names no codec.
    std::optional<QString> codec;
    TimingReliability timingReliability = TimingReliability::constantVerified;
    // English text for the user; present exactly when the timing is not constantVerified.
    std::optional<QString> warning;

    // The duration as "HH:MM:SS" with hours not wrapped; "Unknown" for an infinite one.
    QString durationDescription() const;

    // The raw texts are the case names.
    static QString text(TimingReliability reliability);
    static std::optional<TimingReliability> timingReliabilityFromText(const QString& text);
    // The English warning that goes with a verdict; none for constantVerified. The language
    // layer recognises these exact texts to show their Russian twins.
    static std::optional<QString> warningText(TimingReliability reliability);
    static const QString metadataOnlyWarning;
    static const QString variableFrameRateWarning;

    bool operator==(const MediaInfo&) const = default;
};

// JSON object form with the field names as keys; media times as {"value", "timescale"}
// objects, an invalid time as null. Decoding throws JsonDecodeError on a document that does
// not describe an inspected movie (missing keys, an unknown verdict, an unusable duration).
void to_json(nlohmann::json& json, const MediaInfo& info);
void from_json(const nlohmann::json& json, MediaInfo& info);
