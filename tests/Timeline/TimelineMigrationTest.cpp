/*
 * A single remembered video, with bookmark, start text and optional name, is turned into a
 * timeline of one slot holding one version. The tests fix which values are carried over unchanged,
 * which get a default, and that the frame rate passed in is marked as not yet established. One of
 * them hands the result to the resolver to show where a bad start text is finally reported.
 */
#include "Timeline/TimelineMigration.h"

#include "Timeline/TimelineResolver.h"

#include <gtest/gtest.h>

TEST(TimelineMigrationTest, NoSelectionGivesNoTimeline) {
    // Having nothing to migrate is different from an empty timeline, so no value comes back.
    EXPECT_FALSE(TimelineMigration::migrate(std::nullopt, FrameRate::fps25()));
}

TEST(TimelineMigrationTest, SelectionBecomesOneSlotWithOneVersionAtAPlaceholderRate) {
    const TimelineMigration::LegacySelection selection{QByteArray("legacy bookmark"), true,
                                                       QStringLiteral("00:59:50:00"),
                                                       QStringLiteral("reel 3.mov")};
    const auto timeline = TimelineMigration::migrate(selection, FrameRate::fps29_97());
    // Stops before the result is read through the pointer syntax used below, which is undefined
    // when it is empty.
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->frameRate, FrameRate::fps29_97());
    EXPECT_FALSE(timeline->isFrameRateEstablished);
    ASSERT_EQ(timeline->items.size(), 1U);
    const auto& slot = timeline->items[0];
    EXPECT_EQ(slot.startTimecode, QStringLiteral("00:59:50:00"));
    EXPECT_TRUE(slot.isEnabled);
    // The start was stored with the selection, so it counts as set by hand and the slot does not
    // wait to be placed.
    EXPECT_FALSE(slot.isStartTimecodeAutomatic);
    EXPECT_FALSE(slot.awaitsAutomaticPlacement);
    EXPECT_FALSE(slot.name);
    ASSERT_EQ(slot.versions.size(), 1U);
    const auto& version = slot.versions[0];
    EXPECT_EQ(slot.activeVersionID, version.id);
    EXPECT_FALSE(slot.compareVersionID);
    EXPECT_EQ(version.bookmark, QByteArray("legacy bookmark"));
    EXPECT_TRUE(version.bookmarkUsesSecurityScope);
    EXPECT_EQ(version.displayName, QStringLiteral("reel 3.mov"));
    // The old selection has no source for these fields, so they stay empty and are not filled with
    // guesses.
    EXPECT_FALSE(version.lastKnownPath || version.relativePath || version.label ||
                 version.importedAt || version.storedDurationSeconds || version.mediaInfo);

    // IDs are created anew on each call, so migrating twice gives two timelines that do not match.
    // Anything that refers to the IDs needs the result of one single call.
    const auto again = TimelineMigration::migrate(selection, FrameRate::fps29_97());
    EXPECT_NE(again->items[0].id, slot.id);
    EXPECT_NE(again->items[0].versions[0].id, version.id);
}

TEST(TimelineMigrationTest, MissingNameAndBadStartAreCarriedAsTheyAre) {
    // The start has one digit per group, which the timecode parser refuses, and the name is
    // missing.
    const TimelineMigration::LegacySelection selection{QByteArray("b"), false,
                                                       QStringLiteral("1:0:0:0"), std::nullopt};
    const auto timeline = TimelineMigration::migrate(selection, FrameRate::fps25());
    ASSERT_TRUE(timeline);
    EXPECT_EQ(timeline->items[0].versions[0].displayName, QStringLiteral("Video"));
    // Migration neither corrects nor rejects the text. It survives as typed, and the resolver
    // below flags it.
    EXPECT_EQ(timeline->items[0].startTimecode, QStringLiteral("1:0:0:0"));
    EXPECT_TRUE(TimelineResolver::resolve(*timeline)
                    .diagnostics(timeline->items[0].id)
                    .hasInvalidStartTimecode);
}
