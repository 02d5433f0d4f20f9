#pragma once

#include <QByteArray>
#include <QRawFont>
#include <QString>
#include <optional>

// Names a font carries in its OpenType "name" table. Qt reports a face's family and style but not
// the PostScript name by which overlay settings remember an installed face.
struct FontNameTable {
    // The PostScript name (name ID 6) of the font; none when the font has no such record.
    static std::optional<QString> postScriptName(const QRawFont& font);
    // The same, read from the raw bytes of a "name" table; none for a damaged table.
    static std::optional<QString> postScriptName(const QByteArray& nameTable);
};
