/*
 * Pins the texts of ImportSchemeKind in both directions: a text gives a kind only when it matches
 * a raw value exactly, and each listed kind reads back from its own text.
 */
#include "Import/ImportSchemeKind.h"

#include <gtest/gtest.h>

TEST(ImportSchemeKindTest, OnlyTheExactRawValuesMakeAKind) {
    struct Case {
        QString text;
        std::optional<ImportSchemeKind> kind;
    };
    // Other capitals, menu-like wording and a leading space give no kind, so nothing is folded or
    // trimmed.
    const std::vector<Case> cases{
        {"hourGrid", ImportSchemeKind::hourGrid},
        {"fromCurrentTC", ImportSchemeKind::fromCurrentTC},
        {"backToBack", ImportSchemeKind::backToBack},
        {"manual", ImportSchemeKind::manual},
        {"HourGrid", std::nullopt},
        {"hourgrid", std::nullopt},
        {"Grid", std::nullopt},
        {"Back to back", std::nullopt},
        {"", std::nullopt},
        {" manual", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImportSchemeKinds::texts.fromText(c.text), c.kind) << c.text.toStdString();
    }
    // Every case reads back from its own raw value, in menu order.
    std::vector<QString> rawValues;
    for (const ImportSchemeKind kind : ImportSchemeKinds::allCases) {
        EXPECT_EQ(ImportSchemeKinds::texts.fromText(ImportSchemeKinds::texts.text(kind)), kind);
        rawValues.push_back(ImportSchemeKinds::texts.text(kind));
    }
    // Spelling out the list catches a kind added to, dropped from or moved within allCases, which
    // the round trip alone would let pass.
    EXPECT_EQ(rawValues,
              (std::vector<QString>{"hourGrid", "fromCurrentTC", "backToBack", "manual"}));
}
