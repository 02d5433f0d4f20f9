#include "Model/AppModelProjectFiles.h"
#include "Platform/UserDefaults.h"
#include "Project/OrsanProject.h"
#include "Project/ProjectRecoveryStore.h"
#include "support/BusyProcesses.h"
#include "support/JackServerGuard.h"
#include "support/PrivateHome.h"
#include "support/TestMovies.h"
#include "support/XvfbServerGuard.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QThread>
#include <gtest/gtest.h>
#include <iostream>
#include <optional>

using namespace AppModelProjectFiles;

namespace {

// The desktop the built program runs on: an X server with a window manager, keys and windows
// as xdotool sees them.
class Desktop {
public:
    explicit Desktop(QProcessEnvironment environment)
        : m_environment(std::move(environment)) {}

    const QProcessEnvironment& environment() const { return m_environment; }

    // xdotool's output, one item a line; it returns once the X server has what it sent.
    QStringList xdotool(const QStringList& arguments) const {
        QProcess tool;
        tool.setProcessEnvironment(m_environment);
        tool.start(QStringLiteral("xdotool"), arguments);
        tool.waitForFinished(20000);
        return QString::fromUtf8(tool.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
    }

    // A shown window of the process with exactly this title, once there is one (0: now).
    std::optional<QString> waitForWindow(qint64 processID, const QString& title,
                                         int timeoutMilliseconds) const {
        QElapsedTimer waited;
        waited.start();
        for (;;) {
            const QStringList found = xdotool(
                {QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                 QString::number(processID), QStringLiteral("--name"), u'^' + title + u'$'});
            if (!found.isEmpty()) {
                return found.front();
            }
            if (waited.elapsed() >= timeoutMilliseconds) {
                return std::nullopt;
            }
            QThread::msleep(100);
        }
    }

    void press(const QString& window, const QString& keys) const {
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), window});
        xdotool({QStringLiteral("key"), keys});
    }

private:
    QProcessEnvironment m_environment;
};

// The recovery copies in the home's recovery folder.
QStringList recoveryCopies(const PrivateHome& home) {
    return QDir(home.path() + QStringLiteral("/data/Orsan/Recovery"))
        .entryList({QStringLiteral("*.orsan-recovery")}, QDir::Files);
}

// The "recovery written" lines of the program's log stamped at or after a moment.
int recoveryWritesSince(const PrivateHome& home, const QDateTime& since) {
    QFile log(home.path() + QStringLiteral("/state/Orsan/frame-sync.log"));
    if (!log.open(QIODevice::ReadOnly)) {
        return 0;
    }
    int writes = 0;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line);
        const qsizetype gap = text.indexOf(QStringLiteral("  "));
        if (gap < 0 || !text.mid(gap + 2).startsWith(QStringLiteral("recovery written "))) {
            continue;
        }
        const QDateTime stamp = QDateTime::fromString(text.left(gap), Qt::ISODateWithMs);
        if (stamp.isValid() && stamp >= since) {
            ++writes;
        }
    }
    return writes;
}

} // namespace

// A project with a movie just added and not saved, on a machine as busy as one that runs a DAW
// (a busy process on every core). Ctrl+Q, and at once the user opens another project from the
// desktop. The old window's process ends, its unsaved work is in the recovery copy marked as quit,
// and the project opened meanwhile comes up in a window of the new launch: no launch hands its
// files to a program that is ending. The quit writes that copy once. How soon the program ends is
// a benchmark's figure (bench/QuitBench).
TEST(OrsanQuittingOnARealDisplay, QuitEndsTheProgramAndALaunchMadeMeanwhileOpensItsProject) {
    JackServerGuard jack;
    ASSERT_TRUE(jack.isRunning()) << jack.errorText().toStdString();
    XvfbServerGuard display;
    ASSERT_TRUE(display.isRunning()) << display.errorText().toStdString();
    PrivateHome home;
    QProcessEnvironment environment = home.environment(display.environment());
    environment.insert(QStringLiteral("ORSAN_MIDI_BACKEND"), QStringLiteral("jack"));
    const Desktop desktop(environment);
    {
        UserDefaults settings(home.path() + QStringLiteral("/config/Orsan/com.tesvar.orsan.plist"));
        ASSERT_TRUE(settings.set(QStringLiteral("DebugLoggingEnabled"), true));
    }

    const QString first = home.path() + QStringLiteral("/First Reel.orsan");
    const QString second = home.path() + QStringLiteral("/Second Reel.orsan");
    const OrsanProject firstProject = writeProject(first, ProjectSession{});
    (void)writeProject(second, ProjectSession{});
    const QString movie = TestMovies::path(TestMovies::Kind::h264Mov25);

    QProcess running;
    running.setProcessEnvironment(environment);
    running.setProcessChannelMode(QProcess::MergedChannels);
    running.start(QStringLiteral(ORSAN_APP_BINARY), {first});
    ASSERT_TRUE(running.waitForStarted(10000));
    const std::optional<QString> window =
        desktop.waitForWindow(running.processId(), QStringLiteral("First Reel"), 60000);
    ASSERT_TRUE(window) << running.readAll().toStdString();

    // File ▸ Open Video… with the movie's path typed into the file dialog.
    desktop.press(*window, QStringLiteral("ctrl+o"));
    QThread::msleep(1500);
    desktop.xdotool(
        {QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), movie});
    desktop.xdotool({QStringLiteral("key"), QStringLiteral("Return")});
    // The change is unsaved work: the first tick after it copies it.
    QElapsedTimer waited;
    waited.start();
    while (recoveryCopies(home).isEmpty() && waited.elapsed() < 60000) {
        QThread::msleep(100);
    }
    ASSERT_EQ(recoveryCopies(home).size(), 1) << running.readAll().toStdString();

    std::optional<BusyProcesses> busy(std::in_place);
    const QDateTime quitPressed = QDateTime::currentDateTimeUtc();
    desktop.press(*window, QStringLiteral("ctrl+q"));
    QElapsedTimer sinceQuit;
    sinceQuit.start();
    // The window goes, and at once the user opens the other project from the desktop.
    while (desktop.waitForWindow(running.processId(), QStringLiteral("First Reel"), 0) &&
           sinceQuit.elapsed() < 10000) {
        QThread::msleep(10);
    }
    QProcess launch;
    launch.setProcessEnvironment(environment);
    launch.setProcessChannelMode(QProcess::MergedChannels);
    launch.start(QStringLiteral(ORSAN_APP_BINARY), {second});
    ASSERT_TRUE(running.waitForFinished(20000));
    const qint64 endedAfterMilliseconds = sinceQuit.elapsed();
    busy.reset();
    const QString runningOutput = QString::fromUtf8(running.readAll());
    std::cout << "The program ended " << endedAfterMilliseconds << " ms after Ctrl+Q\n";
    EXPECT_EQ(running.exitStatus(), QProcess::NormalExit) << runningOutput.toStdString();
    EXPECT_EQ(running.exitCode(), 0) << runningOutput.toStdString();

    // The project opened from the desktop meanwhile is there, in the launch's own window.
    ASSERT_TRUE(launch.waitForStarted(10000));
    const std::optional<QString> opened =
        desktop.waitForWindow(launch.processId(), QStringLiteral("Second Reel"), 60000);
    EXPECT_TRUE(opened) << launch.readAll().toStdString();
    EXPECT_EQ(launch.state(), QProcess::Running) << launch.readAll().toStdString();

    // The work of the window that quit is kept: the movie in the last copy, which says the
    // program quit.
    const QString copy = QDir(home.path() + QStringLiteral("/data/Orsan/Recovery"))
                             .filePath(recoveryCopies(home).value(0));
    EXPECT_TRUE(ProjectRecoveryStore::wasWrittenAtQuit(copy));
    const auto recovered = OrsanProject::decode(readFile(copy));
    ASSERT_TRUE(recovered);
    EXPECT_EQ(recovered->projectID, firstProject.projectID);
    EXPECT_EQ(recovered->session.timeline.items.size(), 1u);
    EXPECT_EQ(recoveryWritesSince(home, quitPressed), 1);

    launch.kill();
    launch.waitForFinished(10000);
}
