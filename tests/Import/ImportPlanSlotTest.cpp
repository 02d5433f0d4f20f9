/*
 * Checks how a planned slot keeps its list of file versions consistent with two ids into that
 * list, the active version and the optional compare version. Building, appending, choosing and
 * removing each move those ids, and the tests follow them through rows a, b and c. The inspection
 * results of the files decide in turn whether the slot can be checked, which block it shows and
 * whether it still counts as inspecting. Operations given an unknown id must leave the slot equal
 * to its earlier copy.
 */
#include "Import/ImportPlanSlot.h"

#include "ImportPlanFixtures.h"

#include <gtest/gtest.h>

using namespace ImportPlanFixtures;

namespace {

struct ThreeFiles {
    ImportPlanRow a = row("a.mov");
    ImportPlanRow b = row("b.mov");
    ImportPlanRow c = row("c.mov");

    // Writes both ids directly, so a test can start from a state that building the slot would not
    // give, such as the first file being active.
    ImportPlanSlot slot(const QUuid& active, std::optional<QUuid> compare) const {
        ImportPlanSlot s = newSlot({a, b, c});
        s.activeVersionID = active;
        s.compareVersionID = compare;
        return s;
    }
};

} // namespace

TEST(ImportPlanSlotTest, MadeFromRowsTheLastIsActiveAndTheOneBeforeCompared) {
    ThreeFiles f;
    const ImportPlanSlot made = ImportPlanSlot::make({f.a, f.b, f.c});
    EXPECT_TRUE(made.isNew());
    EXPECT_EQ(made.activeVersionID, f.c.id);
    EXPECT_EQ(made.compareVersionID, f.b.id);
    EXPECT_FALSE(made.startTimecode.has_value());
    EXPECT_TRUE(made.isChecked);
    EXPECT_EQ(made.activeVersion()->id, f.c.id);

    // The check mark starts from what the files allow: a slot holding only a blocked file begins
    // unchecked.
    const ImportPlanSlot blocked =
        ImportPlanSlot::make({row("a.txt", ImportPlanRow::Inspection::notAVideo())});
    EXPECT_FALSE(blocked.isChecked);
    const ImportPlanSlot empty = ImportPlanSlot::make({});
    // With no versions there is no active row, so callers have to test the pointer before using
    // it.
    EXPECT_EQ(empty.activeVersion(), nullptr);
    EXPECT_FALSE(empty.isChecked);
}

TEST(ImportPlanSlotTest, CheckingBlockingAndInspectingFollowTheFiles) {
    const ImportPlanRow notAVideo = row("a.txt", ImportPlanRow::Inspection::notAVideo());
    const ImportPlanRow unreadable = row("b.mov", ImportPlanRow::Inspection::unreadable());
    const ImportPlanRow pending = row("c.mov");
    const ImportPlanRow readyRow = row("d.mov", ready(30));
    using Block = ImportPlanRow::Block;
    struct Case {
        const char* what;
        ImportPlanSlot slot;
        bool canBeChecked;
        std::optional<Block> block;
        bool isInspecting;
    };
    // A block is reported for a new slot with a single blocked file; two unreadable files give
    // none, yet the slot still cannot be checked. An existing slot cannot be checked even with
    // importable files, and one pending file among ready ones is enough to count as inspecting.
    const std::vector<Case> cases{
        {"new, ready", newSlot({readyRow}), true, std::nullopt, false},
        {"new, pending", newSlot({pending}), true, std::nullopt, true},
        {"new, only not a video", newSlot({notAVideo}), false, Block::notAVideo, false},
        {"new, only unreadable", newSlot({unreadable}), false, Block::unreadable, false},
        {"two unreadable files",
         newSlot({unreadable, row("e.mov", ImportPlanRow::Inspection::unreadable())}), false,
         std::nullopt, false},
        {"existing with importable files", existingSlot({readyRow, pending}), false, std::nullopt,
         true},
        {"new and empty", newSlot({}), false, std::nullopt, false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.slot.canBeChecked(), c.canBeChecked) << c.what;
        EXPECT_EQ(c.slot.block(), c.block) << c.what;
        EXPECT_EQ(c.slot.isInspecting(), c.isInspecting) << c.what;
    }
}

TEST(ImportPlanSlotTest, RemovingTheActiveFileRepairsThePointers) {
    ThreeFiles f;
    struct Case {
        const char* what;
        std::optional<QUuid> compareBefore;
        QUuid active;
        std::optional<QUuid> compare;
    };
    // Removing A leaves B and C, and the last one, C, becomes active. A compare id that already
    // points to B is kept.
    const std::vector<Case> cases{
        // C would compare with itself once active; B, before C, takes over.
        {"compare was C", f.c.id, f.c.id, f.b.id},
        {"compare was B", f.b.id, f.c.id, f.b.id},
    };
    for (const Case& c : cases) {
        ImportPlanSlot s = f.slot(f.a.id, c.compareBefore);
        const std::optional<ImportPlanRow> removed = s.removeVersion(f.a.id);
        // Stops the test here on an empty result, since the next line dereferences it.
        ASSERT_TRUE(removed) << c.what;
        EXPECT_EQ(removed->id, f.a.id) << c.what;
        EXPECT_EQ(ids(s.versions), (std::vector<QUuid>{f.b.id, f.c.id})) << c.what;
        EXPECT_EQ(s.activeVersionID, c.active) << c.what;
        EXPECT_EQ(s.compareVersionID, c.compare) << c.what;
    }

    ImportPlanSlot untouched = f.slot(f.a.id, f.b.id);
    const ImportPlanSlot before = untouched;
    EXPECT_FALSE(untouched.removeVersion(QUuid::createUuid()));
    EXPECT_EQ(untouched, before);
}

TEST(ImportPlanSlotTest, ChoosingAndAppendingFilesMoveTheCompareFile) {
    ThreeFiles f;
    ImportPlanSlot s = f.slot(f.a.id, f.c.id);
    const ImportPlanSlot before = s;
    s.setActiveVersion(f.a.id);
    EXPECT_EQ(s, before) << "choosing the active file again leaves the compare file";
    s.setActiveVersion(QUuid::createUuid());
    EXPECT_EQ(s, before) << "an unknown file changes nothing";
    // The previously active A becomes the compare file and replaces C in that role.
    s.setActiveVersion(f.b.id);
    EXPECT_EQ(s.activeVersionID, f.b.id);
    EXPECT_EQ(s.compareVersionID, f.a.id);

    ImportPlanSlot grown = newSlot({f.a});
    const ImportPlanRow d = row("d.mov");
    // An appended file becomes active at once and the former active file moves to compare, the
    // same arrangement as building from a list.
    grown.append(d);
    EXPECT_EQ(grown.activeVersionID, d.id);
    EXPECT_EQ(grown.compareVersionID, f.a.id);

    // A first, so the candidate before it wraps round to the last file.
    ImportPlanSlot pair = newSlot({f.a, f.b});
    pair.activeVersionID = f.a.id;
    pair.compareVersionID.reset();
    pair.normalizeVersionPointers();
    EXPECT_EQ(pair.compareVersionID, f.b.id);
}

TEST(ImportPlanSlotTest, OnlyTheActiveAndCompareFilesCarryLetters) {
    ThreeFiles f;
    // C is active and A is compared: the compare file gets letter a, the active one b, and B,
    // which has neither role, gets none.
    const ImportPlanSlot s = f.slot(f.c.id, f.a.id);
    EXPECT_EQ(versionLetter(s, f.a.id), VersionLetter::a);
    EXPECT_EQ(versionLetter(s, f.c.id), VersionLetter::b);
    EXPECT_EQ(versionLetter(s, f.b.id), std::nullopt);
}
