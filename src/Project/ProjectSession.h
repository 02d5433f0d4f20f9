#pragma once

#include "Navigator/PictureNavigatorSnap.h"
#include "Overlay/ImageWatermarkSettings.h"
#include "Overlay/TextWatermarkSettings.h"
#include "Overlay/TimecodeOverlaySettings.h"
#include "Playback/PictureAdjustments.h"
#include "Playback/VideoAudioSettings.h"
#include "Timeline/VideoTimeline.h"
#include "Waveform/WaveformModels.h"

#include <nlohmann/json_fwd.hpp>

class AppSettingsStore;

// Everything a project saves besides its identity: the picture timeline and the settings of
// the picture, the movie's audio, the three overlays, the waveform band and the navigator's
// snap step. Reading is lenient: a missing or null key takes its standard value, so older and
// partial files open; a present value of the wrong kind fails.
struct ProjectSession {
    struct OverlaySection {
        TimecodeOverlaySettings timecode = TimecodeOverlaySettings::standard();
        ImageWatermarkSettings imageWatermark = ImageWatermarkSettings::standard();
        TextWatermarkSettings textWatermark = TextWatermarkSettings::standard();

        bool operator==(const OverlaySection&) const = default;
    };

    // No slots at a placeholder 25 fps.
    VideoTimeline timeline;
    OverlaySection overlay;
    PictureAdjustments picture = PictureAdjustments::standard();
    VideoAudioSettings audio = VideoAudioSettings::standard();
    WaveformSettings waveform = WaveformSettings::standard();
    PictureNavigatorSnap navigatorSnap = PictureNavigatorSnap::tenMinutes;

    static const ProjectSession& standard();

    // The session of the unnamed project, from the stored settings and the given timeline.
    static ProjectSession unnamed(const AppSettingsStore& settings, VideoTimeline timeline);

    bool operator==(const ProjectSession&) const = default;
};

// Every field under its key, always; the timeline's dates as ISO 8601 text. Decoding throws
// JsonDecodeError (or the error of a nested settings type's reader, turned into one).
void to_json(nlohmann::json& json, const ProjectSession& session);
void from_json(const nlohmann::json& json, ProjectSession& session);
void to_json(nlohmann::json& json, const ProjectSession::OverlaySection& section);
void from_json(const nlohmann::json& json, ProjectSession::OverlaySection& section);
