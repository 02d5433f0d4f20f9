/*
 * Compares a fast JSON reader with nlohmann's parser over a table of texts. A text goes three
 * ways: through the reader, through the library and through JSONValue::parse. The reader either
 * returns a value or leaves the text, and it may leave valid ones; what it does take must be
 * identical to the library's result.
 */
#include "Platform/JSONTextReader.h"
#include "support/JSONValueIdentity.h"

#include <cstring>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>

namespace {

using namespace std::string_view_literals;

// A depth of 3 gives [[[]]], with nothing in the innermost array.
std::string nested(int depth) {
    return std::string(static_cast<size_t>(depth), '[') +
           std::string(static_cast<size_t>(depth), ']');
}

} // namespace

// Whatever the reader takes it reads as the library does; what it leaves, JSONValue::parse still
// reads (or refuses) through the library.
TEST(JSONTextReader, ReadsPlainTextsAsTheLibraryDoesAndLeavesTheRestToIt) {
    struct Case {
        std::string_view text;
        bool taken;
    };
    // The limits show in the numbers: 18446744073709551615, the largest unsigned 64-bit value, is
    // taken and one more is left; 1e308 fits a double and 1e400 does not. In the object with
    // repeated keys the library keeps the last value, so a must read as 4. The malformed bytes
    // include an overlong form (c0 af), a surrogate (ed a0 80) and a value past U+10FFFF (f4 90 80
    // 80).
    const Case cases[] = {
        // What project files hold: sorted or unsorted keys, every kind of value, white space.
        {R"({"b":1,"a":[true,false,null],"c":{"d":"x"},"e":{}, "f":[]})", true},
        {" \t\r\n{ \"a\" : [ 1 , { } , [ ] ] } \n", true},
        {R"({"a":1,"a":2,"b":3,"a":4})", true},
        {"[0, -0, 7, -7, 0.5, -0.0, -1.5e3, 1E+2, 2e-3, 1.0, 120.5, 1e308]", true},
        {"[9223372036854775807, -9223372036854775808, 9223372036854775808, "
         "18446744073709551615]",
         true},
        {R"("\"\\\/\b\f\n\r\t\u00e9\u20AC\u0041\u0000\uFFFF")", true},
        {"\"caf\xc3\xa9 \xe2\x82\xac \xf0\x9f\x98\x80 \x7f \xef\xbf\xbf \xf4\x8f\xbf\xbf\"", true},
        {R"({"e\u0301":1,"é":2})", true},
        {"\"Ym9va21hcms=\"", true},
        {"true", true},
        {"null", true},
        {"-12", true},
        // Left to the library, which reads them.
        {"\xef\xbb\xbf{\"a\":1}", false},
        {R"("\ud83d\ude00")", false},
        {"18446744073709551616", false},
        {"-9223372036854775809", false},
        // Left to the library, which refuses them.
        {"", false},
        {"   ", false},
        {"[1,]", false},
        {"[,1]", false},
        {"[1 2]", false},
        {"[1]]", false},
        {"{\"a\" 1}", false},
        {"{\"a\":1,}", false},
        {"{1:1}", false},
        {"{}x", false},
        {"tru", false},
        {"nul", false},
        {"01", false},
        {"1.", false},
        {".5", false},
        {"+1", false},
        {"-", false},
        {"1e", false},
        {"1e+", false},
        {"1e400", false},
        {"-1e400", false},
        {"\"abc", false},
        {"\"\\x\"", false},
        {"\"\\u00G0\"", false},
        {"\"\\u00e\"", false},
        {"\"\x01\"", false},
        {"\"\xc0\xaf\"", false},
        {"\"\xc3\"", false},
        {"\"\xed\xa0\x80\"", false},
        {"\"\xf4\x90\x80\x80\"", false},
        {"\"\xe0\x80\x80\"", false},
        {"\"\xff\"", false},
        {R"("\ud83d")", false},
        {R"("\ude00")", false},
        {"\v1", false},
    };
    for (const Case& c : cases) {
        const std::optional<JSONValue> fast = JSONTextReader::read(c.text);
        EXPECT_EQ(fast.has_value(), c.taken) << c.text;
        // The false turns exceptions off: refused text gives a discarded value instead.
        const nlohmann::json library =
            nlohmann::json::parse(c.text.begin(), c.text.end(), nullptr, false);
        const auto parsed = JSONValue::parse(c.text);
        if (library.is_discarded()) {
            EXPECT_FALSE(parsed.has_value()) << c.text;
            continue;
        }
        const JSONValue expected = JSONValue::fromJson(library);
        ASSERT_TRUE(parsed.has_value()) << c.text;
        // Not compared with ==, which holds 0.0 and -0.0 equal and does not see how an accented
        // letter is spelled.
        EXPECT_TRUE(identicalJSONValues(*parsed, expected)) << c.text;
        if (fast) {
            EXPECT_TRUE(identicalJSONValues(*fast, expected)) << c.text;
        }
    }
}

TEST(JSONTextReader, LeavesNestingBeyondTheLimitToTheLibrary) {
    EXPECT_TRUE(JSONTextReader::read(nested(JSONValue::maximumDepth)).has_value());
    EXPECT_FALSE(JSONTextReader::read(nested(JSONValue::maximumDepth + 1)).has_value());
    std::string objects;
    // The <= makes one object more than the limit, and the braces below match it. Objects count
    // towards the same depth as arrays.
    for (int i = 0; i <= JSONValue::maximumDepth; ++i) {
        objects += "{\"a\":";
    }
    objects += "1" + std::string(static_cast<size_t>(JSONValue::maximumDepth) + 1, '}');
    EXPECT_FALSE(JSONTextReader::read(objects).has_value());
}
