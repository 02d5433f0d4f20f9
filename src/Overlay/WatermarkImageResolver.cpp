/*
 * Tries the places a watermark image may come from, one after another, and hands the bytes found
 * to the loader. Embedded bytes or a file beside the preset that fail are passed over without
 * keeping their error. The stored path can end the search with an error when its extension is
 * unsupported, and a bookmark, once reached, gives the final answer either way. Access to a
 * bookmarked file is held only while it is read and loaded.
 */
#include "Overlay/WatermarkImageResolver.h"

#include "Overlay/WatermarkImageLoader.h"
#include "Platform/ImageDecoder.h"

#include <QDir>
#include <QFile>
#include <sys/stat.h>

namespace {

using Result = std::expected<LoadedWatermarkImage, WatermarkImageError>;

// The extension of a path's last component: the text after its last dot, none for a name
// that only begins with a dot.
QString pathExtension(const QString& path) {
    const qsizetype slash = path.lastIndexOf(u'/');
    // Without a slash the index is -1, so the name starts at 0 and is the whole path.
    const QString name = path.mid(slash + 1);
    const qsizetype dot = name.lastIndexOf(u'.');
    // Covers both no dot (-1) and a leading dot (0): ".png" gives none, "logo.final.PNG" gives
    // "PNG".
    if (dot <= 0) {
        return {};
    }
    return name.mid(dot + 1);
}

bool exists(const QString& path) {
    struct stat info {};
    // The call follows symbolic links and also succeeds for a directory, so a true result does not
    // yet mean a readable file.
    return !path.isEmpty() && ::stat(QFile::encodeName(path).constData(), &info) == 0;
}

std::optional<LoadedWatermarkImage> loadFile(const QString& path, const QString& extension) {
    const std::expected<QByteArray, ImageDecoder::ReadError> bytes = ImageDecoder::readFile(path);
    if (!bytes) {
        return std::nullopt;
    }
    Result loaded = WatermarkImageLoader::load(*bytes, extension);
    // The reason is dropped here, which lets resolve go on to the next place.
    if (!loaded) {
        return std::nullopt;
    }
    return std::move(*loaded);
}

} // namespace

bool WatermarkImageResolver::isPlainFileName(const QString& displayName) {
    if (displayName.isEmpty() || displayName == u"." || displayName == u"..") {
        return false;
    }
    for (const QChar character : displayName) {
        const char16_t unit = character.unicode();
        // Works on UTF-16 units: besides both slashes it refuses the control ranges below 0x20 and
        // from 0x7F to 0x9F, and the Unicode line and paragraph separators.
        if (unit == u'/' || unit == u'\\' || unit < 0x20 || (unit >= 0x7F && unit <= 0x9F) ||
            unit == 0x2028 || unit == 0x2029) {
            return false;
        }
    }
    return true;
}

QString WatermarkImageResolver::embeddedDataExtension(const QString& displayName) {
    const QString extension = pathExtension(displayName);
    return extension.isEmpty() ? QStringLiteral("png") : extension;
}

Result WatermarkImageResolver::resolve(const WatermarkImageSource& source,
                                       const std::optional<QString>& presetDirectory,
                                       const FileBookmark::Calls& bookmarks) {
    if (source.embeddedData && !source.embeddedData->isEmpty()) {
        Result loaded = WatermarkImageLoader::load(*source.embeddedData,
                                                   embeddedDataExtension(source.displayName));
        if (loaded) {
            return loaded;
        }
    }

    // Only a plain name is looked up beside a preset: a preset from elsewhere must not make
    // us read "../../somewhere" or an absolute path through its display name.
    if (presetDirectory && isPlainFileName(source.displayName)) {
        const QString extension = pathExtension(source.displayName);
        if (WatermarkImageLoader::isSupportedExtension(extension)) {
            const QString path = QDir(*presetDirectory).filePath(source.displayName);
            if (std::optional<LoadedWatermarkImage> loaded = loadFile(path, extension)) {
                return std::move(*loaded);
            }
        }
    }

    // A path with nothing there falls through to the bookmark, as does a file that cannot be read
    // or loaded. An existing file with an unsupported extension stops the search, even when a
    // bookmark is stored.
    if (source.path && exists(*source.path)) {
        const QString extension = pathExtension(*source.path);
        if (!WatermarkImageLoader::isSupportedExtension(extension)) {
            return std::unexpected(WatermarkImageError::unsupportedFormat(extension));
        }
        if (std::optional<LoadedWatermarkImage> loaded = loadFile(*source.path, extension)) {
            return std::move(*loaded);
        }
    }

    if (source.bookmark) {
        auto resolution =
            bookmarks.resolve(*source.bookmark, FileBookmark::ResolutionOption::withSecurityScope);
        // The second attempt asks without the security scope option, for a bookmark that does not
        // resolve with it.
        if (!resolution) {
            resolution = bookmarks.resolve(*source.bookmark,
                                           FileBookmark::ResolutionOption::withoutUserInterface);
        }
        if (!resolution) {
            return std::unexpected(WatermarkImageError::unavailable());
        }
        const QString& path = resolution->path;
        // The answer is kept because stopAccessing must be called only after a successful start.
        const bool accessing = bookmarks.startAccessing(path);
        const QString extension = pathExtension(path);
        // Stands as the result unless the extension is supported. A failed read then gives
        // unavailable, while the loader's own errors, such as a fully transparent image, are
        // passed on.
        Result result = std::unexpected(WatermarkImageError::unsupportedFormat(extension));
        if (WatermarkImageLoader::isSupportedExtension(extension)) {
            const std::expected<QByteArray, ImageDecoder::ReadError> bytes =
                ImageDecoder::readFile(path);
            result = bytes ? WatermarkImageLoader::load(*bytes, extension)
                           : Result(std::unexpected(WatermarkImageError::unavailable()));
        }
        // There is no return between start and stop, so each ordinary outcome above passes through
        // here.
        if (accessing) {
            bookmarks.stopAccessing(path);
        }
        return result;
    }

    return std::unexpected(WatermarkImageError::unavailable());
}
