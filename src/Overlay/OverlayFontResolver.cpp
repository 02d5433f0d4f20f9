/*
 * Turns a font source into a raw font, or into none plus one diagnostics line. resolve() sends a
 * file source on to resolveFile() and looks up a system name itself. The file path runs in a fixed
 * order: resolve the bookmark, start access, register the file, take its first face, stop access.
 * Once access has started, each way out must stop it again.
 */
#include "Overlay/OverlayFontResolver.h"

#include "Platform/ApplicationFontRegistry.h"
#include "Platform/SystemFontLookup.h"

#include <QFileInfo>
#include <string_view>

namespace {

const QString unavailable = QStringLiteral("overlay font unavailable: ");

// Calling an empty std::function throws, so a caller that passed no log is handled here once for
// all messages.
void write(const OverlayFontResolver::DiagnosticLog& log, const QString& line) {
    if (log) {
        log(line);
    }
}

} // namespace

std::optional<QRawFont> OverlayFontResolver::resolve(const std::optional<OverlayFontSource>& source,
                                                     const DiagnosticLog& log,
                                                     const FileBookmark::Calls& calls) {
    if (!source) {
        return std::nullopt;
    }
    if (const auto* file = source->asFile()) {
        return resolveFile(file->bookmark, log, calls);
    }
    // The variant has just two alternatives, so asSystem() is not null once the file case has
    // returned.
    const QString& name = source->asSystem()->postScriptName;
    const auto face = SystemFontLookup::byPostScriptName(name);
    std::optional<QRawFont> font;
    if (face) {
        font = SystemFontLookup::load(*face, resolvedPixelSize);
    }
    // Covers both an unknown name and a face that was found but did not load; the two give the
    // same message.
    if (!font) {
        write(log, unavailable + QStringLiteral("system font '") + name +
                       QStringLiteral("' not found, ") +
                       QStringLiteral("falling back to system default"));
    }
    return font;
}

std::optional<QRawFont> OverlayFontResolver::resolveFile(const QByteArray& bookmark,
                                                         const DiagnosticLog& log,
                                                         const FileBookmark::Calls& calls) {
    // The staleness of the bookmark does not matter here: the file it finds is what is used.
    const auto resolution =
        calls.resolve(bookmark, FileBookmark::ResolutionOption::withSecurityScope);
    if (!resolution) {
        write(log, unavailable + QStringLiteral("bookmark resolution failed \u2014 ") +
                       resolution.error().description);
        return std::nullopt;
    }
    const QString& path = resolution->path;
    // When access is refused there is nothing to stop, so this return has no stopAccessing call,
    // unlike the ones below.
    if (!calls.startAccessing(path)) {
        write(log,
              unavailable + QStringLiteral("cannot access security-scoped resource at ") + path);
        return std::nullopt;
    }
    const QString fileName = QFileInfo(path).fileName();
    if (ApplicationFontRegistry::registerFile(path) == ApplicationFontRegistry::Outcome::failed) {
        write(log, unavailable + QStringLiteral("registration failed for ") + fileName);
        calls.stopAccessing(path);
        return std::nullopt;
    }
    // A file can register and still offer no family; that case gives none without asking for a
    // face.
    const auto font = ApplicationFontRegistry::families(path).isEmpty()
                          ? std::nullopt
                          : ApplicationFontRegistry::firstFace(path, resolvedPixelSize);
    if (!font) {
        write(log, unavailable + QStringLiteral("no font descriptors in ") + fileName);
    }
    // Comes after the face has been taken, and runs whether or not one was found.
    calls.stopAccessing(path);
    return font;
}

// Built from the source alone, without resolving it, so a name that is not installed still has its
// own identity. For a file it is the bookmark that counts: different bookmark bytes for one file
// normally give different identities. The cast makes the number signed, so a 64-bit hash with all
// bits set reads "file:-1".
QString OverlayFontResolver::identity(const std::optional<OverlayFontSource>& source) {
    if (!source) {
        return QStringLiteral("system-default");
    }
    if (const auto* system = source->asSystem()) {
        return QStringLiteral("system:") + system->postScriptName;
    }
    const QByteArray& bytes = source->asFile()->bookmark;
    const size_t hash = std::hash<std::string_view>{}(
        std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
    return QStringLiteral("file:") + QString::number(static_cast<int64_t>(hash));
}
