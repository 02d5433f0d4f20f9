/*
 * Finds the folder that holds the help texts and builds one language's section list from it. The
 * root search tries its candidates in a fixed order and takes the first that passes the help root
 * test. Listing a language yields sorted file names without their extension, and the section
 * reader then opens each of those files to check its encoding and take its title. The first
 * failure ends the call as a HelpCatalogError, so a caller gets either the complete list or one
 * error.
 */
#include "Help/HelpCatalog.h"

#include "Help/HelpMarkdown.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>
#include <algorithm>
#include <filesystem>

namespace {

// Counts the executable's own folder as well as the ancestors. From /a/b/c the search tries
// /a/b/c, /a/b, /a and /, then stops early because nothing lies above.
constexpr int foldersClimbed = 6;

bool isDirectory(const QString& path) {
    return QFileInfo(path).isDir();
}

// Plain code-point order of the composed names: neither the locale nor the numbers in a name
// change it.
std::vector<char32_t> sortKey(const QString& name) {
    // Composing first makes a name sort alike whether the file system stores its accents composed
    // or decomposed. Full code points are compared because UTF-16 order would put surrogate pairs
    // before U+E000 to U+FFFF. Digits compare as characters, so "10-x" comes before "2-x".
    const QList<uint> codePoints = name.normalized(QString::NormalizationForm_C).toUcs4();
    return {codePoints.begin(), codePoints.end()};
}

} // namespace

// The English folder is what marks a help root: a folder holding only "ru" is passed over.
bool HelpCatalog::isHelpRoot(const QString& folder) {
    return isDirectory(folder + QStringLiteral("/en"));
}

std::optional<QString> HelpCatalog::resourceFolder(const QString& applicationFolder) {
    const QDir folder(applicationFolder);
    if (folder.dirName() != QLatin1String("bin")) {
        return std::nullopt;
    }
    // Resolved by text alone, without asking whether the folder exists: "/opt/app/bin" gives
    // "/opt/app/share/orsan".
    return QDir::cleanPath(folder.absoluteFilePath(QStringLiteral("../share/orsan")));
}

std::optional<QString> HelpCatalog::locateRoot() {
    const QString applicationFolder = QCoreApplication::applicationDirPath();
    return locateRoot(resourceFolder(applicationFolder), applicationFolder,
                      builtFromSourceTreeHelp());
}

QString HelpCatalog::builtFromSourceTreeHelp() {
    // The macro has to expand to a string literal. The path is fixed at compile time, so the
    // folder may be absent on the machine that runs the program.
    return QStringLiteral(ORSAN_SOURCE_TREE_HELP);
}

std::optional<QString> HelpCatalog::locateRoot(const std::optional<QString>& resourceFolder,
                                               const QString& applicationFolder,
                                               const std::optional<QString>& sourceTreeHelp) {
    if (resourceFolder) {
        const QString candidate = *resourceFolder + QStringLiteral("/Help");
        if (isHelpRoot(candidate)) {
            return candidate;
        }
    }
    // Links are resolved so that the climb goes through the real parent folders. The canonical
    // path is empty when the folder does not exist, and the cleaned path then stands in.
    const QString resolved = QFileInfo(applicationFolder).canonicalFilePath();
    QDir folder(resolved.isEmpty() ? QDir::cleanPath(applicationFolder) : resolved);
    for (int tried = 0; tried < foldersClimbed; ++tried) {
        const QString candidate = folder.absoluteFilePath(QStringLiteral("Resources/Help"));
        if (isHelpRoot(candidate)) {
            return candidate;
        }
        if (!folder.cdUp()) {
            break;
        }
    }
    // Last: a program moved away from its build keeps to what lies around it.
    if (sourceTreeHelp && isHelpRoot(*sourceTreeHelp)) {
        return QDir::cleanPath(*sourceTreeHelp);
    }
    return std::nullopt;
}

std::expected<QStringList, HelpCatalogError>
HelpCatalog::sectionFileNames(const QString& languageCode) const {
    const QString folder = m_root + QLatin1Char('/') + languageCode;
    if (!isDirectory(folder)) {
        return std::unexpected(
            HelpCatalogError{HelpCatalogError::Kind::missingLanguage, languageCode, {}});
    }
    // Listed without reading attributes; QDir would hide a failed listing as an empty folder.
    std::error_code error;
    // The error_code overloads report a failure through the variable instead of throwing.
    std::filesystem::directory_iterator entries(QFile::encodeName(folder).toStdString(), error);
    if (error) {
        return std::unexpected(HelpCatalogError{HelpCatalogError::Kind::listingFailed, folder,
                                                QString::fromStdString(error.message())});
    }
    QStringList names;
    // A failed increment also turns the iterator into the end iterator, so the loop stops just as
    // it does after the last entry. Only the check after the loop tells a broken listing from a
    // complete one.
    for (; entries != std::filesystem::directory_iterator(); entries.increment(error)) {
        const QString name = QFile::decodeName(entries->path().filename().c_str());
        // The extension is matched with its case, so "intro.MD" is left out.
        if (name.startsWith(QLatin1Char('.')) || !name.endsWith(QLatin1String(".md"))) {
            continue;
        }
        names.push_back(name.chopped(3));
    }
    if (error) {
        return std::unexpected(HelpCatalogError{HelpCatalogError::Kind::listingFailed, folder,
                                                QString::fromStdString(error.message())});
    }
    // Stable, so names with equal keys keep the order in which the folder listed them.
    std::ranges::stable_sort(
        names, [](const QString& a, const QString& b) { return sortKey(a) < sortKey(b); });
    return names;
}

std::expected<std::vector<HelpSection>, HelpCatalogError>
HelpCatalog::sections(const QString& languageCode) const {
    const auto names = sectionFileNames(languageCode);
    if (!names) {
        return std::unexpected(names.error());
    }
    std::vector<HelpSection> sections;
    sections.reserve(static_cast<std::size_t>(names->size()));
    for (const QString& name : *names) {
        const QString path = m_root + QLatin1Char('/') + languageCode + QLatin1Char('/') + name +
                             QStringLiteral(".md");
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly)) {
            return std::unexpected(HelpCatalogError{HelpCatalogError::Kind::unreadable, path, {}});
        }
        // Stateless: the decoder knows the input ends here, so a file cut inside a character is an
        // error rather than a character left waiting for more bytes.
        QStringDecoder decoder(QStringDecoder::Utf8, QStringConverter::Flag::Stateless);
        // Naming QString here makes the decoding happen now. The decoder returns a lazy object,
        // and with auto the error check below would run before anything was decoded.
        const QString text = decoder.decode(file.readAll());
        // A read that fails midway still returns the bytes it got, so the file's own error has to
        // be checked beside the decoder's.
        if (decoder.hasError() || file.error() != QFileDevice::NoError) {
            return std::unexpected(HelpCatalogError{HelpCatalogError::Kind::unreadable, path, {}});
        }
        const std::optional<QString> title = HelpMarkdown::title(text);
        if (!title) {
            return std::unexpected(
                HelpCatalogError{HelpCatalogError::Kind::missingTitle, path, {}});
        }
        sections.push_back({name, *title, path});
    }
    return sections;
}
