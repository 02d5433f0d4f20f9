/*
 * Finds the PostScript name in a font's raw "name" table. The font overload fetches the table and
 * hands it to the byte overload, which checks the header and the record array against the table's
 * size, then walks the records once and keeps the text of the best-ranked one. readU16 checks no
 * bounds, so callers must first know that both bytes exist.
 */
#include "Platform/FontNameTable.h"

#include <QStringDecoder>
#include <cstdint>

namespace {

constexpr uint16_t postScriptNameId = 6;
constexpr int headerSize = 6;
constexpr int recordSize = 12;

uint16_t readU16(const QByteArray& bytes, qsizetype at) {
    return static_cast<uint16_t>((static_cast<uint8_t>(bytes[at]) << 8) |
                                 static_cast<uint8_t>(bytes[at + 1]));
}

// Lower is better: the Windows Unicode record, the Unicode platform's, then the Macintosh Roman
// one; PostScript names are printable ASCII, so the three spell the same text.
std::optional<int> preference(uint16_t platform, uint16_t encoding) {
    if (platform == 3 && (encoding == 1 || encoding == 10 || encoding == 0)) {
        return 0;
    }
    if (platform == 0) {
        return 1;
    }
    if (platform == 1 && encoding == 0) {
        return 2;
    }
    return std::nullopt;
}

} // namespace

std::optional<QString> FontNameTable::postScriptName(const QRawFont& font) {
    if (!font.isValid()) {
        return std::nullopt;
    }
    // A font without this table yields an empty array, which the size check below turns into none.
    return postScriptName(font.fontTable("name"));
}

std::optional<QString> FontNameTable::postScriptName(const QByteArray& table) {
    if (table.size() < headerSize) {
        return std::nullopt;
    }
    const int count = readU16(table, 2);
    const int storage = readU16(table, 4);
    // Covers every fixed-size record read in the loop: 3 records need 6 + 3 * 12 = 42 bytes.
    if (table.size() < headerSize + qsizetype{count} * recordSize) {
        return std::nullopt;
    }
    std::optional<int> bestPreference;
    std::optional<QString> best;
    for (int i = 0; i < count; ++i) {
        const qsizetype record = headerSize + qsizetype{i} * recordSize;
        const uint16_t platform = readU16(table, record);
        const uint16_t encoding = readU16(table, record + 2);
        const uint16_t nameId = readU16(table, record + 6);
        const int length = readU16(table, record + 8);
        // Text offsets count from the storage area, not from the start of the table.
        const qsizetype offset = qsizetype{storage} + readU16(table, record + 10);
        const auto rank = preference(platform, encoding);
        // Only a strictly lower rank replaces the current best, so the first of equals wins. A
        // record whose text runs past the table is skipped without giving up on the others.
        if (nameId != postScriptNameId || !rank || (bestPreference && *bestPreference <= *rank) ||
            offset + length > table.size()) {
            continue;
        }
        const QByteArray text = table.mid(offset, length);
        if (platform == 1) {
            best = QString::fromLatin1(text);
        } else {
            QStringDecoder decoder(QStringDecoder::Utf16BE);
            best = decoder.decode(text);
        }
        bestPreference = rank;
    }
    if (best && best->isEmpty()) {
        return std::nullopt;
    }
    return best;
}
