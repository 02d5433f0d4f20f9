/*
 * Sends debug commands to a running model as MIDI messages and compares the resulting state and
 * log lines. Each test that needs a model makes a Harness, opens a DebugChannel on it, and starts
 * it before sending. Because send returns only after a later ping has been logged, the checks can
 * follow it directly. Settings and environment values that a command depends on are put in place
 * before the start. The last test needs no model and calls the static path reader itself.
 */
#include "Model/AppModel.h"

#include "Model/AppModelDebugChannel.h"
#include "Model/AppModelTestSupport.h"
#include "Platform/UuidText.h"
#include "Timeline/TimelineTestSupport.h"
#include "support/EventLoopWaiting.h"
#include "support/QStringPrinting.h"
#include "support/ScopedEnvironmentVariable.h"
#include "support/TestMovies.h"

#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

// These are the raw bytes placed in the message, not values of the enum, so renumbering the enum's
// commands makes these tests fail.
constexpr uint8_t toggleCompare = 1;
constexpr uint8_t holdChrome = 2;
constexpr uint8_t openImportPlanner = 3;

} // namespace

TEST(AppModelDebugCommandTest, HoldChromeTwiceHoldsTheChromeThenLetsItGo) {
    Harness h;
    DebugChannel channel(h);
    AppModel& model = channel.start();
    // The spy is attached after the start, so it counts only the changes that the two commands
    // cause.
    QSignalSpy held(&model.mainWindow(), &MainWindowService::isChromeHeldVisibleChanged);

    channel.send(holdChrome);
    EXPECT_TRUE(model.mainWindow().isChromeHeldVisible());
    channel.send(holdChrome);

    EXPECT_FALSE(model.mainWindow().isChromeHeldVisible());
    // The count must be asserted first, because the next lines index both recorded signals.
    ASSERT_EQ(held.count(), 2);
    EXPECT_TRUE(held.at(0).at(0).toBool());
    EXPECT_FALSE(held.at(1).at(0).toBool());
    EXPECT_EQ(channel.commandLines(),
              (QStringList{"debug command received hold chrome", "chrome held visible=true",
                           "debug command received hold chrome", "chrome held visible=false"}));
}

TEST(AppModelDebugCommandTest, ToggleCompareSwitchesTheFocusedSlotAndNothingWithoutOne) {
    using namespace TimelineTestSupport;
    {
        Harness h;
        DebugChannel channel(h);
        AppModel& model = channel.start();
        QSignalSpy timelineChanges(&model.timelineEditor(),
                                   &TimelineEditorService::timelineChanged);

        channel.send(toggleCompare);

        EXPECT_EQ(channel.commandLines(), QStringList{"debug command received toggle compare"});
        EXPECT_TRUE(model.timelineEditor().timeline().items.empty());
        EXPECT_EQ(timelineChanges.count(), 0);
    }
    {
        Harness h;
        PictureSlot slot = TimelineTestSupport::slot("01:00:00:00", {version("a"), version("b")});
        const QUuid a = slot.versions[0].id;
        const QUuid b = slot.versions[1].id;
        // The toggle exchanges two roles, so the slot needs a compare version: afterwards b is
        // active and a is the one compared against.
        slot.setCompareVersion(b);
        // The timeline has to be stored before the channel starts, because that call makes the
        // model, which takes its timeline from these settings.
        AppSettingsStore(h.defaults).setVideoTimeline(timeline({slot}));
        DebugChannel channel(h);
        AppModel& model = channel.start();

        channel.send(toggleCompare);

        const PictureSlot& switched = model.timelineEditor().timeline().items.front();
        EXPECT_EQ(switched.activeVersion()->id, b);
        EXPECT_EQ(switched.compareVersion()->id, a);
        EXPECT_EQ(channel.commandLines(),
                  (QStringList{"debug command received toggle compare",
                               "slot compare switched slot=" + uuidText(slot.id) +
                                   " origin=debug_command active=" + uuidText(b) +
                                   " compare=" + uuidText(a) + " layer_swap=false"}));
    }
}

TEST(AppModelDebugCommandTest, OpenImportPlannerTakesTheFilesOfTheEnvironment) {
    // Nothing named: nothing opens.
    {
        // Removes the variable for this scope, so a value set in the surrounding environment
        // cannot open anything.
        ScopedEnvironmentVariable files("ORSAN_DEBUG_IMPORT_FILES", std::nullopt);
        Harness h;
        DebugChannel channel(h);
        AppModel& model = channel.start();

        channel.send(openImportPlanner);

        EXPECT_EQ(channel.commandLines(),
                  (QStringList{"debug command received open import planner",
                               "import planner not opened: ORSAN_DEBUG_IMPORT_FILES is empty"}));
        EXPECT_TRUE(model.timelineEditor().timeline().items.empty());
    }
    // One movie onto an empty timeline becomes its slot without the planner.
    {
        const QString movie = TestMovies::path(TestMovies::Kind::nineFrames);
        // The value names an existing file, yet the movie itself is expected as the import, not
        // paths read out of it. Its path must hold no colon, or it would be split.
        ScopedEnvironmentVariable files("ORSAN_DEBUG_IMPORT_FILES", QFile::encodeName(movie));
        Harness h;
        DebugChannel channel(h);
        AppModel& model = channel.start();

        channel.send(openImportPlanner);

        // The slot is already there when send returns; the size is asserted before front() is
        // used.
        ASSERT_EQ(model.timelineEditor().timeline().items.size(), 1u);
        const PictureSlot& added = model.timelineEditor().timeline().items.front();
        ASSERT_EQ(added.versions.size(), 1u);
        EXPECT_EQ(added.versions.front().lastKnownPath, movie);
        const QStringList lines = channel.commandLines();
        ASSERT_EQ(lines.size(), 2);
        EXPECT_EQ(lines[0], "debug command received open import planner");
        EXPECT_TRUE(lines[1].startsWith("timeline slot added id=" + uuidText(added.id) +
                                        " file=" + QFileInfo(movie).fileName()))
            << lines[1].toStdString();
        // The media info may arrive after the slot does, so the event loop is run until it is
        // there, while the model and harness still exist.
        ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().mediaInfo().has_value(); }));
    }
}

TEST(AppModelDebugCommandTest, PlannerCommandsWithoutAPlanReportThatNothingHappened) {
    struct Case {
        uint8_t command;
        QStringList lines;
    };
    const std::vector<Case> cases{
        {4,
         {"debug command received confirm import planner",
          "import planner confirm requested applied=false"}},
        {5,
         {"debug command received drop into first timeline slot",
          "import planner drag requested target=first moved=false"}},
        {6,
         {"debug command received drop into last timeline slot",
          "import planner drag requested target=last moved=false"}},
    };
    // A new harness for each command keeps the log lines of one case out of the next.
    for (const Case& c : cases) {
        Harness h;
        DebugChannel channel(h);
        channel.start();
        channel.send(c.command);
        // The cast prints the command as a number; a uint8_t would be streamed as a character.
        EXPECT_EQ(channel.commandLines(), c.lines) << int(c.command);
    }
}

TEST(AppModelDebugCommandTest, WindowCommandsAreCarriedOutByTheWindowServicesOnceThereAreAny) {
    constexpr uint8_t photographWindows = 7;
    constexpr uint8_t openAllWindows = 8;
    Harness h;
    DebugChannel channel(h);
    AppModel& model = channel.start();

    // Before the application's windows exist only the command is heard.
    channel.send(photographWindows);
    channel.send(openAllWindows);
    EXPECT_EQ(channel.commandLines(), (QStringList{"debug command received photograph windows",
                                                   "debug command received open all windows"}));

    int photographs = 0;
    int openings = 0;
    // The photograph callback returns its call number plus two, giving 3 and then 4. The logged
    // count therefore has to come from the returned value and not from counting calls.
    model.setWindowServices({[&] { return ++photographs + 2; }, [&] { ++openings; }});
    // Without this the two lines logged before the services were set would appear in the
    // comparison below.
    h.clearLog();
    channel.send(photographWindows);
    channel.send(openAllWindows);
    channel.send(photographWindows);

    EXPECT_EQ(photographs, 2);
    EXPECT_EQ(openings, 1);
    EXPECT_EQ(
        channel.commandLines(),
        (QStringList{"debug command received photograph windows", "windows photographed count=3",
                     "debug command received open all windows", "all windows opened",
                     "debug command received photograph windows", "windows photographed count=4"}));
}

TEST(AppModelDebugCommandTest, ImportPathsComeFromAUtf8ListFileElseFromAColonSeparatedList) {
    QTemporaryDir dir;
    // Both files have a colon in their names: a list file is read, never split.
    const QString listFile = dir.filePath("list:utf8.txt");
    const QString latin1File = dir.filePath("list:latin1.txt");
    {
        // The inner scope closes both files at its end, which flushes their buffered text to disk
        // before the paths are read.
        QFile file(listFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("  /m/пролог.mov\n\n\t/m/reel two.mov \t\n   \n/m/three.mov\r\n\n");
        QFile other(latin1File);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly));
        // The bytes E9 and E0 are Latin-1 letters and do not form valid UTF-8 here, so this file
        // is not accepted as a list.
        other.write("/m/d\xe9j\xe0.mov\n");
    }
    struct Case {
        std::optional<QByteArray> value;
        QStringList paths;
    };
    // An unset and an empty variable both give no paths. Splitting at colons drops empty parts but
    // keeps blanks, unlike the lines of a list file. A value naming a missing file or one that is
    // not UTF-8 is split as well, so "list:latin1.txt" ends up as two paths. Those rows also rely
    // on the temporary directory's own path having no colon.
    const std::vector<Case> cases{
        {std::nullopt, {}},
        {QByteArray(), {}},
        {QByteArray("/m/a.mov::/m/b.mov"), {"/m/a.mov", "/m/b.mov"}},
        {QByteArray(" /m/a.mov :/m/b.mov"), {" /m/a.mov ", "/m/b.mov"}},
        // Blanks and tabs are trimmed, empty lines dropped; a carriage return stays.
        {QFile::encodeName(listFile), {"/m/пролог.mov", "/m/reel two.mov", "/m/three.mov\r"}},
        {QFile::encodeName(latin1File), {dir.filePath("list"), "latin1.txt"}},
        {QFile::encodeName(dir.filePath("missing:list.txt")),
         {dir.filePath("missing"), "list.txt"}},
    };
    for (const Case& c : cases) {
        // The variable is set anew on each pass and read at the time of the call, so no case sees
        // the value of the one before.
        ScopedEnvironmentVariable files("ORSAN_DEBUG_IMPORT_FILES", c.value);
        EXPECT_EQ(AppModel::debugImportPaths(), c.paths)
            << c.value.value_or("(unset)").toStdString();
    }
}
