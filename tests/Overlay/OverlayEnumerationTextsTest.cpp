/*
 * Pins the exact texts under which seven overlay enumerations are stored as JSON. One template
 * does the work: it walks a table of value and text pairs, checks order, writing and reading, then
 * feeds in near misses and values that are not strings. The refusal helper turns each decoding
 * attempt into a plain string, so the error message can be compared as well as the failure. A new,
 * renamed or reordered case makes the table for its enumeration fail until both agree.
 */
#include "Overlay/BurnInWeight.h"
#include "Overlay/OverlayBlendMode.h"
#include "Overlay/OverlayFontWeight.h"
#include "Overlay/OverlayPosition.h"
#include "Overlay/TextWatermarkScaleMode.h"
#include "Overlay/TimecodeOverlayStyle.h"
#include "Overlay/WatermarkScaleMode.h"
#include "Platform/JsonDecodeError.h"

#include <QString>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>
#include <vector>

namespace {

// Gives the error message, or "accepted" when decoding succeeds, so a wrongly accepted value shows
// up as a text mismatch. Only JsonDecodeError is caught; another exception type leaves the helper
// and fails the test.
std::string refusal(const nlohmann::json& json, auto decode) {
    try {
        decode(json);
    } catch (const JsonDecodeError& error) {
        return error.what();
    }
    return "accepted";
}

// Projects, presets and user defaults hold these texts, in this order of cases; reading takes
// each text exactly and nothing else, and a refusal names the value, since a project that does
// not open shows that message as its reason.
template <typename Enum, typename Cases>
void expectStoredTexts(const Cases& allCases, const char* what,
                       const std::vector<std::pair<Enum, std::string>>& expected) {
    // The trace names the enumeration, because all seven run through the same lines and a failure
    // would otherwise not say which one it was.
    SCOPED_TRACE(what);
    const auto decode = [](const nlohmann::json& json) { return json.get<Enum>(); };
    // The loop below indexes allCases by the length of expected, so unequal sizes must stop here.
    // The assertion leaves only this helper; the calls for the other enumerations still run.
    ASSERT_EQ(allCases.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const auto& [value, text] = expected[i];
        EXPECT_EQ(allCases[i], value) << text;
        EXPECT_EQ(nlohmann::json(value), nlohmann::json(text));
        EXPECT_EQ(decode(nlohmann::json(text)), value) << text;
        const QString upper = QString::fromStdString(text).toUpper();
        const QString lower = QString::fromStdString(text).toLower();
        // Near misses of the stored text: other letter case, a space on either side, and a
        // trailing line break. For "fit" these are "FIT", "fit", " fit", "fit " and "fit" with a
        // newline.
        for (const std::string& other :
             {upper.toStdString(), lower.toStdString(), " " + text, text + " ", text + "\n"}) {
            // One of the case variants can be the stored text itself, as the lower-case form of
            // "fit" or the upper-case form of "TL" is, and that one is rightly accepted.
            if (other == text) {
                continue;
            }
            // The message repeats the value untrimmed between the quotes, for example blend mode:
            // unknown value " normal".
            EXPECT_EQ(refusal(other, decode),
                      std::string(what) + ": unknown value \"" + other + "\"");
        }
    }
    EXPECT_EQ(refusal("", decode), std::string(what) + ": unknown value \"\"");
    // None of these is a string: the number 0 must not be read as the index of the first case,
    // null must not fall back to a default, and an array must not be unwrapped even though it
    // holds a valid text.
    for (const nlohmann::json& notText :
         {nlohmann::json(0), nlohmann::json(), nlohmann::json::array({expected.front().second})}) {
        EXPECT_EQ(refusal(notText, decode), std::string(what) + ": expected a string")
            << notText.dump();
    }
}

TEST(OverlayEnumerationTextsTest, EachEnumerationWritesAndReadsOnlyItsStoredTexts) {
    expectStoredTexts<OverlayBlendMode>(OverlayBlendModes::allCases, "blend mode",
                                        {{OverlayBlendMode::normal, "normal"},
                                         {OverlayBlendMode::multiply, "multiply"},
                                         {OverlayBlendMode::screen, "screen"}});
    expectStoredTexts<WatermarkScaleMode>(WatermarkScaleModes::allCases, "image scale mode",
                                          {{WatermarkScaleMode::manual, "manual"},
                                           {WatermarkScaleMode::fit, "fit"},
                                           {WatermarkScaleMode::fill, "fill"}});
    // Text has no fill case, unlike images, so the two scale modes need separate tables although
    // they share "manual" and "fit".
    expectStoredTexts<TextWatermarkScaleMode>(
        TextWatermarkScaleModes::allCases, "text scale mode",
        {{TextWatermarkScaleMode::manual, "manual"}, {TextWatermarkScaleMode::fit, "fit"}});
    expectStoredTexts<OverlayFontWeight>(OverlayFontWeights::allCases, "font weight",
                                         {{OverlayFontWeight::regular, "regular"},
                                          {OverlayFontWeight::semibold, "semibold"},
                                          {OverlayFontWeight::bold, "bold"},
                                          {OverlayFontWeight::black, "black"}});
    // With "burnIn" both case variants differ from the stored text, so neither "BURNIN" nor
    // "burnin" may be read.
    expectStoredTexts<TimecodeOverlayStyle>(TimecodeOverlayStyles::allCases,
                                            "timecode overlay style",
                                            {{TimecodeOverlayStyle::classic, "classic"},
                                             {TimecodeOverlayStyle::mono, "mono"},
                                             {TimecodeOverlayStyle::led, "led"},
                                             {TimecodeOverlayStyle::burnIn, "burnIn"},
                                             {TimecodeOverlayStyle::nixie, "nixie"},
                                             {TimecodeOverlayStyle::custom, "custom"}});
    // These are short upper-case codes, so here the lower-case variants, such as "tl", are the
    // ones that must be refused.
    expectStoredTexts<OverlayPosition>(OverlayPositions::allCases, "overlay position",
                                       {{OverlayPosition::topLeft, "TL"},
                                        {OverlayPosition::topCenter, "TC"},
                                        {OverlayPosition::topRight, "TR"},
                                        {OverlayPosition::bottomLeft, "BL"},
                                        {OverlayPosition::bottomCenter, "BC"},
                                        {OverlayPosition::bottomRight, "BR"},
                                        {OverlayPosition::center, "C"}});
    expectStoredTexts<BurnInWeight>(BurnInWeights::allCases, "burn-in weight",
                                    {{BurnInWeight::ultraLight, "ultraLight"},
                                     {BurnInWeight::light, "light"},
                                     {BurnInWeight::regular, "regular"},
                                     {BurnInWeight::medium, "medium"},
                                     {BurnInWeight::bold, "bold"}});
}

} // namespace
