/*
 * Changes the picture, sound, overlay, watermark and waveform settings, and passes each result to
 * the player engine or controller that uses it. A change starts from a copy of the current
 * settings, so fields the caller leaves alone keep their values, and the copy is normalized before
 * use. storeOrMark then decides where the change is kept: an open document is marked as changed,
 * and without one the value goes to the settings store. The timecode overlay and both watermarks
 * stop early when the normalized result equals what their controller holds, while picture, audio
 * and waveform changes go through every time.
 */
#include "Model/AppModel.h"

#include "Overlay/WatermarkImageError.h"
#include "Overlay/WatermarkImageLoader.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>

// ---------------------------------------------------------------- settings operations

void AppModel::storeOrMark(const std::function<void()>& store) {
    // With a document open the store function is not run at all, so settings changed inside a
    // project don't overwrite the ones kept for work without a project. The function is either
    // called before this returns or dropped, which is why callers may let it capture their local
    // variables by reference.
    if (m_document) {
        noteProjectChanged();
        return;
    }
    store();
}

// Publishing comes first because both the store function and the player call below read
// m_pictureAdjustments, not the argument. The argument is used as given: a caller with unchecked
// numbers has to normalize them first, as updatePictureAdjustments does.
void AppModel::applyPictureAdjustments(const PictureAdjustments& adjustments) {
    publish(m_pictureAdjustments, adjustments, &AppModel::pictureAdjustmentsChanged);
    storeOrMark([this] {
        UserDefaults& defaults = m_settingsStore.defaults();
        // The three values live under separate keys, so one adjustment makes three set calls, each
        // asking for a coalesced file write.
        const auto write = UserDefaults::FileWrite::coalesced;
        (void)defaults.set(QStringLiteral("PictureBrightness"), m_pictureAdjustments.brightness,
                           write);
        (void)defaults.set(QStringLiteral("PictureContrast"), m_pictureAdjustments.contrast, write);
        (void)defaults.set(QStringLiteral("PictureSaturation"), m_pictureAdjustments.saturation,
                           write);
    });
    m_playerEngine->setPictureAdjustments(m_pictureAdjustments);
}

// An absent argument means "keep the current value", while a given zero is a real value. For
// example, a call with brightness 0.0 and nothing else sets brightness to 0.0 and leaves contrast
// and saturation as they were. The merged result is normalized as a whole, not argument by
// argument.
void AppModel::updatePictureAdjustments(std::optional<double> brightness,
                                        std::optional<double> contrast,
                                        std::optional<double> saturation) {
    PictureAdjustments adjusted = m_pictureAdjustments;
    adjusted.brightness = brightness.value_or(adjusted.brightness);
    adjusted.contrast = contrast.value_or(adjusted.contrast);
    adjusted.saturation = saturation.value_or(adjusted.saturation);
    applyPictureAdjustments(adjusted.normalized());
}

void AppModel::resetPictureAdjustments() {
    applyPictureAdjustments(PictureAdjustments::standard());
}

// Arguments left out keep their current values, so a mute button can pass isMuted alone without
// touching the volume.
void AppModel::updateVideoAudioSettings(std::optional<bool> isEnabled, std::optional<bool> isMuted,
                                        std::optional<double> volume,
                                        std::optional<bool> playsDuringScrub) {
    VideoAudioSettings settings = m_videoAudioSettings;
    settings.isEnabled = isEnabled.value_or(settings.isEnabled);
    settings.isMuted = isMuted.value_or(settings.isMuted);
    settings.volume = volume.value_or(settings.volume);
    settings.playsDuringScrub = playsDuringScrub.value_or(settings.playsDuringScrub);
    // The member must hold the new settings before the next two lines, since both the store
    // function and the player engine are given m_videoAudioSettings.
    publish(m_videoAudioSettings, settings.normalized(), &AppModel::videoAudioSettingsChanged);
    storeOrMark([this] { m_settingsStore.setVideoAudioSettings(m_videoAudioSettings); });
    m_playerEngine->setAudioSettings(m_videoAudioSettings);
}

// The edit works on a copy, and the comparison is made after normalizing. A request that
// normalizing brings back to the present value therefore neither marks the project nor reaches the
// controller.
void AppModel::updateTimecodeOverlaySettings(
    const std::function<void(TimecodeOverlaySettings&)>& edit) {
    TimecodeOverlaySettings settings = m_timecodeOverlayController->settings();
    edit(settings);
    settings = settings.normalized();
    if (settings == m_timecodeOverlayController->settings()) {
        return;
    }
    storeOrMark([&] { m_settingsStore.setTimecodeOverlaySettings(settings); });
    // Marking the project changed may have let an observer write the settings meanwhile.
    if (m_timecodeOverlayController->settings() != settings) {
        m_timecodeOverlayController->setSettings(settings);
    }
}

void AppModel::setTimecodeOverlayEnabled(bool isEnabled) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.isEnabled = isEnabled; });
}

void AppModel::setTimecodeOverlayStyle(TimecodeOverlayStyle style) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.style = style; });
}

void AppModel::setTimecodeOverlayPosition(OverlayPosition position) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.position = position; });
}

void AppModel::setTimecodeOverlayFontSize(double fontSize) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.fontSize = fontSize; });
}

void AppModel::setTimecodeOverlayOpacity(double opacity) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.opacity = opacity; });
}

// Same pattern as for the timecode overlay, but the controller is updated without a second
// comparison. When the store function runs, the controller still holds the old settings, so the
// function has to use the local copy.
void AppModel::updateImageWatermarkSettings(
    const std::function<void(ImageWatermarkSettings&)>& edit) {
    ImageWatermarkSettings settings = m_imageWatermarkController->settings();
    edit(settings);
    settings = settings.normalized();
    if (settings == m_imageWatermarkController->settings()) {
        return;
    }
    storeOrMark([&] { m_settingsStore.setImageWatermarkSettings(settings); });
    m_imageWatermarkController->updateSettings(settings);
}

// A rejected file leaves the present watermark as it is, because the settings are edited only at
// the very end. Failing to make a bookmark or to read the image doesn't reject the file: the
// source then simply lacks that part and still carries the path and name.
void AppModel::setImageWatermarkFile(const QString& path) {
    const QFileInfo file(path);
    const QString extension = file.suffix();
    // Only the part after the last dot counts, compared in lower case: "logo.final.PNG" is looked
    // up as "png". The error message gets the extension as it was written.
    if (!WatermarkImageLoader::supportedExtensions().contains(extension.toLower())) {
        publish(m_errorMessage,
                std::optional<QString>(
                    WatermarkImageError::unsupportedFormat(extension).englishMessage()),
                &AppModel::errorMessageChanged);
        log([&] {
            return QStringLiteral("image watermark rejected path=") + path +
                   QStringLiteral(" reason=unsupported format");
        });
        return;
    }
    WatermarkImageSource source;
    source.displayName = file.fileName();
    source.path = path;
    // A security-scoped bookmark is preferred, and a plain one is tried only when that can't be
    // made. If both fail, the bookmark stays unset and the path alone refers to the file.
    if (auto scoped =
            m_bookmarkCalls.create(path, FileBookmark::CreationOption::withSecurityScope)) {
        source.bookmark = *scoped;
    } else if (auto plain = m_bookmarkCalls.create(path, FileBookmark::CreationOption::none)) {
        source.bookmark = *plain;
    }
    // Only a regular file is read, and never more than can be embedded: a larger one keeps
    // its reference but travels without its bytes.
    QFile image(path);
    if (file.isFile() && file.size() <= WatermarkImageSource::maximumEmbeddedBytes &&
        image.open(QIODevice::ReadOnly)) {
        // One byte more than the limit is requested because the file may have grown since its size
        // was tested. If it now exceeds the limit, the read returns limit + 1 bytes and the test
        // below drops them, instead of embedding an image cut off at the limit.
        QByteArray bytes = image.read(WatermarkImageSource::maximumEmbeddedBytes + 1);
        if (image.error() == QFileDevice::NoError &&
            bytes.size() <= WatermarkImageSource::maximumEmbeddedBytes) {
            source.embeddedData = std::move(bytes);
        }
    }
    // Source and switch are set in one edit, so they are kept together and choosing a file also
    // turns on a watermark that was off.
    updateImageWatermarkSettings([&](ImageWatermarkSettings& s) {
        s.source = source;
        s.isEnabled = true;
    });
}

void AppModel::clearImageWatermarkFile() {
    updateImageWatermarkSettings([](ImageWatermarkSettings& s) {
        s.source.reset();
        s.isEnabled = false;
    });
}

void AppModel::setImageWatermarkScaleMode(WatermarkScaleMode mode) {
    updateImageWatermarkSettings([mode](ImageWatermarkSettings& s) {
        // This must look at the old mode, so it comes before the assignment. Leaving manual mode
        // with an opacity of 0.6 that was never set through setImageWatermarkOpacity gives 0.15;
        // with hasCustomOpacity set, 0.6 stays. Switching between two modes other than manual
        // leaves the opacity alone.
        if (s.scaleMode == WatermarkScaleMode::manual && mode != WatermarkScaleMode::manual &&
            !s.hasCustomOpacity) {
            s.opacity = 0.15;
        }
        s.scaleMode = mode;
    });
}

// The flag records that this opacity was chosen explicitly, which keeps setImageWatermarkScaleMode
// from replacing it later.
void AppModel::setImageWatermarkOpacity(double opacity) {
    updateImageWatermarkSettings([opacity](ImageWatermarkSettings& s) {
        s.opacity = opacity;
        s.hasCustomOpacity = true;
    });
}

void AppModel::updateTextWatermarkSettings(
    const std::function<void(TextWatermarkSettings&)>& edit) {
    TextWatermarkSettings settings = m_textWatermarkController->settings();
    edit(settings);
    settings = settings.normalized();
    if (settings == m_textWatermarkController->settings()) {
        return;
    }
    storeOrMark([&] { m_settingsStore.setTextWatermarkSettings(settings); });
    m_textWatermarkController->updateSettings(settings);
}

void AppModel::setWaveformSettings(const std::function<void(WaveformSettings&)>& edit) {
    WaveformSettings settings = m_waveformController->settings();
    edit(settings);
    settings = settings.normalized();
    // No test for an unchanged value: the same settings are kept (or mark the project) again.
    storeOrMark([&] { m_settingsStore.setWaveformSettings(settings); });
    m_waveformController->updateSettings(settings);
}

void AppModel::setWaveformEnabled(bool isEnabled) {
    setWaveformSettings([&](WaveformSettings& s) { s.isEnabled = isEnabled; });
}

void AppModel::setWaveformSpectralColorsEnabled(bool usesSpectralColors) {
    setWaveformSettings([&](WaveformSettings& s) { s.usesSpectralColors = usesSpectralColors; });
}

void AppModel::setWaveformOpacity(double opacity) {
    setWaveformSettings([&](WaveformSettings& s) { s.opacity = opacity; });
}

void AppModel::setWaveformHeight(double heightRatio) {
    setWaveformSettings([&](WaveformSettings& s) { s.heightRatio = heightRatio; });
}

void AppModel::setWaveformVisibleTimeRange(WaveformVisibleTimeRange range) {
    setWaveformSettings([&](WaveformSettings& s) { s.visibleTimeRange = range; });
}

// The position is snapped before the shared path normalizes it, so the stored value and the one
// the controller draws with are the same snapped value.
void AppModel::setWaveformVerticalPosition(double position) {
    setWaveformSettings(
        [&](WaveformSettings& s) { s.verticalPosition = WaveformBaselineSnap::snapped(position); });
}

void AppModel::setWaveformBackdropOpacity(double opacity) {
    setWaveformSettings([&](WaveformSettings& s) { s.backdropOpacity = opacity; });
}
