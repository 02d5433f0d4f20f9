#include "Project/ProjectRecoveryStore.h"
#include "Platform/FileLock.h"
#include "ProjectTestSupport.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <algorithm>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <optional>
#include <sys/stat.h>

using namespace ProjectTestSupport;

namespace {

class ProjectRecoveryStoreTest : public ::testing::Test {
protected:
    QTemporaryDir dir;
    QString folder() const { return dir.filePath("Orsan/Recovery"); }
    QString projectFile(const char* name) const { return dir.filePath(QString("Films/") + name); }

    void SetUp() override { ASSERT_TRUE(QDir(dir.path()).mkpath("Films")); }

    // Sets a file's modification time, seconds after a fixed moment.
    static void touch(const QString& path, int seconds) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        const QDateTime time = QDateTime(QDate(2024, 3, 5), QTime(12, 0), Qt::UTC).addSecs(seconds);
        ASSERT_TRUE(file.setFileTime(time, QFileDevice::FileModificationTime));
    }

    // The project with an unsaved change: work its saved file does not hold.
    static OrsanProject changed(OrsanProject project) {
        project.projectName = QStringLiteral("unsaved work");
        return project;
    }

    // A saved project file of the project, as the user's copy on disk.
    OrsanProject saved(const QString& path, const OrsanProject& project) {
        const auto result = OrsanProjectFile::write(project, path);
        EXPECT_TRUE(result.has_value());
        return result.value_or(project);
    }

    // A recovery copy of the project under `name`, written while running after any earlier one
    // for the project file `cut`, its lock let go; its path (none where it was not written).
    QString writeNextCopy(const OrsanProject& project, const QString& cut, const QString& name) {
        OrsanProject work = project;
        work.projectName = name;
        auto written = ProjectRecoveryStore::write(
            work, folder(), cut, ProjectRecoveryStore::Occasion::whileRunning,
            ProjectRecoveryStore::waitingCopyPath(project.projectID, folder(), cut));
        EXPECT_TRUE(written.has_value());
        if (written && written->lock) {
            written->lock->release();
        }
        return written ? written->path : QString();
    }
};

} // namespace

TEST_F(ProjectRecoveryStoreTest, LivesInTheDataFolderAndIsNamedByTheIdentity) {
    const QByteArray previous = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path()));
    EXPECT_EQ(ProjectRecoveryStore::defaultDirectory(), dir.filePath("Orsan/Recovery"));
    qputenv("XDG_DATA_HOME", previous);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("Orsan")));

    EXPECT_EQ(ProjectRecoveryStore::fileName(QUuid("{3f2504e0-4f89-11d3-9a0c-0305e82c3301}")),
              "3F2504E0-4F89-11D3-9A0C-0305E82C3301.orsan-recovery");
}

TEST_F(ProjectRecoveryStoreTest, WritesAProjectFileWithPathsRelativeToTheProjectsFolder) {
    PictureVersion inspected = version("a.mov");
    inspected.mediaInfo = movieInfo(dir.filePath("Media/a.mov"), MediaTime(250, 25));
    const OrsanProject project = ProjectTestSupport::project({slot("01:00:00:00", {inspected})});

    const auto first = ProjectRecoveryStore::write(project, folder(), projectFile("cut.orsan"));
    ASSERT_TRUE(first.has_value());
    const QString path = QDir(folder()).filePath(ProjectRecoveryStore::fileName(project.projectID));
    EXPECT_EQ(first->path, path);
    const auto recovered = OrsanProject::decode(readFile(path));
    ASSERT_TRUE(recovered.has_value());
    EXPECT_EQ(recovered->projectID, project.projectID);
    // Against the project's folder (Films), not the recovery folder.
    EXPECT_EQ(recovered->session.timeline.items[0].versions[0].relativePath,
              QString("../Media/a.mov"));
    // Written again by its writer, the one file is replaced.
    ASSERT_TRUE(ProjectRecoveryStore::write(project, folder(), projectFile("cut.orsan"),
                                            ProjectRecoveryStore::Occasion::whileRunning,
                                            std::nullopt, first->lock.get()));
    EXPECT_EQ(QDir(folder()).entryList({"*.orsan-recovery"}, QDir::Files).size(), 1);
}

// A copy is judged by the work it holds, never by its date: one whose work the project file lacks
// is pending, older than the file or newer; one whose work the file holds (stamped at another
// moment) is discarded with its owner record, newer than the file or older.
TEST_F(ProjectRecoveryStoreTest, ACopyIsPendingByTheWorkItHoldsWhateverItsDate) {
    const QString cut = projectFile("cut.orsan");
    const OrsanProject project = saved(cut, ProjectTestSupport::project());
    EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut),
              std::nullopt);
    const QString recovery =
        ProjectRecoveryStore::recoveryFilePath(project.projectID, folder(), cut);
    touch(cut, 0);
    for (const int secondsAfterTheFile : {-600, 600}) {
        SCOPED_TRACE(secondsAfterTheFile);
        ASSERT_TRUE(ProjectRecoveryStore::write(changed(project), folder(), cut));
        touch(recovery, secondsAfterTheFile);
        EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut),
                  recovery);
        ProjectRecoveryStore::discardFile(recovery);

        ASSERT_TRUE(ProjectRecoveryStore::write(project, folder(), cut));
        touch(recovery, secondsAfterTheFile);
        EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut),
                  std::nullopt);
        EXPECT_FALSE(QFileInfo::exists(recovery));
        EXPECT_FALSE(QFileInfo::exists(ProjectRecoveryStore::ownerRecordPath(recovery)));
    }
}

TEST_F(ProjectRecoveryStoreTest, CopiesOfAProjectNeverOfferOrDeleteEachOthersRecovery) {
    const QString original = projectFile("cut.orsan");
    const QString copy = projectFile("cut copy.orsan");
    const OrsanProject project = saved(original, ProjectTestSupport::project());
    ASSERT_TRUE(QFile::copy(original, copy));
    const QUuid id = project.projectID;

    // The original's unsaved work.
    OrsanProject originalWork = project;
    originalWork.projectName = "original's work";
    ASSERT_TRUE(ProjectRecoveryStore::write(originalWork, folder(), original));
    const QString originalRecovery = ProjectRecoveryStore::recoveryFilePath(id, folder(), original);
    touch(originalRecovery, 100);
    touch(copy, 200);

    // Opening the copy finds nothing of its own and leaves the original's recovery alone.
    EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(id, folder(), copy), std::nullopt);
    EXPECT_TRUE(QFileInfo::exists(originalRecovery));

    // The copy's own unsaved work goes to a file of its own.
    OrsanProject copyWork = project;
    copyWork.projectName = "copy's work";
    ASSERT_TRUE(ProjectRecoveryStore::write(copyWork, folder(), copy));
    const QString copyRecovery = ProjectRecoveryStore::recoveryFilePath(id, folder(), copy);
    EXPECT_NE(copyRecovery, originalRecovery);
    touch(copyRecovery, 300);
    EXPECT_EQ(OrsanProject::decode(readFile(originalRecovery))->projectName, "original's work");
    EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(id, folder(), copy), copyRecovery);

    // Saving the copy discards only its own recovery.
    ProjectRecoveryStore::discard(id, folder(), copy);
    EXPECT_FALSE(QFileInfo::exists(copyRecovery));
    touch(original, 0);
    EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(id, folder(), original), originalRecovery);
}

TEST_F(ProjectRecoveryStoreTest, AProjectMovedAfterACrashGetsItsRecoveryAndACopyDoesNot) {
    enum class Leaves { renamed, movedToAnotherFolder, copied, replacedByAnotherProject, spoiled };
    struct Case {
        const char* name;
        Leaves leaves;
        // Whether the recovery holds work the project file lacks.
        bool unsavedWork;
        bool offered;
    };
    const Case cases[] = {
        {"renamed", Leaves::renamed, true, true},
        {"renamed, the file holds the recovery's work", Leaves::renamed, false, false},
        {"moved to another folder", Leaves::movedToAnotherFolder, true, true},
        {"copied, the original stays", Leaves::copied, true, false},
        {"moved, another project saved at the old path", Leaves::replacedByAnotherProject, true,
         true},
        {"moved, the old path holds no project", Leaves::spoiled, true, true},
    };
    ASSERT_TRUE(QDir(dir.path()).mkpath("Elsewhere"));
    for (const Case& test : cases) {
        SCOPED_TRACE(test.name);
        const QString original = projectFile("cut.orsan");
        const OrsanProject project = saved(original, ProjectTestSupport::project());
        // A change, then a crash before saving.
        ASSERT_TRUE(ProjectRecoveryStore::write(test.unsavedWork ? changed(project) : project,
                                                folder(), original));
        const QString recovery =
            QDir(folder()).filePath(ProjectRecoveryStore::fileName(project.projectID));
        ASSERT_TRUE(QFileInfo::exists(recovery));

        QString opened = projectFile("final cut.orsan");
        switch (test.leaves) {
        case Leaves::renamed:
            ASSERT_TRUE(QFile::rename(original, opened));
            break;
        case Leaves::movedToAnotherFolder:
            opened = dir.filePath("Elsewhere/cut.orsan");
            ASSERT_TRUE(QFile::rename(original, opened));
            break;
        case Leaves::copied:
            ASSERT_TRUE(QFile::copy(original, opened));
            break;
        case Leaves::replacedByAnotherProject:
            ASSERT_TRUE(QFile::rename(original, opened));
            saved(original, ProjectTestSupport::project());
            break;
        case Leaves::spoiled:
            ASSERT_TRUE(QFile::rename(original, opened));
            writeFile(original, "not a project");
            break;
        }
        const QUuid id = OrsanProject::decode(readFile(opened), opened)->projectID;
        ASSERT_EQ(id, project.projectID);

        EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(id, folder(), opened),
                  test.offered ? std::optional(recovery) : std::nullopt);
        // The original keeps its recovery; one whose work the moved file holds is deleted.
        EXPECT_EQ(QFileInfo::exists(recovery), test.offered || test.leaves == Leaves::copied);
        if (test.offered) {
            // From now on the recovery is the moved project's: taken over by the program that
            // recovers it, written for it in place, with the owner record naming the new place,
            // and discarded by its saving.
            auto taken = ProjectRecoveryStore::takeOver(recovery);
            ASSERT_TRUE(taken.has_value());
            const auto written = ProjectRecoveryStore::write(
                project, folder(), opened, ProjectRecoveryStore::Occasion::whileRunning,
                std::nullopt, &*taken);
            ASSERT_TRUE(written.has_value());
            EXPECT_EQ(written->path, recovery);
            taken->release();
            written->lock->release();
            EXPECT_EQ(ProjectRecoveryStore::recoveryFilePath(id, folder(), opened), recovery);
            EXPECT_EQ(QString::fromUtf8(readFile(ProjectRecoveryStore::ownerRecordPath(recovery))),
                      QFileInfo(opened).canonicalFilePath());
            ProjectRecoveryStore::discard(id, folder(), opened);
            EXPECT_FALSE(QFileInfo::exists(recovery));
            EXPECT_FALSE(QFileInfo::exists(ProjectRecoveryStore::ownerRecordPath(recovery)));
        }
        QDir(folder()).removeRecursively();
        QFile::remove(original);
        QFile::remove(opened);
    }
}

TEST_F(ProjectRecoveryStoreTest, ARecoveryWithoutAnOwnerRecordBelongsToItsIdentity) {
    // Written for a project that was never saved.
    const OrsanProject project = ProjectTestSupport::project();
    ASSERT_TRUE(ProjectRecoveryStore::write(changed(project), folder(), std::nullopt));
    const QString recovery =
        QDir(folder()).filePath(ProjectRecoveryStore::fileName(project.projectID));
    EXPECT_FALSE(QFileInfo::exists(ProjectRecoveryStore::ownerRecordPath(recovery)));

    const QString cut = projectFile("cut.orsan");
    saved(cut, project);
    touch(cut, 0);
    touch(recovery, 5);
    EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut), recovery);
    ProjectRecoveryStore::discard(project.projectID, folder(), cut);
    EXPECT_FALSE(QFileInfo::exists(recovery));
    // Deleting what is not there reports nothing.
    ProjectRecoveryStore::discard(project.projectID, folder(), cut);
    ProjectRecoveryStore::discard(project.projectID, dir.filePath("missing"), std::nullopt);
}

TEST_F(ProjectRecoveryStoreTest, APendingRecoveryIsFoundForAProjectFileWithoutAnIdentity) {
    const QString cut = projectFile("cut.orsan");
    writeFile(cut, R"({"formatVersion": 1, "session": {}})");
    const auto opened = OrsanProject::decode(readFile(cut), cut);
    ASSERT_TRUE(opened.has_value());
    ASSERT_TRUE(ProjectRecoveryStore::write(*opened, folder(), cut));
    touch(cut, 0);

    // After a crash the file is opened again and gets the same identity.
    const auto reopened = OrsanProject::decode(readFile(cut), cut);
    ASSERT_TRUE(reopened.has_value());
    EXPECT_TRUE(
        ProjectRecoveryStore::pendingRecovery(reopened->projectID, folder(), cut).has_value());
}

TEST_F(ProjectRecoveryStoreTest, AFolderThatCannotBeMadeFailsTheWrite) {
    writeFile(dir.filePath("Orsan"), "a file where the folder should be");
    const auto result =
        ProjectRecoveryStore::write(ProjectTestSupport::project(), folder(), std::nullopt);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error().kind, OrsanProjectFile::Error::Kind::fileSystem);
    EXPECT_EQ(ProjectRecoveryStore::modificationDate(dir.filePath("nothing")), std::nullopt);
}

// The writer holds what it wrote: the same file opened elsewhere, as another running program
// opens it, finds it locked, until the writer lets go. Written again, the new file is locked
// from before it took the name.
TEST_F(ProjectRecoveryStoreTest, AWrittenCopyIsLockedForItsWriterAndALockedOneIsLeftAlone) {
    const QString cut = projectFile("cut.orsan");
    const OrsanProject project = saved(cut, ProjectTestSupport::project());
    const OrsanProject never = ProjectTestSupport::project();

    auto live = ProjectRecoveryStore::write(changed(project), folder(), cut);
    ASSERT_TRUE(live.has_value());
    ASSERT_NE(live->lock, nullptr);
    EXPECT_EQ(live->path, ProjectRecoveryStore::recoveryFilePath(project.projectID, folder(), cut));
    auto unsaved = ProjectRecoveryStore::write(never, folder(), std::nullopt);
    ASSERT_TRUE(unsaved.has_value());
    touch(cut, 0);
    touch(live->path, 10);
    EXPECT_TRUE(FileLock::isHeld(live->path));
    EXPECT_TRUE(FileLock::isHeld(unsaved->path));

    // Neither offered nor deleted while held, however old.
    EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut),
              std::nullopt);
    EXPECT_EQ(ProjectRecoveryStore::neverSavedRecovery(folder()), std::nullopt);
    touch(live->path, -10);
    EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut),
              std::nullopt);
    ProjectRecoveryStore::discard(project.projectID, folder(), cut);
    ProjectRecoveryStore::discardFile(unsaved->path);
    EXPECT_TRUE(QFileInfo::exists(live->path));
    EXPECT_TRUE(QFileInfo::exists(unsaved->path));

    // Written again by its writer, the new file is held and the old lock goes with the old
    // file.
    const auto again = ProjectRecoveryStore::write(never, folder(), std::nullopt,
                                                   ProjectRecoveryStore::Occasion::whileRunning,
                                                   std::nullopt, unsaved->lock.get());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->path, unsaved->path);
    unsaved->lock->release();
    EXPECT_TRUE(FileLock::isHeld(again->path));
    EXPECT_EQ(ProjectRecoveryStore::neverSavedRecovery(folder()), std::nullopt);

    // Let go (the writer ended, however it ended), they are offered and deleted as before.
    live->lock.reset();
    again->lock->release();
    EXPECT_FALSE(FileLock::isHeld(live->path));
    EXPECT_EQ(ProjectRecoveryStore::neverSavedRecovery(folder()), again->path);
    touch(live->path, 10);
    EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut), live->path);
    ProjectRecoveryStore::discardFile(again->path);
    ProjectRecoveryStore::discard(project.projectID, folder(), cut);
    EXPECT_FALSE(QFileInfo::exists(live->path));
    EXPECT_FALSE(QFileInfo::exists(again->path));
}

TEST_F(ProjectRecoveryStoreTest, OnlyTheLastCopyOfAQuitSaysSoAndDeletingTakesTheRecordAlong) {
    const OrsanProject project = ProjectTestSupport::project();
    using Occasion = ProjectRecoveryStore::Occasion;
    const auto quit =
        ProjectRecoveryStore::write(project, folder(), std::nullopt, Occasion::atQuit);
    ASSERT_TRUE(quit.has_value());
    EXPECT_TRUE(ProjectRecoveryStore::wasWrittenAtQuit(quit->path));
    EXPECT_TRUE(QFileInfo::exists(ProjectRecoveryStore::quitRecordPath(quit->path)));
    // The record is no recovery file of its own.
    quit->lock->release();
    EXPECT_EQ(ProjectRecoveryStore::neverSavedRecovery(folder()), quit->path);

    // Its writer writes it again at a quit, then while running.
    auto taken = ProjectRecoveryStore::takeOver(quit->path);
    ASSERT_TRUE(taken.has_value());
    auto again = ProjectRecoveryStore::write(project, folder(), std::nullopt, Occasion::atQuit,
                                             std::nullopt, &*taken);
    ASSERT_TRUE(again.has_value());
    EXPECT_TRUE(ProjectRecoveryStore::wasWrittenAtQuit(quit->path));
    again = ProjectRecoveryStore::write(project, folder(), std::nullopt, Occasion::whileRunning,
                                        std::nullopt, again->lock.get());
    ASSERT_TRUE(again.has_value());
    EXPECT_EQ(again->path, quit->path);
    EXPECT_FALSE(ProjectRecoveryStore::wasWrittenAtQuit(quit->path));

    again = ProjectRecoveryStore::write(project, folder(), std::nullopt, Occasion::atQuit,
                                        std::nullopt, again->lock.get());
    ASSERT_TRUE(again.has_value());
    again->lock->release();
    ProjectRecoveryStore::discardFile(quit->path);
    EXPECT_EQ(QDir(folder()).entryList(QDir::Files | QDir::Hidden), QStringList());
}

// The copy written while an offer waits lies beside the offered one under a name no file has;
// both belong to the project file: offered oldest first, and deleted together by its save. They
// are never taken for the copy of a project that was never saved.
TEST_F(ProjectRecoveryStoreTest, ACopyWrittenWhileAnOfferWaitsComesAfterItAndGoesWithTheSave) {
    const OrsanProject project = ProjectTestSupport::project();
    const QString file = projectFile("cut.orsan");
    saved(file, project);
    touch(file, 0);
    ASSERT_TRUE(ProjectRecoveryStore::write(changed(project), folder(), file));
    const QString offered =
        QDir(folder()).filePath(ProjectRecoveryStore::fileName(project.projectID));
    touch(offered, 20);

    const QString waiting =
        ProjectRecoveryStore::waitingCopyPath(project.projectID, folder(), file);
    EXPECT_EQ(QFileInfo(waiting).fileName(), ProjectRecoveryStore::fileName(project.projectID)
                                                 .replace(".orsan-recovery", ".2.orsan-recovery"));
    ASSERT_TRUE(ProjectRecoveryStore::write(changed(project), folder(), file,
                                            ProjectRecoveryStore::Occasion::whileRunning, waiting));
    // Written within the same clock tick as the offered one, it still comes second.
    touch(waiting, 20);
    EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), file), offered);
    // Another copy while that one is offered takes the next free name.
    EXPECT_EQ(QFileInfo(ProjectRecoveryStore::waitingCopyPath(project.projectID, folder(), file))
                  .fileName(),
              ProjectRecoveryStore::fileName(project.projectID)
                  .replace(".orsan-recovery", ".3.orsan-recovery"));
    EXPECT_EQ(ProjectRecoveryStore::neverSavedRecovery(folder()), std::nullopt);

    ProjectRecoveryStore::discardFile(offered);
    EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), file), waiting);

    ASSERT_TRUE(ProjectRecoveryStore::write(project, folder(), file));
    touch(offered, 30);
    ProjectRecoveryStore::discard(project.projectID, folder(), file);
    EXPECT_TRUE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(folder()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
}

// The store's names are exact, letter case too: a file that differs only in case was not
// written by it, and is neither offered nor deleted, at start-up or with a project.
TEST_F(ProjectRecoveryStoreTest, ANameThatDiffersOnlyInLetterCaseIsNoRecoveryFile) {
    const OrsanProject project = ProjectTestSupport::project();
    const QString file = projectFile("cut.orsan");
    saved(file, project);
    touch(file, 0);
    ASSERT_TRUE(QDir().mkpath(folder()));
    const QString stem = QDir(folder()).filePath(ProjectRecoveryStore::fileName(project.projectID)
                                                     .chopped(QString(".orsan-recovery").size()));
    const QString strays[] = {stem + ".ORSAN-RECOVERY", stem + ".2.ORSAN-RECOVERY",
                              stem + ".3.Orsan-Recovery"};
    for (const QString& stray : strays) {
        writeFile(stray, readFile(file));
        // The first as a never-saved project's copy, the others as copies left while an offer
        // waited.
        if (stray != strays[0]) {
            writeFile(ProjectRecoveryStore::ownerRecordPath(stray),
                      QFileInfo(file).canonicalFilePath().toUtf8());
        }
        touch(stray, 10);
    }

    EXPECT_EQ(ProjectRecoveryStore::neverSavedRecovery(folder()), std::nullopt);
    EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), file),
              std::nullopt);
    for (const QString& stray : strays) {
        touch(stray, -10);
    }
    EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), file),
              std::nullopt);
    ProjectRecoveryStore::discard(project.projectID, folder(), file);
    for (const QString& stray : strays) {
        EXPECT_TRUE(QFileInfo::exists(stray)) << stray.toStdString();
    }
}

// A copy another program holds is its live work: a write meant for it, whether to the usual file
// or named by the caller, leaves it and its owner record as they are and goes to a numbered copy
// of its own beside it, which is offered after it. Only the holder itself may replace it.
TEST_F(ProjectRecoveryStoreTest, AWriteNeverReplacesACopyAnotherProgramHolds) {
    const QString cut = projectFile("cut.orsan");
    OrsanProject project = saved(cut, ProjectTestSupport::project());
    touch(cut, 0);
    auto live = ProjectRecoveryStore::write(project, folder(), cut);
    ASSERT_TRUE(live.has_value());
    const QByteArray liveBytes = readFile(live->path);
    const QString ownerRecord = ProjectRecoveryStore::ownerRecordPath(live->path);
    const QByteArray liveOwner = readFile(ownerRecord);
    touch(live->path, 10);

    project.projectName = "Elsewhere";
    using Occasion = ProjectRecoveryStore::Occasion;
    const struct {
        const char* name;
        std::optional<QString> recoveryFile;
        Occasion occasion;
        const char* numbered;
    } cases[] = {
        {"the usual file", std::nullopt, Occasion::whileRunning, ".2.orsan-recovery"},
        {"named by the caller", live->path, Occasion::atQuit, ".3.orsan-recovery"},
    };
    std::vector<ProjectRecoveryStore::Written> beside;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto written =
            ProjectRecoveryStore::write(project, folder(), cut, c.occasion, c.recoveryFile);
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(written->leftAlone, live->path);
        EXPECT_EQ(QFileInfo(written->path).fileName(),
                  ProjectRecoveryStore::fileName(project.projectID)
                      .replace(".orsan-recovery", c.numbered));
        EXPECT_EQ(readFile(live->path), liveBytes);
        EXPECT_EQ(readFile(ownerRecord), liveOwner);
        EXPECT_FALSE(ProjectRecoveryStore::wasWrittenAtQuit(live->path));
        EXPECT_EQ(ProjectRecoveryStore::wasWrittenAtQuit(written->path),
                  c.occasion == Occasion::atQuit);
        EXPECT_EQ(OrsanProject::decode(readFile(written->path))->projectName, "Elsewhere");
        EXPECT_TRUE(FileLock::isHeld(written->path));
        touch(written->path, 20);
        beside.push_back(*std::move(written));
    }

    // The holder replaces its own copy.
    const auto own = ProjectRecoveryStore::write(project, folder(), cut, Occasion::whileRunning,
                                                 std::nullopt, live->lock.get());
    ASSERT_TRUE(own.has_value());
    EXPECT_EQ(own->path, live->path);
    EXPECT_EQ(own->leftAlone, std::nullopt);
    EXPECT_EQ(OrsanProject::decode(readFile(live->path))->projectName, "Elsewhere");
    touch(live->path, 10);

    // All let go, the copies come in the order they were written, whatever their dates: those
    // beside it, then the holder's, which it wrote last.
    live->lock.reset();
    own->lock->release();
    for (auto& written : beside) {
        written.lock->release();
    }
    for (const QString& next : {beside[0].path, beside[1].path, live->path}) {
        EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut), next);
        ProjectRecoveryStore::discardFile(next);
    }
}

// A copy another program held when its project was saved holds work the save never saw: once free
// it is offered though older than the saved file, and a record an earlier version kept beside it
// goes with it. One whose work the saved file holds goes unoffered, newer than the file or not.
TEST_F(ProjectRecoveryStoreTest, ACopyHeldWhenItsProjectWasSavedIsOfferedWhateverItsDate) {
    const QString cut = projectFile("cut.orsan");
    const OrsanProject project = saved(cut, ProjectTestSupport::project());
    for (const bool saveSawItsWork : {false, true}) {
        SCOPED_TRACE(saveSawItsWork ? "its work saved" : "its work not saved");
        auto stuck = ProjectRecoveryStore::write(changed(project), folder(), cut);
        ASSERT_TRUE(stuck.has_value());
        const QString earlierRecord = stuck->path + "-saved-over";
        writeFile(earlierRecord, {});
        touch(stuck->path, 0);
        saved(cut, saveSawItsWork ? changed(project) : project);
        touch(cut, 10);
        ProjectRecoveryStore::discard(project.projectID, folder(), cut);
        EXPECT_TRUE(QFileInfo::exists(stuck->path));
        stuck->lock->release();
        if (!saveSawItsWork) {
            ASSERT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut),
                      stuck->path);
            ProjectRecoveryStore::discardFile(stuck->path);
        } else {
            EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut),
                      std::nullopt);
        }
        EXPECT_TRUE(QDir(folder()).entryList(QDir::Files | QDir::Hidden).isEmpty())
            << QDir(folder()).entryList(QDir::Files | QDir::Hidden).join(' ').toStdString();
    }
}

// The store writes only files it makes itself. A link in its folder, named as a recovery file or
// as one of its records, never has the file it leads to written, be it the user's read-only
// project file or any other file of theirs; the link stays where it was, or is set aside
// ("<name>.unreadable"), and still leads there. A link named as a recovery file is no copy: the
// write takes another name, and the link is neither offered nor deleted.
TEST_F(ProjectRecoveryStoreTest, ALinkInItsFolderIsNeverWrittenThrough) {
    enum class Named { copy, ownerRecord, quitRecord, savedOverRecord };
    const struct {
        const char* name;
        Named named;
    } cases[] = {
        {"the recovery file", Named::copy},
        {"its owner record", Named::ownerRecord},
        {"its quit record", Named::quitRecord},
        {"the saved-over record of an earlier version", Named::savedOverRecord},
    };
    const auto run = [this](Named named) {
        ASSERT_TRUE(QDir(folder()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(folder()));
        const QString cut = projectFile("cut.orsan");
        QFile::remove(cut);
        const OrsanProject project = saved(cut, ProjectTestSupport::project());
        touch(cut, 0);
        const QString notes = projectFile("notes.txt");
        QFile::remove(notes);
        writeFile(notes, "the user's notes");
        // A read-only project file is the program's to leave alone above all.
        const QString target = named == Named::copy ? cut : notes;
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0444), 0);
        const QByteArray before = readFile(target);
        const QString copy =
            QDir(folder()).filePath(ProjectRecoveryStore::fileName(project.projectID));
        const QString link =
            named == Named::copy          ? copy
            : named == Named::ownerRecord ? ProjectRecoveryStore::ownerRecordPath(copy)
            : named == Named::quitRecord  ? ProjectRecoveryStore::quitRecordPath(copy)
                                          : copy + "-saved-over";
        ASSERT_TRUE(QFile::link(target, link));

        OrsanProject work = project;
        work.projectName = "unsaved work";
        auto written = ProjectRecoveryStore::write(
            work, folder(), cut,
            named == Named::quitRecord ? ProjectRecoveryStore::Occasion::atQuit
                                       : ProjectRecoveryStore::Occasion::whileRunning);
        ASSERT_TRUE(written.has_value()) << written.error().description.toStdString();
        EXPECT_EQ(readFile(target), before);
        const QString standing = QFileInfo(link).isSymLink() ? link : link + ".unreadable";
        EXPECT_EQ(QFileInfo(standing).symLinkTarget(), target);
        EXPECT_FALSE(QFileInfo(written->path).isSymLink());
        EXPECT_TRUE(OrsanProject::decode(readFile(written->path)).has_value());

        // Let go, the copy the write made is offered and deleted; the link is neither.
        written->lock->release();
        touch(written->path, 10);
        EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut),
                  written->path);
        ProjectRecoveryStore::discardFile(written->path);
        ProjectRecoveryStore::discard(project.projectID, folder(), cut);
        const QString standingAfter = QFileInfo(link).isSymLink() ? link : link + ".unreadable";
        EXPECT_EQ(QFileInfo(standingAfter).symLinkTarget(), target);
        EXPECT_EQ(readFile(target), before);
        ASSERT_EQ(::chmod(QFile::encodeName(target).constData(), 0644), 0);
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        run(c.named);
    }
}

// A copy whose write ended before it took its name is found by the next write to that name: whole,
// its work is kept under a numbered name of its own, with the owner record of the copy it was
// meant for, and offered before the copy written after it, whatever their dates; written half, or
// holding that copy's work, it goes.
TEST_F(ProjectRecoveryStoreTest, AWriteKeepsTheWorkOfACopyWhoseWriteEndedBeforeItsName) {
    const QString cut = projectFile("cut.orsan");
    const OrsanProject project = saved(cut, ProjectTestSupport::project());
    OrsanProject interruptedWork = project;
    interruptedWork.projectName = "interrupted copy";
    const struct {
        const char* name;
        QByteArray leftover;
        bool kept;
    } cases[] = {
        {"whole, with work of its own", *OrsanProjectFile::copyBytes(interruptedWork, cut), true},
        {"whole, with the work of the copy it was meant for",
         *OrsanProjectFile::copyBytes(changed(project), cut), false},
        {"written half", "{\"formatVersion\": 1, \"sess", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(folder()).removeRecursively());
        auto own = ProjectRecoveryStore::write(changed(project), folder(), cut);
        ASSERT_TRUE(own.has_value());
        const QString interrupted = OrsanProjectFile::temporaryPath(own->path);
        writeFile(interrupted, c.leftover);

        OrsanProject next = project;
        next.projectName = "next copy";
        const auto written = ProjectRecoveryStore::write(
            next, folder(), cut, ProjectRecoveryStore::Occasion::whileRunning, std::nullopt,
            own->lock.get());
        ASSERT_TRUE(written.has_value());
        EXPECT_EQ(written->path, own->path);
        EXPECT_FALSE(QFileInfo::exists(interrupted));
        const QString numbered = ProjectRecoveryStore::fileName(project.projectID)
                                     .replace(".orsan-recovery", ".2.orsan-recovery");
        const QString kept = QDir(folder()).filePath(numbered);
        EXPECT_EQ(QFileInfo::exists(kept), c.kept);
        if (c.kept) {
            EXPECT_EQ(readFile(kept), c.leftover);
            EXPECT_EQ(readFile(ProjectRecoveryStore::ownerRecordPath(kept)),
                      readFile(ProjectRecoveryStore::ownerRecordPath(own->path)));
            written->lock->release();
            own->lock->release();
            touch(own->path, 0);
            touch(kept, 10);
            EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut),
                      kept);
            ProjectRecoveryStore::discardFile(kept);
            EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut),
                      own->path);
        }
    }
}

namespace {

// Dates a file by the clock of this moment and some seconds on (back, when negative).
void dateFromNow(const QString& path, int seconds) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTimeUtc().addSecs(seconds),
                                 QFileDevice::FileModificationTime));
}

} // namespace

// Copies stand in the order they were written, whatever their dates: the last one written stands
// in for the file and the first is offered first, though the first is dated later; a copy written
// while the clock ran an hour ahead (its record says so) is still followed by the next one written;
// a copy without a record (written by an earlier version) stands by its date.
TEST_F(ProjectRecoveryStoreTest, CopiesStandInTheOrderTheyWereWrittenWhateverTheirDates) {
    const QString cut = projectFile("cut.orsan");
    const OrsanProject project = saved(cut, ProjectTestSupport::project());
    const auto writeNext = [&](const QString& name) { return writeNextCopy(project, cut, name); };
    auto first = ProjectRecoveryStore::write(changed(project), folder(), cut);
    ASSERT_TRUE(first.has_value());
    first->lock->release();
    const QString second = writeNext(QStringLiteral("second"));
    dateFromNow(first->path, 3600);
    const auto lastWritten = [&] {
        return ProjectRecoveryStore::lastWrittenCopyFor(cut, folder(), project.projectID);
    };
    EXPECT_EQ(lastWritten(), second);
    EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut), first->path);

    // Written while the clock ran an hour ahead.
    ProjectRecoveryStore::WrittenOrder ahead = ProjectRecoveryStore::writtenOrder(first->path);
    ahead.seconds += 3600;
    writeFile(ProjectRecoveryStore::orderRecordPath(first->path),
              QByteArray::number(
                  static_cast<qlonglong>(ahead.seconds * 1'000'000'000 + ahead.nanoseconds)));
    EXPECT_EQ(lastWritten(), first->path);
    const QString third = writeNext(QStringLiteral("third"));
    EXPECT_GT(ProjectRecoveryStore::writtenOrder(third), ahead);
    EXPECT_EQ(lastWritten(), third);

    // Without its record, a copy stands by its date.
    ASSERT_TRUE(QFile::remove(ProjectRecoveryStore::orderRecordPath(third)));
    dateFromNow(third, -60);
    EXPECT_EQ(lastWritten(), first->path);
    dateFromNow(third, 7200);
    EXPECT_EQ(lastWritten(), third);

    // Deleted, a copy takes its record along.
    ProjectRecoveryStore::discardFile(third);
    EXPECT_FALSE(QFileInfo::exists(ProjectRecoveryStore::orderRecordPath(third)));
    ProjectRecoveryStore::discardFile(first->path);
    EXPECT_FALSE(QFileInfo::exists(ProjectRecoveryStore::orderRecordPath(first->path)));
}

// An order record that is not wholly a number the program could have written records nothing:
// the copy stands by its date, and the copy written next comes after it, whatever the record held.
TEST_F(ProjectRecoveryStoreTest, ADamagedOrderRecordRecordsNothingAndNoOrderOverflows) {
    const struct {
        const char* name;
        QByteArray record;
    } damaged[] = {
        {"the largest number", QByteArrayLiteral("9223372036854775807")},
        {"one less than the largest", QByteArrayLiteral("9223372036854775806")},
        {"past the largest", QByteArrayLiteral("99999999999999999999")},
        {"a number then a zero byte", QByteArray("1\0f111d1111", 11)},
        {"a zero byte alone", QByteArray("\0", 1)},
        {"white space around", QByteArrayLiteral(" 42 ")},
        {"a line's end after", QByteArrayLiteral("42\n")},
        {"letters after", QByteArrayLiteral("12abc")},
        {"a minus sign", QByteArrayLiteral("-5")},
        {"a plus sign", QByteArrayLiteral("+7")},
        {"hexadecimal", QByteArrayLiteral("0x10")},
        {"an exponent", QByteArrayLiteral("1e18")},
        {"empty", QByteArray()},
        {"other digits", QByteArrayLiteral("\xd9\xa1\xd9\xa2")},
    };
    const QString cut = projectFile("cut.orsan");
    const OrsanProject project = saved(cut, ProjectTestSupport::project());
    const auto writeNext = [&](const QString& name) { return writeNextCopy(project, cut, name); };
    const auto lastWritten = [&] {
        return ProjectRecoveryStore::lastWrittenCopyFor(cut, folder(), project.projectID);
    };
    for (const auto& row : damaged) {
        SCOPED_TRACE(row.name);
        const QString first = writeNext(QStringLiteral("first"));
        const QString second = writeNext(QStringLiteral("second"));
        ASSERT_EQ(lastWritten(), second);
        // The record of the copy written last is damaged: it still stands last, by its date (a
        // minute on, past the coarse tick a file's date is taken at).
        writeFile(ProjectRecoveryStore::orderRecordPath(second), row.record);
        dateFromNow(second, 60);
        EXPECT_EQ(lastWritten(), second);
        EXPECT_EQ(ProjectRecoveryStore::pendingRecovery(project.projectID, folder(), cut), first);
        // And the next copy written comes after it.
        const QString third = writeNext(QStringLiteral("third"));
        EXPECT_GT(ProjectRecoveryStore::writtenOrder(third),
                  ProjectRecoveryStore::writtenOrder(second));
        EXPECT_EQ(lastWritten(), third);
        for (const QString& copy : {first, second, third}) {
            ProjectRecoveryStore::discardFile(copy);
        }
    }
}

// The copy that stands in for a file is one of the project the file says it is: copies another
// project wrote for the same path are passed over, as is a copy another program holds. Where the
// file says no project, every copy written for its path counts.
TEST_F(ProjectRecoveryStoreTest, TheCopyStandingInForAFileIsOneOfTheProjectItNames) {
    const QString reel = projectFile("reel.orsan");
    const OrsanProject fresh = saved(reel, ProjectTestSupport::project());
    OrsanProject old = ProjectTestSupport::project();
    old.projectName = QStringLiteral("old project");
    auto freshCopy = ProjectRecoveryStore::write(changed(fresh), folder(), reel);
    ASSERT_TRUE(freshCopy.has_value());
    freshCopy->lock->release();
    auto oldCopy = ProjectRecoveryStore::write(old, folder(), reel);
    ASSERT_TRUE(oldCopy.has_value());
    oldCopy->lock->release();

    EXPECT_EQ(ProjectRecoveryStore::lastWrittenCopyFor(reel, folder(), fresh.projectID),
              freshCopy->path);
    EXPECT_EQ(ProjectRecoveryStore::lastWrittenCopyFor(reel, folder(), old.projectID),
              oldCopy->path);
    EXPECT_EQ(ProjectRecoveryStore::lastWrittenCopyFor(reel, folder(), std::nullopt),
              oldCopy->path);
    EXPECT_EQ(ProjectRecoveryStore::lastWrittenCopyFor(reel, folder(), QUuid::createUuid()),
              std::nullopt);
    EXPECT_EQ(ProjectRecoveryStore::lastWrittenCopyFor(projectFile("other.orsan"), folder(),
                                                       std::nullopt),
              std::nullopt);

    const std::optional<FileLock> held = FileLock::hold(oldCopy->path);
    ASSERT_TRUE(held.has_value());
    EXPECT_EQ(ProjectRecoveryStore::lastWrittenCopyFor(reel, folder(), std::nullopt),
              freshCopy->path);
}

// At start-up the copy of a never-saved project written last is offered, though another is dated
// later.
TEST_F(ProjectRecoveryStoreTest, TheNeverSavedCopyOfferedIsTheOneWrittenLast) {
    auto earlier =
        ProjectRecoveryStore::write(ProjectTestSupport::project(), folder(), std::nullopt);
    ASSERT_TRUE(earlier.has_value());
    earlier->lock->release();
    auto later = ProjectRecoveryStore::write(ProjectTestSupport::project(), folder(), std::nullopt);
    ASSERT_TRUE(later.has_value());
    later->lock->release();
    dateFromNow(earlier->path, 3600);
    EXPECT_EQ(ProjectRecoveryStore::neverSavedRecovery(folder()), later->path);
}

// Whatever a save left beside the project, under a save's own name (the first, or a numbered one
// a save took while the first was in use) or kept aside by a later save (".kept", numbered),
// becomes a recovery copy when its work is in no file the user can open, and goes when such a
// file holds it: the project file, a recovery copy of the project, or another one taken with it.
// Nothing is touched that a program holds, nor anything while a save holds the project file; the
// copy given back is the one taken from what a save left under its own name.
TEST_F(ProjectRecoveryStoreTest, WhatSavesLeftBesideAProjectIsOfferedOnceAndGoes) {
    const QString project = projectFile("Reel 1.orsan");
    const OrsanProject file = saved(project, ProjectTestSupport::project());
    const QString first = OrsanProjectFile::temporaryPath(project);
    const auto workNamed = [&](const QString& name) {
        OrsanProject work = file;
        work.projectName = name;
        return *OrsanProjectFile::encode(work);
    };
    enum class Fate { offered, gone, stays };
    struct Left {
        QString path;
        QByteArray bytes;
        Fate fate;
    };
    const struct {
        const char* name;
        std::vector<Left> left;
        // A program holds the second of them; a save holds the project file.
        bool secondHeld;
        bool projectHeld;
        std::optional<QString> given;
    } cases[] = {
        {"work of its own under every name",
         {{first, workNamed("first"), Fate::offered},
          {first + "-2", workNamed("second name"), Fate::offered},
          {first + ".kept", workNamed("kept"), Fate::offered},
          {first + "-2.kept-3", workNamed("kept, numbered"), Fate::offered}},
         false,
         false,
         "first"},
        {"only kept aside: none given back",
         {{first + ".kept", workNamed("kept"), Fate::offered}},
         false,
         false,
         std::nullopt},
        {"the file's own work, written half, and the same work twice",
         {{first, workNamed(file.projectName), Fate::gone},
          {first + "-2", "{\"formatVersion\": 1, \"sess", Fate::gone},
          {first + ".kept", workNamed("twice"), Fate::offered},
          {first + ".kept-2", workNamed("twice"), Fate::gone}},
         false,
         false,
         std::nullopt},
        {"one a program holds",
         {{first, workNamed("first"), Fate::offered},
          {first + "-2", workNamed("held"), Fate::stays}},
         true,
         false,
         "first"},
        {"while a save holds the project file",
         {{first, workNamed("first"), Fate::stays},
          {first + ".kept", workNamed("kept"), Fate::stays}},
         false,
         true,
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(folder()).removeRecursively();
        for (const Left& left : c.left) {
            writeFile(left.path, left.bytes);
        }
        std::optional<FileLock> held;
        if (c.secondHeld) {
            held = FileLock::hold(c.left[1].path);
            ASSERT_TRUE(held);
        }
        std::optional<FileLock> saving;
        if (c.projectHeld) {
            saving = FileLock::hold(project);
            ASSERT_TRUE(saving);
        }

        const auto taken = ProjectRecoveryStore::takeCutShortSave(project, folder());
        ASSERT_TRUE(taken.has_value()) << taken.error().toStdString();

        std::vector<QString> copied;
        for (const QString& copy :
             ProjectRecoveryStore::copiesOf(file.projectID, folder(), project)) {
            copied.push_back(OrsanProject::decode(readFile(copy))->projectName);
        }
        std::vector<QString> expected;
        for (const Left& left : c.left) {
            EXPECT_EQ(QFileInfo::exists(left.path), left.fate == Fate::stays)
                << left.path.toStdString();
            if (left.fate == Fate::offered &&
                std::ranges::find(expected, OrsanProject::decode(left.bytes)->projectName) ==
                    expected.end()) {
                expected.push_back(OrsanProject::decode(left.bytes)->projectName);
            }
        }
        std::ranges::sort(copied);
        std::ranges::sort(expected);
        EXPECT_EQ(copied, expected);
        if (c.given) {
            ASSERT_TRUE(taken->has_value());
            EXPECT_EQ(OrsanProject::decode(readFile(**taken))->projectName, *c.given);
        } else {
            EXPECT_FALSE(taken->has_value());
        }
        // Every copy is offered with the project.
        if (!expected.empty()) {
            EXPECT_TRUE(ProjectRecoveryStore::pendingRecovery(file.projectID, folder(), project));
        }
        held.reset();
        for (const QString& beside : OrsanProjectFile::contentsBeside(project)) {
            QFile::remove(beside);
        }
    }
}

namespace {

// Dates a file to the nanosecond, as touch -d does; false when its file system cannot keep the
// date (ext4 keeps none before 1901).
bool dateFile(const QString& path, const QDateTime& date, long nanoseconds = 0) {
    const struct timespec times[2] = {{date.toSecsSinceEpoch(), nanoseconds},
                                      {date.toSecsSinceEpoch(), nanoseconds}};
    struct stat info {};
    return ::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0) == 0 &&
           ::stat(QFile::encodeName(path).constData(), &info) == 0 &&
           info.st_mtim.tv_sec == date.toSecsSinceEpoch() && info.st_mtim.tv_nsec == nanoseconds;
}

} // namespace

// A copy without an order record (written by an earlier version) stands by its modification time,
// whatever the date: tmpfs and btrfs keep dates centuries before 1970, before 1678 too, further
// back than nanoseconds since 1970 count in 64 bits. Each stands as early as it is, never as the
// latest work; one dated past where the program's own order reaches stands last, with the copy
// written next after it.
TEST(ProjectRecoveryStoreDatesTest, ACopyStandsByItsDateWhateverTheDate) {
    // tmpfs: any date stays as it is set.
    QTemporaryDir dir(QStringLiteral("/dev/shm/orsan-recovery-dates-XXXXXX"));
    if (!dir.isValid()) {
        GTEST_SKIP() << "no tmpfs at /dev/shm to keep dates before 1901";
    }
    const QString folder = dir.filePath(QStringLiteral("Recovery"));
    const QString cut = dir.filePath(QStringLiteral("cut.orsan"));
    const auto written = OrsanProjectFile::write(ProjectTestSupport::project(), cut);
    ASSERT_TRUE(written.has_value());
    const OrsanProject project = *written;
    const auto writeCopy = [&](const QString& name) {
        OrsanProject work = project;
        work.projectName = name;
        auto copy = ProjectRecoveryStore::write(
            work, folder, cut, ProjectRecoveryStore::Occasion::whileRunning,
            ProjectRecoveryStore::waitingCopyPath(project.projectID, folder, cut));
        EXPECT_TRUE(copy.has_value());
        if (copy && copy->lock) {
            copy->lock->release();
        }
        return copy ? copy->path : QString();
    };
    const auto utc = [](int year, int month, int day, int hour, int minute, int second) {
        return QDateTime(QDate(year, month, day), QTime(hour, minute, second), Qt::UTC);
    };
    // From the earliest: the copies dated and without their records, and one written now among
    // them. Nanoseconds since 1970 in 64 bits reach back to 1677-09-21 00:12:43.145224192.
    const struct Row {
        const char* name;
        std::optional<QDateTime> date;
        long nanoseconds = 0;
    } rows[] = {
        {"1601-01-01", utc(1601, 1, 1, 0, 0, 0)},
        {"1677-09-21 00:12:43.145224191", utc(1677, 9, 21, 0, 12, 43), 145'224'191},
        {"1677-09-21 00:12:43.145224193", utc(1677, 9, 21, 0, 12, 43), 145'224'193},
        {"1901-12-14", utc(1901, 12, 14, 0, 0, 0)},
        {"1969-12-31 23:59:59.999999999", utc(1969, 12, 31, 23, 59, 59), 999'999'999},
        {"1970-01-01", utc(1970, 1, 1, 0, 0, 0)},
        {"written now", std::nullopt},
        {"2400-01-01", utc(2400, 1, 1, 0, 0, 0)},
    };
    // The dated ones written in an order of their own, so that none stands by the order it was
    // written in; the copy written now first, since a copy written after one dated past the
    // program's order comes after it.
    for (const size_t index : {6, 5, 0, 7, 2, 1, 4, 3}) {
        const Row& row = rows[index];
        const QString copy = writeCopy(QString::fromLatin1(row.name));
        ASSERT_FALSE(copy.isEmpty());
        if (row.date) {
            ASSERT_TRUE(QFile::remove(ProjectRecoveryStore::orderRecordPath(copy)));
            ASSERT_TRUE(dateFile(copy, *row.date, row.nanoseconds)) << row.name;
        }
    }
    const auto nameOf = [](const std::optional<QString>& copy) {
        if (!copy) {
            return QStringLiteral("none");
        }
        const auto decoded = OrsanProject::decode(readFile(*copy));
        return decoded ? decoded->projectName : QStringLiteral("unreadable");
    };
    // The one a file that does not read opens from: the latest.
    EXPECT_EQ(nameOf(ProjectRecoveryStore::lastWrittenCopyFor(cut, folder, project.projectID)),
              QStringLiteral("2400-01-01"));
    // A copy written next comes after every one.
    const QString next = writeCopy(QStringLiteral("written next"));
    EXPECT_EQ(nameOf(ProjectRecoveryStore::lastWrittenCopyFor(cut, folder, project.projectID)),
              QStringLiteral("written next"));
    ProjectRecoveryStore::discardFile(next);

    // Offered the oldest first.
    QStringList offered;
    while (const auto copy =
               ProjectRecoveryStore::pendingRecovery(project.projectID, folder, cut)) {
        offered << nameOf(copy);
        ProjectRecoveryStore::discardFile(*copy);
        if (offered.size() > static_cast<qsizetype>(std::size(rows))) {
            break;
        }
    }
    QStringList expected;
    for (const Row& row : rows) {
        expected << QString::fromLatin1(row.name);
    }
    EXPECT_EQ(offered, expected);
}
