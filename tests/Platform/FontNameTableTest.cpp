/*
 * Checks how a font's PostScript name is read from its name table, first through a real font file
 * and then on tables built by hand. The builder writes big-endian records followed by their texts,
 * and two cases damage its output at known bytes.
 */
#include "Platform/FontNameTable.h"

#include "support/TestFonts.h"

#include <gtest/gtest.h>

namespace {

struct NameRecord {
    quint16 platform;
    quint16 encoding;
    quint16 nameId;
    QByteArray text;
};

void appendU16(QByteArray& bytes, quint16 value) {
    bytes.append(static_cast<char>(value >> 8));
    bytes.append(static_cast<char>(value & 0xFF));
}

// Lays out a 6-byte header, 12 bytes per record and then the texts, so three records put the
// storage at 6 + 36 = 42. A text's offset is the storage size before that text is added.
QByteArray nameTable(const QList<NameRecord>& records) {
    QByteArray header;
    QByteArray storage;
    appendU16(header, 0);
    appendU16(header, static_cast<quint16>(records.size()));
    appendU16(header, static_cast<quint16>(6 + 12 * records.size()));
    for (const NameRecord& record : records) {
        appendU16(header, record.platform);
        appendU16(header, record.encoding);
        appendU16(header, 0x409);
        appendU16(header, record.nameId);
        appendU16(header, static_cast<quint16>(record.text.size()));
        appendU16(header, static_cast<quint16>(storage.size()));
        storage.append(record.text);
    }
    return header + storage;
}

// Widens byte by byte, which is right for ASCII only: W becomes 00 57.
QByteArray utf16(const char* text) {
    QByteArray bytes;
    for (const char* c = text; *c != 0; ++c) {
        appendU16(bytes, static_cast<quint16>(*c));
    }
    return bytes;
}

} // namespace

TEST(FontNameTableTest, ReadsTheNameOfARealFont) {
    const QRawFont font(TestFonts::dejaVuFolder + "DejaVuSerif-Bold.ttf", 12);
    EXPECT_EQ(FontNameTable::postScriptName(font), "DejaVuSerif-Bold");
    EXPECT_FALSE(FontNameTable::postScriptName(QRawFont()));
}

TEST(FontNameTableTest, PrefersTheWindowsRecordAndRejectsDamagedTables) {
    // The Mac record comes first, so taking the first match would give MacName.
    const QByteArray windowsAndMac =
        nameTable({{1, 0, 6, "MacName"}, {3, 1, 6, utf16("WinName")}, {3, 1, 4, utf16("Full")}});
    QByteArray truncated = nameTable({{3, 1, 6, utf16("WinName")}});
    // Cuts off the last letter while the record still claims 14 bytes.
    truncated.chop(2);
    QByteArray tooManyRecords = nameTable({{3, 1, 6, utf16("WinName")}});
    // Byte 3 is the low byte of the record count: nine records need 114 bytes, and the table has
    // 32.
    tooManyRecords[3] = 9;

    struct Case {
        const char* name;
        QByteArray table;
        std::optional<QString> expected;
    };
    const Case cases[] = {
        {"windows over mac", windowsAndMac, "WinName"},
        {"mac only", nameTable({{1, 0, 6, "MacName"}}), "MacName"},
        {"unicode platform", nameTable({{0, 3, 6, utf16("UniName")}}), "UniName"},
        {"no name 6", nameTable({{3, 1, 4, utf16("Full")}}), std::nullopt},
        {"empty name", nameTable({{3, 1, 6, {}}}), std::nullopt},
        {"unknown platform only", nameTable({{2, 0, 6, "Iso"}}), std::nullopt},
        {"text beyond the end", truncated, std::nullopt},
        {"more records than bytes", tooManyRecords, std::nullopt},
        {"shorter than a header", QByteArray("\0\0\0", 3), std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FontNameTable::postScriptName(c.table), c.expected);
    }
}
