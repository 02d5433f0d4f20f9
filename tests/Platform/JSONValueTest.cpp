/*
 * Covers a JSON value type from text to value and back: parsing, equality, merging, writing and
 * the bridge to settings types. Parsing and writing report failure by a result without a value,
 * while encode, decode and fromJson throw. Numbers keep the kind, integer or floating, that they
 * were read with, and key names match across Unicode spellings; several tests rest on these two
 * rules.
 */
#include "Platform/JSONValue.h"
#include "Overlay/OverlayFontSource.h"
#include "Overlay/TextWatermarkSettings.h"

#include <gtest/gtest.h>
#include <limits>
#include <string>

namespace {

// A refused text fails the test and yields a default value, so the caller goes on without reading
// an empty result.
JSONValue parsed(std::string_view text) {
    auto value = JSONValue::parse(text);
    EXPECT_TRUE(value.has_value()) << text;
    return value ? *value : JSONValue();
}

TEST(JSONValueTest, ReadsEachTextAsItsCase) {
    using K = JSONValue::Kind;
    // The spelling decides: 1.0 is floating though it has no fraction, and a whole number becomes
    // floating once it leaves the signed 64-bit range.
    const std::pair<const char*, K> cases[] = {
        {"true", K::boolean},
        {"false", K::boolean},
        {"1", K::integer},
        {"-7", K::integer},
        {"0", K::integer},
        {"9223372036854775807", K::integer},
        {"-9223372036854775808", K::integer},
        // One above the largest signed 64-bit integer, and one below the smallest.
        {"9223372036854775808", K::floating},
        {"-9223372036854775809", K::floating},
        {"1.5", K::floating},
        {"1.0", K::floating},
        {"\"text\"", K::string},
        {"[]", K::array},
        {"{}", K::object},
        {"null", K::null},
    };
    for (const auto& [text, kind] : cases) {
        EXPECT_EQ(parsed(text).kind(), kind) << text;
    }
    // The number is 2 to the power of 63, which a double holds exactly, so an exact comparison is
    // fair.
    EXPECT_EQ(*parsed("9223372036854775808").doubleValue(), 9223372036854775808.0);
    EXPECT_TRUE(parsed("[]").arrayValue()->empty());
    EXPECT_TRUE(parsed("{}").objectValue()->empty());
}

TEST(JSONValueTest, RefusesTextThatIsNotOneJsonValue) {
    using namespace std::string_view_literals;
    // The sv suffix keeps the zero bytes: taken as a C string, "[1]\0[2]" would end after [1],
    // which is valid JSON.
    for (const std::string_view text :
         {""sv, "{"sv, "[1,]"sv, "tru"sv, "{\"a\":1} x"sv, "{'a':1}"sv, "NaN"sv, "\"\xff\""sv,
          "[1]\0[2]"sv, "{}\0"sv}) {
        EXPECT_FALSE(JSONValue::parse(text).has_value()) << text;
    }
}

TEST(JSONValueTest, RefusesNestingDeeperThan512Levels) {
    const auto nested = [](int depth) {
        return std::string(static_cast<size_t>(depth), '[') +
               std::string(static_cast<size_t>(depth), ']');
    };
    EXPECT_TRUE(JSONValue::parse(nested(512)).has_value());
    EXPECT_FALSE(JSONValue::parse(nested(513)).has_value());
    // Far deeper than any stack would survive with recursive conversion.
    EXPECT_FALSE(JSONValue::parse(nested(200000)).has_value());
    std::string objects;
    // Objects count towards the depth like arrays, and 600 levels exceed 512.
    for (int i = 0; i < 600; ++i) {
        objects += "{\"a\":";
    }
    objects += "1" + std::string(600, '}');
    EXPECT_FALSE(JSONValue::parse(objects).has_value());

    // A document built in memory is refused the same way when bridged.
    nlohmann::json deep = 1;
    for (int i = 0; i < 600; ++i) {
        deep = nlohmann::json::array({deep});
    }
    EXPECT_THROW(JSONValue::fromJson(deep), JsonDecodeError);
}

TEST(JSONValueTest, EqualityIsStructuralAndKeepsNumberCasesApart) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The kind is part of the value, so 1 and 1.0 differ. Floating values compare as doubles do:
    // NaN is unequal to itself and the two zeros are equal.
    EXPECT_NE(JSONValue::integer(1), JSONValue::floating(1.0));
    EXPECT_NE(JSONValue::floating(nan), JSONValue::floating(nan));
    EXPECT_EQ(JSONValue::floating(0.0), JSONValue::floating(-0.0));
    EXPECT_EQ(JSONValue::null(), JSONValue::null());
    EXPECT_NE(JSONValue::null(), JSONValue::boolean(false));
    // "é" precomposed and as e + combining acute are the same text.
    EXPECT_EQ(JSONValue::string("\xC3\xA9"), JSONValue::string("e\xCC\x81"));
    // Members compare by key and not by position, array elements by position.
    EXPECT_EQ(parsed(R"({"a":[1,{"b":null}],"c":"x"})"), parsed(R"({"c":"x","a":[1,{"b":null}]})"));
    EXPECT_NE(parsed(R"({"a":1})"), parsed(R"({"a":1,"b":2})"));
    EXPECT_NE(parsed("[1,2]"), parsed("[2,1]"));
}

// A reader of one key whose name has a letter beyond ASCII.
struct Cafe {
    int64_t value = 0;
};
// The library finds this reader through the namespace of Cafe. The at call throws if the composed
// spelling is absent, so decoding has to offer the key in that form.
void from_json(const nlohmann::json& json, Cafe& cafe) {
    cafe.value = json.at("caf\xC3\xA9").get<int64_t>();
}

TEST(JSONValueTest, KeysSpelledWithCombiningMarksAreTheSameNamesAndKeepTheirSpelling) {
    const std::string composed = "caf\xC3\xA9";    // "café", é precomposed
    const std::string decomposed = "cafe\xCC\x81"; // e + combining acute
    // The value goes in as raw JSON text, so "7" becomes a number and not a string.
    const auto object = [](const std::string& key, const std::string& value) {
        return parsed("{\"" + key + "\":" + value + "}");
    };
    const JSONValue read = object(decomposed, R"({"a":1})");

    // Found, compared and merged under either spelling.
    ASSERT_NE(read.member(composed), nullptr);
    EXPECT_EQ(*read.member(composed), parsed(R"({"a":1})"));
    EXPECT_EQ(read, object(composed, R"({"a":1})"));
    EXPECT_NE(read, object("cafe", R"({"a":1})"));
    EXPECT_NE(read, object(composed, R"({"a":2})"));
    // The two spellings fold into one member, and the merged text carries the composed one, here
    // the base's.
    const JSONValue merged = read.merged(object(composed, R"({"b":2})"));
    EXPECT_EQ(merged.serialized(JSONValue::Format::compact),
              "{\"" + composed + R"(":{"a":1,"b":2}})");
    // A type's reader finds its key however it is spelled.
    EXPECT_EQ(object(decomposed, "7").decode<Cafe>().value, 7);
    // Written back as read.
    EXPECT_EQ(read.serialized(JSONValue::Format::compact), "{\"" + decomposed + R"(":{"a":1}})");

    // Both spellings in one object: each is found as spelled, and a reader looking the name up
    // gets the composed one.
    const JSONValue both = parsed("{\"" + decomposed + "\":1,\"" + composed + "\":2}");
    // An exact spelling wins over an equivalent one, or both lookups could meet the same member.
    EXPECT_EQ(*both.member(decomposed), JSONValue::integer(1));
    EXPECT_EQ(*both.member(composed), JSONValue::integer(2));
    EXPECT_EQ(both.decode<Cafe>().value, 2);
}

TEST(JSONValueTest, WritesBackWhatItRead) {
    const std::string text =
        R"({"array":[true,false,null],"double":1.5,"int":-3,"nested":{"b":"x","a":1.0}})";
    const JSONValue value = parsed(text);
    const auto compact = value.serialized(JSONValue::Format::compact);
    ASSERT_TRUE(compact.has_value());
    // Keys sorted, and 1.0 stays a double so it reads back as the same case.
    EXPECT_EQ(*compact,
              R"({"array":[true,false,null],"double":1.5,"int":-3,"nested":{"a":1.0,"b":"x"}})");
    EXPECT_EQ(parsed(*compact), value);
    const auto pretty = value.serialized(JSONValue::Format::pretty);
    ASSERT_TRUE(pretty.has_value());
    EXPECT_EQ(parsed(*pretty), value);
    // The pretty form indents by two spaces and puts a space after the colon.
    EXPECT_NE(pretty->find("\n  \"array\": ["), std::string::npos);
}

TEST(JSONValueTest, EscapesSlashesOnlyWhenAsked) {
    // The escaped slash in the input reads as a plain one, so the default text has none escaped,
    // and the escaped form marks those in keys and values alike.
    const JSONValue value = parsed(R"({"a/b":"c\/d/e"})");
    EXPECT_EQ(value.serialized(JSONValue::Format::compact), R"({"a/b":"c/d/e"})");
    const auto escaped = value.serialized(JSONValue::Format::compact, JSONValue::Slashes::escaped);
    ASSERT_TRUE(escaped.has_value());
    EXPECT_EQ(*escaped, R"({"a\/b":"c\/d\/e"})");
    EXPECT_EQ(parsed(*escaped), value);
}

TEST(JSONValueTest, RefusesToWriteNumbersThatAreNotFinite) {
    // One such number inside an object refuses the whole text; nlohmann alone would write null in
    // its place.
    JSONValue::Object members{{"a", JSONValue::floating(std::numeric_limits<double>::infinity())}};
    EXPECT_FALSE(JSONValue::object(members).serialized(JSONValue::Format::compact).has_value());
    EXPECT_FALSE(JSONValue::floating(std::numeric_limits<double>::quiet_NaN())
                     .serialized(JSONValue::Format::compact)
                     .has_value());
}

TEST(JSONValueTest, MergesObjectsDeeplyAndLetsEverythingElseReplace) {
    struct Case {
        const char* receiver;
        const char* base;
        const char* expected;
    };
    // The receiver wins and the base only fills gaps: in the first case c stays 2 over 3, while d
    // and e come from the base. A null receiver is a value and not a gap, so it stays. Arrays are
    // not joined, even when they hold objects.
    const Case cases[] = {
        {R"({"a":1,"b":{"c":2}})", R"({"b":{"c":3,"d":4},"e":5})",
         R"({"a":1,"b":{"c":2,"d":4},"e":5})"},
        {"null", R"({"a":1})", "null"},
        {"[1]", "[2,3]", "[1]"},
        {R"({"a":1})", "[2,3]", R"({"a":1})"},
        {"{}", R"({"a":{"b":1}})", R"({"a":{"b":1}})"},
        {R"({"a":{"b":{"c":{"d":1}}}})", R"({"a":{"b":{"c":{"e":2},"f":3}}})",
         R"({"a":{"b":{"c":{"d":1,"e":2},"f":3}}})"},
        {R"({"a":{"x":1}})", R"({"a":"text"})", R"({"a":{"x":1}})"},
        {R"({"a":[{"x":1}]})", R"({"a":[{"y":2}]})", R"({"a":[{"x":1}]})"},
        {"5", R"({"a":1})", "5"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(parsed(c.receiver).merged(parsed(c.base)), parsed(c.expected))
            << c.receiver << " over " << c.base;
    }
}

TEST(JSONValueTest, MergedFontSourcesHoldBothKeysAndNoLongerDecode) {
    // The system and file keys both sit under fontSource, so the deep merge keeps the two, and a
    // source that names both cannot be decoded.
    TextWatermarkSettings withSystemFont;
    withSystemFont.fontSource = OverlayFontSource::system("Helvetica-Bold");
    const JSONValue base = JSONValue::encode(withSystemFont);
    const JSONValue receiver = parsed(R"({"fontSource":{"file":{"bookmark":"QQ=="}}})");
    const JSONValue merged = receiver.merged(base);
    const JSONValue* source = merged.member("fontSource");
    ASSERT_NE(source, nullptr);
    EXPECT_NE(source->member("system"), nullptr);
    EXPECT_NE(source->member("file"), nullptr);
    EXPECT_THROW(merged.decode<TextWatermarkSettings>(), JsonDecodeError);
}

TEST(JSONValueTest, BridgesSettingsValuesThroughTheirJsonForm) {
    const TextWatermarkSettings standard = TextWatermarkSettings::standard();
    const JSONValue tree = JSONValue::encode(standard);
    ASSERT_NE(tree.objectValue(), nullptr);
    // Without a font source the key is left out, not written as null.
    EXPECT_EQ(tree.member("fontSource"), nullptr);
    // Integral doubles are written as integers, so they read back as the int case.
    EXPECT_EQ(*tree.member("sizePercent"), JSONValue::integer(3));
    EXPECT_EQ(*tree.member("opacity"), JSONValue::floating(0.6));
    // The integer 3 has to be accepted back for sizePercent, or the two settings would differ.
    EXPECT_EQ(tree.decode<TextWatermarkSettings>(), standard);

    TextWatermarkSettings broken;
    // Unlike serialized, which returns no value, encode throws on a number that is not finite.
    broken.opacity = std::numeric_limits<double>::quiet_NaN();
    EXPECT_THROW(JSONValue::encode(broken), JsonEncodeError);
}

} // namespace
