/*
 * Turns edits, sessions and overlay presets into settings for the player, the overlay controllers
 * and the waveform. Picture, audio and navigator snap values live in fields here and are published
 * through PublishedValue::set, while timecode, watermark and waveform settings are read from their
 * controllers before an edit. storeOrMark decides where an edit is kept; adopt goes round it, so
 * taking a session is not itself an edit. Presets are captured from the same live settings.
 * publishOverlayPresets has to run before applyStartupOverlayPresetIfRequested, which searches
 * only the published list.
 */
#include "Model/SettingsService.h"

#include "Model/AppSettingsStore.h"
#include "Model/OpenProjectState.h"
#include "Overlay/ImageWatermarkController.h"
#include "Overlay/TextWatermarkController.h"
#include "Overlay/TimecodeOverlayController.h"
#include "Overlay/WatermarkImageError.h"
#include "Overlay/WatermarkImageLoader.h"
#include "Overlay/WatermarkImageResolver.h"
#include "Platform/UserDefaults.h"
#include "Playback/VideoPlayerEngine.h"
#include "Waveform/WaveformFeatureController.h"

#include <QByteArray>
#include <QFile>
#include <QFileInfo>
#include <exception>

// The values read here are assigned without a signal, as no listener can be connected yet. The
// timecode, watermark and waveform controllers get no settings from this constructor, and the
// preset list stays empty until publishOverlayPresets runs.
SettingsService::SettingsService(AppSettingsStore& settingsStore, UserDefaults& standardDefaults,
                                 OpenProjectState& openProject, Components components, ModelLog log,
                                 FileBookmark::Calls bookmarkCalls,
                                 std::function<void(const QString& path)> revealInFileManager,
                                 QObject* parent)
    : QObject(parent)
    , m_settingsStore(settingsStore)
    , m_standardDefaults(standardDefaults)
    , m_openProject(openProject)
    , m_components(components)
    , m_log(log)
    , m_bookmarkCalls(std::move(bookmarkCalls))
    , m_revealInFileManager(std::move(revealInFileManager))
    , m_language(settingsStore.defaults()) {
    connect(&m_language, &PublishedAppLanguage::languageChanged, this,
            &SettingsService::languageChanged);
    // The settings this run starts with.
    m_startupOverlayPresetName = m_settingsStore.startupOverlayPresetName();
    m_debugLoggingEnabled =
        m_settingsStore.defaults().plainBool(QStringLiteral("DebugLoggingEnabled"));
    // The stored settings are read in the shape of a session; the empty timeline only fills the
    // parameter.
    const ProjectSession session = ProjectSession::unnamed(m_settingsStore, VideoTimeline());
    m_pictureAdjustments = session.picture;
    m_pictureNavigatorSnap = session.navigatorSnap;
    m_videoAudioSettings = session.audio;
    m_overlaySettings = session.overlay;

    m_components.playerEngine.setAudioSettings(m_videoAudioSettings);
    m_components.playerEngine.setPictureAdjustments(m_pictureAdjustments);
}

SettingsService::~SettingsService() = default;

// ---------------------------------------------------------------- the session

void SettingsService::fillSession(ProjectSession& session) const {
    // The whole overlay section is copied first and its three live parts are then overwritten from
    // the controllers. The other order would save the copies held here, which edits do not update.
    session.overlay = m_overlaySettings;
    session.overlay.timecode = m_components.timecodeOverlay.settings();
    session.overlay.textWatermark = m_components.textWatermark.settings();
    session.overlay.imageWatermark = m_components.imageWatermark.settings();
    session.picture = m_pictureAdjustments;
    session.audio = m_videoAudioSettings;
    session.waveform = m_components.waveform.settings();
    session.navigatorSnap = m_pictureNavigatorSnap;
}

// Goes round storeOrMark, so taking a session does not mark the project changed. Each field is set
// and published before the player is called: a listener that reads this service on the signal
// finds the new value, while the player may still hold the old one.
void SettingsService::adopt(const ProjectSession& session) {
    m_overlaySettings = session.overlay;
    // In range, as at start; the controller tells its observers only when the settings differ.
    m_components.timecodeOverlay.setSettings(session.overlay.timecode.normalized());
    // Normalised by the controller, which does nothing when they are its settings already.
    m_components.textWatermark.updateSettings(session.overlay.textWatermark);
    // Normalised there; the image is loaded again only when the source differs.
    m_components.imageWatermark.updateSettings(session.overlay.imageWatermark);
    // Values from a file are brought into range before they reach the player.
    PublishedValue::set(*this, m_pictureAdjustments, session.picture.normalized(),
                        &SettingsService::pictureAdjustmentsChanged);
    m_components.playerEngine.setPictureAdjustments(m_pictureAdjustments);
    PublishedValue::set(*this, m_videoAudioSettings, session.audio.normalized(),
                        &SettingsService::videoAudioSettingsChanged);
    m_components.playerEngine.setAudioSettings(m_videoAudioSettings);
    m_components.waveform.updateSettings(session.waveform);
    PublishedValue::set(*this, m_pictureNavigatorSnap, session.navigatorSnap,
                        &SettingsService::pictureNavigatorSnapChanged);
}

// ---------------------------------------------------------------- the diagnostics switch

void SettingsService::setDebugLoggingEnabled(bool enabled) {
    PublishedValue::set(*this, m_debugLoggingEnabled, enabled,
                        &SettingsService::debugLoggingEnabledChanged);
    m_log.logger().setEnabled(enabled);
    (void)m_standardDefaults.set(QStringLiteral("DebugLoggingEnabled"), enabled);
    // The logger is switched first, so this is the first line written after turning it on.
    if (enabled) {
        m_log([] { return QStringLiteral("Diagnostics enabled"); });
    }
}

// ---------------------------------------------------------------- settings operations

void SettingsService::setPictureNavigatorSnap(PictureNavigatorSnap snap) {
    // The snap is handed to no component in this class: its users read it or follow the signal.
    // The branch below is storeOrMark's choice written out, and it runs for an equal value too.
    PublishedValue::set(*this, m_pictureNavigatorSnap, snap,
                        &SettingsService::pictureNavigatorSnapChanged);
    if (!m_openProject.isProjectOpen()) {
        (void)m_settingsStore.defaults().set(QStringLiteral("PictureNavigatorSnap"),
                                             PictureNavigatorSnaps::texts.text(snap));
    } else {
        m_openProject.noteProjectChanged();
    }
}

// The callback runs, if at all, before this returns, so callers may capture locals by reference.
// Code after the call must allow for observers that react to the marking by changing settings
// themselves.
void SettingsService::storeOrMark(const std::function<void()>& store) {
    if (m_openProject.isProjectOpen()) {
        m_openProject.noteProjectChanged();
        // Leaving here keeps a project's settings out of the user defaults, from which the next
        // run takes its starting values.
        return;
    }
    store();
}

void SettingsService::applyPictureAdjustments(const PictureAdjustments& adjustments) {
    PublishedValue::set(*this, m_pictureAdjustments, adjustments,
                        &SettingsService::pictureAdjustmentsChanged);
    // The field must be set before this call, because the callback reads the field and not the
    // argument.
    storeOrMark([this] {
        UserDefaults& defaults = m_settingsStore.defaults();
        const auto write = UserDefaults::FileWrite::coalesced;
        (void)defaults.set(QStringLiteral("PictureBrightness"), m_pictureAdjustments.brightness,
                           write);
        (void)defaults.set(QStringLiteral("PictureContrast"), m_pictureAdjustments.contrast, write);
        (void)defaults.set(QStringLiteral("PictureSaturation"), m_pictureAdjustments.saturation,
                           write);
    });
    // Reads the field again: should a listener have changed it while the project was being marked,
    // the player gets the newer value and not this call's argument.
    m_components.playerEngine.setPictureAdjustments(m_pictureAdjustments);
}

// Works on a copy of the current values, so a call with only a contrast leaves brightness and
// saturation as they are. Normalising comes once, after the three are in place.
void SettingsService::updatePictureAdjustments(std::optional<double> brightness,
                                               std::optional<double> contrast,
                                               std::optional<double> saturation) {
    PictureAdjustments adjusted = m_pictureAdjustments;
    adjusted.brightness = brightness.value_or(adjusted.brightness);
    adjusted.contrast = contrast.value_or(adjusted.contrast);
    adjusted.saturation = saturation.value_or(adjusted.saturation);
    applyPictureAdjustments(adjusted.normalized());
}

void SettingsService::resetPictureAdjustments() {
    applyPictureAdjustments(PictureAdjustments::standard());
}

void SettingsService::updateVideoAudioSettings(std::optional<bool> isEnabled,
                                               std::optional<bool> isMuted,
                                               std::optional<double> volume,
                                               std::optional<bool> playsDuringScrub) {
    VideoAudioSettings settings = m_videoAudioSettings;
    settings.isEnabled = isEnabled.value_or(settings.isEnabled);
    settings.isMuted = isMuted.value_or(settings.isMuted);
    settings.volume = volume.value_or(settings.volume);
    settings.playsDuringScrub = playsDuringScrub.value_or(settings.playsDuringScrub);
    // Normalised before it is compared, so a volume that is brought back to the one already held
    // emits nothing. Storing or marking, and the call to the player, still follow.
    PublishedValue::set(*this, m_videoAudioSettings, settings.normalized(),
                        &SettingsService::videoAudioSettingsChanged);
    storeOrMark([this] { m_settingsStore.setVideoAudioSettings(m_videoAudioSettings); });
    m_components.playerEngine.setAudioSettings(m_videoAudioSettings);
}

void SettingsService::updateTimecodeOverlaySettings(
    const std::function<void(TimecodeOverlaySettings&)>& edit) {
    TimecodeOverlaySettings settings = m_components.timecodeOverlay.settings();
    edit(settings);
    settings = settings.normalized();
    // Compared after normalising, so an edit pushed past a limit already reached counts as no
    // change and does not mark the project.
    if (settings == m_components.timecodeOverlay.settings()) {
        return;
    }
    storeOrMark([&] { m_settingsStore.setTimecodeOverlaySettings(settings); });
    // Marking the project changed may have let an observer write the settings meanwhile.
    if (m_components.timecodeOverlay.settings() != settings) {
        m_components.timecodeOverlay.setSettings(settings);
    }
}

// This setter and the four after it change one field and leave range, comparison, storing and the
// controller to updateTimecodeOverlaySettings.
void SettingsService::setTimecodeOverlayEnabled(bool isEnabled) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.isEnabled = isEnabled; });
}

void SettingsService::setTimecodeOverlayStyle(TimecodeOverlayStyle style) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.style = style; });
}

void SettingsService::setTimecodeOverlayPosition(OverlayPosition position) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.position = position; });
}

void SettingsService::setTimecodeOverlayFontSize(double fontSize) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.fontSize = fontSize; });
}

void SettingsService::setTimecodeOverlayOpacity(double opacity) {
    updateTimecodeOverlaySettings([&](TimecodeOverlaySettings& s) { s.opacity = opacity; });
}

// Same course as the timecode update, without the second comparison before the controller is
// called. The controller gets no folder here, unlike in apply, where the image may lie beside a
// preset.
void SettingsService::updateImageWatermarkSettings(
    const std::function<void(ImageWatermarkSettings&)>& edit) {
    ImageWatermarkSettings settings = m_components.imageWatermark.settings();
    edit(settings);
    settings = settings.normalized();
    if (settings == m_components.imageWatermark.settings()) {
        return;
    }
    storeOrMark([&] { m_settingsStore.setImageWatermarkSettings(settings); });
    m_components.imageWatermark.updateSettings(settings);
}

// Checks the type by name alone, then gathers what can bring the image back: its path, a bookmark
// if one can be made, and its bytes if they fit. A missing bookmark or missing bytes do not stop
// the choice.
void SettingsService::setImageWatermarkFile(const QString& path) {
    const QFileInfo file(path);
    const QString extension = file.suffix();
    // Only the part after the last dot counts, in lower case: "Logo.v2.PNG" is looked up as "png",
    // while the message gets "PNG".
    if (!WatermarkImageLoader::supportedExtensions().contains(extension.toLower())) {
        emit errorRaised(WatermarkImageError::unsupportedFormat(extension).englishMessage());
        m_log([&] {
            return QStringLiteral("image watermark rejected path=") + path +
                   QStringLiteral(" reason=unsupported format");
        });
        return;
    }
    WatermarkImageSource source;
    source.displayName = file.fileName();
    source.path = path;
    // A security-scoped bookmark is tried first and a plain one when that fails; with neither, the
    // source still has its path.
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
        // Asks for one byte beyond the limit to catch a file that grew after its size was taken:
        // with a limit of 100 and 130 bytes now there, 101 come back and the test below drops
        // them. A read error drops the bytes too.
        QByteArray bytes = image.read(WatermarkImageSource::maximumEmbeddedBytes + 1);
        if (image.error() == QFileDevice::NoError &&
            bytes.size() <= WatermarkImageSource::maximumEmbeddedBytes) {
            source.embeddedData = std::move(bytes);
        }
    }
    updateImageWatermarkSettings([&](ImageWatermarkSettings& s) {
        s.source = source;
        s.isEnabled = true;
    });
}

// This edit does not touch the opacity, its custom flag or the scale mode, so they carry over to
// the next image.
void SettingsService::clearImageWatermarkFile() {
    updateImageWatermarkSettings([](ImageWatermarkSettings& s) {
        s.source.reset();
        s.isEnabled = false;
    });
}

void SettingsService::setImageWatermarkScaleMode(WatermarkScaleMode mode) {
    updateImageWatermarkSettings([mode](ImageWatermarkSettings& s) {
        // Tested before the mode is assigned, as it needs the old one. From manual at 0.6 with no
        // custom opacity, a fitted mode gives 0.15; going back to manual leaves 0.15, and a change
        // between two other modes leaves the opacity alone.
        if (s.scaleMode == WatermarkScaleMode::manual && mode != WatermarkScaleMode::manual &&
            !s.hasCustomOpacity) {
            s.opacity = 0.15;
        }
        s.scaleMode = mode;
    });
}

// The flag makes setImageWatermarkScaleMode keep this opacity from now on; the other image setters
// do not clear it.
void SettingsService::setImageWatermarkOpacity(double opacity) {
    updateImageWatermarkSettings([opacity](ImageWatermarkSettings& s) {
        s.opacity = opacity;
        s.hasCustomOpacity = true;
    });
}

void SettingsService::updateTextWatermarkSettings(
    const std::function<void(TextWatermarkSettings&)>& edit) {
    TextWatermarkSettings settings = m_components.textWatermark.settings();
    edit(settings);
    settings = settings.normalized();
    if (settings == m_components.textWatermark.settings()) {
        return;
    }
    storeOrMark([&] { m_settingsStore.setTextWatermarkSettings(settings); });
    m_components.textWatermark.updateSettings(settings);
}

// The seven waveform setters share this path, so switching the waveform on when it is already on
// still marks an open project. Sessions and presets do not pass through here.
void SettingsService::setWaveformSettings(const std::function<void(WaveformSettings&)>& edit) {
    WaveformSettings settings = m_components.waveform.settings();
    edit(settings);
    settings = settings.normalized();
    // No test for an unchanged value: the same settings are kept (or mark the project) again.
    storeOrMark([&] { m_settingsStore.setWaveformSettings(settings); });
    m_components.waveform.updateSettings(settings);
}

void SettingsService::setWaveformEnabled(bool isEnabled) {
    setWaveformSettings([&](WaveformSettings& s) { s.isEnabled = isEnabled; });
}

void SettingsService::setWaveformSpectralColorsEnabled(bool usesSpectralColors) {
    setWaveformSettings([&](WaveformSettings& s) { s.usesSpectralColors = usesSpectralColors; });
}

void SettingsService::setWaveformOpacity(double opacity) {
    setWaveformSettings([&](WaveformSettings& s) { s.opacity = opacity; });
}

void SettingsService::setWaveformHeight(double heightRatio) {
    setWaveformSettings([&](WaveformSettings& s) { s.heightRatio = heightRatio; });
}

void SettingsService::setWaveformVisibleTimeRange(WaveformVisibleTimeRange range) {
    setWaveformSettings([&](WaveformSettings& s) { s.visibleTimeRange = range; });
}

// Snaps before the shared normalising step, so the bounds have the last word. Positions from a
// session or a preset are not snapped by this service.
void SettingsService::setWaveformVerticalPosition(double position) {
    setWaveformSettings(
        [&](WaveformSettings& s) { s.verticalPosition = WaveformBaselineSnap::snapped(position); });
}

void SettingsService::setWaveformBackdropOpacity(double opacity) {
    setWaveformSettings([&](WaveformSettings& s) { s.backdropOpacity = opacity; });
}

// ---------------------------------------------------------------- overlay presets

void SettingsService::publishOverlayPresets() {
    // Replaces the whole vector when the fresh listing differs, so a reference to one of its
    // entries must not be used after this call.
    PublishedValue::set(*this, m_overlayPresets, m_components.presetStore.listing(),
                        &SettingsService::overlayPresetsChanged);
}

// The overlays go into the payload as settings, the waveform and picture as JSON. The two
// encodings are tried apart: one that throws is left out and the preset can still be made without
// it.
std::optional<OverlayPreset> SettingsService::captureOverlayPreset(bool includesWaveform,
                                                                   bool includesPicture) const {
    OverlayPresetPayload payload;
    payload.timecode = m_components.timecodeOverlay.settings();
    payload.imageWatermark = m_components.imageWatermark.settings();
    payload.textWatermark = m_components.textWatermark.settings();
    try {
        if (includesWaveform) {
            payload.waveform = JSONValue::encode(m_components.waveform.settings());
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
    auto preset = OverlayPreset::make(payload);
    if (!preset) {
        return std::nullopt;
    }
    return *std::move(preset);
}

void SettingsService::saveOverlayPreset(const QString& name, bool includesWaveform,
                                        bool includesPicture) {
    const std::optional<OverlayPreset> preset =
        captureOverlayPreset(includesWaveform, includesPicture);
    if (!preset) {
        emit errorRaised(QStringLiteral("The current settings could not be written to a preset."));
        return;
    }
    if (auto saved = m_components.presetStore.save(*preset, name); !saved) {
        emit errorRaised(saved.error().description(currentLanguage()));
        return;
    }
    // The sanitised name is published, not the typed one, because rename and delete compare the
    // current name with an entry's name.
    PublishedValue::set(*this, m_currentOverlayPresetName,
                        std::optional<QString>(OverlayPresetStore::sanitized(name)),
                        &SettingsService::currentOverlayPresetNameChanged);
    publishOverlayPresets();
}

void SettingsService::applyOverlayPreset(const OverlayPresetEntry& entry) {
    auto preset = m_components.presetStore.load(entry);
    if (!preset) {
        emit errorRaised(preset.error().description(currentLanguage()));
        return;
    }
    std::optional<QString> folder;
    // An image may lie beside its preset: a url of /presets/night gives the folder /presets.
    // Without a url no folder is passed on.
    if (entry.url) {
        folder = QFileInfo(*entry.url).absolutePath();
    }
    apply(*preset, folder);
    // Reached even when apply had to drop a section, since apply reports its problems itself and
    // returns nothing. A partly applied preset thus becomes the current one.
    PublishedValue::set(*this, m_currentOverlayPresetName, std::optional<QString>(entry.name),
                        &SettingsService::currentOverlayPresetNameChanged);
}

// Goes through the sections in a set order: timecode, image, text, waveform, picture. One already
// kept stays in force when a later one fails, as no step takes it back.
void SettingsService::apply(const OverlayPreset& preset,
                            const std::optional<QString>& baseDirectory) {
    OverlayPresetPayload current;
    current.timecode = m_components.timecodeOverlay.settings();
    current.imageWatermark = m_components.imageWatermark.settings();
    current.textWatermark = m_components.textWatermark.settings();
    QStringList problems;
    const OverlayPresetPayload applied =
        preset.payload(current, [&problems](OverlayPresetSection section, const QString& error) {
            problems << OverlayPresetSections::name(section) + QStringLiteral(": ") + error;
        });

    if (applied.timecode) {
        // The edit replaces the whole copy, so a preset's section gets the same normalising,
        // comparison and storing as an edit by hand.
        updateTimecodeOverlaySettings(
            [&](TimecodeOverlaySettings& settings) { settings = *applied.timecode; });
    }
    // Does not use updateImageWatermarkSettings: that stops when the settings are equal, while
    // here the controller must be told the preset's folder even then.
    if (applied.imageWatermark) {
        ImageWatermarkSettings image = *applied.imageWatermark;
        if (image.source) {
            // Only the success of this lookup is used. When it fails, the source is dropped and
            // the watermark turned off, but the section's other fields, such as opacity and
            // scaling, still apply.
            const auto resolved =
                WatermarkImageResolver::resolve(*image.source, baseDirectory, m_bookmarkCalls);
            if (!resolved) {
                problems << resolved.error().englishMessage();
                image.isEnabled = false;
                image.source.reset();
            }
        }
        image = image.normalized();
        if (image != m_components.imageWatermark.settings()) {
            storeOrMark([&] { m_settingsStore.setImageWatermarkSettings(image); });
        }
        // The image may lie beside the preset file: the controller looks there as well, as the
        // check above did, for as long as this stays the source.
        m_components.imageWatermark.updateSettings(image, baseDirectory);
    }
    if (applied.textWatermark) {
        updateTextWatermarkSettings(
            [&](TextWatermarkSettings& settings) { settings = *applied.textWatermark; });
    }
    if (applied.waveform) {
        try {
            // Merged with the live settings before decoding, so a section need not name every
            // field. Decoding stands before storeOrMark: when it throws, nothing has been kept or
            // handed over.
            const JSONValue merged =
                applied.waveform->merged(JSONValue::encode(m_components.waveform.settings()));
            const WaveformSettings waveform = merged.decode<WaveformSettings>();
            storeOrMark([&] { m_settingsStore.setWaveformSettings(waveform); });
            m_components.waveform.updateSettings(waveform);
        } catch (const std::exception&) {
            // A waveform section that does not decode is left out silently.
        }
    }
    if (applied.picture) {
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

    // Raised once, after the sections that worked are in force; two problems are joined as "first;
    // second".
    if (!problems.isEmpty()) {
        const QString joined = problems.join(QStringLiteral("; "));
        m_log([&] { return QStringLiteral("overlay preset applied with problems: ") + joined; });
        emit errorRaised(QStringLiteral("The preset was applied without: ") + joined);
    }
}

// The entry is this method's own, so replacing the list in between does not disturb it. Listing
// comes first, so that the new preset is offered by the time its name is published as the current
// one.
void SettingsService::importOverlayPreset(const QString& path) {
    auto entry = m_components.presetStore.importPreset(path);
    if (!entry) {
        emit errorRaised(entry.error().description(currentLanguage()));
        return;
    }
    publishOverlayPresets();
    applyOverlayPreset(*entry);
}

void SettingsService::renameOverlayPreset(const OverlayPresetEntry& entry, const QString& name) {
    if (auto renamed = m_components.presetStore.rename(entry, name); !renamed) {
        emit errorRaised(renamed.error().description(currentLanguage()));
        return;
    }
    if (m_currentOverlayPresetName == entry.name) {
        PublishedValue::set(*this, m_currentOverlayPresetName,
                            std::optional<QString>(OverlayPresetStore::sanitized(name)),
                            &SettingsService::currentOverlayPresetNameChanged);
    }
    // Must stay last: entry may refer into the list that this call replaces.
    publishOverlayPresets();
}

void SettingsService::deleteOverlayPreset(const OverlayPresetEntry& entry) {
    if (auto removed = m_components.presetStore.remove(entry); !removed) {
        emit errorRaised(removed.error().description(currentLanguage()));
        return;
    }
    if (m_currentOverlayPresetName == entry.name) {
        PublishedValue::set(*this, m_currentOverlayPresetName, std::optional<QString>(),
                            &SettingsService::currentOverlayPresetNameChanged);
    }
    // Goes through the setter so that the stored choice is removed too; otherwise the next launch
    // would look for a preset that is gone.
    if (m_startupOverlayPresetName == entry.name) {
        setStartupOverlayPresetName(std::nullopt);
    }
    publishOverlayPresets();
}

void SettingsService::setStartupOverlayPresetName(const std::optional<QString>& name) {
    const std::optional<QString> chosen =
        name && !name->isEmpty() ? name : std::optional<QString>();
    // Written to the settings store even while a project is open: fillSession does not put this
    // choice into a session.
    m_settingsStore.setStartupOverlayPresetName(chosen);
    PublishedValue::set(*this, m_startupOverlayPresetName, chosen,
                        &SettingsService::startupOverlayPresetNameChanged);
}

void SettingsService::reloadOverlayPresets() {
    publishOverlayPresets();
}

void SettingsService::revealOverlayPresetFolder() {
    // A folder that cannot be made is still asked for: the file manager says what it finds.
    (void)m_components.presetStore.ensureDirectoryExists();
    m_revealInFileManager(m_components.presetStore.directory());
}

// Searches the published list, so before the first listing nothing is found or applied. A chosen
// name that matches no entry is passed over without an error and stays chosen.
void SettingsService::applyStartupOverlayPresetIfRequested() {
    if (!m_startupOverlayPresetName) {
        return;
    }
    for (const OverlayPresetEntry& entry : m_overlayPresets) {
        if (entry.name == *m_startupOverlayPresetName) {
            applyOverlayPreset(entry);
            // Returning here also keeps the loop from going on over a list that a listener may
            // have replaced during the apply.
            return;
        }
    }
}
