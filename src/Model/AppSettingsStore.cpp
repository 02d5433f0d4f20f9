#include "Model/AppSettingsStore.h"

#include <cmath>

namespace {

const QString waveformEnabledKey = QStringLiteral("WaveformEnabled");
const QString waveformSpectralKey = QStringLiteral("WaveformSpectralColorsEnabled");
const QString waveformOpacityKey = QStringLiteral("WaveformOpacity");
const QString waveformHeightKey = QStringLiteral("WaveformHeight");
const QString waveformRangeKey = QStringLiteral("WaveformVisibleTimeRange");
const QString waveformPositionKey = QStringLiteral("WaveformVerticalPosition");
const QString waveformBackdropKey = QStringLiteral("WaveformBackdropOpacity");

} // namespace

double AppSettingsStore::storedDouble(const QString& key, double defaultValue) const {
    if (!m_defaults->contains(key)) {
        return defaultValue;
    }
    const double value = m_defaults->plainReal(key);
    return std::isfinite(value) ? value : defaultValue;
}

bool AppSettingsStore::storedBool(const QString& key, bool defaultValue) const {
    if (!m_defaults->contains(key)) {
        return defaultValue;
    }
    return m_defaults->plainBool(key);
}

WaveformSettings AppSettingsStore::waveformSettings() const {
    WaveformSettings settings;
    const int64_t seconds =
        m_defaults->contains(waveformRangeKey) ? m_defaults->plainInteger(waveformRangeKey) : 10;
    settings.visibleTimeRange = WaveformVisibleTimeRanges::fromRawValue(seconds).value_or(
        WaveformVisibleTimeRange::tenSeconds);
    settings.isEnabled = storedBool(waveformEnabledKey, true);
    settings.usesSpectralColors = storedBool(waveformSpectralKey, true);
    settings.opacity = storedDouble(waveformOpacityKey, 0.6);
    settings.heightRatio = storedDouble(waveformHeightKey, 0.22);
    settings.verticalPosition = storedDouble(waveformPositionKey, 0.5);
    settings.backdropOpacity = storedDouble(waveformBackdropKey, 0.0);
    return settings.normalized();
}

TimecodeOverlaySettings AppSettingsStore::timecodeOverlaySettings() const {
    return TimecodeOverlaySettings::fromUserDefaults(*m_defaults);
}

PictureAdjustments AppSettingsStore::pictureAdjustments() const {
    return PictureAdjustments{storedDouble(QStringLiteral("PictureBrightness"), 0.0),
                              storedDouble(QStringLiteral("PictureContrast"), 1.0),
                              storedDouble(QStringLiteral("PictureSaturation"), 1.0)}
        .normalized();
}

VideoAudioSettings AppSettingsStore::videoAudioSettings() const {
    VideoAudioSettings settings;
    settings.isEnabled = m_defaults->plainBool(QStringLiteral("VideoAudioEnabled"));
    settings.isMuted = m_defaults->plainBool(QStringLiteral("VideoAudioMuted"));
    settings.playsDuringScrub = m_defaults->plainBool(QStringLiteral("VideoAudioDuringScrub"));
    settings.volume = storedDouble(QStringLiteral("VideoAudioVolume"), 1.0);
    return settings.normalized();
}

PictureNavigatorSnap AppSettingsStore::pictureNavigatorSnap() const {
    const auto text = m_defaults->stringValue(QStringLiteral("PictureNavigatorSnap"));
    if (!text) {
        return PictureNavigatorSnap::tenMinutes;
    }
    return PictureNavigatorSnaps::fromRawValue(*text).value_or(PictureNavigatorSnap::tenMinutes);
}
