#include "Project/OrsanProjectFile.h"
#include "ProjectTestSupport.h"
#include "support/LargeProject.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <chrono>
#include <gtest/gtest.h>
#include <random>
#include <vector>

namespace {

// How long the saves a project_save_loop run reports took, in order; a line cut by the kill is
// left out.
std::vector<std::chrono::microseconds> reportedSaves(const QByteArray& output) {
    static const QRegularExpression saved(QStringLiteral("^saved us=(\\d+)$"));
    std::vector<std::chrono::microseconds> durations;
    const QList<QByteArray> lines = output.split('\n');
    for (qsizetype i = 0; i + 1 < lines.size(); ++i) {
        const auto match = saved.match(QString::fromLatin1(lines[i]));
        if (match.hasMatch()) {
            durations.emplace_back(match.captured(1).toLongLong());
        }
    }
    return durations;
}

} // namespace

// A save killed at any moment leaves the target as the complete old file or the complete new
// one, and the leftover temporary file never blocks the next save.
//
// The moments are spread over three saves' time, a save's time being taken from a save timed
// first and then from what the saving process reports, so that kills land before the first
// write finishes, during writes and after finished ones on a fast machine and a slow or
// loaded one alike.
TEST(OrsanProjectFileCrash, AKilledSaveNeverLeavesATornProject) {
    QTemporaryDir dir;
    const QString target = dir.filePath("feature.orsan");
    const QString temporary = OrsanProjectFile::stagingPath(target);
    OrsanProject initial = LargeProject::make(1000, dir.filePath("Media"));
    initial.projectName = "generation 0";
    QElapsedTimer timed;
    timed.start();
    ASSERT_TRUE(OrsanProjectFile::write(initial, target).has_value());
    std::chrono::microseconds saveTime(timed.nsecsElapsed() / 1000);

    // Fixed seed: the moments differ from each other, not from run to run.
    std::mt19937 random(20240305);
    std::uniform_real_distribution<double> fractionOfWindow(0.0, 1.0);
    static const QRegularExpression generationName(QStringLiteral("^generation (\\d+)$"));
    // Each run starts a process that reads the large project first: on a loaded machine that
    // alone takes a second. Past the first 50 runs, no new run starts after two minutes, so
    // the test stays well inside its time limit there and makes all 200 on an idle machine.
    constexpr int runs = 200;
    constexpr int leastRuns = 50;
    constexpr std::chrono::seconds budget{120};
    QElapsedTimer elapsed;
    elapsed.start();
    int runsMade = 0;
    int killedMidWrite = 0;
    int killedBeforeAnySave = 0;
    int killedAfterASave = 0;
    int runsWithoutASave = 0;
    long long lastGeneration = 0;
    int generationsSeen = 0;
    for (int run = 1; run <= runs; ++run) {
        if (run > leastRuns && std::chrono::milliseconds(elapsed.elapsed()) > budget) {
            break;
        }
        runsMade = run;
        const auto delay = std::chrono::microseconds(
            static_cast<long long>(fractionOfWindow(random) * 3.0 * double(saveTime.count())));
        QProcess saver;
        saver.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/project_save_loop"),
                    {target, QString::number(static_cast<long long>(run) * 1'000'000)});
        ASSERT_TRUE(saver.waitForStarted(10'000));
        ASSERT_TRUE(saver.waitForReadyRead(30'000)) << "run " << run;
        QThread::usleep(static_cast<unsigned long>(delay.count()));
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(10'000));
        ASSERT_EQ(saver.exitStatus(), QProcess::CrashExit)
            << "run " << run << ": " << saver.readAllStandardError().toStdString();

        const std::vector<std::chrono::microseconds> saves =
            reportedSaves(saver.readAllStandardOutput());
        if (QFileInfo::exists(temporary)) {
            ++killedMidWrite;
        }
        if (saves.empty()) {
            ++killedBeforeAnySave;
            // A machine that became slower than the window thinks: after a few runs in a
            // row without a finished save, the window grows.
            if (++runsWithoutASave == 5) {
                saveTime *= 2;
                runsWithoutASave = 0;
            }
        } else {
            ++killedAfterASave;
            runsWithoutASave = 0;
            saveTime = saves.front();
        }
        const auto project = OrsanProject::decode(ProjectTestSupport::readFile(target), target);
        ASSERT_TRUE(project.has_value()) << "run " << run << ": torn target";
        ASSERT_EQ(project->session.timeline.items.size(), 1000U);
        ASSERT_EQ(project->projectID, initial.projectID);
        const auto match = generationName.match(project->projectName);
        ASSERT_TRUE(match.hasMatch()) << project->projectName.toStdString();
        const long long generation = match.captured(1).toLongLong();
        if (generation != lastGeneration) {
            ++generationsSeen;
            lastGeneration = generation;
        }
        ASSERT_TRUE(project->residue.has_value());
    }
    std::printf("kills before any save finished: %d, during a write: %d, after a finished save: "
                "%d of %d; target changed %d times; last save took %lld us\n",
                killedBeforeAnySave, killedMidWrite, killedAfterASave, runsMade, generationsSeen,
                static_cast<long long>(saveTime.count()));
    // The kills landed before, inside and after writes, and later runs saved over what
    // earlier ones left.
    EXPECT_GT(killedBeforeAnySave, 0);
    EXPECT_GT(killedMidWrite, 0);
    EXPECT_GT(killedAfterASave, 0);
    EXPECT_GT(generationsSeen, 1);

    ASSERT_TRUE(OrsanProjectFile::write(initial, target).has_value());
    EXPECT_FALSE(QFileInfo::exists(temporary));
}
