#pragma once

#include "Overlay/OverlayFontSource.h"
#include "Platform/FileBookmark.h"

#include <QByteArray>
#include <QRawFont>
#include <QString>
#include <functional>
#include <optional>

// Turns an overlay's font source into a font the overlay renderers draw with: an installed face
// by its PostScript name, or a font file the user picked, reached through its bookmark and
// registered with Qt for this process. A font that cannot be had is reported in one diagnostics
// line (when a log is given) and comes back as none; the caller then draws with the system font.
//
// The font handed out is a QRawFont of 12 px with unhinted outlines and advances. It is never
// drawn itself: every user takes a copy and sets the pixel size it needs
// (`QRawFont sized = *font; sized.setPixelSize(fontSize);`), which keeps the face.
//
// Main thread only: Qt's font database is.
struct OverlayFontResolver {
    using DiagnosticLog = std::function<void(const QString& line)>;

    static constexpr double resolvedPixelSize = 12;

    // No source: none at once and no line. A system name the system does not have:
    // "overlay font unavailable: system font '<name>' not found, falling back to system default".
    // A file: as resolveFile.
    static std::optional<QRawFont>
    resolve(const std::optional<OverlayFontSource>& source, const DiagnosticLog& log = {},
            const FileBookmark::Calls& calls = FileBookmark::system());

    // The first face of the bookmarked font file (of a collection, its first face). The file is
    // registered once per process; a repeat counts as the already-registered success, so a
    // second resolution of the same file costs no file read.
    static std::optional<QRawFont>
    resolveFile(const QByteArray& bookmark, const DiagnosticLog& log = {},
                const FileBookmark::Calls& calls = FileBookmark::system());

    // "system-default", "system:<PostScript name>", or "file:" and a signed decimal hash of the
    // bookmark bytes that is stable within one run.
    static QString identity(const std::optional<OverlayFontSource>& source);
};
