#pragma once

#include <array>
#include <cstdint>

namespace HexDigitDetail {

// The value of each hexadecimal digit, in either case; -1 for every other byte. A table, as
// identities are read a digit at a time for every slot and version of a project.
inline constexpr std::array<int8_t, 256> values = [] {
    std::array<int8_t, 256> table{};
    table.fill(-1);
    for (int8_t digit = 0; digit < 10; ++digit) {
        table['0' + digit] = digit;
    }
    for (int8_t digit = 0; digit < 6; ++digit) {
        table['A' + digit] = static_cast<int8_t>(10 + digit);
        table['a' + digit] = static_cast<int8_t>(10 + digit);
    }
    return table;
}();

} // namespace HexDigitDetail

// The value of a hexadecimal digit in either case, 0 to 15; -1 for any other character.
constexpr int hexDigitValue(char digit) {
    return HexDigitDetail::values[static_cast<unsigned char>(digit)];
}
