#include "Platform/UuidText.h"

#include "Platform/HexDigit.h"

#include <array>
#include <cstdint>

namespace {

constexpr size_t textLength = 36;

// Where the hyphens stand in the text; hexadecimal digits everywhere else.
constexpr bool isHyphenPosition(size_t index) {
    return index == 8 || index == 13 || index == 18 || index == 23;
}

// Written digit by digit: a project writes an identity for every slot and version, and Qt's
// text followed by a change of case makes two strings for each.
std::array<char, textLength> uuidCharacters(const QUuid& id) {
    static constexpr char digits[] = "0123456789ABCDEF";
    std::array<char, textLength> text{};
    char* at = text.data();
    const auto put = [&](uint64_t value, int count, bool hyphenAfter) {
        for (int i = count - 1; i >= 0; --i) {
            at[i] = digits[value & 0x0F];
            value >>= 4;
        }
        at += count;
        if (hyphenAfter) {
            *at++ = '-';
        }
    };
    uint64_t node = 0;
    for (size_t i = 2; i < 8; ++i) {
        node = node << 8 | id.data4[i];
    }
    put(id.data1, 8, true);
    put(id.data2, 4, true);
    put(id.data3, 4, true);
    put(static_cast<uint64_t>(id.data4[0]) << 8 | id.data4[1], 4, true);
    put(node, 12, false);
    return text;
}

} // namespace

QString uuidText(const QUuid& id) {
    const auto text = uuidCharacters(id);
    return QString::fromLatin1(text.data(), static_cast<qsizetype>(text.size()));
}

std::string uuidUtf8Text(const QUuid& id) {
    const auto text = uuidCharacters(id);
    return std::string(text.data(), text.size());
}

// The whole text must have the form: text before or after it, even a final line break, makes it
// no identity.
std::optional<QUuid> uuidFromText(std::string_view text) {
    if (text.size() != textLength) {
        return std::nullopt;
    }
    std::array<char, 16> bytes{};
    size_t byte = 0;
    for (size_t at = 0; at < textLength; at += 2) {
        if (isHyphenPosition(at)) {
            if (text[at] != '-') {
                return std::nullopt;
            }
            ++at;
        }
        const int high = hexDigitValue(text[at]);
        const int low = hexDigitValue(text[at + 1]);
        if (high < 0 || low < 0) {
            return std::nullopt;
        }
        bytes[byte++] = static_cast<char>(high << 4 | low);
    }
    return QUuid::fromRfc4122(QByteArrayView(bytes.data(), static_cast<qsizetype>(bytes.size())));
}

std::optional<QUuid> uuidFromText(const QString& text) {
    if (text.size() != static_cast<qsizetype>(textLength)) {
        return std::nullopt;
    }
    std::array<char, textLength> ascii{};
    for (size_t i = 0; i < textLength; ++i) {
        const char16_t unit = text[static_cast<qsizetype>(i)].unicode();
        // Anything beyond ASCII is no digit or hyphen.
        if (unit >= 0x80) {
            return std::nullopt;
        }
        ascii[i] = static_cast<char>(unit);
    }
    return uuidFromText(std::string_view(ascii.data(), ascii.size()));
}
