/*
 * Checks which of the letters A and B a slot's versions receive from its active and compare ids. A
 * table of role assignments runs over the same three listed versions, and each case holds the
 * lookup for one version against the lookup for the pair.
 */
#include "Timeline/VersionLetterSource.h"

#include <gtest/gtest.h>

namespace {

// Shaped like a planned slot of the import planner: the letters need only the two ids and the
// order of its rows.
struct PlannedSlot {
    QUuid activeVersionID;
    std::optional<QUuid> compareVersionID;
    std::vector<QUuid> rowIDs;

    std::vector<QUuid> versionIDsInOrder() const { return rowIDs; }
};

// Breaks the build, before any test runs, if the concept comes to need more than these members.
static_assert(VersionLetterSource<PlannedSlot>);

} // namespace

// The active and compare versions found in the list get A, then B, in list order. With v3 active
// and v1 compared, v1 comes first and gets A, v3 gets B and v2 nothing. If the active id is not
// listed, no version gets a letter, not even a listed compare version.
TEST(VersionLetterSourceTest, LettersFollowListOrderNotRoles) {
    const QUuid v1 = QUuid::createUuid();
    const QUuid v2 = QUuid::createUuid();
    const QUuid v3 = QUuid::createUuid();
    // Left out of the list, to act as an id the slot refers to but does not hold.
    const QUuid stranger = QUuid::createUuid();
    using L = std::optional<VersionLetter>;
    const auto a = L(VersionLetter::a);
    const auto b = L(VersionLetter::b);
    const auto none = L();

    struct Case {
        const char* name;
        QUuid active;
        std::optional<QUuid> compare;
        std::vector<L> letters; // of v1, v2, v3
    };
    const Case cases[] = {
        {"active first", v1, v3, {a, none, b}},
        {"after toggling", v3, v1, {a, none, b}},
        {"compare first", v2, v1, {a, b, none}},
        {"no compare", v2, std::nullopt, {none, a, none}},
        {"compare not listed", v2, stranger, {none, a, none}},
        {"compare is active", v3, v3, {none, none, a}},
        {"active not listed", stranger, v1, {none, none, none}},
    };
    for (const auto& c : cases) {
        const PlannedSlot slot{c.active, c.compare, {v1, v2, v3}};
        const std::vector<L> letters = {versionLetter(slot, v1), versionLetter(slot, v2),
                                        versionLetter(slot, v3)};
        EXPECT_EQ(letters, c.letters) << c.name;
        // A pair needs two lettered versions, so it must exist exactly when the expected row
        // contains a B.
        const bool hasPair = c.letters[0] == b || c.letters[1] == b || c.letters[2] == b;
        EXPECT_EQ(versionLetterPair(slot).has_value(), hasPair) << c.name;
    }
    EXPECT_EQ(versionLetterPair(PlannedSlot{v3, v1, {v1, v2, v3}}), (VersionLetterPair{v1, v3}));
    EXPECT_EQ(versionLetterText(VersionLetter::a), QStringLiteral("A"));
    EXPECT_EQ(versionLetterText(VersionLetter::b), QStringLiteral("B"));
    // No letter still gives one space, not an empty text.
    EXPECT_EQ(versionLetterText(std::nullopt), QStringLiteral(" "));
}
