#include "Project/OrsanProjectFile.h"
#include "ProjectTestSupport.h"
#include "support/LargeProject.h"

#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>
#include <random>

// A save killed at any moment leaves the target as the complete old file or the complete new
// one, and the leftover temporary file never blocks the next save.
TEST(OrsanProjectFileCrash, AKilledSaveNeverLeavesATornProject) {
    QTemporaryDir dir;
    const QString target = dir.filePath("feature.orsan");
    const QString temporary = OrsanProjectFile::temporaryPath(target);
    OrsanProject initial = LargeProject::make(1000, dir.filePath("Media"));
    initial.projectName = "generation 0";
    ASSERT_TRUE(OrsanProjectFile::write(initial, target).has_value());

    // Fixed seed: the moments differ from each other, not from run to run.
    std::mt19937 random(20240305);
    std::uniform_int_distribution<int> delayMicroseconds(0, 60'000);
    static const QRegularExpression generationName(QStringLiteral("^generation (\\d+)$"));
    int killedMidWrite = 0;
    long long lastGeneration = 0;
    int generationsSeen = 0;
    for (int run = 1; run <= 200; ++run) {
        QProcess saver;
        saver.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/project_save_loop"),
                    {target, QString::number(static_cast<long long>(run) * 1'000'000)});
        ASSERT_TRUE(saver.waitForStarted(10'000));
        ASSERT_TRUE(saver.waitForReadyRead(30'000)) << "run " << run;
        QThread::usleep(static_cast<unsigned long>(delayMicroseconds(random)));
        saver.kill();
        ASSERT_TRUE(saver.waitForFinished(10'000));
        ASSERT_EQ(saver.exitStatus(), QProcess::CrashExit)
            << "run " << run << ": " << saver.readAllStandardError().toStdString();

        if (QFileInfo::exists(temporary)) {
            ++killedMidWrite;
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
    // The kills landed inside writes, and later runs saved over what earlier ones left.
    EXPECT_GT(killedMidWrite, 0);
    EXPECT_GT(generationsSeen, 1);
    std::printf("kills during a write: %d of 200; target changed %d times\n", killedMidWrite,
                generationsSeen);

    ASSERT_TRUE(OrsanProjectFile::write(initial, target).has_value());
    EXPECT_FALSE(QFileInfo::exists(temporary));
}
