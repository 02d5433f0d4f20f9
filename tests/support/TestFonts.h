#pragma once

#include <QFileInfo>
#include <QProcess>
#include <QRawFont>
#include <QString>
#include <QStringList>

// Font files made at test time from the installed DejaVu faces.
namespace TestFonts {

inline const QString dejaVuFolder = QStringLiteral("/usr/share/fonts/truetype/dejavu/");

// Writes a font collection (".ttc") of the given font files, in that order, with python3's
// fontTools. A given family and PostScript name replace those of the last face, so that the face
// is told apart from the installed font it was made from. Empty on success, else the error text.
inline QString makeCollection(const QStringList& fontFiles, const QString& target,
                              const QString& lastFamily = {},
                              const QString& lastPostScriptName = {}) {
    const QString script =
        QStringLiteral("import sys\n"
                       "from fontTools.ttLib import TTFont, TTCollection\n"
                       "family, psname, target = sys.argv[1], sys.argv[2], sys.argv[3]\n"
                       "c = TTCollection()\n"
                       "c.fonts = [TTFont(f) for f in sys.argv[4:]]\n"
                       "if family:\n"
                       "    names = c.fonts[-1]['name']\n"
                       "    for record in list(names.names):\n"
                       "        if record.nameID in (1, 4, 16):\n"
                       "            record.string = family\n"
                       "        elif record.nameID == 6:\n"
                       "            record.string = psname\n"
                       "c.save(target)\n");
    // The system's interpreter is the one that has the distribution's font tools.
    const QString interpreter =
        QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    QProcess python;
    python.start(interpreter,
                 QStringList{"-c", script, lastFamily, lastPostScriptName, target} + fontFiles);
    if (!python.waitForFinished(60'000)) {
        return QStringLiteral("python3 did not finish: ") + python.errorString();
    }
    if (python.exitStatus() != QProcess::NormalExit || python.exitCode() != 0) {
        return QString::fromUtf8(python.readAllStandardError());
    }
    return {};
}

} // namespace TestFonts

// A character's advance in the font's design metrics.
inline double fontAdvance(const QRawFont& font, QChar character) {
    const QList<quint32> indexes = font.glyphIndexesForString(QString(character));
    return font.advancesForGlyphIndexes(indexes, QRawFont::UseDesignMetrics).front().x();
}
