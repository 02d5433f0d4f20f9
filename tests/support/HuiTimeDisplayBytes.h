#pragma once

#include <QString>

#include <cstdint>
#include <vector>

// The bytes of a HUI time display of all eight digits "HH:MM:SS:FF", as the DAW sends them:
// rightmost digit first, each a hexadecimal digit, so that a DAW's blank or out-of-range digit
// can be written as well.
inline std::vector<uint8_t> huiTimeDisplayBytes(const QString& text) {
    const QString plain = QString(text).remove(QLatin1Char(':'));
    std::vector<uint8_t> bytes{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11};
    for (qsizetype i = plain.size() - 1; i >= 0; --i) {
        bytes.push_back(static_cast<uint8_t>(QString(plain.at(i)).toUInt(nullptr, 16)));
    }
    bytes.push_back(0xF7);
    return bytes;
}
