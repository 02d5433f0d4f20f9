#pragma once

#include "Navigator/PictureNavigatorSnap.h"
#include "Overlay/TimecodeOverlaySettings.h"
#include "Platform/JsonText.h"
#include "Platform/UserDefaults.h"
#include "Playback/PictureAdjustments.h"
#include "Playback/VideoAudioSettings.h"
#include "Waveform/WaveformModels.h"

#include <QString>
#include <nlohmann/json.hpp>

// Typed access to the settings kept in user defaults. A default applies only when a key is
// absent, so a stored 0 or false stays; numbers are brought into their ranges on reading.
// Nothing is cached: every getter reads the defaults afresh. No getter fails.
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
    UserDefaults* m_defaults;
};
