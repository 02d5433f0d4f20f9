/*
 * Opens import plans from file names or ready-made slots, feeds them inspection results, schemes,
 * grid texts, DAW timecodes and version moves, and checks the slots, starts and marks that follow.
 * The case with real movies builds the model by hand; the others go through the harness's Plan,
 * which holds the scope counters, the file access and the model together. Inspection results are
 * handed in with setInspection or written into a row beforehand, so a file without one stays
 * pending. Several cases first plant an apply failure with failApply and then watch whether a
 * change clears it. That needs a plan opened with failingBookmarks whose ticked new slots have
 * starts.
 */
#include "Import/ImportPlanModel.h"

#include "ImportPlanModelHarness.h"
#include "Media/MediaInspector.h"
#include "support/TestMovies.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

using namespace ImportPlanFixtures;
using namespace ImportPlanModelHarness;
using Kind = ImportPlanRow::Inspection::Kind;

// ---- opening ----------------------------------------------------------------------------

TEST(ImportPlanModelTest, OpeningTellsMoviesFromOtherFilesAndHoldsAccessToTheMovies) {
    // One URL for each way of being judged before inspection: an upper-case movie extension, an
    // extension that is not taken, no extension, a remote address that ends in .mov, and a plain
    // movie. The remote one must come out as not a video despite its extension.
    const QList<QUrl> urls{
        QUrl::fromLocalFile(folder + "Reel.MOV"), QUrl::fromLocalFile(folder + "Reel.mkv"),
        QUrl::fromLocalFile(folder + "Reel"), QUrl(QStringLiteral("https://example.com/Reel.mov")),
        QUrl::fromLocalFile(folder + "ep4.mp4")};
    Plan plan(urls);
    std::map<QString, Kind> kinds;
    // Keyed by the whole URL, so the check does not depend on the order in which the plan puts its
    // rows.
    for (const ImportPlanRow& r : plan->allRows()) {
        kinds[r.url.toString()] = r.inspection.kind;
    }
    EXPECT_EQ(kinds, (std::map<QString, Kind>{{urls[0].toString(), Kind::pending},
                                              {urls[1].toString(), Kind::notAVideo},
                                              {urls[2].toString(), Kind::notAVideo},
                                              {urls[3].toString(), Kind::notAVideo},
                                              {urls[4].toString(), Kind::pending}}));
    EXPECT_EQ(plan.rowNamed("ep4.mp4").episodeNumber, 4);
    // Access is started once for each of the two files taken as movies and for none of the other
    // three. No stop may be counted yet, because the plan is still open and needs the files.
    EXPECT_EQ(plan.scopes.starts,
              (std::map<QString, int>{{folder + "Reel.MOV", 1}, {folder + "ep4.mp4", 1}}));
    EXPECT_TRUE(plan.scopes.stops.empty());
}

TEST(ImportPlanModelTest, TheTimelinesSlotsStandAfterTheNewOnesWithTitlesAndNumbers) {
    PictureSlot unnamedEmpty = timelineSlot("04:00:00:00", {});
    const VideoTimeline timeline = timelineOf(
        {timelineSlot("01:00:00:00", {timelineVersion(QStringLiteral("/m/a.mov"))}, "Intro"),
         timelineSlot("02:00:00:00", {timelineVersion(QStringLiteral("/m/a.mov"))}, ""),
         timelineSlot("03:00:00:00", {timelineVersion(QStringLiteral("/m/b.mov"))}), unnamedEmpty});

    Plan empty(QStringList{}, {.timeline = timeline});
    EXPECT_TRUE(empty->allRows().empty());
    EXPECT_TRUE(empty->groupedAtOpening().empty());
    ASSERT_EQ(empty->planSlots().size(), 4U);

    // The two numbered versions of "x" share one new slot, so the plan has 1 + 4 = 5 slots, with
    // the new one in front.
    Plan plan(QStringList{"x v1.mov", "x v2.mov"}, {.timeline = timeline});
    const std::vector<ImportPlanSlot> existing = plan->timelineSlots();
    ASSERT_EQ(plan->planSlots().size(), 5U);
    EXPECT_TRUE(plan->planSlots().front().isNew());
    std::vector<std::optional<QString>> titles;
    std::vector<std::optional<int>> numbers;
    for (size_t i = 0; i < existing.size(); ++i) {
        titles.push_back(existing[i].existingTitle);
        numbers.push_back(existing[i].existingNumber);
        EXPECT_EQ(existing[i].id, timeline.items[i].id);
        EXPECT_EQ(existing[i].kind, ImportPlanSlot::Kind::existing(timeline.items[i].id));
        EXPECT_EQ(existing[i].startTimecode, timeline.items[i].startTimecode);
        EXPECT_TRUE(existing[i].versions.empty());
    }
    // A slot's own title wins even when it is empty: the second slot shows "" although it holds
    // a.mov. Without a title the version's file name is used, and a slot with neither shows
    // "Video".
    EXPECT_EQ(titles, (std::vector<std::optional<QString>>{"Intro", "", "b.mov", "Video"}));
    EXPECT_EQ(numbers, (std::vector<std::optional<int>>{1, 2, 3, 4}));
    // The record made at opening maps the grouped slot's id to its version ids in order.
    // automaticallyGroupedSlots is tested against that same grouping in the last case.
    EXPECT_EQ(plan->groupedAtOpening(),
              (std::map<QUuid, std::vector<QUuid>>{
                  {plan->planSlots().front().id, ids(plan->planSlots().front().versions)}}));
}

TEST(ImportPlanModelTest, FilesDroppedOnASlotAllBecomeItsVersionsInNaturalOrder) {
    const VideoTimeline timeline =
        timelineOf({timelineSlot("01:00:00:00", {timelineVersion(QStringLiteral("/m/a.mov"))}),
                    timelineSlot("02:00:00:00", {timelineVersion(QStringLiteral("/m/b.mov"))})});
    const QUuid target = timeline.items[1].id;

    Plan plan(QStringList{"cut10.mov", "notes.txt", "cut2.mov"},
              {.timeline = timeline, .slotID = target});
    EXPECT_TRUE(plan->newSlots().empty());
    EXPECT_TRUE(plan->groupedAtOpening().empty());
    const ImportPlanSlot& slot = plan->planSlots()[1];
    // Digits compare as numbers, so 2 comes before 10. The text file is kept as a version too:
    // being no video does not remove it from the slot it was dropped on.
    EXPECT_EQ(names(slot.versions), (std::vector<QString>{"cut2.mov", "cut10.mov", "notes.txt"}));
    // The last version becomes active and the one before it the compare version, purely by
    // position: notes.txt is active here although it cannot be imported.
    EXPECT_EQ(slot.activeVersionID, plan.rowNamed("notes.txt").id);
    EXPECT_EQ(slot.compareVersionID, plan.rowNamed("cut10.mov").id);
    EXPECT_TRUE(slot.isChecked);

    // The slot above is ticked because two of its three files may be imported. With no such file
    // among those dropped, the same slot stays unticked.
    Plan nothingToImport(QStringList{"a.txt", "b.pdf"}, {.timeline = timeline, .slotID = target});
    EXPECT_FALSE(nothingToImport->planSlots()[1].isChecked);

    // A slot id the timeline does not hold counts as no target, so the files are sorted into new
    // slots, here one for each.
    Plan unknownTarget(QStringList{"cut2.mov", "cut10.mov"},
                       {.timeline = timeline, .slotID = QUuid::createUuid()});
    EXPECT_EQ(unknownTarget->newSlots().size(), 2U);
}

// ---- inspection results and re-placement ---------------------------------------------

TEST(ImportPlanModelTest, ThreeRealMoviesDroppedOnTheOnlySlotOneOfThemUnreadable) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString first = dir.filePath("Cut 1.mov");
    const QString second = dir.filePath("Cut 2.mov");
    // The name ends in .mov so that the file passes as a movie at opening, and only the inspection
    // can find that it is not one.
    const QString broken = dir.filePath("Cut 3.mov");
    ASSERT_TRUE(QFile::copy(TestMovies::path(TestMovies::Kind::nineFrames), first));
    ASSERT_TRUE(QFile::copy(TestMovies::path(TestMovies::Kind::variableFrameRate), second));
    QFile text(broken);
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.write("not a movie, whatever the name says\n");
    text.close();

    const VideoTimeline timeline =
        timelineOf({timelineSlot("01:00:00:00", {timelineVersion(QStringLiteral("/m/old.mov"))})});
    const PictureSlot& only = timeline.items.front();
    // Must be declared before the access and the plan: the calls capture the address of these
    // counters, so the counters have to outlive whatever still may stop access through them.
    ScopeCounts scopes;
    auto access = std::make_shared<ImportFileAccess>(scopes.calls());
    ImportPlanModel plan(
        ImportPlanOpening::of(
            {QUrl::fromLocalFile(broken), QUrl::fromLocalFile(first), QUrl::fromLocalFile(second)},
            timeline, only.id),
        timeline, nullptr, access, std::nullopt, ImportSchemeKind::hourGrid, "01:00:00:00",
        "01:00:00:00");

    EXPECT_EQ(plan.newSlotCount(), 0);
    EXPECT_EQ(plan.newVersionCount(), 3);
    // The broken file is given first but sorts last as "Cut 3.mov", which makes it the active
    // version. While its inspection is pending the preview takes it like the others, and the
    // slot's old version becomes the one to compare with.
    const auto lastFileID = plan.planSlots().front().versions.back().id;
    VideoTimeline preview = plan.previewTimeline();
    ASSERT_EQ(preview.items.size(), 1U);
    EXPECT_EQ(preview.items[0].activeVersionID, lastFileID);
    EXPECT_EQ(preview.items[0].compareVersionID, only.versions.front().id);

    // The application inspects every file and reports each result.
    for (const ImportPlanRow& r : plan.allRows()) {
        const QString path = r.url.toLocalFile();
        const auto info = MediaInspector::inspectNow(path);
        // The audio track is asked for only when the inspection gave a result; a failed one is
        // reported as unreadable straight away.
        plan.setInspection(
            info ? ImportPlanRow::Inspection::ready(*info, MediaInspector::hasAudioTrackNow(path))
                 : ImportPlanRow::Inspection::unreadable(),
            r.id);
    }
    // The unreadable file has left the timeline's slot for a new, unticked slot of its own. This
    // keeps it visible in the plan without letting it count: three new versions become two, and
    // the number of new slots stays 0.
    ASSERT_EQ(plan.planSlots().size(), 2U);
    const ImportPlanSlot& moved = plan.planSlots()[1];
    EXPECT_TRUE(moved.isNew());
    EXPECT_FALSE(moved.isChecked);
    EXPECT_EQ(names(moved.versions), std::vector<QString>{"Cut 3.mov"});
    EXPECT_EQ(names(plan.planSlots()[0].versions),
              (std::vector<QString>{"Cut 1.mov", "Cut 2.mov"}));
    EXPECT_EQ(plan.newVersionCount(), 2);
    EXPECT_EQ(plan.newSlotCount(), 0);
    // Only the unreadable file gives up its access, and only once. The two good files keep theirs,
    // since the plan may still import them.
    EXPECT_EQ(scopes.stops, (std::map<QString, int>{{broken, 1}}));
    EXPECT_FALSE(access->holds(moved.versions.front().id));

    // With the broken file gone, "Cut 2.mov" is the last version left and so the active one, now
    // carrying the media info from its inspection.
    preview = plan.previewTimeline();
    ASSERT_EQ(preview.items.size(), 1U);
    const PictureVersion* active = preview.items[0].activeVersion();
    ASSERT_NE(active, nullptr);
    EXPECT_EQ(active->displayName, "Cut 2.mov");
    ASSERT_TRUE(active->mediaInfo);
    EXPECT_EQ(active->mediaInfo->timingReliability,
              MediaInfo::TimingReliability::variableFrameRate);
    EXPECT_EQ(plan.planSlots()[0].versions[1].notices(FrameRate::fps25()),
              (std::vector<ImportPlanRow::Notice>{
                  ImportPlanRow::Notice::noAudio(), ImportPlanRow::Notice::variableFrameRate(),
                  ImportPlanRow::Notice::frameRateMismatch(active->mediaInfo->frameRate),
                  // 120 frames at 24 fps: five seconds.
                  ImportPlanRow::Notice::shortFile()}));
}

TEST(ImportPlanModelTest, UnreadableFilesLeaveBehindTheOneFileSlotsInTheOrderTheyLeft) {
    Plan plan(QStringList{"Show v1.mov", "Show v2.mov", "Show v3.mov", "Zed.mov", "Zulu.mov"},
              {.timeline = timelineOf({timelineSlot("05:00:00:00", {})})});
    // The id is taken before any file leaves, to show below that the remaining "Show v3.mov" still
    // sits in the same slot and not in a fresh one.
    const QUuid grouped = plan.slotOf("Show v1.mov").id;
    // The second version fails before the first on purpose: the slots left behind must follow the
    // order of the results, v2 then v1, not the order of the names.
    plan->setInspection(ImportPlanRow::Inspection::unreadable(), plan.rowNamed("Show v2.mov").id);
    plan->setInspection(ImportPlanRow::Inspection::unreadable(), plan.rowNamed("Show v1.mov").id);
    // Alone in its slot, an unreadable file only unticks it.
    plan->setInspection(ImportPlanRow::Inspection::unreadable(), plan.rowNamed("Zed.mov").id);

    // The files that left stand after the other new slots but before the timeline's slot, which
    // has no planned files and shows as the empty list at the end.
    std::vector<std::vector<QString>> layout;
    for (const ImportPlanSlot& slot : plan->planSlots()) {
        layout.push_back(names(slot.versions));
    }
    EXPECT_EQ(
        layout,
        (std::vector<std::vector<QString>>{
            {"Show v3.mov"}, {"Zed.mov"}, {"Zulu.mov"}, {"Show v2.mov"}, {"Show v1.mov"}, {}}));
    EXPECT_EQ(plan->planSlots()[0].id, grouped);
    EXPECT_FALSE(plan.slotOf("Zed.mov").isChecked);
    EXPECT_FALSE(plan.slotOf("Zed.mov").canBeChecked());
    // Of the five new slots only those of "Show v3.mov" and "Zulu.mov" are still ticked. The three
    // unreadable files have each had their access stopped, whether they changed slot or not.
    EXPECT_EQ(plan->newSlotCount(), 2);
    EXPECT_EQ(plan.scopes.stops.size(), 3U);

    // A result for a file no longer planned changes nothing.
    QSignalSpy changes(plan.model.get(), &ImportPlanModel::planSlotsChanged);
    plan->setInspection(ImportPlanRow::Inspection::unreadable(), QUuid::createUuid());
    EXPECT_EQ(changes.count(), 0);
}

TEST(ImportPlanModelTest, FilesTheTimelineAlreadyHoldsAreMarkedWithTheFirstSlotHoldingThem) {
    const QString dup = folder + "dup.mov";
    // The file is a second version in the third slot and the first in the fourth. The search
    // covers every version of a slot, not just the first, and the earlier slot wins: index 2,
    // shown to the user as number 3.
    const VideoTimeline timeline =
        timelineOf({timelineSlot("01:00:00:00", {timelineVersion(std::nullopt)}),
                    timelineSlot("02:00:00:00", {timelineVersion(QStringLiteral("/m/x.mov"))}),
                    timelineSlot("03:00:00:00", {timelineVersion(QStringLiteral("/m/y.mov")),
                                                 timelineVersion(dup)}),
                    timelineSlot("04:00:00:00", {timelineVersion(dup)})});
    Plan plan(QStringList{"dup.mov", "lost.mov"}, {.timeline = timeline});
    const ImportPlanRow& marked = plan.rowNamed("dup.mov");
    EXPECT_EQ(marked.duplicateOfSlotID, timeline.items[2].id);
    EXPECT_EQ(marked.duplicateOfSlotNumber, 3);
    EXPECT_EQ(marked.notices(FrameRate::fps25()),
              std::vector<ImportPlanRow::Notice>{ImportPlanRow::Notice::alreadyInSlot(3)});
    // A version without a known path matches nothing, whatever its display name.
    EXPECT_FALSE(plan.rowNamed("lost.mov").duplicateOfSlotID);
}

TEST(ImportPlanModelTest, BackToBackStartsMoveOnceALengthIsKnown) {
    // Back to back, each start is the previous start plus the previous length, so one unknown
    // length leaves the starts after it empty. Alpha's two seconds give Beta 01:00:02:00, and
    // Beta's three then give Gamma 01:00:05:00.
    Plan plan(QStringList{"Alpha.mov", "Beta.mov", "Gamma.mov"},
              {.scheme = ImportSchemeKind::backToBack});
    EXPECT_EQ(plan.starts(), (std::vector<std::optional<QString>>{"01:00:00:00", none, none}));
    plan->setInspection(ready(2.0), plan.rowNamed("Alpha.mov").id);
    EXPECT_EQ(plan.starts(),
              (std::vector<std::optional<QString>>{"01:00:00:00", "01:00:02:00", none}));
    plan->setInspection(ready(3.0), plan.rowNamed("Beta.mov").id);
    EXPECT_EQ(plan.starts(),
              (std::vector<std::optional<QString>>{"01:00:00:00", "01:00:02:00", "01:00:05:00"}));
    EXPECT_EQ(plan->planSlots().size(), 3U);
}

// ---- scheme, grid and DAW timecode ------------------------------------------------------

TEST(ImportPlanModelTest, TheCurrentTimecodeSchemeNeedsADawTimecode) {
    // Asked for at opening without a DAW timecode, the scheme falls back to the hour grid and its
    // default start and step of one hour.
    Plan without(QStringList{"a.mov", "b.mov"},
                 {.scheme = ImportSchemeKind::fromCurrentTC, .makeBookmark = failingBookmarks()});
    EXPECT_EQ(without->schemeKind(), ImportSchemeKind::hourGrid);
    EXPECT_EQ(without.starts(),
              (std::vector<std::optional<QString>>{"01:00:00:00", "02:00:00:00"}));

    ASSERT_TRUE(without.failApply());
    without->selectScheme(ImportSchemeKind::fromCurrentTC);
    EXPECT_EQ(without->schemeKind(), ImportSchemeKind::hourGrid);
    EXPECT_EQ(without->applyFailure(), "disk full") << "a refused scheme re-places nothing";

    // Learned under another scheme, the timecode moves nothing until the scheme is chosen.
    without->receiveIncomingTimecode(tc("10:00:00:00"));
    EXPECT_EQ(without->applyFailure(), "disk full");
    // Now that a timecode is known the same choice is accepted. The first start is the timecode,
    // the next one grid step later, and the re-placing clears the failure.
    without->selectScheme(ImportSchemeKind::fromCurrentTC);
    EXPECT_EQ(without->schemeKind(), ImportSchemeKind::fromCurrentTC);
    EXPECT_EQ(without.starts(),
              (std::vector<std::optional<QString>>{"10:00:00:00", "11:00:00:00"}));
    EXPECT_EQ(without->applyFailure(), none);

    Plan with(QStringList{"a.mov"},
              {.scheme = ImportSchemeKind::fromCurrentTC, .incoming = tc("07:00:00:00")});
    EXPECT_EQ(with->schemeKind(), ImportSchemeKind::fromCurrentTC);
    EXPECT_EQ(with.starts(), std::vector<std::optional<QString>>{"07:00:00:00"});
}

TEST(ImportPlanModelTest, DawTimecodesMoveStartsWithoutErasingAnApplyFailure) {
    Plan plan(QStringList{"a.mov", "b.mov"}, {.scheme = ImportSchemeKind::fromCurrentTC,
                                              .incoming = tc("07:00:00:00"),
                                              .makeBookmark = failingBookmarks()});
    ASSERT_TRUE(plan.failApply());
    // Set up after the failed apply, so that signals sent by the apply are not counted.
    QSignalSpy changes(plan.model.get(), &ImportPlanModel::planSlotsChanged);

    plan->receiveIncomingTimecode(tc("07:00:00:00"));
    EXPECT_EQ(changes.count(), 0) << "the same timecode again re-places nothing";

    // A new timecode moves the starts to 08:00:00:00 and one step on, 09:00:00:00. It arrives
    // without the user touching the plan, so both the plan's failure and the mark on the file have
    // to survive it.
    plan->receiveIncomingTimecode(tc("08:00:00:00"));
    EXPECT_EQ(plan.starts(), (std::vector<std::optional<QString>>{"08:00:00:00", "09:00:00:00"}));
    EXPECT_EQ(plan->applyFailure(), "disk full");
    EXPECT_EQ(plan.rowNamed("a.mov").applyError, "disk full");

    // Losing the timecode takes the scheme's basis away: the plan returns to the hour grid and
    // re-places the starts, still keeping the failure.
    plan->receiveIncomingTimecode(std::nullopt);
    EXPECT_EQ(plan->schemeKind(), ImportSchemeKind::hourGrid);
    EXPECT_EQ(plan.starts(), (std::vector<std::optional<QString>>{"01:00:00:00", "02:00:00:00"}));
    EXPECT_EQ(plan->applyFailure(), "disk full");

    // Any other change of the plan clears the failure.
    plan->setGridStepText("02:00:00:00");
    EXPECT_EQ(plan.starts(), (std::vector<std::optional<QString>>{"01:00:00:00", "03:00:00:00"}));
    EXPECT_EQ(plan->applyFailure(), none);
    EXPECT_EQ(plan.rowNamed("a.mov").applyError, none);
}

TEST(ImportPlanModelTest, AGridTextThatDoesNotParseMovesNoStartButStillRefreshes) {
    const VideoTimeline timeline =
        timelineOf({timelineSlot("05:00:00:00", {timelineVersion(QStringLiteral("/m/x.mov"))})});
    Plan plan(QStringList{"a.mov", "b.mov"},
              {.timeline = timeline, .makeBookmark = failingBookmarks()});
    EXPECT_FALSE(plan->didSetGridStart());
    plan->setGridStepText("00:30:00:00");
    EXPECT_FALSE(plan->didSetGridStart()) << "only the start is remembered as set";
    EXPECT_EQ(plan.starts(),
              (std::vector<std::optional<QString>>{"01:00:00:00", "01:30:00:00", "05:00:00:00"}));

    // Each round plants the failure twice, because the grid text already clears it and would hide
    // whether choosing the scheme does too. The first round picks the scheme already in use and
    // the second sets the same unreadable text again; both still refresh, while the starts keep
    // their last good places.
    for (const ImportSchemeKind scheme :
         {ImportSchemeKind::hourGrid, ImportSchemeKind::backToBack}) {
        ASSERT_TRUE(plan.failApply());
        plan->setGridStartText("02:0");
        EXPECT_TRUE(plan->didSetGridStart());
        EXPECT_EQ(plan->applyFailure(), none);
        ASSERT_TRUE(plan.failApply());
        plan->selectScheme(scheme);
        EXPECT_EQ(plan.starts(), (std::vector<std::optional<QString>>{"01:00:00:00", "01:30:00:00",
                                                                      "05:00:00:00"}))
            << "the existing slot shows the timeline's start";
        EXPECT_EQ(plan->applyFailure(), none);
        EXPECT_EQ(plan.rowNamed("a.mov").applyError, none);
    }
    // Back to back from a start that reads: the first file's length is not known yet.
    plan->setGridStartText("01:00:00:00");
    EXPECT_EQ(plan.starts(),
              (std::vector<std::optional<QString>>{"01:00:00:00", none, "05:00:00:00"}));

    // Under the manual scheme a grid text moves nothing, even one that reads. The second slot also
    // stays without a start instead of getting its earlier 01:30:00:00 back.
    plan->selectScheme(ImportSchemeKind::manual);
    plan->setGridStartText("03:00:00:00");
    EXPECT_EQ(plan.starts(),
              (std::vector<std::optional<QString>>{"01:00:00:00", none, "05:00:00:00"}));
}

// ---- derived lists and the preview ------------------------------------------------------

TEST(ImportPlanModelTest, WhatTheImportTakesCountsAndPreviews) {
    const VideoTimeline timeline =
        timelineOf({timelineSlot("05:00:00:00", {timelineVersion(QStringLiteral("/m/x.mov"))}),
                    timelineSlot("06:00:00:00", {timelineVersion(QStringLiteral("/m/y.mov"))}),
                    timelineSlot("07:00:00:00", {timelineVersion(QStringLiteral("/m/z.mov"))})});
    ImportPlanOpening opening = ImportPlanOpening::of({}, timeline, std::nullopt);
    std::vector<ImportPlanSlot>& slotList = opening.slotList;
    const ImportPlanSlot noStart = newSlot({row("a.mov")});
    const ImportPlanSlot halfTyped = newSlot({row("b.mov")}, true, "12:34");
    const ImportPlanSlot unreadableOnly =
        newSlot({row("c.mov", ImportPlanRow::Inspection::unreadable())}, true, "02:00:00:00");
    ImportPlanSlot activeUnreadable =
        newSlot({row("d1.mov", ready(20)), row("d2.mov", ready(20)),
                 row("d3.mov", ImportPlanRow::Inspection::unreadable())},
                true, "03:00:00:00");
    ImportPlanSlot unticked = newSlot({row("e.mov")}, false, "04:00:00:00");
    // The five new slots go in front, which puts the timeline's three at indices 5 to 7.
    slotList.insert(slotList.begin(),
                    {noStart, halfTyped, unreadableOnly, activeUnreadable, unticked});
    // Existing slots: only files that are not videos; one still being inspected; an active
    // file that cannot be imported beside one that can.
    slotList[5].versions = {row("f.txt", ImportPlanRow::Inspection::notAVideo())};
    slotList[5].isChecked = true;
    slotList[6].versions = {row("g.mov")};
    slotList[7].versions = {row("h1.mov"), row("h2.txt", ImportPlanRow::Inspection::notAVideo())};
    for (ImportPlanSlot& slot : slotList) {
        // Versions were written straight into the slots above, so the active and compare ids must
        // be brought into line with them before the plan opens.
        slot.normalizeVersionPointers();
    }
    // The manual scheme keeps the starts given above. The opening is moved away here, and slotList
    // refers into it, so from now on the slots are read from the plan.
    Plan plan(std::move(opening), {.timeline = timeline, .scheme = ImportSchemeKind::manual});
    const std::vector<ImportPlanSlot>& s = plan->planSlots();

    EXPECT_EQ(slotIDs(plan->newSlots()),
              (std::vector<QUuid>{s[0].id, s[1].id, s[2].id, s[3].id, s[4].id}));
    EXPECT_EQ(slotIDs(plan->timelineSlots()), (std::vector<QUuid>{s[5].id, s[6].id, s[7].id}));
    // A tick alone is not enough: the slots at 2 and 5 were built ticked but hold no file that can
    // be imported, and the one at 4 can be but is unticked.
    EXPECT_EQ(slotIDs(plan->checkedSlots()),
              (std::vector<QUuid>{s[0].id, s[1].id, s[3].id, s[6].id, s[7].id}));
    EXPECT_EQ(plan->newSlotCount(), 3);
    // g.mov, and h1.mov of the slot whose active file is h2.txt.
    EXPECT_EQ(plan->newVersionCount(), 2);
    // The half-typed "12:34" still waits for a timecode, just like a missing start.
    EXPECT_EQ(slotIDs(plan->slotsAwaitingTimecode()), (std::vector<QUuid>{s[0].id, s[1].id}));
    EXPECT_EQ(plan->plannedSlotIDs(), (std::set<QUuid>{s[0].id, s[1].id, s[3].id}));

    const VideoTimeline preview = plan->previewTimeline();
    EXPECT_EQ(preview.frameRate, timeline.frameRate);
    EXPECT_TRUE(preview.isFrameRateEstablished);
    std::vector<QUuid> previewIDs;
    for (const PictureSlot& slot : preview.items) {
        previewIDs.push_back(slot.id);
    }
    // The half-typed start is in the preview, where the resolver leaves it unplaced.
    EXPECT_EQ(previewIDs, (std::vector<QUuid>{timeline.items[0].id, timeline.items[1].id,
                                              timeline.items[2].id, s[1].id, s[3].id}));
    // d3.mov is left out, which leaves two versions, and the first of them, d1.mov, is active
    // rather than its neighbour d2.mov. The preview knows the file by its path alone and makes no
    // bookmark.
    const PictureSlot& fromActiveUnreadable = preview.items[4];
    EXPECT_EQ(fromActiveUnreadable.versions.size(), 2U);
    EXPECT_EQ(fromActiveUnreadable.activeVersionID, s[3].versions[0].id);
    EXPECT_EQ(fromActiveUnreadable.startTimecode, "03:00:00:00");
    ASSERT_TRUE(fromActiveUnreadable.versions[0].mediaInfo);
    EXPECT_EQ(fromActiveUnreadable.versions[0].lastKnownPath, folder + "d1.mov");
    EXPECT_TRUE(fromActiveUnreadable.versions[0].bookmark.isEmpty());
    // Only the slot whose active file can be imported gains a version.
    EXPECT_EQ(preview.items[0].versions.size(), 1U);
    EXPECT_EQ(preview.items[1].versions.size(), 2U);
    EXPECT_EQ(preview.items[1].activeVersionID, s[6].versions[0].id);
    EXPECT_FALSE(preview.items[1].versions[1].mediaInfo) << "still being inspected";
    // h1.mov is one of the two versions counted above, yet the preview leaves this slot as it was,
    // because its active file is h2.txt. Count and preview therefore need not agree.
    EXPECT_EQ(preview.items[2].versions.size(), 1U);
}

TEST(ImportPlanModelTest, AGroupedSlotCountsAsGroupedOnlyWhileItHoldsItsFilesInTheirOrder) {
    Plan plan(QStringList{"Show v1.mov", "Show v2.mov", "Show v3.mov", "Other.mov"});
    ASSERT_EQ(plan->automaticallyGroupedSlots().size(), 1U);
    // A copy, not a reference: it keeps the slot's id and the first order of its versions while
    // the moves below change the plan.
    const ImportPlanSlot grouped = plan->automaticallyGroupedSlots().front();
    const QUuid other = plan.slotOf("Other.mov").id;
    const auto groupedSlots = [&] { return plan->automaticallyGroupedSlots().size(); };
    const auto& v = grouped.versions;

    plan->moveVersion(v[1].id, other);
    EXPECT_EQ(groupedSlots(), 0U) << "one moved out";
    // A moved version joins at the end, so bringing v2 back gives v1, v3, v2. The same files in
    // another order no longer count as the automatic group.
    plan->moveVersion(v[1].id, grouped.id);
    EXPECT_EQ(names(plan->slot(grouped.id)->versions),
              (std::vector<QString>{"Show v1.mov", "Show v3.mov", "Show v2.mov"}));
    EXPECT_EQ(groupedSlots(), 0U) << "reordered";
    // Since each move appends, the order is restored by taking v2 and v3 out and putting them back
    // in turn, which gives v1, v2, v3 again.
    for (const QUuid& out : {v[1].id, v[2].id}) {
        plan->moveVersion(out, other);
    }
    for (const QUuid& back : {v[1].id, v[2].id}) {
        plan->moveVersion(back, grouped.id);
    }
    EXPECT_EQ(groupedSlots(), 1U) << "back as it was";
    plan->moveVersion(plan.rowNamed("Other.mov").id, grouped.id);
    EXPECT_EQ(groupedSlots(), 0U) << "one moved in";
}
