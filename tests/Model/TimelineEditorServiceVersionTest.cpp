/*
 * Checks what edits to a slot's versions do to the timeline, the log, the hub and the player's two
 * lanes. The tests build a model in a Harness, publish a Fixture's timeline into it, make an edit
 * through timelineEditor() or movieIntake(), and compare the state afterwards with the fixture.
 * One run of the hub is counted as one resolvedTimelineChanged signal, so a spy has to be made
 * after the timeline is published and before the edit. Tests about lanes also start the model and
 * give it a DAW position first. Where a movie is inspected in the background, the test has to wait
 * before it looks at the outcome.
 */
#include "Model/AppModel.h"

#include "Media/MediaInspector.h"
#include "Model/AppModelMovieFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Platform/Movie/FFmpegMoviePlayer.h"
#include "Platform/UuidText.h"
#include "Playback/VideoPlayerLane.h"
#include "Timeline/TimelineTestSupport.h"
#include "support/EventLoopWaiting.h"
#include "support/QStringPrinting.h"
#include "support/TestMovies.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QThreadPool>
#include <gtest/gtest.h>

#include <functional>

using namespace AppModelTestSupport;
using namespace TimelineTestSupport;
using namespace std::chrono_literals;

namespace {

// A version of ten seconds at 25 fps whose movie is "/movies/<name>.mov".
PictureVersion namedVersion(const QString& name) {
    // The helper has to fill in mediaInfo, because the next line writes through it unchecked.
    PictureVersion result = inspected(name, FrameRate::fps25(), 10);
    // The path is made from the name, so a test can tell which version a lane holds from the
    // player's path alone, such as "/movies/c.mov" for c.
    result.mediaInfo->url = QStringLiteral("/movies/") + name + QStringLiteral(".mov");
    return result;
}

// Slot P (01:00:00:00) holds a (labelled "Cut 1", active), b (compare) and c; slot Q
// (02:00:00:00) holds d alone; slot R (06:00:00:00) holds e and a compare id that names no
// version of it.
struct Fixture {
    // The timeline as it was before an edit. Tests publish it and later compare the model's
    // timeline with it, so it must not change after publishing.
    VideoTimeline timeline;
    QUuid p, q, r;
    QUuid a, b, c, d, e;
    // A fresh random id that is put into no slot or version, for the edits that must find nothing.
    QUuid unknown = QUuid::createUuid();

    // Version ids are noted before the versions go into their slots, slot ids after the timeline
    // is built.
    Fixture() {
        PictureVersion va = namedVersion("a");
        va.label = QStringLiteral("Cut 1");
        const PictureVersion vb = namedVersion("b");
        const PictureVersion vc = namedVersion("c");
        const PictureVersion vd = namedVersion("d");
        const PictureVersion ve = namedVersion("e");
        a = va.id, b = vb.id, c = vc.id, d = vd.id, e = ve.id;
        // The last two arguments are the active and the compare id, so P starts with a active and
        // b as its compare version. Most expectations below are changes from that pair.
        PictureSlot slotP = PictureSlot::make(std::nullopt, std::nullopt, "01:00:00:00", true,
                                              false, false, {va, vb, vc}, a, b);
        PictureSlot slotR = slot("06:00:00:00", {ve});
        // A set id that matches nothing is a different case from no id: code that only asks
        // whether a compare id is present would take R for switchable.
        slotR.compareVersionID = QUuid::createUuid();
        timeline =
            TimelineTestSupport::timeline({slotP, slot("02:00:00:00", {vd}), std::move(slotR)});
        // The slot ids are read back by position, which relies on the timeline keeping the order
        // P, Q, R given above.
        p = timeline.items[0].id;
        q = timeline.items[1].id;
        r = timeline.items[2].id;
    }

    // Gives null when the slot is not in that timeline, which is how the cases check that an
    // emptied slot is gone. The pointer leads into the timeline passed in, so it must not be used
    // after an edit changes that timeline.
    static const PictureSlot* slotOf(const VideoTimeline& timeline, const QUuid& slotID) {
        const auto index = timeline.index(slotID);
        return index ? &timeline.items[*index] : nullptr;
    }
};

// The order counts: cases for moves and merges compare whole lists, so a version added at the
// wrong place fails as well as a missing one.
std::vector<QUuid> versionsOf(const PictureSlot& slot) {
    return slot.versionIDsInOrder();
}

} // namespace

// A table of edits, each run on its own harness and fixture, so no case sees the outcome of
// another. The model is made but not started here and no movie is on a lane, which is why the
// switch lines end in layer_swap=false.
TEST(TimelineEditorServiceVersionTest, EachVersionEditLogsItsLineAndRunsTheHubOnce) {
    using Slot = const PictureSlot*;
    struct Case {
        const char* name;
        // The operation's answer, for those that give one.
        std::function<std::optional<bool>(AppModel&, const Fixture&)> edit;
        // Stays empty for operations that return nothing. Their edit functions return nullopt too,
        // so one comparison serves both kinds.
        std::optional<bool> answer;
        // Takes the model besides the fixture because an extraction makes a slot whose id is known
        // only after the edit. It must therefore be called after edit.
        std::function<QStringList(const AppModel&, const Fixture&)> lines;
        // Expected count of resolvedTimelineChanged: 1 for an edit that was carried out, 0 for one
        // that was ignored or refused.
        int hubRuns;
        // Judges the timeline after the edit; the fixture still holds the one before it.
        std::function<bool(const VideoTimeline&, const Fixture&)> holds;
    };
    const auto noLines = [](const AppModel&, const Fixture&) { return QStringList{}; };
    // Compares the whole timeline, so a changed role, label or order in another slot would fail
    // too.
    const auto unchanged = [](const VideoTimeline& after, const Fixture& f) {
        return after == f.timeline;
    };
    // A missing slot gives false instead of a crash. Passing nullopt as compare demands that the
    // slot has no compare version; it does not mean that the compare version is ignored.
    const auto roles = [](Slot slot, const QUuid& active, std::optional<QUuid> compare) {
        return slot && slot->activeVersionID == active && slot->compareVersionID == compare;
    };
    const std::vector<Case> cases{
        {"active version",
         [](AppModel& m, const Fixture& f) {
             m.timelineEditor().setActiveVersion(f.c, f.p);
             return std::nullopt;
         },
         std::nullopt,
         [](const AppModel&, const Fixture& f) {
             // The line names the slot and the new active version but not the compare version,
             // which stays b.
             return QStringList{"slot active version set slot=" + uuidText(f.p) +
                                " version=" + uuidText(f.c)};
         },
         1,
         [&](const VideoTimeline& t, const Fixture& f) {
             return roles(f.slotOf(t, f.p), f.c, f.b);
         }},
        {"the active version again",
         [](AppModel& m, const Fixture& f) {
             m.timelineEditor().setActiveVersion(f.a, f.p);
             return std::nullopt;
         },
         std::nullopt, noLines, 0, unchanged},
        {"a version of another slot as active",
         [](AppModel& m, const Fixture& f) {
             // d belongs to Q. An id that exists elsewhere in the timeline is still no version of
             // P, so the call does nothing.
             m.timelineEditor().setActiveVersion(f.d, f.p);
             return std::nullopt;
         },
         std::nullopt, noLines, 0, unchanged},
        // Choosing the compare version is a switch, and only a switch.
        {"the compare version as active",
         [](AppModel& m, const Fixture& f) {
             m.timelineEditor().setActiveVersion(f.b, f.p);
             return std::nullopt;
         },
         std::nullopt,
         [](const AppModel&, const Fixture& f) {
             // Expects the line of a switch with origin=version_list and no "slot active version
             // set" line. Active and compare change places, so the slot never has b in both roles.
             return QStringList{"slot compare switched slot=" + uuidText(f.p) +
                                " origin=version_list active=" + uuidText(f.b) +
                                " compare=" + uuidText(f.a) + " layer_swap=false"};
         },
         1,
         [&](const VideoTimeline& t, const Fixture& f) {
             // P goes from active a, compare b to active b, compare a.
             return roles(f.slotOf(t, f.p), f.b, f.a);
         }},
        {"switch",
         [](AppModel& m, const Fixture& f) {
             m.timelineEditor().toggleCompare(f.p,
                                              TimelineEditorService::CompareSwitchOrigin::menu);
             return std::nullopt;
         },
         std::nullopt,
         [](const AppModel&, const Fixture& f) {
             // The same outcome as choosing the compare version in the list; only the origin in
             // the line differs.
             return QStringList{"slot compare switched slot=" + uuidText(f.p) +
                                " origin=menu active=" + uuidText(f.b) +
                                " compare=" + uuidText(f.a) + " layer_swap=false"};
         },
         1,
         [&](const VideoTimeline& t, const Fixture& f) {
             return roles(f.slotOf(t, f.p), f.b, f.a);
         }},
        {"switch without a compare version",
         [](AppModel& m, const Fixture& f) {
             // Q holds d alone and has no compare id, so there is nothing to change places with.
             m.timelineEditor().toggleCompare(
                 f.q, TimelineEditorService::CompareSwitchOrigin::hudButton);
             return std::nullopt;
         },
         std::nullopt, noLines, 0, unchanged},
        {"switch with a compare id of no version",
         [](AppModel& m, const Fixture& f) {
             // R has a compare id, but it names none of its versions. Switching on it would make
             // an unknown version active, so the id has to be looked up among the versions first.
             m.timelineEditor().toggleCompare(f.r,
                                              TimelineEditorService::CompareSwitchOrigin::slotList);
             return std::nullopt;
         },
         std::nullopt, noLines, 0, unchanged},
        {"switch in no slot",
         [](AppModel& m, const Fixture& f) {
             m.timelineEditor().toggleCompare(
                 f.unknown, TimelineEditorService::CompareSwitchOrigin::debugCommand);
             return std::nullopt;
         },
         std::nullopt, noLines, 0, unchanged},
        {"compare version",
         [](AppModel& m, const Fixture& f) {
             m.timelineEditor().setCompareVersion(f.c, f.p);
             return std::nullopt;
         },
         std::nullopt,
         [](const AppModel&, const Fixture& f) {
             return QStringList{"slot compare version set slot=" + uuidText(f.p) +
                                " version=" + uuidText(f.c)};
         },
         1,
         [&](const VideoTimeline& t, const Fixture& f) {
             // The former compare version b loses its role but stays in the slot, and the active
             // version is untouched.
             return roles(f.slotOf(t, f.p), f.a, f.c);
         }},
        {"the active version as compare",
         [](AppModel& m, const Fixture& f) {
             // A version cannot be compared with itself, so picking the active one clears the
             // choice. The line and the outcome are those of choosing no compare version.
             m.timelineEditor().setCompareVersion(f.a, f.p);
             return std::nullopt;
         },
         std::nullopt,
         [](const AppModel&, const Fixture& f) {
             return QStringList{"slot compare version set slot=" + uuidText(f.p) + " version=none"};
         },
         1,
         [&](const VideoTimeline& t, const Fixture& f) {
             return roles(f.slotOf(t, f.p), f.a, std::nullopt);
         }},
        {"no compare version",
         [](AppModel& m, const Fixture& f) {
             m.timelineEditor().setCompareVersion(std::nullopt, f.p);
             return std::nullopt;
         },
         std::nullopt,
         [](const AppModel&, const Fixture& f) {
             return QStringList{"slot compare version set slot=" + uuidText(f.p) + " version=none"};
         },
         1,
         [&](const VideoTimeline& t, const Fixture& f) {
             return roles(f.slotOf(t, f.p), f.a, std::nullopt);
         }},
        {"the same compare version",
         [](AppModel& m, const Fixture& f) {
             // b is the compare version already. An edit that would change nothing is neither
             // logged nor passed to the hub.
             m.timelineEditor().setCompareVersion(f.b, f.p);
             return std::nullopt;
         },
         std::nullopt, noLines, 0, unchanged},
        {"no compare version where there is none",
         [](AppModel& m, const Fixture& f) {
             m.timelineEditor().setCompareVersion(std::nullopt, f.q);
             return std::nullopt;
         },
         std::nullopt, noLines, 0, unchanged},
        // The target's active version becomes its compare version.
        {"moved",
         [](AppModel& m, const Fixture& f) { return m.timelineEditor().moveVersion(f.c, f.q); },
         true,
         [](const AppModel&, const Fixture& f) {
             return QStringList{"slot version moved version=" + uuidText(f.c) +
                                " to_slot=" + uuidText(f.q) + " emptied=none slots=3"};
         },
         1,
         [&](const VideoTimeline& t, const Fixture& f) {
             // P loses c and keeps a and b with their roles. Q had d active and no compare
             // version: c is added at the end and becomes active, and d takes the free compare
             // place.
             return versionsOf(*f.slotOf(t, f.p)) == std::vector<QUuid>{f.a, f.b} &&
                    versionsOf(*f.slotOf(t, f.q)) == std::vector<QUuid>{f.d, f.c} &&
                    roles(f.slotOf(t, f.q), f.c, f.d);
         }},
        // A slot left without versions goes; a target with a compare version keeps it.
        {"moved, emptying its slot",
         [](AppModel& m, const Fixture& f) { return m.timelineEditor().moveVersion(f.d, f.p); },
         true,
         [](const AppModel&, const Fixture& f) {
             // Q held d alone, so the line names Q as emptied and counts two slots left of the
             // three.
             return QStringList{"slot version moved version=" + uuidText(f.d) + " to_slot=" +
                                uuidText(f.p) + " emptied=" + uuidText(f.q) + " slots=2"};
         },
         1,
         [&](const VideoTimeline& t, const Fixture& f) {
             // P already has compare version b, so the former active version a does not push it
             // out: a stays in the slot without a role, and d is active.
             return !f.slotOf(t, f.q) && roles(f.slotOf(t, f.p), f.d, f.b) &&
                    versionsOf(*f.slotOf(t, f.p)) == std::vector<QUuid>{f.a, f.b, f.c, f.d};
         }},
        {"moved into its own slot",
         [](AppModel& m, const Fixture& f) { return m.timelineEditor().moveVersion(f.a, f.p); },
         false, noLines, 0, unchanged},
        {"moved into no slot",
         [](AppModel& m, const Fixture& f) {
             // The target is looked for before anything is taken out, or at least a must still be
             // in P afterwards: the timeline has to be equal to the one before.
             return m.timelineEditor().moveVersion(f.a, f.unknown);
         },
         false, noLines, 0, unchanged},
        // Each version becomes active in turn; the target's active one becomes the compare.
        {"merged",
         [](AppModel& m, const Fixture& f) { return m.timelineEditor().mergeSlot(f.p, f.q); }, true,
         [](const AppModel&, const Fixture& f) {
             return QStringList{"slots merged source=" + uuidText(f.p) + " into=" + uuidText(f.q) +
                                " slots=2"};
         },
         1,
         [&](const VideoTimeline& t, const Fixture& f) {
             // Q starts as d alone. Taking in a makes a active and d compare; b and then c become
             // active while d, now set, keeps its role. The result is the order d, a, b, c with c
             // active and d as compare. The source slot P goes.
             return !f.slotOf(t, f.p) && roles(f.slotOf(t, f.q), f.c, f.d) &&
                    versionsOf(*f.slotOf(t, f.q)) == std::vector<QUuid>{f.d, f.a, f.b, f.c};
         }},
        {"merged into itself",
         [](AppModel& m, const Fixture& f) { return m.timelineEditor().mergeSlot(f.p, f.p); },
         false, noLines, 0, unchanged},
        {"merged into no slot",
         [](AppModel& m, const Fixture& f) { return m.timelineEditor().mergeSlot(f.p, f.unknown); },
         false, noLines, 0, unchanged},
        // On the first whole hour after everything: R runs to 06:00:10:00.
        {"extracted",
         [](AppModel& m, const Fixture& f) { return m.timelineEditor().extractVersion(f.c); }, true,
         [](const AppModel& m, const Fixture& f) {
             // The new slot's id comes from the model, at place 1, because the extracted slot goes
             // directly after P. R starts at 06:00:00:00 and lasts ten seconds, so the next whole
             // hour is 07:00:00:00, and three slots become four.
             return QStringList{"slot version extracted version=" + uuidText(f.c) +
                                " new_slot=" + uuidText(m.timelineEditor().timeline().items[1].id) +
                                " start_tc=07:00:00:00 slots=4"};
         },
         1,
         [&](const VideoTimeline& t, const Fixture& f) {
             // The slot is found by its place, as the fixture cannot know its id. Its place in the
             // list follows P although its start time lies after R.
             const PictureSlot& extracted = t.items[1];
             return versionsOf(*f.slotOf(t, f.p)) == std::vector<QUuid>{f.a, f.b} &&
                    versionsOf(extracted) == std::vector<QUuid>{f.c} &&
                    roles(&extracted, f.c, std::nullopt) &&
                    extracted.startTimecode == "07:00:00:00" && extracted.isStartTimecodeAutomatic;
         }},
        {"extracted from a slot of one version",
         [](AppModel& m, const Fixture& f) { return m.timelineEditor().extractVersion(f.d); },
         false, noLines, 0, unchanged},
        // The compare version goes, and with it the slot's compare choice.
        {"removed",
         [](AppModel& m, const Fixture& f) {
             m.timelineEditor().removeVersion(f.b);
             return std::nullopt;
         },
         std::nullopt,
         [](const AppModel&, const Fixture& f) {
             return QStringList{"slot version removed slot=" + uuidText(f.p) +
                                " version=" + uuidText(f.b)};
         },
         1,
         [&](const VideoTimeline& t, const Fixture& f) {
             // Removing b leaves a active and clears the compare id; c is not moved up into the
             // free role.
             return versionsOf(*f.slotOf(t, f.p)) == std::vector<QUuid>{f.a, f.c} &&
                    roles(f.slotOf(t, f.p), f.a, std::nullopt);
         }},
        {"the active version removed",
         [](AppModel& m, const Fixture& f) {
             m.timelineEditor().removeVersion(f.a);
             return std::nullopt;
         },
         std::nullopt,
         [](const AppModel&, const Fixture& f) {
             return QStringList{"slot version removed slot=" + uuidText(f.p) +
                                " version=" + uuidText(f.a)};
         },
         1,
         [&](const VideoTimeline& t, const Fixture& f) {
             // With a gone, the compare version b becomes active. It cannot hold both roles, so
             // the slot is left without a compare version.
             return roles(f.slotOf(t, f.p), f.b, std::nullopt);
         }},
        {"the last one removed",
         [](AppModel& m, const Fixture& f) {
             m.timelineEditor().removeVersion(f.d);
             return std::nullopt;
         },
         std::nullopt,
         [](const AppModel&, const Fixture& f) {
             // A slot must keep at least one version here, so removing d from Q is refused. Unlike
             // the other edits without effect this one leaves a line, yet the hub does not run.
             return QStringList{"slot version removal refused slot=" + uuidText(f.q) +
                                " version=" + uuidText(f.d) + " — the last one"};
         },
         0, unchanged},
        {"no version removed",
         [](AppModel& m, const Fixture& f) {
             m.timelineEditor().removeVersion(f.unknown);
             return std::nullopt;
         },
         std::nullopt, noLines, 0, unchanged},
        {"labelled",
         [](AppModel& m, const Fixture& f) {
             // Blanks and the line break around the text are trimmed before it is stored and
             // logged, so both the log and the version show "Cut 2".
             m.timelineEditor().setVersionLabel(QStringLiteral("  Cut 2\n"), f.c);
             return std::nullopt;
         },
         std::nullopt,
         [](const AppModel&, const Fixture& f) {
             return QStringList{"slot version labelled version=" + uuidText(f.c) + " label=Cut 2"};
         },
         1,
         [&](const VideoTimeline& t, const Fixture& f) {
             // Index 2 is c, as P's versions stand in the order a, b, c.
             return f.slotOf(t, f.p)->versions[2].label == QStringLiteral("Cut 2");
         }},
        // Logged and run through the hub also when the label stays.
        {"labelled alike",
         [](AppModel& m, const Fixture& f) {
             m.timelineEditor().setVersionLabel(QStringLiteral("Cut 1"), f.a);
             return std::nullopt;
         },
         std::nullopt,
         [](const AppModel&, const Fixture& f) {
             return QStringList{"slot version labelled version=" + uuidText(f.a) + " label=Cut 1"};
         },
         1, unchanged},
        {"a label of blanks clears it",
         [](AppModel& m, const Fixture& f) {
             // After trimming nothing is left. The label is then removed rather than stored as an
             // empty text, and the line says "(file name)" in its place.
             m.timelineEditor().setVersionLabel(QStringLiteral("   "), f.a);
             return std::nullopt;
         },
         std::nullopt,
         [](const AppModel&, const Fixture& f) {
             return QStringList{"slot version labelled version=" + uuidText(f.a) +
                                " label=(file name)"};
         },
         1,
         [&](const VideoTimeline& t, const Fixture& f) {
             return !f.slotOf(t, f.p)->versions[0].label;
         }},
        {"no version labelled",
         [](AppModel& m, const Fixture& f) {
             m.timelineEditor().setVersionLabel(QStringLiteral("Cut 9"), f.unknown);
             return std::nullopt;
         },
         std::nullopt, noLines, 0, unchanged},
    };
    for (const Case& c : cases) {
        Harness h;
        AppModel& model = h.make();
        const Fixture f;
        // Published before the spy is made, so taking in the timeline is not counted as a hub run.
        // The log is not cleared either: the exact comparison below also needs publishing to leave
        // no line.
        publishTimeline(model, f.timeline);
        QSignalSpy hubRuns(&model.timelineEditor(),
                           &TimelineEditorService::resolvedTimelineChanged);

        // The edit has to come first, since the expected lines may read ids that it creates.
        EXPECT_EQ(c.edit(model, f), c.answer) << c.name;
        EXPECT_EQ(h.logLines(), c.lines(model, f)) << c.name;
        EXPECT_EQ(hubRuns.count(), c.hubRuns) << c.name;
        EXPECT_TRUE(c.holds(model.timelineEditor().timeline(), f)) << c.name;
    }
}

// Follows one version through two replacements. The timeline changes at once, without media info,
// and the info arrives later from the background. The first new movie is much shorter than the old
// one and leaves a duration note, the second has the same length and leaves none.
TEST(TimelineEditorServiceVersionTest, AReplacedVersionKeepsItsLabelPlaceAndRoleAndItsMovieIsRead) {
    QTemporaryDir movies;
    const QString cut2 = movies.filePath("Cut 2.mov");
    const QString cut3 = movies.filePath("Cut 3.mov");
    for (const QString& path : {cut2, cut3}) {
        // Two copies of one movie under different names: the display names can be told apart while
        // the length stays the same, which the second replacement depends on.
        ASSERT_TRUE(QFile::copy(TestMovies::path(TestMovies::Kind::nineFrames), path));
    }
    Harness h;
    AppModel& model = h.make();
    const Fixture f;
    publishTimeline(model, f.timeline);
    QSignalSpy hubRuns(&model.timelineEditor(), &TimelineEditorService::resolvedTimelineChanged);

    // Checked up to the wait below without running the event loop, so these expectations describe
    // the state right after the call.
    model.movieIntake().replaceVersion(f.a, cut2);
    const PictureSlot* slotP = f.slotOf(model.timelineEditor().timeline(), f.p);
    ASSERT_EQ(slotP->versions.size(), 3u);
    // A copy, because the reading of the movie and the second replacement change the timeline that
    // slotP points into.
    const PictureVersion replacement = slotP->versions[0];
    // The replacement is a new version with an id of its own. Anything that refers to the old id,
    // here the active role, has to be carried over to the new one.
    EXPECT_NE(replacement.id, f.a);
    EXPECT_EQ(versionsOf(*slotP), (std::vector<QUuid>{replacement.id, f.b, f.c}));
    EXPECT_EQ(slotP->activeVersionID, replacement.id);
    EXPECT_EQ(slotP->compareVersionID, f.b);
    EXPECT_EQ(replacement.label, "Cut 1");
    EXPECT_EQ(replacement.displayName, "Cut 2.mov");
    EXPECT_EQ(replacement.lastKnownPath, cut2);
    // Not read yet; the old movie's info must not be kept for the new file.
    EXPECT_EQ(replacement.mediaInfo, std::nullopt);
    EXPECT_EQ(h.logLines(), QStringList{"slot version replaced slot=" + uuidText(f.p) +
                                        " version=" + uuidText(replacement.id) +
                                        " replaced=" + uuidText(f.a) + " file=Cut 2.mov"});
    // Only the replacement itself is counted here, as the inspection's result has not been waited
    // for.
    EXPECT_EQ(hubRuns.count(), 1);

    // Read off the main thread: nine frames of 64 × 64 where ten seconds stood.
    ASSERT_TRUE(waitUntil([&] {
        return model.timelineEditor().mediaInfo() &&
               model.timelineEditor().mediaInfo()->width == 64;
    }));
    const auto note = model.movieIntake().replacementDurationNote(f.p);
    ASSERT_TRUE(note.has_value());
    // The difference is new length minus old, so a shorter movie gives a negative number. Against
    // the ten seconds before, less than -9 means that the new movie lasts under one second.
    EXPECT_LT(note->deltaSeconds, -9.0);
    // File access is kept under the version's id, so a replacement needs its own entry.
    EXPECT_TRUE(model.videoStore().accessedURLs().contains(replacement.id));

    // Replaced again: the note and the file access of the version replaced go at once; the
    // same length then makes no note.
    model.movieIntake().replaceVersion(replacement.id, cut3);
    EXPECT_EQ(model.movieIntake().replacementDurationNote(f.p), std::nullopt);
    EXPECT_FALSE(model.videoStore().accessedURLs().contains(replacement.id));
    // Looked up afresh after the edit; the pointer taken earlier must not be reused.
    const QUuid third = f.slotOf(model.timelineEditor().timeline(), f.p)->versions[0].id;
    EXPECT_EQ(f.slotOf(model.timelineEditor().timeline(), f.p)->versions[0].label, "Cut 1");
    // Here slot() is given a version's id and finds the slot that holds it. Without this wait the
    // missing note below would prove nothing, since no length would have been compared yet.
    ASSERT_TRUE(waitUntil([&] {
        const PictureSlot* found = model.timelineEditor().timeline().slot(third);
        return found && found->versions[0].mediaInfo.has_value();
    }));
    EXPECT_EQ(model.movieIntake().replacementDurationNote(f.p), std::nullopt);
}

// Both files are turned away before the timeline is touched, but they report it differently: an
// extension that is not supported shows on the video surface, a missing file leaves a line in the
// log.
TEST(TimelineEditorServiceVersionTest, AFileThatCannotBecomeAVersionChangesNothing) {
    struct Case {
        const char* name;
        QString file;
        bool unsupported;
        // Empty when nothing is to be logged.
        QString line;
    };
    QTemporaryDir folder;
    const QString missing = folder.filePath("missing.mov");
    // The .mkv file does not exist either. That no bookmark line is expected for it shows that the
    // extension is checked before the file is looked for.
    const std::vector<Case> cases{
        {"another extension", folder.filePath("clip.mkv"), true, {}},
        {"no file to refer to", missing, false, "bookmark creation failed path=" + missing},
    };
    for (const Case& c : cases) {
        Harness h;
        AppModel& model = h.make();
        const Fixture f;
        publishTimeline(model, f.timeline);
        QSignalSpy hubRuns(&model.timelineEditor(),
                           &TimelineEditorService::resolvedTimelineChanged);
        const VideoSurfaceState surfaceBefore = model.dawInput().videoSurfaceState();
        // If the surface already showed this message, the first case could pass without the
        // replacement having set it.
        ASSERT_NE(surfaceBefore, VideoSurfaceState::unsupported(
                                     QStringLiteral("Unsupported codec or media format")));

        model.movieIntake().replaceVersion(f.a, c.file);
        EXPECT_EQ(model.timelineEditor().timeline(), f.timeline) << c.name;
        EXPECT_EQ(hubRuns.count(), 0) << c.name;
        EXPECT_EQ(h.logLines(), c.line.isEmpty() ? QStringList{} : QStringList{c.line}) << c.name;
        // For the missing file the surface must stay as it was before the call.
        EXPECT_EQ(model.dawInput().videoSurfaceState(),
                  c.unsupported ? VideoSurfaceState::unsupported(
                                      QStringLiteral("Unsupported codec or media format"))
                                : surfaceBefore)
            << c.name;
    }
}

TEST(TimelineEditorServiceVersionTest,
     RemovingAVersionEndsItsFileAccessAndDropsItsRunningInspection) {
    QTemporaryDir movies;
    const QString cut2 = movies.filePath("Cut 2.mov");
    ASSERT_TRUE(QFile::copy(TestMovies::path(TestMovies::Kind::nineFrames), cut2));
    Harness h;
    AppModel& model = h.make();
    const Fixture f;
    publishTimeline(model, f.timeline);
    // Replacing c begins an inspection of the new file and an access to it; both belong to the new
    // id.
    model.movieIntake().replaceVersion(f.c, cut2);
    const QUuid replacement = f.slotOf(model.timelineEditor().timeline(), f.p)->versions[2].id;
    ASSERT_TRUE(model.videoStore().accessedURLs().contains(replacement));

    // Removed without waiting for the inspection, whose result then has no version to go to.
    model.timelineEditor().removeVersion(replacement);
    EXPECT_FALSE(model.videoStore().accessedURLs().contains(replacement));
    // Made after the removal, so the hub run of the removal itself is not counted and any run seen
    // below would come from the late result.
    QSignalSpy hubRuns(&model.timelineEditor(), &TimelineEditorService::resolvedTimelineChanged);
    // Lets the background work come to its end. Checking without it would pass simply because the
    // result had not arrived.
    AppModelMovieFiles::finishBackgroundWork();
    EXPECT_EQ(hubRuns.count(), 0);
    EXPECT_TRUE(h.logLinesStartingWith("media inspection").isEmpty());
    // Dropping the result must still end the inspection, or the model would go on saying that it
    // is inspecting.
    EXPECT_FALSE(model.movieIntake().isInspectingMedia());
}

namespace {

// The model started and the DAW at 01:00:00:05: once the first edit has run the hub, the
// sync controller has slot P's active movie on the player's active lane.
AppModel& startedInSlotP(Harness& h, const VideoTimeline& timeline) {
    // The harness owns the model, so the reference returned is good only while h lives.
    AppModel& model = h.make();
    model.start();
    // The position is given before the timeline. Five frames after P's start it lies inside P and
    // outside Q and R, which makes P the focused slot.
    h.accept(timeDisplay("01:00:00:05"), 10 * s);
    publishTimeline(model, timeline);
    return model;
}

} // namespace

// Follows the compare lane through arming, a switch, a change of slot and release, checking each
// time what the lanes hold and what was logged.
TEST(TimelineEditorServiceVersionTest,
     TheCompareLaneHoldsTheFocusedSlotsCompareVersionAndSwitchesAtOnce) {
    Harness h;
    const Fixture f;
    AppModel& model = startedInSlotP(h, f.timeline);
    const VideoPlayerEngine& engine = model.playerEngine();
    // Taking the timeline in armed its compare version b already.
    h.clearLog();

    // The lane goes from b to c, while the active lane must keep a.
    model.timelineEditor().setCompareVersion(f.c, f.p);
    EXPECT_EQ(model.timelineEditor().activeSlotID(), f.p);
    EXPECT_EQ(engine.player().path(), "/movies/a.mov");
    ASSERT_NE(engine.compareLane(), nullptr);
    EXPECT_EQ(engine.compareLane()->itemID(), f.c);
    EXPECT_EQ(engine.comparePlayer()->path(), "/movies/c.mov");
    EXPECT_EQ(h.logLinesStartingWith("compare armed"),
              QStringList{"compare armed slot=" + uuidText(f.p) + " version=" + uuidText(f.c) +
                          " file=c.mov"});
    EXPECT_TRUE(model.timelineEditor().isCompareArmedInPictureSlot());

    // The loaded lanes change places before the timeline changes; the compare lane then
    // keeps the former active version without loading anything.
    h.clearLog();
    model.timelineEditor().toggleCompare(f.p,
                                         TimelineEditorService::CompareSwitchOrigin::hudButton);
    // The order of the two lines is part of the check: the lanes swap first, then the timeline
    // follows. No "compare armed" line may appear, as that would mean a movie had been loaded
    // again. With both lanes loaded layer_swap is true.
    EXPECT_EQ(linesStartingWith(h.logLines(), {"compare", "slot compare"}),
              (QStringList{"compare swapped slot=" + uuidText(f.p) +
                               " now_active=" + uuidText(f.c) + " now_compare=" + uuidText(f.a),
                           "slot compare switched slot=" + uuidText(f.p) +
                               " origin=hud_button active=" + uuidText(f.c) +
                               " compare=" + uuidText(f.a) + " layer_swap=true"}));
    EXPECT_EQ(engine.player().path(), "/movies/c.mov");
    ASSERT_NE(engine.compareLane(), nullptr);
    EXPECT_EQ(engine.compareLane()->itemID(), f.a);
    EXPECT_EQ(engine.comparePlayer()->path(), "/movies/a.mov");

    // Entering another slot follows that slot's compare choice; entering P again re-arms.
    model.timelineEditor().noteActiveSlotChanged(f.q);
    // Q has no compare version, so its focus empties the lane.
    EXPECT_EQ(engine.compareLane(), nullptr);
    model.timelineEditor().noteActiveSlotChanged(f.p);
    ASSERT_NE(engine.compareLane(), nullptr);
    // It is a and no longer c, since the switch above made a the compare version of P.
    EXPECT_EQ(engine.compareLane()->itemID(), f.a);

    h.clearLog();
    model.timelineEditor().setCompareVersion(std::nullopt, f.p);
    EXPECT_EQ(engine.compareLane(), nullptr);
    EXPECT_EQ(h.logLinesStartingWith("compare"), QStringList{"compare released"});
    EXPECT_FALSE(model.timelineEditor().isCompareArmedInPictureSlot());
}

// Edits that leave the picture where it is must not make either lane seek, and an edit that moves
// it must make both seek to the same place once.
TEST(TimelineEditorServiceVersionTest, TheCompareLaneIsSoughtAgainOnlyWhenThePictureMoves) {
    Harness h;
    const Fixture f;
    AppModel& model = startedInSlotP(h, f.timeline);
    const VideoPlayerEngine& engine = model.playerEngine();
    model.timelineEditor().setCompareVersion(f.c, f.p);
    ASSERT_NE(engine.comparePlayer(), nullptr);
    // The casts rely on the harness making fake players unless told otherwise. The references stay
    // right only because no switch happens in this test.
    auto& active = static_cast<FakeMoviePlayer&>(engine.player());
    auto& compare = static_cast<FakeMoviePlayer&>(*engine.comparePlayer());
    // Ends the seeks left from loading, so that each change below begins with both lanes at rest.
    active.finishPendingSeek();
    compare.finishPendingSeek();

    struct Case {
        const char* name;
        std::function<void()> change;
        // The seek both lanes make, once each; empty when the picture stays.
        QString seek;
    };
    // These run one after another on the same model, so each starts from the timeline the last one
    // left. P is moved last: the DAW stays at 01:00:00:05 and P then starts at 00:59:59:23, which
    // is 5 + 2 = 7 frames, or 7/25 of a second, into the movie.
    const std::vector<Case> cases{
        {"another slot renamed",
         [&] { model.timelineEditor().setSlotName(QStringLiteral("Reel two"), f.q); }, ""},
        {"another slot moved", [&] { model.timelineEditor().setStartTimecode("07:00:00:00", f.r); },
         ""},
        {"the slot renamed",
         [&] { model.timelineEditor().setSlotName(QStringLiteral("Reel one"), f.p); }, ""},
        // Five frames in, the slot now two frames earlier: its seventh frame.
        {"the slot moved", [&] { model.timelineEditor().setStartTimecode("00:59:59:23", f.p); },
         "seek 7/25"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        active.clearCalls();
        compare.clearCalls();
        c.change();
        QCoreApplication::processEvents();
        // All seek calls are joined into one text, so a second seek to the same place fails as
        // well as a wrong one.
        EXPECT_EQ(active.calls().filter("seek ").join(", "), c.seek);
        EXPECT_EQ(compare.calls().filter("seek ").join(", "), c.seek);
        active.finishPendingSeek();
        compare.finishPendingSeek();
    }
    ASSERT_NE(engine.compareLane(), nullptr);
    EXPECT_EQ(engine.compareLane()->itemID(), f.c);
}

// Parked on each frame of a 23.976 movie whose 90 kHz clock rounds its frames' starts (half of
// them up), the user picks a compare version (the same frames in an .mp4) and makes the A/B
// switch: the picture shows the parked frame from the moment of the switch, before the seek the
// timeline's change brings lands.
TEST(TimelineEditorServiceVersionTest, AnABSwitchWhileParkedShowsTheParkedFrameFromTheSwitchOn) {
    Harness h;
    // Has to be set before make(), which builds the player. The fake player has no pictures, and
    // this test reads what is really shown.
    h.makePlayer = [] { return std::make_unique<FFmpegMoviePlayer>(HostClock::system()); };
    const auto d = TestMovies::description(TestMovies::Kind::h264Mov23_976At90kHz);
    const auto infoA =
        MediaInspector::inspectNow(TestMovies::path(TestMovies::Kind::h264Mov23_976At90kHz));
    const auto infoB =
        MediaInspector::inspectNow(TestMovies::path(TestMovies::Kind::h264Mp4_23_976At90kHz));
    ASSERT_TRUE(infoA && infoB);
    const PictureVersion a = version("a", *infoA);
    const PictureVersion b = version("b", *infoB);
    AppModel& model = h.make();
    model.start();
    // Only version a has a role at first; b is chosen as compare version anew for each frame.
    publishTimeline(model, timeline({PictureSlot::make(std::nullopt, std::nullopt, "01:00:00:00",
                                                       true, false, false, {a, b}, a.id)},
                                    FrameRate::fps23_976()));
    const QUuid p = model.timelineEditor().timeline().items[0].id;
    const VideoPlayerEngine& engine = model.playerEngine();
    // The test movie carries each frame's number in its picture, so the frame is read from the
    // image itself and not from what the player says its position is. Gives nullopt when there is
    // no picture.
    const auto barCodeShown = [&] {
        auto frame = engine.player().frameAtHostTime(HostClock::nowNanoseconds());
        return frame ? TestMovies::frameIndexInPicture(frame->image) : std::nullopt;
    };

    int wrong = 0;
    uint64_t host = 2000 * s;
    for (int64_t k = 0; k < d.frameCount; ++k) {
        // Visits the frames out of order: k = 0, 1, 2 gives 0, 37, 74, each modulo the frame
        // count. The player thus has to jump and does not just step on to the next frame.
        const int64_t frame = k * 37 % d.frameCount;
        // Timecode at 23.976 fps counts 24 frames to a second, so frame 37 becomes 01:00:01:13.
        // The minutes are fixed at 00, so the movie may have at most 1440 frames.
        const QByteArray timecode = QStringLiteral("01:00:%1:%2")
                                        .arg(frame / 24, 2, 10, QLatin1Char('0'))
                                        .arg(frame % 24, 2, 10, QLatin1Char('0'))
                                        .toLatin1();
        host += 1 * s;
        h.accept(timeDisplay(timecode.constData()), host);
        // The active lane must have reached the frame before the compare version is chosen, or the
        // switch would not be made from a parked picture.
        ASSERT_TRUE(waitUntil([&] {
            return engine.lastCompletedFrame() == frame && !engine.activeLane().isSeekInFlight();
        })) << "frame "
            << frame;
        model.timelineEditor().setCompareVersion(b.id, p);
        // Being ready is not enough: the compare lane must also have ended its seek, because the
        // switch shows whatever frame it holds at that moment.
        ASSERT_TRUE(waitUntil([&] {
            return engine.comparePlayer() &&
                   engine.comparePlayer()->status() == MoviePlayer::Status::readyToPlay &&
                   !static_cast<FFmpegMoviePlayer*>(engine.comparePlayer())->isSeeking();
        }));
        model.timelineEditor().toggleCompare(p, TimelineEditorService::CompareSwitchOrigin::menu);
        ASSERT_EQ(engine.player().path(), infoB->url);
        // Read straight after the switch with no wait. Any wait would let the following seek land
        // and hide a wrong frame shown until then.
        const std::optional<int64_t> shown = barCodeShown();
        // No picture counts as wrong too. The counter goes up only on a mismatch, and just the
        // first three are reported one by one; the total is checked at the end.
        if (shown != frame && ++wrong <= 3) {
            ADD_FAILURE() << "parked on frame " << frame << ", the switch shows "
                          << shown.value_or(-1);
        }
        // Back to version a alone.
        model.timelineEditor().toggleCompare(p, TimelineEditorService::CompareSwitchOrigin::menu);
        // After the switch back b is the compare version again. Clearing it empties the lane, so
        // the next round loads and seeks it from the beginning.
        model.timelineEditor().setCompareVersion(std::nullopt, p);
        ASSERT_TRUE(waitUntil([&] {
            return engine.comparePlayer() == nullptr && !engine.activeLane().isSeekInFlight();
        }));
    }
    EXPECT_EQ(wrong, 0) << wrong << " of " << d.frameCount << " switches showed another frame";
}

TEST(TimelineEditorServiceVersionTest, ASwitchOutsideTheFocusedSlotLeavesThePlayerAlone) {
    Harness h;
    Fixture f;
    const PictureVersion g = namedVersion("g");
    const PictureVersion d = f.timeline.items[1].versions[0];
    // Q is built again under its old id, so f.q still names it, now with d active and g as compare
    // version.
    f.timeline.items[1] =
        PictureSlot::make(f.q, std::nullopt, "02:00:00:00", true, false, false, {d, g}, d.id, g.id);
    AppModel& model = startedInSlotP(h, f.timeline);
    const VideoPlayerEngine& engine = model.playerEngine();
    // Loads c beside a in P, so that there are two filled lanes that a switch in Q could wrongly
    // swap.
    model.timelineEditor().setCompareVersion(f.c, f.p);
    ASSERT_NE(engine.compareLane(), nullptr);
    const uint64_t surfaceGeneration = engine.surfaceGeneration();
    h.clearLog();

    model.timelineEditor().toggleCompare(f.q, TimelineEditorService::CompareSwitchOrigin::slotList);
    // Only the timeline's line may appear. A "compare swapped" line would mean that P's lanes had
    // changed places for a switch in Q.
    EXPECT_EQ(linesStartingWith(h.logLines(), {"compare", "slot compare"}),
              QStringList{"slot compare switched slot=" + uuidText(f.q) +
                          " origin=slot_list active=" + uuidText(g.id) +
                          " compare=" + uuidText(d.id) + " layer_swap=false"});
    const PictureSlot* slotQ = f.slotOf(model.timelineEditor().timeline(), f.q);
    EXPECT_EQ(slotQ->activeVersionID, g.id);
    EXPECT_EQ(slotQ->compareVersionID, d.id);
    EXPECT_EQ(engine.player().path(), "/movies/a.mov");
    EXPECT_EQ(engine.compareLane()->itemID(), f.c);
    // An unchanged generation shows that the surface was not exchanged and put back in between,
    // which the paths alone could not tell.
    EXPECT_EQ(engine.surfaceGeneration(), surfaceGeneration);
}

// The clock is set by hand, so the gaps are exact. Switches at 0, 200 and 450 ms lie within 500 ms
// and give one extra line after the third; the one at 1100 ms comes 650 ms after the third and
// gives none.
TEST(TimelineEditorServiceVersionTest, ThreeSwitchesWithinHalfASecondAreReportedAfterTheThird) {
    Harness h;
    AppModel& model = h.make();
    const Fixture f;
    publishTimeline(model, f.timeline);
    QSignalSpy hubRuns(&model.timelineEditor(), &TimelineEditorService::resolvedTimelineChanged);
    // The roles alternate with each switch, so the caller gives them: b/a, a/b, b/a and a/b.
    const auto switched = [&](const char* origin, const QUuid& active, const QUuid& compare) {
        return "slot compare switched slot=" + uuidText(f.p) + " origin=" + origin +
               " active=" + uuidText(active) + " compare=" + uuidText(compare) +
               " layer_swap=false";
    };

    h.setClock(1000 * s);
    model.timelineEditor().toggleCompare(f.p, TimelineEditorService::CompareSwitchOrigin::menu);
    h.setClock(1000 * s + 200 * ms);
    model.timelineEditor().toggleCompare(f.p,
                                         TimelineEditorService::CompareSwitchOrigin::hudButton);
    h.setClock(1000 * s + 450 * ms);
    model.timelineEditor().toggleCompare(f.p,
                                         TimelineEditorService::CompareSwitchOrigin::debugCommand);
    // More than half a second after the second and the third: alone again.
    h.setClock(1000 * s + 1100 * ms);
    model.timelineEditor().toggleCompare(f.p, TimelineEditorService::CompareSwitchOrigin::slotList);

    EXPECT_EQ(h.logLines(),
              (QStringList{switched("menu", f.b, f.a), switched("hud_button", f.a, f.b),
                           switched("debug_command", f.b, f.a),
                           "compare switch burst — 3 switches in 500 ms: origin=menu at +0 ms, "
                           "origin=hud_button at +200 ms, origin=debug_command at +450 ms",
                           switched("slot_list", f.a, f.b)}));
    // One run for each switch; the burst line adds none.
    EXPECT_EQ(hubRuns.count(), 4);
}

TEST(TimelineEditorServiceVersionTest, ACompareVersionNotYetReadIsArmedWhenItsInspectionEnds) {
    QTemporaryDir movies;
    const QString cut = movies.filePath("B cut.mov");
    ASSERT_TRUE(QFile::copy(TestMovies::path(TestMovies::Kind::nineFrames), cut));
    Harness h;
    const Fixture f;
    AppModel& model = startedInSlotP(h, f.timeline);
    const VideoPlayerEngine& engine = model.playerEngine();

    // b is P's compare version. The choice passes to the replacement's new id at once, but its
    // movie has no media info yet.
    model.movieIntake().replaceVersion(f.b, cut);
    const PictureSlot* slotP = f.slotOf(model.timelineEditor().timeline(), f.p);
    const QUuid replacement = slotP->versions[1].id;
    EXPECT_EQ(slotP->compareVersionID, replacement);
    EXPECT_EQ(engine.player().path(), "/movies/a.mov");
    // The lane stays empty until the file is read, and yet the next line expects compare to count
    // as armed: that answer follows the slot's choice and not what is loaded.
    EXPECT_EQ(engine.compareLane(), nullptr);
    EXPECT_TRUE(model.timelineEditor().isCompareArmedInPictureSlot());

    // No further edit is made here. The end of the inspection alone has to fill the lane.
    ASSERT_TRUE(waitUntil([&] { return engine.compareLane() != nullptr; }));
    EXPECT_EQ(engine.compareLane()->itemID(), replacement);
    EXPECT_EQ(engine.comparePlayer()->path(), cut);
}

// Both ways of emptying Q must clear its id from the active and the selected slot, or these would
// name a slot that is no longer in the timeline.
TEST(TimelineEditorServiceVersionTest, ASlotEmptiedByAMoveOrMergeIsNeitherActiveNorSelected) {
    struct Case {
        const char* name;
        std::function<bool(AppModel&, const Fixture&)> edit;
        std::function<QString(const Fixture&)> line;
    };
    const std::vector<Case> cases{
        {"moved",
         [](AppModel& m, const Fixture& f) { return m.timelineEditor().moveVersion(f.d, f.p); },
         [](const Fixture& f) {
             return "slot version moved version=" + uuidText(f.d) + " to_slot=" + uuidText(f.p) +
                    " emptied=" + uuidText(f.q) + " slots=2";
         }},
        {"merged",
         [](AppModel& m, const Fixture& f) { return m.timelineEditor().mergeSlot(f.q, f.p); },
         [](const Fixture& f) {
             return "slots merged source=" + uuidText(f.q) + " into=" + uuidText(f.p) + " slots=2";
         }},
    };
    for (const Case& c : cases) {
        Harness h;
        AppModel& model = h.make();
        const Fixture f;
        publishTimeline(model, f.timeline);
        model.timelineEditor().noteActiveSlotChanged(f.q);
        // Q is made both active and selected, as the two are kept separately and each has to be
        // cleared.
        model.timelineEditor().selectSlot(f.q);
        h.clearLog();

        EXPECT_TRUE(c.edit(model, f)) << c.name;
        // The focus does not pass to P, although the versions went there.
        EXPECT_EQ(model.timelineEditor().activeSlotID(), std::nullopt) << c.name;
        EXPECT_EQ(model.timelineEditor().selectedSlotID(), std::nullopt) << c.name;
        EXPECT_EQ(h.logLines(), QStringList{c.line(f)}) << c.name;
        // Focused now: the first slot.
        EXPECT_EQ(model.dawInput().videoStartTCText(), "01:00:00:00") << c.name;
    }
}
