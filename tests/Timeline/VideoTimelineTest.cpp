/*
 * Exercises a timeline as a list of slots, each with versions of which one is active and one may
 * be compared. Edits are checked by their return value and by the slots they leave behind, and
 * refused edits by comparing the whole timeline with an earlier copy. Placement tests follow frame
 * numbers from a slot's start through the duration of its active version to the next free start.
 * The last tests cover the choice of frame rate, the JSON form and what equality compares.
 */
#include "Timeline/VideoTimeline.h"

#include "Platform/JsonDecodeError.h"
#include "Timecode/SMPTETimecode.h"
#include "TimelineTestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace TimelineTestSupport;

namespace {

const FrameRate& fps25 = FrameRate::fps25();

// The parse result is dereferenced unchecked, so pass only text that parses. At 25 fps
// "01:00:10:00" is 3610 s * 25 = 90250 frames.
int64_t frameOf(const char* timecode) {
    return SMPTETimecode::parse(QString::fromLatin1(timecode), fps25)->absoluteFrames();
}

PictureSlot slotWith(const char* start, std::vector<PictureVersion> versions) {
    return slot(QString::fromLatin1(start), std::move(versions));
}

} // namespace

TEST(VideoTimelineTest, LookupsActOnTheFirstMatchInListOrder) {
    auto a = version(QStringLiteral("A"));
    auto b = version(QStringLiteral("B"));
    auto c = version(QStringLiteral("C"));
    auto s1 = slotWith("01:00:00:00", {a, b});
    auto s2 = slotWith("02:00:00:00", {c});
    auto t = timeline({s1, s2});
    // Slots in list order, and within each slot its versions in list order.
    EXPECT_EQ(t.allVersionIDs(), (std::vector<QUuid>{a.id, b.id, c.id}));
    EXPECT_EQ(t.index(s2.id), 1U);
    EXPECT_FALSE(t.index(QUuid::createUuid()));
    EXPECT_EQ(t.slot(c.id)->id, s2.id);
    EXPECT_EQ(t.slot(QUuid::createUuid()), nullptr);

    // The callback may change fields but not the identity: the new id it assigns is undone, since
    // the slot's active and compare ids refer to versions by id.
    t.updateVersion(b.id, [](PictureVersion& v) {
        v.label = QStringLiteral("cut 2");
        v.id = QUuid::createUuid();
    });
    EXPECT_EQ(t.items[0].versions[1].label, QStringLiteral("cut 2"));
    EXPECT_EQ(t.items[0].versions[1].id, b.id);
    const auto before = t;
    // An unknown id leaves the timeline as it was.
    t.updateVersion(QUuid::createUuid(), [](PictureVersion& v) { v.label = QStringLiteral("x"); });
    EXPECT_EQ(t, before);

    // The list now holds two slots with the same id. One remove call takes out both, so three
    // items become one.
    t.items.push_back(s1);
    t.remove(s1.id);
    ASSERT_EQ(t.items.size(), 1U);
    EXPECT_EQ(t.items[0].id, s2.id);
}

TEST(VideoTimelineTest, VersionEditsAndTheirRefusals) {
    auto a = version(QStringLiteral("A"));
    auto b = version(QStringLiteral("B"));
    auto c = version(QStringLiteral("C"));
    auto s1 = slotWith("01:00:00:00", {a});
    auto s2 = slotWith("02:00:00:00", {b});
    auto t = timeline({s1, s2});
    const auto unknown = QUuid::createUuid();
    // The refusals below all run against this one copy, so the single comparison after them shows
    // that none left a partial change.
    const auto untouched = t;

    // A slot must keep at least one version, so its last one can be neither removed nor extracted.
    EXPECT_FALSE(t.removeVersion(a.id));
    EXPECT_FALSE(t.removeVersion(unknown));
    EXPECT_FALSE(t.replaceVersion(unknown, c));
    EXPECT_FALSE(t.addVersion(c, unknown));
    EXPECT_FALSE(t.toggleCompare(unknown));
    // The slot exists but has no compare version to swap with.
    EXPECT_FALSE(t.toggleCompare(s1.id));
    EXPECT_EQ(t.moveVersion(unknown, s2.id), VideoTimeline::MoveResult{});
    // Moving a version into the slot that already holds it is refused, and the result is the
    // default one.
    EXPECT_EQ(t.moveVersion(a.id, s1.id), VideoTimeline::MoveResult{});
    EXPECT_EQ(t.moveVersion(a.id, unknown), VideoTimeline::MoveResult{});
    EXPECT_FALSE(t.extractVersion(a.id));
    EXPECT_FALSE(t.extractVersion(unknown));
    EXPECT_FALSE(t.duplicate(unknown, fps25));
    EXPECT_EQ(t, untouched);

    // The added version becomes active and the one that was active becomes the compare version.
    EXPECT_EQ(t.addVersion(c, s1.id), c.id);
    EXPECT_EQ(t.items[0].activeVersionID, c.id);
    EXPECT_EQ(t.items[0].compareVersionID, a.id);

    // Two toggles restore the slot.
    const auto armed = t;
    EXPECT_TRUE(t.toggleCompare(s1.id));
    EXPECT_EQ(t.items[0].activeVersionID, a.id);
    EXPECT_EQ(t.items[0].compareVersionID, c.id);
    EXPECT_TRUE(t.toggleCompare(s1.id));
    EXPECT_EQ(t, armed);

    // C is active at this point. Removing it makes A, the version that is left, active again.
    EXPECT_TRUE(t.removeVersion(c.id));
    EXPECT_EQ(t.items[0].activeVersionID, a.id);
    const auto replacement = version(QStringLiteral("A2"));
    // The call returns the version that was taken out, and the active id moves on to the
    // replacement; otherwise it would name a version the slot no longer holds.
    EXPECT_EQ(t.replaceVersion(a.id, replacement)->id, a.id);
    EXPECT_EQ(t.items[0].activeVersionID, replacement.id);
}

TEST(VideoTimelineTest, MovingTheOnlyVersionRemovesItsSlot) {
    auto a = version(QStringLiteral("A"));
    auto b = version(QStringLiteral("B"));
    auto c = version(QStringLiteral("C"));
    auto source = slotWith("01:00:00:00", {a});
    auto target = slotWith("02:00:00:00", {b});
    auto keeps = slotWith("03:00:00:00", {c});
    auto t = timeline({source, target, keeps});

    // The result carries the id of the slot that vanished, because a slot without versions may not
    // stay. The moved version arrives like an added one: active, with the former active version as
    // compare.
    EXPECT_EQ(t.moveVersion(a.id, target.id), (VideoTimeline::MoveResult{true, source.id}));
    ASSERT_EQ(t.items.size(), 2U);
    EXPECT_EQ(t.items[0].id, target.id);
    EXPECT_EQ(t.items[0].activeVersionID, a.id);
    EXPECT_EQ(t.items[0].compareVersionID, b.id);

    // From a slot with two versions the slot stays.
    EXPECT_EQ(t.moveVersion(b.id, keeps.id), (VideoTimeline::MoveResult{true, std::nullopt}));
    EXPECT_EQ(t.items[0].versionIDsInOrder(), std::vector<QUuid>{a.id});
    EXPECT_EQ(t.items[1].activeVersionID, b.id);
    EXPECT_EQ(t.items[1].compareVersionID, c.id);
}

// The grid starts at 01:00:00:00 and goes on in steps of one hour. Ends are exclusive, so an end
// at exactly 02:00:00:00 leaves that point free, while one frame more pushes the start to
// 03:00:00:00.
TEST(VideoTimelineTest, ExtractedVersionsGoOnTheHourGridAfterEverything) {
    struct Case {
        const char* timelineEnd;
        const char* expectedStart;
    };
    const Case cases[] = {
        {"00:59:59:00", "01:00:00:00"},
        {"02:00:00:00", "02:00:00:00"},
        {"02:00:00:01", "03:00:00:00"},
    };
    for (const auto& c : cases) {
        auto a = inspected(QStringLiteral("A"), fps25, 10);
        auto b = version(QStringLiteral("B"));
        auto other = version(QStringLiteral("other"));
        auto source = slotWith("00:00:00:00", {a, b});
        // Ends at the case's end: its start is ten seconds (250 frames) earlier.
        auto last = slot(
            SMPTETimecode::fromAbsoluteFrames(frameOf(c.timelineEnd) - 250, fps25)->description(),
            {inspected(QStringLiteral("L"), fps25, 10)});
        // The slot with the start "bad" has no position in time, so it must not influence the
        // grid.
        auto t = timeline({source, last, slotWith("bad", {other})});
        const auto newID = t.extractVersion(b.id);
        ASSERT_TRUE(newID) << c.timelineEnd;
        ASSERT_EQ(t.items.size(), 4U);
        // The new slot stands directly behind its source in the list, although its start lies
        // after that of every other placed slot. List order and time order are independent here.
        const auto& extracted = t.items[1];
        EXPECT_EQ(extracted.id, *newID);
        EXPECT_EQ(extracted.startTimecode, QString::fromLatin1(c.expectedStart)) << c.timelineEnd;
        EXPECT_EQ(extracted.versionIDsInOrder(), std::vector<QUuid>{b.id});
        EXPECT_TRUE(extracted.isStartTimecodeAutomatic);
        EXPECT_TRUE(extracted.isEnabled);
        EXPECT_FALSE(extracted.name);
        EXPECT_FALSE(extracted.compareVersionID);
        EXPECT_EQ(t.items[0].versionIDsInOrder(), std::vector<QUuid>{a.id});
    }

    // Nothing with a known start: the first grid point.
    auto a = version(QStringLiteral("A"));
    auto b = version(QStringLiteral("B"));
    auto unparsable = timeline({slotWith("xx", {a, b})});
    unparsable.extractVersion(b.id);
    EXPECT_EQ(unparsable.items[1].startTimecode, QStringLiteral("01:00:00:00"));

    // The extracted version still counts in its old slot: an uninspected slot at one hour
    // occupies its first frame, so the grid moves on to two hours.
    auto pending = timeline({slotWith("01:00:00:00", {version(QStringLiteral("A")), b})});
    pending.extractVersion(b.id);
    EXPECT_EQ(pending.items[1].startTimecode, QStringLiteral("02:00:00:00"));

    // Past 99 hours there is no timecode: nothing changes.
    auto full = timeline({slotWith("99:00:00:01", {a, b})});
    const auto before = full;
    EXPECT_FALSE(full.extractVersion(b.id));
    EXPECT_EQ(full, before);
}

// A copy follows its source in the list and starts at the source's end if the active version's
// duration is known. If it is not, the copy takes the source's start and is marked as waiting for
// settlePendingPlacements.
TEST(VideoTimelineTest, DuplicatesStartWhereTheSourceEndsOrWaitOnTopOfIt) {
    auto a = inspected(QStringLiteral("A"), fps25, 10);
    a.relativePath = QStringLiteral("../a.mov");
    a.storedDurationSeconds = 10.0;
    a.label = QStringLiteral("first");
    auto b = inspected(QStringLiteral("B"), fps25, 20);
    // B is active and A compared, against list order, and the slot is disabled, so the copy has to
    // carry over roles and state instead of falling back on defaults.
    auto source =
        PictureSlot::make(std::nullopt, QStringLiteral("Reel"), QStringLiteral("01:00:00:00"),
                          false, false, false, {a, b}, b.id, a.id);
    auto t = timeline({source, slotWith("05:00:00:00", {version(QStringLiteral("C"))})});

    const auto copyID = t.duplicate(source.id, fps25);
    ASSERT_TRUE(copyID);
    ASSERT_EQ(t.items.size(), 3U);
    const auto& copy = t.items[1];
    EXPECT_EQ(copy.id, *copyID);
    // The active version (B) lasts 20 s.
    EXPECT_EQ(copy.startTimecode, QStringLiteral("01:00:20:00"));
    EXPECT_FALSE(copy.awaitsAutomaticPlacement);
    EXPECT_TRUE(copy.isStartTimecodeAutomatic);
    EXPECT_FALSE(copy.isEnabled);
    EXPECT_EQ(copy.name, QStringLiteral("Reel"));
    ASSERT_EQ(copy.versions.size(), 2U);
    // Copied versions get new ids, as ids are used to find a version across the whole timeline.
    // The active and compare ids must therefore be translated to the new versions at the same
    // positions.
    EXPECT_NE(copy.versions[0].id, a.id);
    EXPECT_NE(copy.versions[1].id, b.id);
    EXPECT_EQ(copy.activeVersionID, copy.versions[1].id);
    EXPECT_EQ(copy.compareVersionID, copy.versions[0].id);
    EXPECT_EQ(copy.versions[0].label, QStringLiteral("first"));
    EXPECT_EQ(copy.versions[0].mediaInfo, a.mediaInfo);
    // The label and the inspection result are copied, the stored path and stored duration are not.
    EXPECT_FALSE(copy.versions[0].relativePath);
    EXPECT_FALSE(copy.versions[0].storedDurationSeconds);

    auto uninspected = slotWith("01:00:00:00", {version(QStringLiteral("new"))});
    // The active version has no duration yet, so there is no end at which the copy could start.
    auto waiting = timeline({uninspected});
    waiting.duplicate(uninspected.id, fps25);
    EXPECT_EQ(waiting.items[1].startTimecode, QStringLiteral("01:00:00:00"));
    EXPECT_TRUE(waiting.items[1].awaitsAutomaticPlacement);
    EXPECT_TRUE(waiting.items[1].isStartTimecodeAutomatic);
}

// Two questions are kept apart. occupiedThroughFrame counts an uninspected slot as one frame long,
// while defaultStartTimecodeForNewSlot uses only known ends and otherwise returns the fallback.
TEST(VideoTimelineTest, OccupiedEndAndDefaultStart) {
    const QString fallback = QStringLiteral("10:00:00:00");
    const auto empty = timeline({});
    EXPECT_FALSE(empty.occupiedThroughFrame());
    EXPECT_EQ(empty.defaultStartTimecodeForNewSlot(fallback), fallback);

    auto inspectedSlot = slotWith("01:00:00:00", {inspected(QStringLiteral("A"), fps25, 10)});
    // The second slot is by far the longest, but its start does not parse, so neither result may
    // take it into account.
    auto t = timeline(
        {inspectedSlot, slotWith("nonsense", {inspected(QStringLiteral("X"), fps25, 99999)})});
    EXPECT_EQ(t.occupiedThroughFrame(), frameOf("01:00:10:00"));
    EXPECT_EQ(t.defaultStartTimecodeForNewSlot(fallback), QStringLiteral("01:00:10:00"));
    EXPECT_EQ(VideoTimeline::endFrameExclusive(inspectedSlot, fps25), frameOf("01:00:10:00"));

    // The slot's start is known but its end is not: frame 90000 counts as occupied, giving 90001,
    // yet a new slot gets the fallback.
    auto pending = timeline({slotWith("01:00:00:00", {version(QStringLiteral("A"))})});
    EXPECT_EQ(pending.occupiedThroughFrame(), frameOf("01:00:00:00") + 1);
    EXPECT_EQ(pending.defaultStartTimecodeForNewSlot(fallback), fallback);

    // A disabled slot that ends last still counts.
    auto disabled = slotWith("02:00:00:00", {inspected(QStringLiteral("D"), fps25, 5)});
    disabled.isEnabled = false;
    auto withDisabled = timeline({inspectedSlot, disabled});
    EXPECT_EQ(withDisabled.defaultStartTimecodeForNewSlot(fallback), QStringLiteral("02:00:05:00"));
    EXPECT_EQ(withDisabled.occupiedThroughFrame(), frameOf("02:00:05:00"));

    // An end at 100 hours has no timecode.
    auto tooLong = timeline({slotWith("99:59:00:00", {inspected(QStringLiteral("L"), fps25, 60)})});
    EXPECT_EQ(tooLong.defaultStartTimecodeForNewSlot(fallback), fallback);
}

// gridFrame returns the first of start, start + step, start + 2 * step and so on that is not below
// the exclusive occupied end. With start 100, step 30 and end 101, 100 is too early, so the result
// is 130.
TEST(VideoTimelineTest, GridFrame) {
    const int64_t hour = 25 * 3600;
    struct Case {
        int64_t start;
        int64_t step;
        std::optional<int64_t> occupied;
        int64_t expected;
    };
    // Without an occupied end, or with an end before the start, the start itself is the answer. A
    // step of zero or less cannot form a grid and also gives the start. The last row sits at the
    // limit of int64_t, where rounding up by first adding to the end would overflow.
    const Case cases[] = {
        {hour, hour, std::nullopt, hour},
        {hour, hour, 1, hour},
        {hour, hour, 2 * hour, 2 * hour},
        {hour, hour, 2 * hour + 1, 3 * hour},
        {hour, 0, 5 * hour, hour},
        {hour, -5, 5 * hour, hour},
        {100, 30, 101, 130},
        {0, 1, std::numeric_limits<int64_t>::max(), std::numeric_limits<int64_t>::max()},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(VideoTimeline::gridFrame(c.start, c.step, c.occupied), c.expected)
            << c.start << " " << c.step << " " << c.occupied.value_or(-1);
    }
}

// Slots appended before their inspection all receive the same start, because none of them has a
// known end that would move the next one on. Settling later goes through the list and places each
// waiting slot at the end reached so far.
TEST(VideoTimelineTest, SettlingLaysWaitingSlotsOneAfterAnother) {
    auto existing = slotWith("01:00:00:00", {inspected(QStringLiteral("E"), fps25, 10)});
    auto t = timeline({existing});
    const QString fallback = QStringLiteral("01:00:00:00");
    std::vector<QUuid> appended;
    for (const char* name : {"one", "two", "three"}) {
        // The flags make the slot enabled, its start automatic, and the slot waiting for
        // placement.
        auto s = PictureSlot::make(std::nullopt, std::nullopt,
                                   t.defaultStartTimecodeForNewSlot(fallback), true, true, true,
                                   {version(QString::fromLatin1(name))});
        appended.push_back(s.id);
        t.items.push_back(s);
    }
    // All three lie on top of each other at the end of the existing slot.
    for (size_t i = 1; i < 4; ++i) {
        EXPECT_EQ(t.items[i].startTimecode, QStringLiteral("01:00:10:00"));
    }
    // Inspections finish: 5 s, 6 s and 7 s.
    for (size_t i = 0; i < 3; ++i) {
        t.updateVersion(t.items[i + 1].versions[0].id, [&](PictureVersion& v) {
            v.mediaInfo = mediaInfo(fps25, MediaTime(static_cast<int64_t>(5 + i), 1));
        });
    }
    // Only slots whose start changed are reported. The first stays at 01:00:10:00 and is left out,
    // the second moves to 10 + 5 = 15 s past the hour, the third to 15 + 6 = 21 s.
    EXPECT_EQ(t.settlePendingPlacements(), (std::vector<QUuid>{appended[1], appended[2]}));
    EXPECT_EQ(t.items[1].startTimecode, QStringLiteral("01:00:10:00"));
    EXPECT_EQ(t.items[2].startTimecode, QStringLiteral("01:00:15:00"));
    EXPECT_EQ(t.items[3].startTimecode, QStringLiteral("01:00:21:00"));
    // The slot that did not move has its waiting flag cleared as well, so it will not be placed
    // again.
    for (const auto& s : t.items) {
        EXPECT_FALSE(s.awaitsAutomaticPlacement);
    }
}

TEST(VideoTimelineTest, SettlingKeepsStartsItCannotOrMayNotMove) {
    auto existing = slotWith("01:00:00:00", {inspected(QStringLiteral("E"), fps25, 10)});
    // The user typed a start while it waited.
    auto typed = PictureSlot::make(std::nullopt, std::nullopt, QStringLiteral("03:00:00:00"), true,
                                   false, true, {inspected(QStringLiteral("T"), fps25, 5)});
    // Waits before any slot with a known end.
    auto first = PictureSlot::make(std::nullopt, std::nullopt, QStringLiteral("00:30:00:00"), true,
                                   true, true, {version(QStringLiteral("F"))});
    // List order matters: `first` is reached before any known end exists, so there is nothing to
    // place it behind and it keeps 00:30:00:00.
    auto t = timeline({first, existing, typed});
    EXPECT_TRUE(t.settlePendingPlacements().empty());
    EXPECT_EQ(t.items[0].startTimecode, QStringLiteral("00:30:00:00"));
    EXPECT_EQ(t.items[2].startTimecode, QStringLiteral("03:00:00:00"));
    EXPECT_FALSE(t.items[0].awaitsAutomaticPlacement);
    EXPECT_FALSE(t.items[2].awaitsAutomaticPlacement);

    // A cursor at 100 hours has no timecode: the waiting slot keeps its start.
    auto late = slotWith("99:59:00:00", {inspected(QStringLiteral("L"), fps25, 60)});
    auto waiting = PictureSlot::make(std::nullopt, std::nullopt, QStringLiteral("02:00:00:00"),
                                     true, true, true, {version(QStringLiteral("W"))});
    // The late slot ends at 99:59:00:00 + 60 s, which is where the waiting slot would have to go.
    auto tooLate = timeline({late, waiting});
    EXPECT_TRUE(tooLate.settlePendingPlacements().empty());
    EXPECT_EQ(tooLate.items[1].startTimecode, QStringLiteral("02:00:00:00"));
}

// The first slot has no inspection result and is passed over, so the 24 fps movie decides and the
// later 29.97 one is ignored. Adoption also marks the rate as established, which is why the second
// call refuses and a rate set in between survives.
TEST(VideoTimelineTest, AdoptsTheFirstInspectedMoviesRateWhilePlaceholder) {
    VideoTimeline t;
    t.items = {
        slotWith("01:00:00:00", {version(QStringLiteral("new"))}),
        slotWith("02:00:00:00", {inspected(QStringLiteral("film"), FrameRate::fps24(), 5)}),
        slotWith("03:00:00:00", {inspected(QStringLiteral("ntsc"), FrameRate::fps29_97(), 5)})};
    EXPECT_TRUE(t.adoptFrameRateFromMedia());
    EXPECT_EQ(t.frameRate, FrameRate::fps24());
    EXPECT_TRUE(t.isFrameRateEstablished);
    t.frameRate = FrameRate::fps50();
    EXPECT_FALSE(t.adoptFrameRateFromMedia());
    EXPECT_EQ(t.frameRate, FrameRate::fps50());
}

TEST(VideoTimelineTest, JsonRoundTripInBothDateForms) {
    auto a = inspected(QStringLiteral("A"), fps25, 10);
    // The 250 ms make the difference between the two date forms visible.
    a.importedAt = QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5, 250), Qt::UTC);
    a.label = QStringLiteral("Монтаж 2");
    auto t = timeline({slotWith("01:00:00:00", {a, version(QStringLiteral("B"))}),
                       slotWith("02:00:00:00", {version(QStringLiteral("C"))})},
                      FrameRate::fps23_976());
    // A missing flag reads as true, so only a stored false shows that the value really makes the
    // trip.
    t.isFrameRateEstablished = false;

    const auto json = t.toJson(JsonDateForm::secondsSince2001);
    EXPECT_EQ(json.at("frameRate").at("numerator"), 24000);
    EXPECT_EQ(json.at("isFrameRateEstablished"), false);
    // Goes through text, so the non-ASCII label and the numbers are tested as they would be
    // written out.
    auto read =
        VideoTimeline::fromJson(nlohmann::json::parse(json.dump()), JsonDateForm::secondsSince2001);
    // Inspection results are not stored.
    EXPECT_NE(read, t);
    // With the inspection result taken away, everything else has to compare equal.
    t.items[0].versions[0].mediaInfo.reset();
    EXPECT_EQ(read, t);
    // The seconds form keeps milliseconds; ISO 8601 keeps whole seconds.
    EXPECT_EQ(read.items[0].versions[0].importedAt, a.importedAt);
    const auto iso =
        VideoTimeline::fromJson(t.toJson(JsonDateForm::iso8601), JsonDateForm::iso8601);
    EXPECT_EQ(iso.items[0].versions[0].importedAt,
              QDateTime(QDate(2025, 1, 2), QTime(3, 4, 5), Qt::UTC));

    // JSON without the flag is accepted and counts as having an established rate; writing it again
    // adds the flag.
    auto withoutFlag = json;
    withoutFlag.erase("isFrameRateEstablished");
    const auto established = VideoTimeline::fromJson(withoutFlag, JsonDateForm::secondsSince2001);
    EXPECT_TRUE(established.isFrameRateEstablished);
    EXPECT_EQ(established.toJson(JsonDateForm::secondsSince2001).at("isFrameRateEstablished"),
              true);

    // These two keys have no default, so reading fails instead of yielding an empty or guessed
    // timeline.
    for (const char* key : {"items", "frameRate"}) {
        auto missing = json;
        missing.erase(key);
        EXPECT_THROW(VideoTimeline::fromJson(missing, JsonDateForm::secondsSince2001),
                     JsonDecodeError)
            << key;
    }
    auto badRate = json;
    badRate["frameRate"]["countingMode"] = "sometimes";
    EXPECT_THROW(VideoTimeline::fromJson(badRate, JsonDateForm::secondsSince2001), JsonDecodeError);
    // The date form is not detected from the value: an ISO string is refused when the caller asked
    // for seconds.
    auto isoDate = json;
    isoDate["items"][0]["versions"][0]["importedAt"] = "2025-01-02T03:04:05Z";
    EXPECT_THROW(VideoTimeline::fromJson(isoDate, JsonDateForm::secondsSince2001), JsonDecodeError);
}

// Equal JSON does not mean equal timelines. The waiting mark and the inspection results count in
// the comparison but are not written, so a change to either is seen only by comparing the
// timelines themselves.
TEST(VideoTimelineTest, EqualityCoversFieldsThatAreNotStored) {
    auto s = slotWith("01:00:00:00", {version(QStringLiteral("A"))});
    const auto t = timeline({s});
    auto waiting = t;
    waiting.items[0].awaitsAutomaticPlacement = true;
    EXPECT_NE(waiting, t);
    auto inspectedCopy = t;
    inspectedCopy.items[0].versions[0].mediaInfo = mediaInfo(fps25, MediaTime(1, 1));
    EXPECT_NE(inspectedCopy, t);
    EXPECT_EQ(waiting.toJson(JsonDateForm::iso8601), t.toJson(JsonDateForm::iso8601));
    EXPECT_EQ(inspectedCopy.toJson(JsonDateForm::iso8601), t.toJson(JsonDateForm::iso8601));
}
