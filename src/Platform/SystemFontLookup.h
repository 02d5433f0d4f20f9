#pragma once

#include <QRawFont>
#include <QString>
#include <optional>

// Installed fonts by PostScript name. Qt's font database knows families and styles only, so the
// name is looked up through fontconfig, which records it for every face it has indexed (and for
// every font file this process registered through Qt, since Qt adds those to the same
// configuration).
struct SystemFontLookup {
    struct Face {
        QString postScriptName;
        QString file;
        // fontconfig's index: the face within the file in the low 16 bits (above 0 only inside a
        // font collection), a named instance of a variable font in the high ones.
        int index = 0;
        QString family;
        QString style;
        bool operator==(const Face&) const = default;
    };

    // The face whose PostScript name is exactly this text (case counts); none when no indexed
    // face has it.
    static std::optional<Face> byPostScriptName(const QString& postScriptName);

    // That face as a font of this pixel size with unhinted outlines and advances, so that the
    // geometry follows the font's design; none when the face cannot be loaded. Loaded faces are
    // kept for the life of the process, so a repeat costs no file read.
    static std::optional<QRawFont> load(const Face& face, double pixelSize);
};
