/*
 * Keeps presets as files in one folder and offers the built-ins beside them. An entry's url
 * decides the path taken: with one, load, rename and remove act on that file; without one, load
 * builds the preset in memory and the other two refuse. Names pass through sanitized before
 * pathFor turns them into a path. importPreset chains load, listing, uniqueName and save, so an
 * imported preset gets a free name before it is written.
 */
#include "Overlay/OverlayPresetStore.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileNameOrder.h"
#include "Platform/RegularFile.h"

#include <QCollator>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocale>
#include <QStandardPaths>
#include <algorithm>

namespace {

// A preset may embed its watermark image as Base64: room for the largest image file the image
// reader takes, with Base64's growth by a third.
constexpr int64_t maximumPresetFileBytes = int64_t{1024} * 1024 * 1024;

OverlayPresetFailure presetFailure(OverlayPresetError error) {
    return OverlayPresetFailure::preset(std::move(error));
}

} // namespace

QString OverlayPresetStore::name(BuiltIn builtIn) {
    switch (builtIn) {
    case BuiltIn::standard:
        return QStringLiteral("Default");
    case BuiltIn::noOverlay:
        return QStringLiteral("No Overlay");
    }
    return {};
}

OverlayPresetPayload OverlayPresetStore::payload(BuiltIn builtIn) {
    OverlayPresetPayload payload;
    payload.timecode = TimecodeOverlaySettings::standard();
    // The built-ins differ only here: both carry the standard settings, and noOverlay merely
    // switches the timecode off. The waveform and picture fields stay empty, so neither preset
    // touches them.
    payload.timecode->isEnabled = builtIn == BuiltIn::standard;
    payload.imageWatermark = ImageWatermarkSettings::standard();
    payload.textWatermark = TextWatermarkSettings::standard();
    return payload;
}

QString OverlayPresetStore::defaultDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        base = QDir::homePath() + QStringLiteral("/.local/share");
    }
    return base + QStringLiteral("/Orsan/Overlay Presets");
}

OverlayPresetStore::OverlayPresetStore(QString directory)
    : m_directory(std::move(directory)) {}

std::expected<void, OverlayPresetFailure> OverlayPresetStore::ensureDirectoryExists() const {
    if (QFileInfo(m_directory).isDir() || QDir().mkpath(m_directory)) {
        return {};
    }
    return std::unexpected(OverlayPresetFailure::system(
        QStringLiteral("The folder \u201C%1\u201D could not be created.").arg(m_directory)));
}

std::vector<OverlayPresetEntry> OverlayPresetStore::listing() const {
    std::vector<OverlayPresetEntry> result;
    QSet<QString> taken;
    for (const BuiltIn builtIn : builtIns) {
        result.push_back({name(builtIn), std::nullopt});
        taken.insert(name(builtIn));
    }

    // The sort key is computed once per file, so sorting does not have to analyse the names again
    // for each comparison.
    struct File {
        QString name;
        QString path;
        QCollatorSortKey key;
    };
    std::vector<File> files;
    const QCollator collator = FileNameOrder::collator();
    // Hidden items are left out (no QDir::Hidden); the files are not opened.
    const QFileInfoList items =
        QDir(m_directory).entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Unsorted);
    for (const QFileInfo& item : items) {
        // The suffix is what follows the last full stop, compared in lower case, so
        // "Film.ORSANOVERLAY" is listed too.
        if (item.suffix().toLower() != fileExtension) {
            continue;
        }
        const QString fileName = item.fileName();
        // Cuts the extension and its full stop: "Film.orsanoverlay" has 17 characters, and 17 - 12
        // - 1 leaves "Film".
        const QString shown = fileName.left(fileName.size() - fileExtension.size() - 1);
        files.push_back({shown, item.filePath(), collator.sortKey(shown)});
    }
    // Names that collate as equal keep the order the folder gave them.
    std::stable_sort(files.begin(), files.end(),
                     [](const File& a, const File& b) { return a.key.compare(b.key) < 0; });

    for (File& file : files) {
        if (taken.contains(file.name)) {
            // Only an entry without a url is removed. Two files that show the same name, differing
            // in the case of their extension, therefore both stay listed.
            std::erase_if(result, [&file](const OverlayPresetEntry& entry) {
                return !entry.url && entry.name == file.name;
            });
        }
        // The name goes into taken before the next line moves it out of file.
        taken.insert(file.name);
        result.push_back({std::move(file.name), std::move(file.path)});
    }
    return result;
}

std::expected<QString, OverlayPresetFailure> OverlayPresetStore::save(const OverlayPreset& preset,
                                                                      const QString& name) const {
    const QString clean = sanitized(name);
    if (clean.isEmpty()) {
        return std::unexpected(presetFailure(OverlayPresetError::nameEmpty()));
    }
    if (auto made = ensureDirectoryExists(); !made) {
        return std::unexpected(made.error());
    }
    // Serialising comes before the write, so a preset that cannot be encoded leaves an existing
    // file of that name as it was.
    auto text = preset.fileText();
    if (!text) {
        return std::unexpected(text.error());
    }
    const QString target = pathFor(clean);
    if (auto written = AtomicFile::write(target, *text); !written) {
        return std::unexpected(OverlayPresetFailure::system(written.error()));
    }
    log(QStringLiteral("overlay preset saved name=%1 bytes=%2").arg(clean).arg(text->size()));
    return target;
}

std::expected<OverlayPreset, OverlayPresetFailure>
OverlayPresetStore::load(const OverlayPresetEntry& entry) const {
    if (entry.url) {
        return load(*entry.url);
    }
    for (const BuiltIn builtIn : builtIns) {
        if (name(builtIn) == entry.name) {
            return OverlayPreset::make(payload(builtIn));
        }
    }
    return std::unexpected(presetFailure(OverlayPresetError::malformed("unknown built-in")));
}

std::expected<OverlayPreset, OverlayPresetFailure>
OverlayPresetStore::load(const QString& path) const {
    // Only a regular file, opened without waiting: a preset chosen in a panel or found in the
    // folder may be a pipe or a device.
    const auto bytes = RegularFile::read(path, maximumPresetFileBytes);
    if (!bytes) {
        return std::unexpected(OverlayPresetFailure::file(bytes.error(), path));
    }
    auto preset = OverlayPreset::read(*bytes);
    if (preset) {
        return preset;
    }
    const QString fileName = QFileInfo(path).fileName();
    // The precise cause goes to the log only; the caller gets a malformed error that names the
    // file.
    log(QStringLiteral("overlay preset unreadable file=%1 error=%2")
            .arg(fileName, preset.error().description()));
    return std::unexpected(presetFailure(OverlayPresetError::malformed(fileName)));
}

std::expected<OverlayPresetEntry, OverlayPresetFailure>
OverlayPresetStore::importPreset(const QString& path) const {
    // Loading first means a file that is not a preset is never copied in. The copy is written anew
    // from the parsed tree, so its formatting may differ from the source file.
    auto preset = load(path);
    if (!preset) {
        return std::unexpected(preset.error());
    }
    QSet<QString> taken;
    for (const OverlayPresetEntry& entry : listing()) {
        taken.insert(entry.name);
    }
    // The listing includes the built-in names, so importing "Default.orsanoverlay" gives "Default
    // 2" when that is free. completeBaseName cuts only the last suffix: "Film.v2.orsanoverlay"
    // gives "Film.v2".
    const QString newName = uniqueName(QFileInfo(path).completeBaseName(), taken);
    auto saved = save(*preset, newName);
    if (!saved) {
        return std::unexpected(saved.error());
    }
    return OverlayPresetEntry{newName, pathFor(sanitized(newName))};
}

std::expected<void, OverlayPresetFailure>
OverlayPresetStore::rename(const OverlayPresetEntry& entry, const QString& newName) const {
    if (!entry.url) {
        return std::unexpected(presetFailure(OverlayPresetError::builtInIsReadOnly(entry.name)));
    }
    const QString clean = sanitized(newName);
    if (clean.isEmpty()) {
        return std::unexpected(presetFailure(OverlayPresetError::nameEmpty()));
    }
    const QString target = pathFor(clean);
    // Renaming to the present name succeeds without moving anything. Without this check the file
    // itself would be found at the target and reported as already existing. Absolute paths are
    // compared so that a relative and an absolute spelling match.
    if (QFileInfo(target).absoluteFilePath() == QFileInfo(*entry.url).absoluteFilePath()) {
        return {};
    }
    if (QFileInfo::exists(target)) {
        return std::unexpected(presetFailure(OverlayPresetError::alreadyExists(clean)));
    }
    QFile file(*entry.url);
    if (!file.rename(target)) {
        return std::unexpected(OverlayPresetFailure::system(file.errorString()));
    }
    return {};
}

std::expected<void, OverlayPresetFailure>
OverlayPresetStore::remove(const OverlayPresetEntry& entry) const {
    if (!entry.url) {
        return std::unexpected(presetFailure(OverlayPresetError::builtInIsReadOnly(entry.name)));
    }
    // Without the data folder the system's Trash lookup falls back to a folder relative to the
    // working directory; the folder exists on every desktop, so make sure of it.
    const QString dataFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (!dataFolder.isEmpty()) {
        QDir().mkpath(dataFolder);
    }
    QFile file(*entry.url);
    if (!file.moveToTrash()) {
        return std::unexpected(OverlayPresetFailure::system(
            file.errorString().isEmpty()
                ? QStringLiteral("\u201C%1\u201D could not be moved to the Trash.")
                      .arg(QFileInfo(*entry.url).fileName())
                : file.errorString()));
    }
    return {};
}

QString OverlayPresetStore::sanitized(const QString& name) {
    // Each such character becomes one space, so "A/B" gives "A B"; a slash left in would make
    // pathFor point into a subfolder.
    static const QString refused = QStringLiteral("/\\:*?\"<>|\n\r\t");
    QString text = name;
    for (QChar& c : text) {
        if (refused.contains(c)) {
            c = QLatin1Char(' ');
        }
    }
    // A leading full stop would hide the file, and a hidden preset is never listed.
    qsizetype start = 0;
    // Full stops and spaces are skipped in any mix, so ". .Film" gives "Film".
    while (start < text.size() && (text[start] == QLatin1Char('.') || text[start].isSpace())) {
        ++start;
    }
    text = text.mid(start).trimmed();
    qsizetype end = text.size();
    while (end > 0 && (text[end - 1] == QLatin1Char('.') || text[end - 1].isSpace())) {
        --end;
    }
    if (end == 0) {
        return {};
    }
    return text;
}

QString OverlayPresetStore::uniqueName(const QString& base, const QSet<QString>& taken) {
    QString clean = sanitized(base);
    if (clean.isEmpty()) {
        clean = QStringLiteral("Preset");
    }
    if (!taken.contains(clean)) {
        return clean;
    }
    // Numbering starts at 2 as the unnumbered name counts as the first: with "Film" and "Film 2"
    // taken the result is "Film 3". The loop ends because taken is finite.
    for (int n = 2;; ++n) {
        const QString candidate = clean + QLatin1Char(' ') + QString::number(n);
        if (!taken.contains(candidate)) {
            return candidate;
        }
    }
}

// Expects a name that has been through sanitized; nothing is checked here.
QString OverlayPresetStore::pathFor(const QString& cleanName) const {
    return m_directory + QLatin1Char('/') + cleanName + QLatin1Char('.') + fileExtension;
}

void OverlayPresetStore::log(const QString& line) const {
    // The log is optional, and calling an empty std::function would throw.
    if (m_diagnosticLog) {
        m_diagnosticLog(line);
    }
}
