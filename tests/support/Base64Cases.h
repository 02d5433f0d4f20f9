#pragma once

#include <QByteArray>
#include <optional>
#include <string>
#include <vector>

// Base64 texts as a JSON field may hold them, each with the bytes a reader must give or none
// where it must refuse. Every reader of bytes in a file runs the whole table: files hold only
// what an encoder writes, the standard alphabet padded to whole groups of four on one line.
namespace Base64Cases {

struct Case {
    const char* name;
    std::string text;
    std::optional<QByteArray> bytes;
};

inline std::vector<Case> all() {
    QByteArray everyByte;
    for (int b = 0; b < 256; ++b) {
        everyByte.append(static_cast<char>(b));
    }
    // 256 bytes make 344 characters, longer than the 76 at which mail wraps its lines.
    const std::string long_ = everyByte.toBase64().toStdString();
    const std::string wrapped = long_.substr(0, 76) + "\r\n" + long_.substr(76);
    return {
        {"empty", "", QByteArray()},
        {"three bytes, no padding needed", "QUJD", QByteArray("ABC")},
        {"two bytes, one pad", "QUI=", QByteArray("AB")},
        {"one byte, two pads", "QQ==", QByteArray("A")},
        {"plus and slash", "+/8=", QByteArray("\xfb\xff")},
        {"every byte value", long_, everyByte},
        {"two bytes without their pad", "QUI", std::nullopt},
        {"one byte without its pads", "QQ", std::nullopt},
        {"URL-safe minus and underscore", "-_8=", std::nullopt},
        {"URL-safe without padding", "-_8", std::nullopt},
        {"final line break", "QUJD\n", std::nullopt},
        {"leading space", " QUJD", std::nullopt},
        {"space inside", "QU JD", std::nullopt},
        {"tab inside", "QU\tJD", std::nullopt},
        {"line wrapped at 76", wrapped, std::nullopt},
        {"NUL after the data", std::string("QUJD\0", 5), std::nullopt},
        {"not Base64 at all", "not base64!", std::nullopt},
        {"a character outside the alphabet", "QUJ*", std::nullopt},
        {"padding alone", "====", std::nullopt},
        {"three pads", "Q===", std::nullopt},
        {"padding inside", "QQ==QUJD", std::nullopt},
        {"one character too many", "QUJDQ", std::nullopt},
        {"bits beyond the last byte", "QR==", std::nullopt},
        {"bits beyond the last two bytes", "QUJ=", std::nullopt},
    };
}

} // namespace Base64Cases
