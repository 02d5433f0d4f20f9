/*
 * Saves the current overlay settings as named presets and brings presets back into the controllers
 * and the settings store. Saving goes from captureOverlayPreset to the preset store; applying
 * loads an entry and hands it to apply, which treats its sections independently, so one bad
 * section does not stop the rest. The preset store holds the files, while the model publishes its
 * listing, the name of the current preset and the one applied at startup. Operations that change
 * the files publish the listing again afterwards.
 */
#include "Model/AppModel.h"

#include "Overlay/WatermarkImageResolver.h"

#include <QFileInfo>
#include <exception>

// ---------------------------------------------------------------- overlay presets

void AppModel::showError(const QString& message) {
    publish(m_errorMessage, std::optional<QString>(message), &AppModel::errorMessageChanged);
}

void AppModel::publishOverlayPresets() {
    publish(m_overlayPresets, m_overlayPresetStore->listing(), &AppModel::overlayPresetsChanged);
}

std::optional<OverlayPreset> AppModel::captureOverlayPreset(bool includesWaveform,
                                                            bool includesPicture) const {
    // The timecode and both watermarks are always captured, waveform and picture on request. If
    // one of those two cannot be encoded, it is left out and the preset is still made.
    OverlayPresetPayload payload;
    payload.timecode = m_timecodeOverlayController->settings();
    payload.imageWatermark = m_imageWatermarkController->settings();
    payload.textWatermark = m_textWatermarkController->settings();
    try {
        if (includesWaveform) {
            payload.waveform = JSONValue::encode(m_waveformController->settings());
        }
    } catch (const std::exception&) {
        payload.waveform.reset();
    }
    try {
        if (includesPicture) {
            payload.picture = JSONValue::encode(m_pictureAdjustments);
        }
    } catch (const std::exception&) {
        payload.picture.reset();
    }
    // The result is empty when no preset can be made from the payload; saveOverlayPreset turns
    // that into an error message.
    auto preset = OverlayPreset::make(payload);
    if (!preset) {
        return std::nullopt;
    }
    return *std::move(preset);
}

void AppModel::saveOverlayPreset(const QString& name, bool includesWaveform, bool includesPicture) {
    const std::optional<OverlayPreset> preset =
        captureOverlayPreset(includesWaveform, includesPicture);
    if (!preset) {
        showError(QStringLiteral("The current settings could not be written to a preset."));
        return;
    }
    if (auto saved = m_overlayPresetStore->save(*preset, name); !saved) {
        showError(saved.error().description(currentLanguage()));
        return;
    }
    // The sanitized name is published rather than the typed one, because renaming and deleting
    // compare it with the name of a store entry.
    publish(m_currentOverlayPresetName, std::optional<QString>(OverlayPresetStore::sanitized(name)),
            &AppModel::currentOverlayPresetNameChanged);
    publishOverlayPresets();
}

void AppModel::applyOverlayPreset(const OverlayPresetEntry& entry) {
    auto preset = m_overlayPresetStore->load(entry);
    if (!preset) {
        showError(preset.error().description(currentLanguage()));
        return;
    }
    // The preset file's folder is passed on so that an image lying beside it can be found; an
    // entry without a file has no such folder.
    std::optional<QString> folder;
    if (entry.url) {
        folder = QFileInfo(*entry.url).absolutePath();
    }
    apply(*preset, folder);
    // Published even if apply had to leave sections out; a preset that failed to load never gets
    // this far.
    publish(m_currentOverlayPresetName, std::optional<QString>(entry.name),
            &AppModel::currentOverlayPresetNameChanged);
}

// Sections absent from the payload leave their settings untouched. Problems are gathered along the
// way and shown together at the end, so a later message does not replace an earlier one.
void AppModel::apply(const OverlayPreset& preset, const std::optional<QString>& baseDirectory) {
    OverlayPresetPayload current;
    current.timecode = m_timecodeOverlayController->settings();
    current.imageWatermark = m_imageWatermarkController->settings();
    current.textWatermark = m_textWatermarkController->settings();
    QStringList problems;
    // Reading the sections may report several errors; each is recorded with its section's name in
    // front.
    const OverlayPresetPayload applied =
        preset.payload(current, [&problems](OverlayPresetSection section, const QString& error) {
            problems << OverlayPresetSections::name(section) + QStringLiteral(": ") + error;
        });

    if (applied.timecode) {
        updateTimecodeOverlaySettings(
            [&](TimecodeOverlaySettings& settings) { settings = *applied.timecode; });
    }
    if (applied.imageWatermark) {
        ImageWatermarkSettings image = *applied.imageWatermark;
        if (image.source) {
            const auto resolved =
                WatermarkImageResolver::resolve(*image.source, baseDirectory, m_bookmarkCalls);
            // An image that cannot be found is switched off and loses its source, while the
            // section's other settings still apply.
            if (!resolved) {
                problems << resolved.error().englishMessage();
                image.isEnabled = false;
                image.source.reset();
            }
        }
        image = image.normalized();
        // Compared after normalizing, so values that differ merely by being out of range cause no
        // write. The controller is updated in either case, since the folder may have changed
        // although the settings are equal.
        if (image != m_imageWatermarkController->settings()) {
            storeOrMark([&] { m_settingsStore.setImageWatermarkSettings(image); });
        }
        // The image may lie beside the preset file: the controller looks there as well, as the
        // check above did, for as long as this stays the source.
        m_imageWatermarkController->updateSettings(image, baseDirectory);
    }
    if (applied.textWatermark) {
        updateTextWatermarkSettings(
            [&](TextWatermarkSettings& settings) { settings = *applied.textWatermark; });
    }
    if (applied.waveform) {
        try {
            // The section is combined with the current settings before decoding. An exception in
            // either step comes before the store and the controller are touched, so both keep
            // their values.
            const JSONValue merged =
                applied.waveform->merged(JSONValue::encode(m_waveformController->settings()));
            const WaveformSettings waveform = merged.decode<WaveformSettings>();
            storeOrMark([&] { m_settingsStore.setWaveformSettings(waveform); });
            m_waveformController->updateSettings(waveform);
        } catch (const std::exception&) {
            // A waveform section that does not decode is left out silently.
        }
    }
    if (applied.picture) {
        // Decoded inside the try but applied outside it, so that an exception thrown while
        // applying is not swallowed as a decoding error.
        std::optional<PictureAdjustments> picture;
        try {
            picture = applied.picture->decode<PictureAdjustments>();
        } catch (const std::exception&) {
            // Likewise a picture section.
        }
        if (picture) {
            // Brought into the ranges the sliders allow, as every other picture change is.
            applyPictureAdjustments(picture->normalized());
        }
    }

    if (!problems.isEmpty()) {
        // Two problems A and B end up as "The preset was applied without: A; B".
        const QString joined = problems.join(QStringLiteral("; "));
        log([&] { return QStringLiteral("overlay preset applied with problems: ") + joined; });
        showError(QStringLiteral("The preset was applied without: ") + joined);
    }
}

void AppModel::importOverlayPreset(const QString& path) {
    auto entry = m_overlayPresetStore->importPreset(path);
    if (!entry) {
        showError(entry.error().description(currentLanguage()));
        return;
    }
    // The imported preset is listed before it is applied, so the name published by
    // applyOverlayPreset already has its entry.
    publishOverlayPresets();
    applyOverlayPreset(*entry);
}

void AppModel::renameOverlayPreset(const OverlayPresetEntry& entry, const QString& name) {
    if (auto renamed = m_overlayPresetStore->rename(entry, name); !renamed) {
        showError(renamed.error().description(currentLanguage()));
        return;
    }
    // The entry still carries the old name, which is what the current name is compared with. If
    // another preset is current, its name stays.
    if (m_currentOverlayPresetName == entry.name) {
        publish(m_currentOverlayPresetName,
                std::optional<QString>(OverlayPresetStore::sanitized(name)),
                &AppModel::currentOverlayPresetNameChanged);
    }
    publishOverlayPresets();
}

void AppModel::deleteOverlayPreset(const OverlayPresetEntry& entry) {
    if (auto removed = m_overlayPresetStore->remove(entry); !removed) {
        showError(removed.error().description(currentLanguage()));
        return;
    }
    // Deleting the current preset clears its name but leaves the applied settings as they are.
    if (m_currentOverlayPresetName == entry.name) {
        publish(m_currentOverlayPresetName, std::optional<QString>(),
                &AppModel::currentOverlayPresetNameChanged);
    }
    // Cleared through the setter, so that the stored choice goes along with the published one and
    // the next start does not look for a deleted preset.
    if (m_startupOverlayPresetName == entry.name) {
        setStartupOverlayPresetName(std::nullopt);
    }
    // Published last, because entry may be an element of the list that is replaced here.
    publishOverlayPresets();
}

// An empty name means the same as none, and both the store and the published value then hold no
// name.
void AppModel::setStartupOverlayPresetName(const std::optional<QString>& name) {
    const std::optional<QString> chosen =
        name && !name->isEmpty() ? name : std::optional<QString>();
    m_settingsStore.setStartupOverlayPresetName(chosen);
    publish(m_startupOverlayPresetName, chosen, &AppModel::startupOverlayPresetNameChanged);
}

void AppModel::reloadOverlayPresets() {
    publishOverlayPresets();
}

void AppModel::revealOverlayPresetFolder() {
    // A folder that cannot be made is still asked for: the file manager says what it finds.
    (void)m_overlayPresetStore->ensureDirectoryExists();
    m_revealInFileManager(m_overlayPresetStore->directory());
}

// Looks through the published list, so the presets must have been published before this is called.
// A name that matches no entry is passed over without a message.
void AppModel::applyStartupOverlayPresetIfRequested() {
    if (!m_startupOverlayPresetName) {
        return;
    }
    for (const OverlayPresetEntry& entry : m_overlayPresets) {
        if (entry.name == *m_startupOverlayPresetName) {
            applyOverlayPreset(entry);
            return;
        }
    }
}
