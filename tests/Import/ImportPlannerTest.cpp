/*
 * Checks how ImportPlanner turns file names into slots and slots into start timecodes. The tests
 * follow the path of an import: names are ordered, normalised and keyed, rows gather into slots by
 * key, and slots then get starts from a grid, from the lengths of the files before them or from
 * pasted text. Rows and slots come from the ImportPlanFixtures helpers, and the local helpers boil
 * a result down to names or optional start texts, so one expectation covers content, count and
 * order together.
 */
#include "Import/ImportPlanner.h"

#include "ImportPlanFixtures.h"

#include <gtest/gtest.h>
#include <limits>

using namespace ImportPlanFixtures;
using Pasted = ImportPlanner::PastedTimecode;

namespace {

// Both texts must parse at `rate`, as the results are dereferenced without a check.
std::vector<ImportPlanSlot> placeOnGrid(std::vector<ImportPlanSlot> slotList, const QString& start,
                                        const QString& step, const FrameRate& rate) {
    return ImportPlanner::placeOnGrid(std::move(slotList), *SMPTETimecode::parse(start, rate),
                                      *SMPTETimecode::parse(step, rate), rate);
}

// Keeps one entry per slot, empty where a slot has no start, so a comparison also shows which
// slots were passed over.
std::vector<std::optional<QString>> starts(const std::vector<ImportPlanSlot>& slotList) {
    std::vector<std::optional<QString>> result;
    for (const ImportPlanSlot& slot : slotList) {
        result.push_back(slot.startTimecode);
    }
    return result;
}

// The outer order is that of the slots, the inner one that of the versions inside each slot; both
// are part of what is compared.
std::vector<std::vector<QString>> groupedNames(const std::vector<QString>& files) {
    std::vector<ImportPlanRow> rows;
    for (const QString& file : files) {
        rows.push_back(row(file));
    }
    std::vector<std::vector<QString>> result;
    for (const ImportPlanSlot& slot : ImportPlanner::groupIntoSlots(rows)) {
        result.push_back(names(slot.versions));
    }
    return result;
}

// Stands for an absent text of any sort: a missing start timecode as well as a missing key.
const std::optional<QString> noKey;

} // namespace

// ---- natural order and grouping ----------------------------------------------------------

TEST(ImportPlannerTest, NamesSortTheWayTheyAreRead) {
    // More digits than any 64-bit integer holds (at most 20).
    const QString twentyFiveDigits = QStringLiteral("a1234567890123456789012345.mov");
    struct Case {
        QString a;
        QString b;
        bool before;
    };
    // Several pairs stand both ways round because a sort needs a strict order: it must not answer
    // true for both (a, b) and (b, a), nor for equal names. Digits compare by value, so ep2 comes
    // before ep10, although the character "1" is smaller than "2".
    const std::vector<Case> cases{
        {"ep2.mov", "ep10.mov", true},
        {"ep10.mov", "ep2.mov", false},
        // Equal chunks; the full names decide, capitals before small letters.
        {"Clip.mov", "clip.mov", true},
        {"clip.mov", "Clip.mov", false},
        {"a1", "a1b", true},
        {"10.mov", "a.mov", true},
        {"x-1.mov", "x_1.mov", true},
        {"007.mov", "7.mp4", true},
        // Too long for a number: a text chunk, after any number.
        {twentyFiveDigits, "a5.mov", false},
        {"a5.mov", twentyFiveDigits, true},
        {"same.mov", "same.mov", false},
        // One text typed composed or decomposed: neither comes first.
        {QStringLiteral("caf\u00e9.mov"), QStringLiteral("cafe\u0301.mov"), false},
        {QStringLiteral("cafe\u0301.mov"), QStringLiteral("caf\u00e9.mov"), false},
        // Code points, not UTF-16 units: U+FF41 comes before U+1D49C, whose first unit
        // (a surrogate, D835) is smaller.
        {QStringLiteral("\uFF21.mov"), QString::fromUcs4(U"\U0001D49C.mov"), true},
        {QString::fromUcs4(U"\U0001D49C.mov"), QStringLiteral("\uFF21.mov"), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImportPlanner::naturalOrder(c.a, c.b), c.before)
            << c.a.toStdString() << " | " << c.b.toStdString();
    }
}

TEST(ImportPlannerTest, FilesGroupByEpisodeOrByNormalisedName) {
    struct Case {
        std::vector<QString> files;
        std::vector<std::vector<QString>> grouped;
    };
    // Slots follow the natural order of their names, not the episode number or the input order:
    // episode 5 comes after ep2 and ep10 because "S" sorts after "e". Inside a slot the lower
    // version leads, even where the higher one was given first, as v3 is in the second case.
    const std::vector<Case> cases{
        {{"S01E05 Cut v2.mov", "ep10.mov", "S01E05 Cut v1.mov", "ep2.mov"},
         {{"ep2.mov"}, {"ep10.mov"}, {"S01E05 Cut v1.mov", "S01E05 Cut v2.mov"}}},
        {{"Show Name v3.mp4", "Show_Name_v2.mov", "Other.mov"},
         {{"Other.mov"}, {"Show_Name_v2.mov", "Show Name v3.mp4"}}},
        // Names that normalise to nothing never share a slot.
        {{"2024-05-17.mov", "2024-05-18.mov"}, {{"2024-05-17.mov"}, {"2024-05-18.mov"}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(groupedNames(c.files), c.grouped) << c.files.front().toStdString();
    }

    // With two versions the later one becomes active and the one before it is offered for
    // comparison. A slot fresh from grouping counts as new and starts ticked.
    std::vector<ImportPlanRow> rows{row("Ep 5 v1.mov"), row("Ep 5 v2.mov")};
    const std::vector<ImportPlanSlot> grouped = ImportPlanner::groupIntoSlots(rows);
    ASSERT_EQ(grouped.size(), 1U);
    EXPECT_EQ(grouped[0].activeVersionID, rows[1].id);
    EXPECT_EQ(grouped[0].compareVersionID, rows[0].id);
    EXPECT_TRUE(grouped[0].isNew());
    EXPECT_TRUE(grouped[0].isChecked);
}

TEST(ImportPlannerTest, FilesThatAreNotImportedAndSameNamedFilesInTwoFolders) {
    const std::vector<ImportPlanRow> rows{
        row("Trailer.mov", ImportPlanRow::Inspection::unreadable()),
        row("Trailer.txt", ImportPlanRow::Inspection::notAVideo()), row("Reel.mov"),
        row("Credits.mov")};
    // Trailer.mov and Trailer.txt differ only in their extension, which normalising drops, yet
    // they must not share a slot, since neither can be imported. They also start unticked, which
    // leaves Reel and Credits as the two ticked slots.
    const std::vector<ImportPlanSlot> four = ImportPlanner::groupIntoSlots(rows);
    ASSERT_EQ(four.size(), 4U);
    EXPECT_EQ(std::ranges::count_if(four, [](const ImportPlanSlot& s) { return s.isChecked; }), 2);

    ImportPlanRow first = row("Reel.mov");
    first.url = QUrl::fromLocalFile("/b/Reel.mov");
    ImportPlanRow second = row("Reel.mov");
    second.url = QUrl::fromLocalFile("/a/Reel.mov");
    // The file from /b is passed first, so this order shows that equal names keep their input
    // order and are not sorted by folder. Ids are compared because the names cannot tell the two
    // apart.
    const std::vector<ImportPlanSlot> shared = ImportPlanner::groupIntoSlots({first, second});
    ASSERT_EQ(shared.size(), 1U);
    EXPECT_EQ(ids(shared[0].versions), (std::vector<QUuid>{first.id, second.id}));
}

TEST(ImportPlannerTest, NamesNormaliseWithoutDatesVersionTagsAndSeparators) {
    struct Case {
        QString name;
        QString normalized;
    };
    const std::vector<Case> cases{
        {"Show_Name_v2.mov", "showname"},
        {"Show Name v3.mp4", "showname"},
        {"Show 2024-05-17.mov", "show"},
        {"2024-05-17.mov", ""},
        {"17.05.2024 Show.mov", "show"},
        {"Show 17-05-24.mov", "show"},
        {"Show 240517.mov", "show"},
        // Seven digits are no date.
        {"Show 2405171.mov", "show2405171"},
        // "_" is a word character: no boundary before the year, the date stays.
        {"Show_2024-05-17.mov", "show20240517"},
        // A combining mark is one too.
        {QStringLiteral("Cafe\u03012024-05-17.mov"), QStringLiteral("cafe\u030120240517")},
        {"Show ver03 rev1 version12 final.mov", "showfinal"},
        {"vfx v2a r2 v version.mov", "vfxv2ar2vversion"},
        // Arabic-Indic three is a number, so "v٣" is a version tag.
        {QStringLiteral("Show v\u0663.mov"), "show"},
        {QStringLiteral("\u0130stanbul.mov"), QStringLiteral("i\u0307stanbul")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImportPlanner::normalizedName(c.name), c.normalized) << c.name.toStdString();
    }
}

TEST(ImportPlannerTest, GroupingKeysAndEpisodeNumbers) {
    // An episode number wins over the normalised name, so differently titled files of one episode
    // still meet in one slot.
    EXPECT_EQ(ImportPlanner::groupingKey(row("S01E05 Cut v1.mov")), QStringLiteral("episode:5"));
    EXPECT_EQ(ImportPlanner::groupingKey(row("Show_Name_v2.mov")), QStringLiteral("name:showname"));
    EXPECT_EQ(ImportPlanner::groupingKey(row("2024-05-17.mov")), noKey);
    // The name alone would give episode 3; the failed inspection is what takes the key away.
    EXPECT_EQ(ImportPlanner::groupingKey(row("ep3.mov", ImportPlanRow::Inspection::unreadable())),
              noKey);

    struct Case {
        QString name;
        std::optional<int64_t> episode;
    };
    // The marker must not sit inside a word, so the "ep1" in "keep1" does not count, though
    // separators may stand between marker and number. Twenty nines exceed int64_t and give no
    // episode instead of a wrapped one.
    const std::vector<Case> cases{
        {"s01e05_final.mov", 5},
        {"Show.E12v2.mov", 12},
        {"ep03.mov", 3},
        {"the.e.10.mov", 10},
        {"keep1.mov", std::nullopt},
        {"Episode_-.7.mov", 7},
        {"episode.mov", std::nullopt},
        {"E99999999999999999999.mov", std::nullopt},
        // Numbers of other scripts are collected but do not read as a decimal number.
        {QStringLiteral("ep\u0663.mov"), std::nullopt},
        // The extension goes first: nothing is left after the marker.
        {"Show.E12", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImportPlanner::episodeNumber(c.name), c.episode) << c.name.toStdString();
    }
}

// ---- start timecodes ---------------------------------------------------------------------

TEST(ImportPlannerTest, TimecodeTextsCoverTheHundredHours) {
    // A copy, so that changing the counting mode leaves the rate returned by fps29_97() alone.
    FrameRate dropCounted = FrameRate::fps29_97();
    dropCounted.countingMode = FrameRate::CountingMode::dropFrame;
    struct Case {
        int64_t frames;
        FrameRate rate;
        std::optional<QString> text;
    };
    // 23.976 fps counts 24 frames to the timecode second, so 86 400 frames (3600 × 24) read as one
    // hour. Drop-frame counting gives no text, even for frame 0.
    const std::vector<Case> cases{
        {-1, FrameRate::fps25(), noKey},
        {0, FrameRate::fps25(), "00:00:00:00"},
        // 99 h 59 min 59 s at 25 fps is 8 999 975 frames; 24 more is the last frame.
        {8'999'999, FrameRate::fps25(), "99:59:59:24"},
        {9'000'000, FrameRate::fps25(), noKey},
        {86'400, FrameRate::fps23_976(), "01:00:00:00"},
        {0, dropCounted, noKey},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ImportPlanner::timecodeText(c.frames, c.rate), c.text) << c.frames;
    }
}

TEST(ImportPlannerTest, GridPlacesOnlyNewTickedSlotsThatCanBeTicked) {
    const std::vector<ImportPlanSlot> slotList{
        newSlot({row("a.mov")}),
        existingSlot({row("b.mov")}),
        newSlot({row("c.mov")}, /*checked=*/false, "05:00:00:00"),
        newSlot({row("d.mov", ImportPlanRow::Inspection::unreadable())}, /*checked=*/true),
        newSlot({row("e.mov", ready(20))}),
    };
    const auto placed = placeOnGrid(slotList, "01:00:00:00", "01:00:00:00", FrameRate::fps25());
    // Only a placed slot uses up a step: e.mov is fifth in the list but second to be placed, so it
    // gets 01:00:00:00 plus one hour. Slots passed over keep what they had, as c.mov keeps
    // 05:00:00:00.
    EXPECT_EQ(starts(placed), (std::vector<std::optional<QString>>{
                                  "01:00:00:00", noKey, "05:00:00:00", noKey, "02:00:00:00"}));

    // Hour 100 cannot be written: the second and later placed slots get no start.
    const auto late =
        placeOnGrid({newSlot({row("a.mov")}), newSlot({row("b.mov")}), newSlot({row("c.mov")})},
                    "99:00:00:00", "01:00:00:00", FrameRate::fps25());
    EXPECT_EQ(starts(late), (std::vector<std::optional<QString>>{"99:00:00:00", noKey, noKey}));
}

TEST(ImportPlannerTest, BackToBackChainsTheActiveFilesLengths) {
    const FrameRate& fps25 = FrameRate::fps25();
    const auto chain = [](std::vector<ImportPlanSlot> slotList, const FrameRate& rate) {
        return starts(ImportPlanner::placeBackToBack(std::move(slotList), rate));
    };
    // The first slot's own start seeds the chain: 10:00:00:00 plus 2 s, then plus 3 s. The
    // existing slot's 50 s do not move the cursor.
    EXPECT_EQ(
        chain({newSlot({row("a.mov", ready(2.0))}, true, "10:00:00:00"),
               existingSlot({row("x.mov", ready(50.0))}), newSlot({row("b.mov", ready(3.0))}),
               newSlot({row("c.mov", ready(4.0))})},
              fps25),
        (std::vector<std::optional<QString>>{"10:00:00:00", noKey, "10:00:02:00", "10:00:05:00"}));

    // 1.001 s at 24 fps needs 24.024 frames: 25 whole frames.
    EXPECT_EQ(chain({newSlot({row("a.mov", ready(1.001, FrameRate::fps24()))}),
                     newSlot({row("b.mov", ready(1.0, FrameRate::fps24()))})},
                    FrameRate::fps24()),
              (std::vector<std::optional<QString>>{"01:00:00:00", "01:00:01:01"}));

    // A length still unknown breaks the chain after the slot that has it.
    EXPECT_EQ(
        chain({newSlot({row("a.mov", ready(2.0))}), newSlot({row("b.mov")}, true, "02:00:00:00"),
               newSlot({row("c.mov", ready(2.0))}, true, "03:00:00:00")},
              fps25),
        (std::vector<std::optional<QString>>{"01:00:00:00", "01:00:02:00", noKey}));

    // A first start that does not read starts the chain at one hour.
    EXPECT_EQ(chain({newSlot({row("a.mov", ready(2.0))}, true, "12:34")}, fps25),
              (std::vector<std::optional<QString>>{"01:00:00:00"}));

    // A length beyond any count must not wrap the cursor round into the hundred hours.
    ImportPlanRow endless = row("endless.mov", ready(1));
    endless.inspection.mediaInfo->duration = MediaTime(std::numeric_limits<int64_t>::max(), 1);
    // Two such lengths in a row matter: from 90 000 frames (one hour), adding the int64_t maximum
    // twice would wrap round to 89 998, which looks like a valid start for the third slot.
    ImportPlanRow endlessToo = endless;
    endlessToo.id = QUuid::createUuid();
    EXPECT_EQ(chain({newSlot({endless}), newSlot({endlessToo}), newSlot({row("c.mov", ready(2))})},
                    fps25),
              (std::vector<std::optional<QString>>{"01:00:00:00", noKey, noKey}));
}

TEST(ImportPlannerTest, PastedLinesReadAsTimecodesOrComeBackUnparsed) {
    const FrameRate& rate = FrameRate::fps25();
    // Semicolons are accepted and come back as colons in a value, and blank lines leave no entry.
    EXPECT_EQ(ImportPlanner::parsePastedTimecodes(
                  QStringLiteral("01;00;00;00\n\n  02:00:00:00  \nabc"), rate),
              (std::vector<Pasted>{Pasted::value("01:00:00:00"), Pasted::value("02:00:00:00"),
                                   Pasted::unparsed("abc")}));

    // Every line break of the set ends a line; CR LF leaves an empty line that is dropped.
    for (const QString& separator :
         {QStringLiteral("\r\n"), QStringLiteral("\r"), QStringLiteral("\u000B"),
          QStringLiteral("\u000C"), QStringLiteral("\u0085"), QStringLiteral("\u2028"),
          QStringLiteral("\u2029")}) {
        // The message shows the code unit because these characters do not print.
        EXPECT_EQ(
            ImportPlanner::parsePastedTimecodes("01:00:00:00" + separator + "02:00:00:00", rate)
                .size(),
            2U)
            << int(separator.front().unicode());
    }
    // Tabs and every space separator are trimmed; a half-typed or foreign text stays unparsed
    // as it was pasted.
    EXPECT_EQ(ImportPlanner::parsePastedTimecodes(
                  QStringLiteral("\t\u00A0\u3000 01:00:00:00\u2003\n 12;34 \n01:00:00:25"), rate),
              (std::vector<Pasted>{Pasted::value("01:00:00:00"), Pasted::unparsed("12;34"),
                                   Pasted::unparsed("01:00:00:25")}));
    EXPECT_TRUE(ImportPlanner::parsePastedTimecodes(QStringLiteral(" \n\t\n"), rate).empty());
}

TEST(ImportPlannerTest, ConsecutiveEpisodesProposeAnHourGrid) {
    const auto episodes = [](std::vector<int> numbers) {
        std::vector<ImportPlanSlot> slotList;
        for (const int n : numbers) {
            slotList.push_back(newSlot({row(QStringLiteral("ep%1.mov").arg(n))}));
        }
        return slotList;
    };
    const auto start = [](const std::vector<ImportPlanSlot>& slotList,
                          const FrameRate& rate = FrameRate::fps25()) {
        const auto timecode = ImportPlanner::episodeGridStart(slotList, rate);
        return timecode ? std::optional(timecode->description()) : noKey;
    };
    EXPECT_EQ(start(episodes({3, 4, 5})), "03:00:00:00");
    // Only the first episode has to fit below hour 100; the second would already fall outside.
    EXPECT_EQ(start(episodes({99, 100})), "99:00:00:00");
    EXPECT_EQ(start(episodes({100, 101})), noKey);
    EXPECT_EQ(start(episodes({3, 5})), noKey);
    EXPECT_EQ(start(episodes({3})), noKey);
    // The run is read in slot order, so descending numbers propose nothing.
    EXPECT_EQ(start(episodes({5, 4})), noKey);

    std::vector<ImportPlanSlot> withGap = episodes({3, 9, 4});
    withGap[1].isChecked = false;
    EXPECT_EQ(start(withGap), "03:00:00:00") << "unticked slots take no part";
    std::vector<ImportPlanSlot> unnumbered = episodes({3, 4});
    unnumbered.push_back(newSlot({row("credits.mov")}));
    // One ticked slot without an episode number is enough to withdraw the proposal.
    EXPECT_EQ(start(unnumbered), noKey);

    FrameRate dropCounted = FrameRate::fps29_97();
    dropCounted.countingMode = FrameRate::CountingMode::dropFrame;
    EXPECT_EQ(start(episodes({1, 2}), dropCounted), noKey);
}
