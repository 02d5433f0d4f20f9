/*
 * Checks that JSON text holding a raw NUL byte is discarded wherever the byte lies, and that the
 * refusal names its offset.
 */
#include "Platform/JsonText.h"

#include <gtest/gtest.h>

#include <string_view>

using namespace std::string_view_literals;

TEST(JsonTextTest, ARawNulAnywhereIsNoJsonButAnEscapedOneIs) {
    const struct {
        // The sv literals carry their length, so what follows an embedded NUL still reaches the
        // parser.
        std::string_view text;
        bool isJson;
    } cases[] = {
        {"[1]"sv, true},   {"\"a\\u0000b\""sv, true}, {"[1]\0[2]"sv, false}, {"{}\0"sv, false},
        {"\0{}"sv, false}, {"[1,\0 2]"sv, false},     {"\"a\0b\""sv, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(!JsonText::parse(c.text).is_discarded(), c.isJson) << c.text;
    }
    EXPECT_EQ(JsonText::refusal("[1]\0[2]"sv), "A NUL byte at offset 3 is not JSON");
    EXPECT_EQ(JsonText::refusal("[1]"sv), std::nullopt);
}
