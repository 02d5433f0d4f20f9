/*
 * Covers the JSON form of a font source, which is either a system font name or the bookmark bytes
 * of a font file. Each case is written as an object under its own key, and reading demands exactly
 * one of the two known keys. Bookmark bytes travel as strict base64, so bytes that are not text
 * survive. Equality and hashing must keep the two cases apart, and font weights are checked for
 * exact spelling.
 */
#include "Overlay/OverlayFontSource.h"
#include "Overlay/OverlayFontWeight.h"
#include "Platform/JsonDecodeError.h"
#include "support/Base64Cases.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace {

OverlayFontSource decoded(const char* text) {
    return nlohmann::json::parse(text).get<OverlayFontSource>();
}

TEST(OverlayFontSourceTest, RoundTripsBothCases) {
    // The bytes include a zero and two values that are not valid UTF-8, hence the explicit length
    // 4. An empty bookmark is a legal value and must not be confused with a missing one.
    const OverlayFontSource sources[] = {
        OverlayFontSource::system("Helvetica-Bold"),
        OverlayFontSource::file(QByteArray("\x00\x01\xfe\xff", 4)),
        OverlayFontSource::file(QByteArray()),
    };
    for (const OverlayFontSource& source : sources) {
        const nlohmann::json json = source;
        EXPECT_EQ(json.size(), 1u);
        EXPECT_EQ(json.get<OverlayFontSource>(), source) << json.dump();
    }
    EXPECT_EQ(nlohmann::json(OverlayFontSource::file(QByteArray())).dump(),
              R"({"file":{"bookmark":""}})");
    EXPECT_EQ(nlohmann::json(OverlayFontSource::system("A")).dump(),
              R"({"system":{"postScriptName":"A"}})");
}

TEST(OverlayFontSourceTest, NeedsExactlyOneKnownKey) {
    // Only known keys are counted, so the extra "other" does no harm. Below, no known key and two
    // known keys end in the same message.
    EXPECT_EQ(decoded(R"({"system":{"postScriptName":"Menlo"},"other":1})"),
              OverlayFontSource::system("Menlo"));
    for (const char* text :
         {"{}", R"({"system":{"postScriptName":"A"},"file":{"bookmark":""}})", R"({"x":1})"}) {
        try {
            decoded(text);
            // Reached only when decoding did not throw.
            ADD_FAILURE() << text;
        } catch (const JsonDecodeError& error) {
            EXPECT_STREQ(error.what(), "Invalid number of keys found, expected one.");
        }
    }
    // The key is right but its content is not. "QQ" would be the letter A in base64, yet it lacks
    // the padding "==" and is refused.
    for (const char* text : {R"({"system":{"postScriptName":3}})", R"({"system":"Menlo"})",
                             R"({"file":{"bookmark":"not base64!"}})",
                             R"({"file":{"bookmark":"QQ"}})", R"({"file":{}})"}) {
        EXPECT_THROW(decoded(text), JsonDecodeError) << text;
    }
}

TEST(OverlayFontSourceTest, FontBookmarksReadOnlyTheBase64TheEncoderWrites) {
    for (const Base64Cases::Case& c : Base64Cases::all()) {
        SCOPED_TRACE(c.name);
        // The doubled inner braces make an object with one member; a single pair of braces would
        // build an array of two strings.
        const nlohmann::json json = {{"file", {{"bookmark", c.text}}}};
        if (c.bytes) {
            EXPECT_EQ(json.get<OverlayFontSource>(), OverlayFontSource::file(*c.bytes));
        } else {
            EXPECT_THROW(json.get<OverlayFontSource>(), JsonDecodeError);
        }
    }
}

TEST(OverlayFontSourceTest, NameAndBytesOfTheSameSpellingDiffer) {
    const OverlayFontSource name = OverlayFontSource::system("A");
    const OverlayFontSource bytes = OverlayFontSource::file("A");
    EXPECT_NE(name, bytes);
    // The kind of source has to enter the hash, since the name and the bytes are both the single
    // letter A.
    EXPECT_NE(std::hash<OverlayFontSource>{}(name), std::hash<OverlayFontSource>{}(bytes));
    EXPECT_EQ(std::hash<OverlayFontSource>{}(name),
              std::hash<OverlayFontSource>{}(OverlayFontSource::system("A")));
}

TEST(OverlayFontSourceTest, WeightsReadOnlyTheirExactText) {
    for (OverlayFontWeight weight : OverlayFontWeights::allCases) {
        EXPECT_EQ(nlohmann::json(weight).get<OverlayFontWeight>(), weight);
    }
    EXPECT_EQ(OverlayFontWeights::texts.fromText("semibold"), OverlayFontWeight::semibold);
    // The text table answers an unknown spelling with no value, while the JSON reader turns the
    // same text into an exception.
    EXPECT_EQ(OverlayFontWeights::texts.fromText("Bold"), std::nullopt);
    EXPECT_THROW(nlohmann::json("Bold").get<OverlayFontWeight>(), JsonDecodeError);
}

} // namespace
