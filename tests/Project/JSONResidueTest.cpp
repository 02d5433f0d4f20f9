/*
 * Checks a round trip that keeps JSON the program does not understand. Subtracting the understood
 * tree from the raw one leaves a residue, and merging that residue into a freshly written tree
 * puts the extra data back without overriding written values. Objects are compared key by key;
 * arrays are compared through the text ids of their elements, so an array's residue is an object
 * keyed by id. The helpers convert between nlohmann json and JSONValue, which lets expectations be
 * written as plain JSON.
 */
#include "Project/JSONResidue.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using json = nlohmann::json;

namespace {

JSONValue tree(const json& value) {
    return JSONValue::fromJson(value);
}

// The understood tree comes first and the raw one second. nullopt means that nothing was left
// over, which is not the same as a residue that is an empty object.
std::optional<json> residue(const json& understood, const json& raw) {
    const auto rest = JSONResidue::subtracting(tree(understood), tree(raw));
    if (!rest) {
        return std::nullopt;
    }
    return rest->toJson();
}

json merged(const std::optional<json>& rest, const json& written) {
    std::optional<JSONValue> value;
    if (rest) {
        value = tree(*rest);
    }
    return JSONResidue::merging(value, tree(written)).toJson();
}

// Pushing the elements one by one keeps "items" an array whatever they are; nlohmann turns a brace
// list into an object when each entry is a two-item array starting with a string.
json items(std::initializer_list<json> elements) {
    json array = json::array();
    for (const json& element : elements) {
        array.push_back(element);
    }
    return {{"items", array}};
}

} // namespace

TEST(JSONResidue, NothingIsLeftWhenRawEqualsTheUnderstoodTree) {
    const json document = {{"a", 1}, {"items", json::array({{{"id", "X"}, {"v", 2}}})}};
    EXPECT_EQ(residue(document, document), std::nullopt);
    EXPECT_EQ(merged(std::nullopt, document), document);
}

TEST(JSONResidue, UnknownKeysStandWholeAndComeBackAtTheirPlace) {
    const json understood = {{"known", 1}, {"session", {{"a", true}}}};
    // A key both sides hold is understood even when the values differ, so known and session.a
    // leave nothing. future is absent from the understood tree and stands with its null, which
    // counts as a value.
    const json raw = {{"known", 2},
                      {"future", nullptr},
                      {"session", {{"a", false}, {"extra", {{"deep", json::array({1, 2})}}}}}};
    const auto rest = residue(understood, raw);
    const json expected = {{"future", nullptr},
                           {"session", {{"extra", {{"deep", json::array({1, 2})}}}}}};
    ASSERT_EQ(rest, expected);
    // The values the program writes win; the residue only adds.
    EXPECT_EQ(merged(rest, understood),
              (json{{"known", 1},
                    {"future", nullptr},
                    {"session", {{"a", true}, {"extra", {{"deep", json::array({1, 2})}}}}}}));
}

TEST(JSONResidue, ArrayElementsAreMatchedByIdWhereverTheyNowStand) {
    const json understoodRead = items({{{"id", "X"}, {"n", 1}}, {{"id", "Y"}, {"n", 2}}});
    const json raw = items(
        {{{"id", "X"}, {"n", 1}, {"colour", "red"}}, {{"id", "Y"}, {"n", 2}, {"colour", "blue"}}});
    const auto rest = residue(understoodRead, raw);
    ASSERT_EQ(rest, (json{{"items", {{"X", {{"colour", "red"}}}, {"Y", {{"colour", "blue"}}}}}}));

    // Y moved first, X was deleted, Z is new.
    const json written = items({{{"id", "Y"}, {"n", 2}}, {{"id", "Z"}, {"n", 3}}});
    // Y gets its colour back at index 0 although it was read at index 1. X's residue finds no
    // element and is dropped; it does not bring X back.
    EXPECT_EQ(merged(rest, written),
              items({{{"id", "Y"}, {"n", 2}, {"colour", "blue"}}, {{"id", "Z"}, {"n", 3}}}));
}

TEST(JSONResidue, ElementsWithoutATextIdOrATwinContributeNothing) {
    const json understood = {{"items", json::array({{{"id", "X"}}, {{"id", 7}}, {{"n", 1}}})},
                             {"names", json::array({"a"})}};
    // W has no element with its id on the other side, 7 is not text, the third has no id and
    // "loose" is no object. In names, "b" has no id to be matched by, so it is not carried either.
    const json raw = {{"items", json::array({{{"id", "W"}, {"extra", 1}},
                                             {{"id", 7}, {"extra", 2}},
                                             {{"n", 1}, {"extra", 3}},
                                             "loose"})},
                      {"names", json::array({"a", "b"})}};
    EXPECT_EQ(residue(understood, raw), std::nullopt);
}

TEST(JSONResidue, TheLaterOfTwoElementsWithOneIdWinsAndReachesEveryWrittenTwin) {
    const json understood = items({{{"id", "X"}}});
    const json raw = items({{{"id", "X"}, {"a", 1}}, {{"id", "X"}, {"b", 2}}});
    const auto rest = residue(understood, raw);
    // The later residue replaces the earlier one whole: a is gone, not combined with b.
    ASSERT_EQ(rest, (json{{"items", {{"X", {{"b", 2}}}}}}));
    // Both written twins match the residue, but the second already has b as 0 and keeps it.
    EXPECT_EQ(merged(rest, items({{{"id", "X"}}, {{"id", "X"}, {"b", 0}}})),
              items({{{"id", "X"}, {"b", 2}}, {{"id", "X"}, {"b", 0}}}));

    // A later twin without anything extra does not erase an earlier one's residue.
    const json laterPlain = items({{{"id", "X"}, {"a", 1}}, {{"id", "X"}}});
    EXPECT_EQ(residue(understood, laterPlain), (json{{"items", {{"X", {{"a", 1}}}}}}));
}

TEST(JSONResidue, AKeyWithAnotherKindOfValueOnEachSideLeavesNoResidue) {
    // Each key pairs two kinds: an object with an array, text with an object, an array with an
    // object. There is no common structure to descend into.
    const json understood = {{"a", {{"x", 1}}}, {"b", "text"}, {"c", json::array()}};
    const json raw = {{"a", json::array({1})}, {"b", {{"y", 2}}}, {"c", {{"id", "X"}}}};
    EXPECT_EQ(residue(understood, raw), std::nullopt);
    // A residue that does not fit the written value is dropped.
    EXPECT_EQ(merged(json{{"b", {{"y", 2}}}, {"c", {{"X", 1}}}}, understood), understood);
}

TEST(JSONResidue, AnOptionalKeyTheProgramLeavesOutIsCarriedBackAsRead) {
    const json understood = {{"id", "X"}, {"name", "reel"}};
    const json raw = {{"id", "X"}, {"name", "reel"}, {"label", nullptr}};
    const auto rest = residue(understood, raw);
    ASSERT_EQ(rest, (json{{"label", nullptr}}));
    EXPECT_EQ(merged(rest, understood), raw);
}

TEST(JSONResidue, IdentifiedIndexesObjectsByTextIdWithTheLastOneWinning) {
    const JSONValue array =
        tree(json::array({{{"id", "A"}, {"n", 1}}, {{"id", 2}}, "text", {{"id", "A"}, {"n", 3}}}));
    const auto byID = JSONResidue::identified(*array.arrayValue());
    ASSERT_EQ(byID.size(), 1U);
    EXPECT_EQ(byID.at("A")->toJson(), (json{{"id", "A"}, {"n", 3}}));
}

TEST(JSONResidue, AKeySpelledWithCombiningMarksIsItsComposedTwinAndKeepsItsSpelling) {
    const std::string composed = "caf\xC3\xA9";    // "café", é precomposed
    const std::string decomposed = "cafe\xCC\x81"; // e + combining acute
    struct Case {
        json understood;
        json raw;
        std::optional<json> residue;
        json written;
    };
    // In the second case the residue keeps the raw, decomposed key, yet merging adds y under the
    // composed key already written, so no second key appears. In the third, cafe without the
    // accent is another key, so the decomposed one stands whole beside it.
    const Case cases[] = {
        {{{composed, 1}}, {{decomposed, 1}}, std::nullopt, {{composed, 1}}},
        {{{composed, {{"x", 1}}}},
         {{decomposed, {{"x", 1}, {"y", 2}}}},
         json{{decomposed, {{"y", 2}}}},
         {{composed, {{"x", 1}, {"y", 2}}}}},
        {{{"cafe", 1}}, {{decomposed, 1}}, json{{decomposed, 1}}, {{"cafe", 1}, {decomposed, 1}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.raw.dump());
        const auto rest = residue(c.understood, c.raw);
        EXPECT_EQ(rest, c.residue);
        EXPECT_EQ(merged(rest, c.understood), c.written);
    }
}

TEST(JSONResidue, IdsAreComparedAsIdentifiersWhateverTheCaseOfTheirLetters) {
    const std::string upper = "3F2504E0-4F89-11D3-9A0C-0305E82C3301";
    const std::string lower = "3f2504e0-4f89-11d3-9a0c-0305e82c3301";
    const std::string mixed = "3F2504e0-4f89-11D3-9a0c-0305E82C3301";
    // Short lists are looked along, long ones through an index: both compare alike.
    for (const size_t others : {size_t{0}, size_t{12}}) {
        SCOPED_TRACE(others);
        json understood = items({{{"id", upper}, {"n", 1}}});
        json raw = items({{{"id", lower}, {"n", 1}, {"colour", "red"}}});
        for (size_t i = 0; i < others; ++i) {
            const std::string id = "other-" + std::to_string(i);
            understood["items"].push_back({{"id", id}});
            // Every filler has an extra k of its own, so the long run leaves 13 entries in the
            // residue, from which the first element must still get its own.
            raw["items"].push_back({{"id", id}, {"k", i}});
        }
        const auto rest = residue(understood, raw);
        ASSERT_TRUE(rest.has_value());
        // Filed under the id as the program writes it.
        EXPECT_EQ((*rest)["items"][upper], (json{{"colour", "red"}}));
        EXPECT_FALSE((*rest)["items"].contains(lower));
        const json back = merged(rest, understood);
        EXPECT_EQ(back["items"][0], (json{{"id", upper}, {"n", 1}, {"colour", "red"}}));
    }
    // An element whose id is written in another form finds its residue too.
    EXPECT_EQ(merged(json{{"items", {{upper, {{"colour", "red"}}}}}}, items({{{"id", mixed}}})),
              items({{{"id", mixed}, {"colour", "red"}}}));
    // Texts that are no identifiers are compared as they stand.
    EXPECT_EQ(residue(items({{{"id", "Reel"}}}), items({{{"id", "reel"}, {"a", 1}}})),
              std::nullopt);
    // Identifiers are brought to upper case for the key and other text is left alone, which is why
    // Reel and reel above do not meet.
    EXPECT_EQ(JSONResidue::idKey(lower), upper);
    EXPECT_EQ(JSONResidue::idKey("reel"), "reel");
    const JSONValue array =
        tree(json::array({{{"id", lower}, {"n", 1}}, {{"id", mixed}, {"n", 2}}}));
    const auto byID = JSONResidue::identified(*array.arrayValue());
    ASSERT_EQ(byID.size(), 1U);
    // Both spellings share the one upper-case key; the later element is kept with its id as it was
    // written.
    EXPECT_EQ(byID.at(upper)->toJson(), (json{{"id", mixed}, {"n", 2}}));
}
