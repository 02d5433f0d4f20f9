/*
 * Turns typed settings into user-defaults entries and back. Getters read the entries, supply a
 * default where one is absent or unusable, and mostly finish with the type's own normalisation, so
 * setters can store values unclamped. Plain values get a key each, while the watermarks are
 * encoded as JSON text and are skipped when encoding fails. Beside the defaults pointer, the store
 * keeps the last embedded image with its Base64 text, which imageWatermarkJson reuses from one
 * call to the next.
 */
#include "Model/AppSettingsStore.h"

#include "Import/ImportSchemeKind.h"
#include "Platform/JsonFields.h"
#include "Timeline/TimelineDefaults.h"

#include <cmath>

namespace {

const QString waveformEnabledKey = QStringLiteral("WaveformEnabled");
const QString waveformSpectralKey = QStringLiteral("WaveformSpectralColorsEnabled");
const QString waveformOpacityKey = QStringLiteral("WaveformOpacity");
const QString waveformHeightKey = QStringLiteral("WaveformHeight");
const QString waveformRangeKey = QStringLiteral("WaveformVisibleTimeRange");
const QString waveformPositionKey = QStringLiteral("WaveformVerticalPosition");
const QString waveformBackdropKey = QStringLiteral("WaveformBackdropOpacity");
const QString imageWatermarkKey = QStringLiteral("OverlayImageWatermark");
const QString textWatermarkKey = QStringLiteral("OverlayTextWatermark");
const QString startupPresetKey = QStringLiteral("OverlayStartupPreset");
const QString importSchemeKindKey = QStringLiteral("ImportSchemeKind");
const QString importSchemeStartKey = QStringLiteral("ImportSchemeStart");
const QString importSchemeStepKey = QStringLiteral("ImportSchemeStep");
const QString defaultWindowSizeKey = QStringLiteral("DefaultWindowSize");

// The value's compact JSON text, or none when it cannot be written (text that is not
// valid UTF-8).
template <class T>
std::optional<QByteArray> compactJson(const T& value) {
    try {
        nlohmann::json json;
        // The unqualified call finds the overload through the argument's type, so T needs a
        // to_json in its own namespace.
        to_json(json, value);
        // dump() throws on invalid UTF-8, so it has to stay inside the try along with the
        // conversion.
        return QByteArray::fromStdString(json.dump());
    } catch (const nlohmann::json::exception&) {
        return std::nullopt;
    }
}

} // namespace

double AppSettingsStore::storedDouble(const QString& key, double defaultValue) const {
    if (!m_defaults->contains(key)) {
        return defaultValue;
    }
    const double value = m_defaults->plainReal(key);
    // NaN compares false with every bound and could slip through a range clamp, so it is replaced
    // here, before a caller normalises.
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
    // The range is stored as a number of seconds. An absent key reads as 10, and a number that
    // names no range, such as 7, ends at tenSeconds as well.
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
    // The values are matched to the fields by position, and all three are doubles, so a changed
    // order would still compile.
    return PictureAdjustments{storedDouble(QStringLiteral("PictureBrightness"), 0.0),
                              storedDouble(QStringLiteral("PictureContrast"), 1.0),
                              storedDouble(QStringLiteral("PictureSaturation"), 1.0)}
        .normalized();
}

VideoAudioSettings AppSettingsStore::videoAudioSettings() const {
    VideoAudioSettings settings;
    // These three flags default to false and need no presence test; the volume defaults to 1 and
    // therefore goes through storedDouble.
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
    // Text that names no snap gets the same result as an absent key.
    return PictureNavigatorSnaps::texts.fromText(*text).value_or(PictureNavigatorSnap::tenMinutes);
}

std::optional<QString> AppSettingsStore::startupOverlayPresetName() const {
    const auto name = m_defaults->stringValue(startupPresetKey);
    if (!name || name->isEmpty()) {
        return std::nullopt;
    }
    return name;
}

ImportSchemeKind AppSettingsStore::importSchemeKind() const {
    // An absent key is looked up as empty text, so absent and unknown values share the path below.
    const auto kind = ImportSchemeKinds::texts.fromText(
        m_defaults->stringValue(importSchemeKindKey).value_or(QString()));
    // An empty optional equals neither kind, so the dereference is reached only when a kind was
    // found.
    if (kind == ImportSchemeKind::fromCurrentTC || kind == ImportSchemeKind::backToBack) {
        return *kind;
    }
    return ImportSchemeKind::hourGrid;
}

std::optional<VideoTimeline> AppSettingsStore::videoTimeline() const {
    return TimelineDefaults::load(*m_defaults);
}

// None of these calls asks for coalescing, so each follows the default write mode of set().
// waveformSettings() brings the numbers into range when they are read back.
void AppSettingsStore::setWaveformSettings(const WaveformSettings& settings) {
    (void)m_defaults->set(waveformEnabledKey, settings.isEnabled);
    (void)m_defaults->set(waveformSpectralKey, settings.usesSpectralColors);
    (void)m_defaults->set(waveformOpacityKey, settings.opacity);
    (void)m_defaults->set(waveformHeightKey, settings.heightRatio);
    (void)m_defaults->set(waveformRangeKey,
                          int64_t{WaveformVisibleTimeRanges::seconds(settings.visibleTimeRange)});
    (void)m_defaults->set(waveformPositionKey, settings.verticalPosition);
    (void)m_defaults->set(waveformBackdropKey, settings.backdropOpacity);
}

void AppSettingsStore::setTimecodeOverlaySettings(const TimecodeOverlaySettings& settings) {
    (void)settings.writeToUserDefaults(*m_defaults, UserDefaults::FileWrite::coalesced);
}

void AppSettingsStore::setImageWatermarkSettings(const ImageWatermarkSettings& settings) {
    // Trimming works on a copy, so the caller's settings keep their image even when the stored
    // ones lose it.
    ImageWatermarkSettings stored = settings;
    // The comparison is strict: an image of exactly the maximum size is still stored.
    if (stored.source && stored.source->embeddedData &&
        stored.source->embeddedData->size() > WatermarkImageSource::maximumEmbeddedBytes) {
        stored.source->embeddedData.reset();
    }
    if (const auto data = imageWatermarkJson(stored)) {
        (void)m_defaults->set(imageWatermarkKey, *data, UserDefaults::FileWrite::coalesced);
    }
}

std::optional<QByteArray>
AppSettingsStore::imageWatermarkJson(const ImageWatermarkSettings& settings) {
    // Without image bytes there is nothing worth caching; the plain encoding serves, and the
    // cached image stays for later.
    if (!settings.source || !settings.source->embeddedData ||
        settings.source->embeddedData->isEmpty()) {
        return compactJson(settings);
    }
    const QByteArray& image = *settings.source->embeddedData;
    // The shared-buffer test costs the same for any image size and settles the usual repeat call.
    // Only a different buffer needs the byte comparison, and equal bytes there still reuse the
    // text.
    if (!image.isSharedWith(m_encodedImageBytes) && image != m_encodedImageBytes) {
        // This shares the buffer instead of copying it. Whoever modifies their own QByteArray
        // later detaches first, so the cached bytes and their text stay in step.
        m_encodedImageBytes = image;
        m_encodedImageText =
            QByteArray::fromStdString(JsonFields::base64(image).get<std::string>());
    }
    // The text is that of the whole value: the image's Base64 needs no escaping, so the place
    // held by a stand-in that cannot occur elsewhere takes it as written. The key is unique in
    // the text, as a quote inside a string is always escaped.
    ImageWatermarkSettings standIn = settings;
    // One byte takes the image's place, so compactJson never encodes the large data. In standard
    // Base64 "-" (0x2D) becomes LQ==.
    standIn.source->embeddedData = QByteArray("-");
    const std::optional<QByteArray> text = compactJson(standIn);
    if (!text) {
        return std::nullopt;
    }
    // This must match the compact dump character for character, with no blank after the colon.
    const QByteArray placeholder =
        QByteArrayLiteral("\"embeddedData\":\"") +
        QByteArray::fromStdString(JsonFields::base64(QByteArray("-")).get<std::string>()) + '"';
    const qsizetype at = text->indexOf(placeholder);
    // If the pattern is not found, the whole value is encoded with the real image: slower, but the
    // same content.
    if (at < 0) {
        return compactJson(settings);
    }
    QByteArray result;
    // Slightly more than needed, since the placeholder drops out, so the appends below do not
    // reallocate.
    result.reserve(text->size() + m_encodedImageText.size());
    result.append(text->constData(), at);
    result.append(QByteArrayLiteral("\"embeddedData\":\""));
    result.append(m_encodedImageText);
    result.append('"');
    // The tail starts just past the placeholder. In {"embeddedData":"LQ==","x":1} the placeholder
    // begins at 1 and is 21 long, so the tail starts at 22 and has 29 - 1 - 21 = 7 characters.
    result.append(text->constData() + at + placeholder.size(),
                  text->size() - at - placeholder.size());
    return result;
}

void AppSettingsStore::setTextWatermarkSettings(const TextWatermarkSettings& settings) {
    // On failure set() is not reached, so the earlier watermark remains stored.
    if (const auto data = compactJson(settings)) {
        (void)m_defaults->set(textWatermarkKey, *data, UserDefaults::FileWrite::coalesced);
    }
}

void AppSettingsStore::setStartupOverlayPresetName(const std::optional<QString>& name) {
    // Removing the key, rather than storing empty text, keeps one stored form for "no preset".
    if (!name || name->isEmpty()) {
        (void)m_defaults->remove(startupPresetKey);
        return;
    }
    (void)m_defaults->set(startupPresetKey, *name);
}

void AppSettingsStore::setImportScheme(ImportSchemeKind kind, const QString& start,
                                       const QString& step) {
    // After backToBack, saving a manual scheme updates start and step while importSchemeKind()
    // still returns backToBack.
    if (kind != ImportSchemeKind::manual) {
        (void)m_defaults->set(importSchemeKindKey, ImportSchemeKinds::texts.text(kind));
    }
    (void)m_defaults->set(importSchemeStartKey, start);
    (void)m_defaults->set(importSchemeStepKey, step);
}

// Storing the text instead of the enumerator's number keeps saved values valid if the cases are
// reordered.
void AppSettingsStore::setDefaultWindowSize(DefaultWindowSize size) {
    (void)m_defaults->set(defaultWindowSizeKey, DefaultWindowSizes::texts.text(size));
}

void AppSettingsStore::setVideoTimeline(const VideoTimeline& timeline,
                                        UserDefaults::FileWrite write) {
    // Only the JSON library's exceptions are absorbed; any other reaches the caller.
    try {
        // Stored after every edit and every finished inspection: a launch that inspects a
        // long timeline would otherwise rewrite the whole file hundreds of times in a row.
        (void)TimelineDefaults::store(*m_defaults, timeline, write);
    } catch (const nlohmann::json::exception&) {
        // A timeline that cannot be encoded leaves the stored one as it was.
    }
}

// All four values ask for coalescing, so a volume drag does not cost a file write per value and
// step.
void AppSettingsStore::setVideoAudioSettings(const VideoAudioSettings& settings) {
    (void)m_defaults->set(QStringLiteral("VideoAudioEnabled"), settings.isEnabled,
                          UserDefaults::FileWrite::coalesced);
    (void)m_defaults->set(QStringLiteral("VideoAudioMuted"), settings.isMuted,
                          UserDefaults::FileWrite::coalesced);
    (void)m_defaults->set(QStringLiteral("VideoAudioVolume"), settings.volume,
                          UserDefaults::FileWrite::coalesced);
    (void)m_defaults->set(QStringLiteral("VideoAudioDuringScrub"), settings.playsDuringScrub,
                          UserDefaults::FileWrite::coalesced);
}
