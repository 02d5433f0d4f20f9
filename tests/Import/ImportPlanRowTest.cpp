/*
 * Checks what a planned file reports before import: its ordered notices, its length in seconds and
 * whether it may be imported. The fixture helpers wrap an inspection result in a row, and the
 * tests then question that row. Notices draw on the inspection, on the timeline rate passed to the
 * call and on a slot number stored in the row, so one row can answer differently for another
 * timeline.
 */
#include "Import/ImportPlanRow.h"

#include "ImportPlanFixtures.h"

#include <gtest/gtest.h>

using namespace ImportPlanFixtures;
using Notice = ImportPlanRow::Notice;
using Timing = MediaInfo::TimingReliability;

TEST(ImportPlanRowTest, ReadyFileNoticesComeInTheirFixedOrder) {
    // Four seconds long, 25 fps against a 24 fps timeline, variable timing and no audio: one file
    // that raises four notices at once, which makes their order visible.
    ImportPlanRow r = row(
        "short.mov",
        ImportPlanRow::Inspection::ready(movie(4.0, FrameRate::fps25(), Timing::variableFrameRate),
                                         /*hasAudio=*/false));
    // Comparing vectors is sensitive to order, and the mismatch notice carries the file's own 25
    // fps, not the timeline's 24.
    EXPECT_EQ(
        r.notices(FrameRate::fps24()),
        (std::vector<Notice>{Notice::noAudio(), Notice::variableFrameRate(),
                             Notice::frameRateMismatch(FrameRate::fps25()), Notice::shortFile()}));

    // Being in a slot already comes first, in any inspection state.
    r.duplicateOfSlotNumber = 2;
    EXPECT_EQ(r.notices(FrameRate::fps24()).front(), Notice::alreadyInSlot(2));
    // Going back to pending drops the notices drawn from the media, while the slot number is kept
    // in the row and survives.
    r.inspection = ImportPlanRow::Inspection::pending();
    EXPECT_EQ(r.notices(FrameRate::fps24()), std::vector<Notice>{Notice::alreadyInSlot(2)});
}

TEST(ImportPlanRowTest, NoticesAndDurationsAtTheirEdges) {
    // These copies of 23.976 keep its numerator and denominator and change one field each, so a
    // mismatch has to come from the timecode base or the counting mode, not from the speed.
    FrameRate otherBase = FrameRate::fps23_976();
    otherBase.timecodeBase = 23;
    FrameRate dropCounted = FrameRate::fps23_976();
    dropCounted.countingMode = FrameRate::CountingMode::dropFrame;
    MediaInfo indefinite = movie(30.0);
    indefinite.duration = MediaTime::indefinite();
    MediaInfo invalid = movie(30.0);
    invalid.duration = MediaTime::invalid();

    struct Case {
        const char* what;
        ImportPlanRow::Inspection inspection;
        FrameRate timelineRate;
        std::vector<Notice> notices;
        // Empty when no usable length exists: indefinite, invalid, pending or unreadable. None of
        // these raises the short notice either.
        std::optional<double> seconds;
    };
    const std::vector<Case> cases{
        {"exactly ten seconds is not short", ready(10.0), FrameRate::fps25(), {}, 10.0},
        {"just under ten seconds is",
         ready(9.999),
         FrameRate::fps25(),
         {Notice::shortFile()},
         9.999},
        {"an indefinite length",
         ImportPlanRow::Inspection::ready(indefinite, true),
         FrameRate::fps25(),
         {},
         std::nullopt},
        {"an invalid length",
         ImportPlanRow::Inspection::ready(invalid, true),
         FrameRate::fps25(),
         {},
         std::nullopt},
        {"only metadata to judge timing by",
         ImportPlanRow::Inspection::ready(movie(60, FrameRate::fps25(), Timing::metadataOnly),
                                          true),
         FrameRate::fps25(),
         {},
         60.0},
        {"23.976 against another timecode base",
         ready(60, FrameRate::fps23_976()),
         otherBase,
         {Notice::frameRateMismatch(FrameRate::fps23_976())},
         60.0},
        {"23.976 against drop-frame counting",
         ready(60, FrameRate::fps23_976()),
         dropCounted,
         {Notice::frameRateMismatch(FrameRate::fps23_976())},
         60.0},
        {"still inspecting",
         ImportPlanRow::Inspection::pending(),
         FrameRate::fps25(),
         {},
         std::nullopt},
        {"unreadable",
         ImportPlanRow::Inspection::unreadable(),
         FrameRate::fps25(),
         {},
         std::nullopt},
    };
    for (const Case& c : cases) {
        const ImportPlanRow r = row("a.mov", c.inspection);
        EXPECT_EQ(r.notices(c.timelineRate), c.notices) << c.what;
        EXPECT_EQ(r.durationSeconds(), c.seconds) << c.what;
    }
}

TEST(ImportPlanRowTest, OnlyReadyAndPendingFilesAreImportable) {
    EXPECT_TRUE(row("a.mov", ready(20)).isImportable());
    // Without an inspection argument the row is still pending, and it counts as importable before
    // its result is known.
    EXPECT_TRUE(row("a.mov").isImportable());
    EXPECT_FALSE(row("a.txt", ImportPlanRow::Inspection::notAVideo()).isImportable());
    EXPECT_FALSE(row("a.mov", ImportPlanRow::Inspection::unreadable()).isImportable());
    // Two ready results differ when the audio differs.
    EXPECT_NE(ImportPlanRow::Inspection::ready(movie(20), true),
              ImportPlanRow::Inspection::ready(movie(20), false));
}
