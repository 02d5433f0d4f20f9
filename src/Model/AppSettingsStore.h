#pragma once

#include "Model/DefaultWindowSize.h"
#include "Navigator/PictureNavigatorSnap.h"
#include "Overlay/ImageWatermarkSettings.h"
#include "Overlay/TextWatermarkSettings.h"
#include "Overlay/TimecodeOverlaySettings.h"
#include "Platform/JsonText.h"
#include "Platform/UserDefaults.h"
#include "Playback/PictureAdjustments.h"
#include "Playback/VideoAudioSettings.h"
#include "Timeline/VideoTimeline.h"
#include "Waveform/WaveformModels.h"

#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

// Declared only: the unnamed project's session reads this store from the project folder, which
// stands below the import planner.
enum class ImportSchemeKind;

// Typed access to the settings kept in user defaults. A default applies only when a key is
// absent, so a stored 0 or false stays; numbers are brought into their ranges on reading.
// Nothing is cached: every getter reads the defaults afresh. No getter fails.
//
// Setters store the value as given (callers normalise first) and write the file at once,
// except the timeline's and those of the overlay and video-audio settings, whose file writes
// are coalesced to the end of the event-loop turn: a slider drag stores a value per step, and
// an atomic file write per step would cost more than the frame the picture follows it in. A
// value that cannot be encoded leaves the key as it was; a write the file refuses leaves the
// value in effect for this run. Neither is reported to the caller.
class AppSettingsStore {
public:
    explicit AppSettingsStore(UserDefaults& defaults)
        : m_defaults(&defaults) {}

    UserDefaults& defaults() const { return *m_defaults; }

    // The keys beginning with "Waveform".
    WaveformSettings waveformSettings() const;
    // The keys beginning with "TCOverlay", with one parameter blob per glyph style.
    TimecodeOverlaySettings timecodeOverlaySettings() const;
    // "PictureBrightness" (0), "PictureContrast" (1), "PictureSaturation" (1), clamped.
    PictureAdjustments pictureAdjustments() const;
    // "VideoAudioEnabled", "VideoAudioMuted", "VideoAudioDuringScrub" (false when absent) and
    // "VideoAudioVolume" (1, clamped to 0 ... 1).
    VideoAudioSettings videoAudioSettings() const;
    // "PictureNavigatorSnap" when it holds one of the three texts, else tenMinutes.
    PictureNavigatorSnap pictureNavigatorSnap() const;
    // "OverlayStartupPreset"; none when absent, empty or not text.
    std::optional<QString> startupOverlayPresetName() const;
    // "ImportSchemeKind": fromCurrentTC or backToBack when it names them; hourGrid for
    // everything else, "manual" included, so that a planner never opens unplaced.
    ImportSchemeKind importSchemeKind() const;
    // "VideoTimeline"; none when absent or undecodable.
    std::optional<VideoTimeline> videoTimeline() const;

    // The seven "Waveform…" keys; the visible range as the integer 6, 10 or 20.
    void setWaveformSettings(const WaveformSettings& settings);
    // The five "TCOverlay…" values and one "TCOverlayStyleParams.<style>" blob per style
    // that has one; no key is removed.
    void setTimecodeOverlaySettings(const TimecodeOverlaySettings& settings);
    // Compact JSON under "OverlayImageWatermark". Embedded image bytes larger than
    // WatermarkImageSource::maximumEmbeddedBytes are left out of the stored copy (the name,
    // path and bookmark stay), so one large image cannot bloat the settings file.
    void setImageWatermarkSettings(const ImageWatermarkSettings& settings);
    // Compact JSON under "OverlayTextWatermark".
    void setTextWatermarkSettings(const TextWatermarkSettings& settings);
    // Stores a non-empty name under "OverlayStartupPreset"; none or "" removes the key.
    void setStartupOverlayPresetName(const std::optional<QString>& name);
    // "ImportSchemeStart" and "ImportSchemeStep" always; "ImportSchemeKind" unless the kind
    // is manual, which leaves the earlier kind in place.
    void setImportScheme(ImportSchemeKind kind, const QString& start, const QString& step);
    // "DefaultWindowSize" as the case name.
    void setDefaultWindowSize(DefaultWindowSize size);
    // "VideoTimeline" in its user-defaults form (TimelineDefaults); in effect at once, in the
    // file once per event-loop turn (UserDefaults::FileWrite::coalesced). A caller on a worker
    // thread asks for the write at once, there.
    void setVideoTimeline(const VideoTimeline& timeline,
                          UserDefaults::FileWrite write = UserDefaults::FileWrite::coalesced);
    // "VideoAudioEnabled", "VideoAudioMuted", "VideoAudioVolume", "VideoAudioDuringScrub".
    void setVideoAudioSettings(const VideoAudioSettings& settings);

    // The JSON value stored as data under the key, or the fallback when the key is absent or
    // its bytes do not decode into T.
    template <class T>
    T decoded(const QString& key, const T& fallback) const {
        const auto data = m_defaults->dataValue(key);
        if (!data) {
            return fallback;
        }
        const auto json = JsonText::parse(*data);
        if (json.is_discarded()) {
            return fallback;
        }
        try {
            T value{};
            from_json(json, value);
            return value;
        } catch (const std::exception&) {
            return fallback;
        }
    }

    // The stored reading when the key holds anything, else the default. A stored number
    // that is not finite counts as absent: such a value could never be written to a project.
    double storedDouble(const QString& key, double defaultValue) const;
    bool storedBool(const QString& key, bool defaultValue) const;

private:
    // The settings' JSON text; an embedded image is encoded once and its text reused while the
    // same bytes come again, as they do on every step of a slider drag.
    std::optional<QByteArray> imageWatermarkJson(const ImageWatermarkSettings& settings);

    UserDefaults* m_defaults;
    QByteArray m_encodedImageBytes;
    QByteArray m_encodedImageText;
};
