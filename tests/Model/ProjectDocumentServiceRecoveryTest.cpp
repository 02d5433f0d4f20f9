#include "Model/AppModel.h"

#include "Model/AppModelMovieFiles.h"
#include "Model/AppModelProjectFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Model/ProjectInstanceProcess.h"
#include "Platform/FileLock.h"
#include "Project/OrsanProjectError.h"
#include "Project/ProjectRecoveryStore.h"
#include "Waveform/VisualTimelinePositionProvider.h"
#include "support/EventLoopWaiting.h"
#include "support/NonRegularFiles.h"
#include "support/UuidText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSignalSpy>
#include <gtest/gtest.h>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace AppModelTestSupport;
using namespace AppModelProjectFiles;
using namespace AppModelMovieFiles;

namespace {

QString recoveryFolder(const Harness& h) {
    return h.dir.filePath(QStringLiteral("Recovery"));
}

QString writtenLine(const QUuid& id, int count) {
    return QStringLiteral("recovery written project=") + idText(id) + QStringLiteral(" count=") +
           QString::number(count);
}

QStringList recoveryLines(Harness& h) {
    return h.logLinesStartingWith(QStringLiteral("recovery"));
}

// The recovery files in the folder, by name.
QStringList recoveryFiles(const Harness& h) {
    QStringList files;
    const QDir folder(recoveryFolder(h));
    for (const QString& name :
         folder.entryList({QStringLiteral("*.orsan-recovery")}, QDir::Files, QDir::Name)) {
        files << folder.filePath(name);
    }
    return files;
}

// Runs the autosave step at `now` and waits for the copy it starts.
void expectCopyAt(Harness& h, const QDateTime& now, const QUuid& id, int count) {
    const qsizetype before = recoveryLines(h).size();
    h.model->projectDocument().autosaveIfDue(now);
    ASSERT_TRUE(waitUntil([&] { return recoveryLines(h).size() > before; }));
    EXPECT_EQ(recoveryLines(h).mid(before), QStringList{writtenLine(id, count)});
}

// Runs the autosave step at `now` and checks that it starts no copy.
void expectNoCopyAt(Harness& h, const QDateTime& now) {
    const QStringList before = recoveryLines(h);
    h.model->projectDocument().autosaveIfDue(now);
    settle();
    EXPECT_EQ(recoveryLines(h), before);
}

// The distinct project at `file`, opened, changed and copied by the tick; then the model
// goes as in a crash, the project file is dated a minute back and a fresh model is made over
// the same settings and recovery folder.
OrsanProject crashAfterACopy(Harness& h, const QString& file) {
    const OrsanProject project = writeProject(file, distinctSession());
    AppModel& model = h.make();
    model.projectDocument().openProject(file, AppLanguage::english);
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    expectCopyAt(h, QDateTime::currentDateTimeUtc(), project.projectID, 1);
    h.model.reset();
    setModified(file, QDateTime::currentDateTimeUtc().addSecs(-60));
    h.clearLog();
    h.make();
    return project;
}

// As crashAfterACopy, but the program quits: its last copy is written on the way out.
OrsanProject quitWithChanges(Harness& h, const QString& file) {
    const OrsanProject project = writeProject(file, distinctSession());
    AppModel& model = h.make();
    model.projectDocument().openProject(file, AppLanguage::english);
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    // Copied by the tick first: Quit still writes the last copy, which says the program quit.
    expectCopyAt(h, QDateTime::currentDateTimeUtc(), project.projectID, 1);
    EXPECT_TRUE(model.projectDocument().writeRecoveryBeforeQuitting());
    h.model.reset();
    setModified(file, QDateTime::currentDateTimeUtc().addSecs(-60));
    h.clearLog();
    h.make();
    return project;
}

} // namespace

TEST(ProjectDocumentServiceRecoveryTest, WithoutAProjectAChangeIsNeitherMarkedNorCopied) {
    Harness h;
    AppModel& model = h.make();
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneHour);
    expectNoCopyAt(h, QDateTime::currentDateTimeUtc());
    model.signalTimerTick();
    settle();
    EXPECT_TRUE(recoveryLines(h).isEmpty());
    EXPECT_FALSE(QFileInfo::exists(recoveryFolder(h)));
    EXPECT_EQ(model.projectDocument().autosave(), ProjectAutosave{});
}

TEST(ProjectDocumentServiceRecoveryTest,
     TheFirstChangeIsCopiedAtTheNextTickAndALaterOneThirtySecondsAfterTheCopy) {
    Harness h;
    AppModel& model = h.make();
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = writeProject(file, distinctSession());
    model.projectDocument().openProject(file, AppLanguage::english);
    const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
    const QDateTime t0 = QDateTime::currentDateTimeUtc();

    // Nothing changed yet: nothing to copy.
    expectNoCopyAt(h, t0);

    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    expectCopyAt(h, t0, project.projectID, 1);
    EXPECT_EQ(readProject(copy).projectID, project.projectID);
    EXPECT_EQ(readProject(copy).session.navigatorSnap, PictureNavigatorSnap::oneMinute);
    // The copy is not the document: the project stays changed and its file untouched.
    EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_EQ(model.projectDocument().document()->project.session.navigatorSnap,
              PictureNavigatorSnap::oneHour);
    EXPECT_EQ(readProject(file).session.navigatorSnap, PictureNavigatorSnap::oneHour);
    EXPECT_EQ(model.projectDocument().autosave().writeCount, 1);
    EXPECT_EQ(model.projectDocument().autosave().lastWriteAt, t0);

    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
    expectNoCopyAt(h, t0.addSecs(10));
    expectNoCopyAt(h, t0.addMSecs(29'950));
    expectCopyAt(h, t0.addSecs(30), project.projectID, 2);
    EXPECT_EQ(readProject(copy).session.navigatorSnap, PictureNavigatorSnap::tenMinutes);
    // Copied, the change waits for the next one.
    expectNoCopyAt(h, t0.addSecs(90));
}

TEST(ProjectDocumentServiceRecoveryTest, AChangeMadeWhileACopyIsWrittenStaysDueForTheNextCopy) {
    Harness h;
    AppModel& model = h.make();
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = writeProject(file, distinctSession());
    model.projectDocument().openProject(file, AppLanguage::english);
    const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
    const QDateTime t0 = QDateTime::currentDateTimeUtc();

    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    model.projectDocument().autosaveIfDue(t0);
    // The copy's result cannot have reached the model yet: this change is not in it.
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
    ASSERT_TRUE(waitUntil([&] { return !recoveryLines(h).isEmpty(); }));
    EXPECT_EQ(recoveryLines(h), QStringList{writtenLine(project.projectID, 1)});
    EXPECT_EQ(readProject(copy).session.navigatorSnap, PictureNavigatorSnap::oneMinute);
    EXPECT_TRUE(model.projectDocument().autosave().hasChangesToRecover);

    expectCopyAt(h, t0.addSecs(30), project.projectID, 2);
    EXPECT_EQ(readProject(copy).session.navigatorSnap, PictureNavigatorSnap::tenMinutes);
}

// A tick that comes once a copy is written but before its result is in starts no second copy:
// the first one, still held, is not another instance's work, and the next copy replaces it.
TEST(ProjectDocumentServiceRecoveryTest, ATickBeforeACopysResultIsInWritesNoCopyBesideIt) {
    Harness h;
    AppModel& model = h.make();
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = writeProject(file, distinctSession());
    model.projectDocument().openProject(file, AppLanguage::english);
    const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
    const QDateTime t0 = QDateTime::currentDateTimeUtc();

    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    model.projectDocument().autosaveIfDue(t0);
    // Written; its result waits in the event loop.
    ParallelWorkPool::pool()->waitForDone();
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
    model.projectDocument().autosaveIfDue(t0.addSecs(31));
    settle();
    EXPECT_EQ(recoveryFiles(h), QStringList{copy});
    EXPECT_EQ(recoveryLines(h), QStringList{writtenLine(project.projectID, 1)});

    expectCopyAt(h, t0.addSecs(62), project.projectID, 2);
    EXPECT_EQ(recoveryFiles(h), QStringList{copy});
    EXPECT_EQ(readProject(copy).session.navigatorSnap, PictureNavigatorSnap::tenMinutes);
    EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);
}

TEST(ProjectDocumentServiceRecoveryTest,
     TheSignalTickCopiesTheChangeOfAnUnnamedProjectTooButNeverOffersIt) {
    Harness h;
    AppModel& model = h.make();
    model.projectDocument().newProject(AppLanguage::english);
    const QUuid id = model.projectDocument().document()->project.projectID;
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneHour);
    model.signalTimerTick();
    ASSERT_TRUE(waitUntil([&] { return !recoveryLines(h).isEmpty(); }));
    EXPECT_EQ(recoveryLines(h), QStringList{writtenLine(id, 1)});
    EXPECT_TRUE(QFileInfo::exists(recoveryCopy(recoveryFolder(h), id)));
    EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);
}

TEST(ProjectDocumentServiceRecoveryTest,
     AChangeWhileThePicturePlaysIsCopiedAtTheFirstTickAfterItStops) {
    Harness h;
    AppModel& model = h.make();
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = writeProject(file, distinctSession());
    model.projectDocument().openProject(file, AppLanguage::english);
    // The opening's reads finish first: their hub run re-positions the picture.
    settle();
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    const auto playing = VisualTimelineSnapshot::playing(0, MediaTime(0, 25), 0, 1.0);
    const auto stopped = VisualTimelineSnapshot::positioned(100, MediaTime(100, 25));

    // The first change is due at once, but not while the picture plays.
    model.visualTimelineProvider().setSnapshot(playing);
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    expectNoCopyAt(h, t0);
    EXPECT_TRUE(model.projectDocument().autosave().isDeferredByPlayback);
    expectNoCopyAt(h, t0.addSecs(5));
    model.visualTimelineProvider().setSnapshot(stopped);
    expectCopyAt(h, t0.addMSecs(5'050), project.projectID, 1);
    EXPECT_FALSE(model.projectDocument().autosave().isDeferredByPlayback);

    // Later on, a change that falls due while playing waits for the stop, and no longer.
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
    model.visualTimelineProvider().setSnapshot(playing);
    expectNoCopyAt(h, t0.addSecs(40));
    model.visualTimelineProvider().setSnapshot(stopped);
    expectCopyAt(h, t0.addMSecs(40'050), project.projectID, 2);
}

TEST(ProjectDocumentServiceRecoveryTest, AFailedCopyChangesNothingAndIsTriedAgainAtEveryTick) {
    Harness h;
    AppModel& model = h.make();
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = writeProject(file, distinctSession());
    model.projectDocument().openProject(file, AppLanguage::english);
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    // A file where the recovery folder should be: the folder cannot be made.
    writeFile(recoveryFolder(h), "in the way");
    const ProjectAutosave due = model.projectDocument().autosave();
    const QDateTime t0 = QDateTime::currentDateTimeUtc();

    for (int tick = 0; tick < 2; ++tick) {
        h.clearLog();
        model.projectDocument().autosaveIfDue(t0.addMSecs(50 * tick));
        settle();
        const QStringList lines = recoveryLines(h);
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines[0].startsWith(QStringLiteral("recovery write failed error=")));
        EXPECT_GT(lines[0].size(), QStringLiteral("recovery write failed error=").size());
        EXPECT_EQ(model.projectDocument().autosave(), due);
    }

    ASSERT_TRUE(QFile::remove(recoveryFolder(h)));
    h.clearLog();
    expectCopyAt(h, t0.addMSecs(100), project.projectID, 1);
}

TEST(ProjectDocumentServiceRecoveryTest,
     ASaveDeletesTheCopyAndTheNextChangeWaitsThirtySecondsFromTheSave) {
    Harness h;
    AppModel& model = h.make();
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = writeProject(file, distinctSession());
    model.projectDocument().openProject(file, AppLanguage::english);
    const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    expectCopyAt(h, QDateTime::currentDateTimeUtc(), project.projectID, 1);
    ASSERT_TRUE(QFileInfo::exists(copy));

    ASSERT_TRUE(model.projectDocument().saveDocument());
    EXPECT_FALSE(QFileInfo::exists(copy));
    ASSERT_TRUE(model.projectDocument().autosave().lastWriteAt);
    EXPECT_EQ(model.projectDocument().autosave().writeCount, 1);
    EXPECT_FALSE(model.projectDocument().autosave().hasChangesToRecover);
    const QDateTime savedAt = *model.projectDocument().autosave().lastWriteAt;

    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
    expectNoCopyAt(h, savedAt.addMSecs(29'950));
    expectCopyAt(h, savedAt.addSecs(30), project.projectID, 2);
}

TEST(ProjectDocumentServiceRecoveryTest, ACopyBegunBeforeASaveNeverLandsAfterIt) {
    Harness h;
    AppModel& model = h.make();
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = writeProject(file, distinctSession());
    model.projectDocument().openProject(file, AppLanguage::english);
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);

    // The save comes before the copy's result can reach the model, whether or not the copy
    // is still being written.
    model.projectDocument().autosaveIfDue(QDateTime::currentDateTimeUtc());
    ASSERT_TRUE(model.projectDocument().saveDocument());
    settle();

    EXPECT_FALSE(QFileInfo::exists(recoveryCopy(recoveryFolder(h), project.projectID)));
    EXPECT_TRUE(recoveryLines(h).isEmpty());
    EXPECT_EQ(model.projectDocument().autosave().writeCount, 0);
    EXPECT_FALSE(model.projectDocument().autosave().hasChangesToRecover);
    EXPECT_FALSE(model.projectDocument().document()->hasUnsavedChanges);
}

// Reopened after a crash, a project offers its copy only where the file lacks the copy's work: a
// copy whose work the file holds (a save that ended before it deleted the copy) goes unoffered,
// newer than the file as it is.
TEST(ProjectDocumentServiceRecoveryTest, ReopenedAfterACrashOnlyACopyOfWorkTheFileLacksIsOffered) {
    for (const bool fileLacksTheWork : {true, false}) {
        SCOPED_TRACE(fileLacksTheWork);
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        const OrsanProject project = crashAfterACopy(h, file);
        const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
        const PictureNavigatorSnap inFile =
            fileLacksTheWork ? PictureNavigatorSnap::oneHour : PictureNavigatorSnap::oneMinute;
        if (!fileLacksTheWork) {
            ASSERT_TRUE(OrsanProjectFile::write(readProject(copy), file).has_value());
            setModified(file, QDateTime::currentDateTimeUtc().addSecs(-60));
        }

        h.model->projectDocument().openProject(file, AppLanguage::english);

        if (fileLacksTheWork) {
            EXPECT_EQ(h.model->projectDocument().pendingRecoveryURL(), copy);
            EXPECT_TRUE(QFileInfo::exists(copy));
            // Leaving the project answers nothing: the copy stays for its next opening.
            h.model->projectDocument().newProject(AppLanguage::english);
            EXPECT_EQ(h.model->projectDocument().pendingRecoveryURL(), std::nullopt);
            EXPECT_TRUE(QFileInfo::exists(copy));
        } else {
            EXPECT_EQ(h.model->projectDocument().pendingRecoveryURL(), std::nullopt);
            EXPECT_FALSE(QFileInfo::exists(copy));
        }
        // Offered or deleted, nothing is said in the log; the file's state is shown meanwhile.
        EXPECT_TRUE(recoveryLines(h).isEmpty());
        EXPECT_EQ(h.model->settings().pictureNavigatorSnap(), inFile);
        EXPECT_FALSE(h.model->projectDocument().document()->hasUnsavedChanges);
    }
}

TEST(ProjectDocumentServiceRecoveryTest,
     RecoveringKeepsTheFileAndLeavesTheProjectChangedUntilTheNextSave) {
    Harness h;
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = crashAfterACopy(h, file);
    const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
    AppModel& model = *h.model;
    model.projectDocument().openProject(file, AppLanguage::english);
    ASSERT_EQ(model.projectDocument().pendingRecoveryURL(), copy);

    model.projectDocument().recoverPendingChanges();
    EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);
    ASSERT_TRUE(model.projectDocument().document());
    EXPECT_EQ(model.projectDocument().document()->url, file);
    EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_EQ(model.projectDocument().document()->project.projectID, project.projectID);
    EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneMinute);
    EXPECT_EQ(model.settings().pictureAdjustments(), distinctSession().picture);
    EXPECT_EQ(model.timelineEditor().timeline().items.size(), 1u);
    EXPECT_EQ(model.projectDocument().windowTitle(AppLanguage::english), QStringLiteral("Reel"));
    EXPECT_EQ(recoveryLines(h),
              QStringList{QStringLiteral("recovery applied project=") + idText(project.projectID)});
    // The copy stays until the recovered work is saved.
    EXPECT_TRUE(QFileInfo::exists(copy));
    ASSERT_TRUE(model.projectDocument().saveDocument());
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(readProject(file).session.navigatorSnap, PictureNavigatorSnap::oneMinute);
}

TEST(ProjectDocumentServiceRecoveryTest, DiscardingDeletesTheCopyAndKeepsTheFilesWork) {
    Harness h;
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = crashAfterACopy(h, file);
    const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
    AppModel& model = *h.model;
    model.projectDocument().openProject(file, AppLanguage::english);
    ASSERT_EQ(model.projectDocument().pendingRecoveryURL(), copy);

    model.projectDocument().discardPendingRecovery();
    EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(recoveryLines(h), QStringList{QStringLiteral("recovery discarded project=") +
                                            idText(project.projectID)});
    EXPECT_EQ(model.projectDocument().document()->url, file);
    EXPECT_FALSE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneHour);

    // Opened again, nothing is offered.
    model.projectDocument().openProject(file, AppLanguage::english);
    EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);
}

TEST(ProjectDocumentServiceRecoveryTest,
     AnUnreadableCopyIsSetAsideWithTheErrorShownAndThePromptCleared) {
    Harness h;
    AppModel& model = h.make();
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = writeProject(file, distinctSession());
    setModified(file, QDateTime::currentDateTimeUtc().addSecs(-60));
    ASSERT_TRUE(QDir().mkpath(recoveryFolder(h)));
    const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
    writeFile(copy, "{ torn");
    // One set aside before is kept beside the new one.
    writeFile(copy + QStringLiteral(".unreadable"), "{ earlier");

    model.projectDocument().openProject(file, AppLanguage::english);
    ASSERT_EQ(model.projectDocument().pendingRecoveryURL(), copy);
    model.projectDocument().recoverPendingChanges();

    EXPECT_EQ(model.mainWindow().errorMessage(), OrsanProjectError::notJSON().description());
    EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(readFile(copy + QStringLiteral(".unreadable")), QByteArray("{ earlier"));
    EXPECT_EQ(readFile(copy + QStringLiteral(".unreadable-2")), QByteArray("{ torn"));
    EXPECT_EQ(recoveryLines(h), QStringList{QStringLiteral("recovery discarded project=") +
                                            idText(project.projectID)});
    // The file's work stays as it was read.
    EXPECT_FALSE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneHour);
}

// A never-saved project lives only in its recovery copy. "Don't Save" lets it go only once
// another project has taken its place: while the open panel is cancelled, or the chosen file
// does not open, the work stays open and unsaved, and its copy stays for a crash to leave behind.
TEST(ProjectDocumentServiceRecoveryTest, ANeverSavedProjectsCopyGoesOnlyWhenAnotherProjectOpens) {
    struct Case {
        const char* name;
        UnsavedChangesAnswer answer;
        // Leaves the project for the good file, the damaged one or a new project.
        std::function<void(Harness&, const QString& good, const QString& damaged)> leave;
        bool replaced;
    };
    const auto chooseInPanel = [](bool good) {
        return [good](Harness& h, const QString& goodFile, const QString& damaged) {
            h.model->projectDocument().chooseProject(AppLanguage::english);
            ASSERT_TRUE(h.panels.chooseInProjectOpenPanel(good ? goodFile : damaged));
            settle();
        };
    };
    const auto openRecent = [](bool good) {
        return [good](Harness& h, const QString& goodFile, const QString& damaged) {
            EXPECT_TRUE(h.model->projectDocument().openRecentProject(good ? goodFile : damaged,
                                                                     AppLanguage::english));
        };
    };
    const Case cases[] = {
        {"open panel cancelled", UnsavedChangesAnswer::discard,
         [](Harness& h, const QString&, const QString&) {
             h.model->projectDocument().chooseProject(AppLanguage::english);
             ASSERT_TRUE(h.panels.cancelProjectOpenPanel());
             settle();
         },
         false},
        {"open panel, file does not open", UnsavedChangesAnswer::discard, chooseInPanel(false),
         false},
        {"open panel, file opens", UnsavedChangesAnswer::discard, chooseInPanel(true), true},
        {"recent file does not open", UnsavedChangesAnswer::discard, openRecent(false), false},
        {"recent file opens", UnsavedChangesAnswer::discard, openRecent(true), true},
        {"new project", UnsavedChangesAnswer::discard,
         [](Harness& h, const QString&, const QString&) {
             h.model->projectDocument().newProject(AppLanguage::english);
         },
         true},
        {"question cancelled", UnsavedChangesAnswer::cancel,
         [](Harness& h, const QString&, const QString&) {
             h.model->projectDocument().newProject(AppLanguage::english);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        const QString good = h.dir.filePath(QStringLiteral("Reel.orsan"));
        (void)writeProject(good, distinctSession());
        const QString damaged = h.dir.filePath(QStringLiteral("Damaged.orsan"));
        writeFile(damaged, QByteArrayLiteral("{\"formatVersion\": 1, \"projectID\": "));
        AppModel& model = h.make();
        model.projectDocument().newProject(AppLanguage::english);
        const QUuid id = model.projectDocument().document()->project.projectID;
        model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
        expectCopyAt(h, QDateTime::currentDateTimeUtc(), id, 1);
        const QString copy = recoveryCopy(recoveryFolder(h), id);
        ASSERT_TRUE(QFileInfo::exists(copy));

        h.panels.unsavedChangesAnswers = {c.answer};
        c.leave(h, good, damaged);

        EXPECT_EQ(h.panels.unsavedChangesQuestions.size(), 1u);
        EXPECT_EQ(QFileInfo::exists(copy), !c.replaced);
        ASSERT_TRUE(model.projectDocument().document().has_value());
        if (c.replaced) {
            EXPECT_NE(model.projectDocument().document()->project.projectID, id);
            continue;
        }
        // The work is still open and unsaved; should the program end now as in a crash, the
        // next start offers it.
        EXPECT_EQ(model.projectDocument().document()->project.projectID, id);
        EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
        h.model.reset();
        AppModel& next = h.make();
        next.start();
        EXPECT_EQ(next.projectDocument().pendingRecoveryURL(), copy);
    }
}

TEST(ProjectDocumentServiceRecoveryTest,
     PictureValuesOutOfRangeInProjectAndRecoveryFilesArriveClamped) {
    const PictureAdjustments clamped{PictureAdjustments::maximumBrightness,
                                     PictureAdjustments::maximumContrast,
                                     PictureAdjustments::minimumSaturation};
    const auto outOfRange = [](nlohmann::json& json) {
        json["session"]["picture"] = {{"brightness", 5}, {"contrast", 9}, {"saturation", -1}};
        json["session"]["audio"]["volume"] = 3;
    };
    for (const bool throughRecovery : {false, true}) {
        SCOPED_TRACE(throughRecovery);
        Harness h;
        AppModel& model = h.make();
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        const OrsanProject project = writeProject(file, distinctSession());
        if (throughRecovery) {
            setModified(file, QDateTime::currentDateTimeUtc().addSecs(-60));
            ASSERT_TRUE(QDir().mkpath(recoveryFolder(h)));
            const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
            ASSERT_TRUE(QFile::copy(file, copy));
            editFile(copy, outOfRange);
            model.projectDocument().openProject(file, AppLanguage::english);
            ASSERT_EQ(model.projectDocument().pendingRecoveryURL(), copy);
            model.projectDocument().recoverPendingChanges();
            EXPECT_EQ(model.mainWindow().errorMessage(), std::nullopt);
        } else {
            editFile(file, outOfRange);
            model.projectDocument().openProject(file, AppLanguage::english);
        }
        EXPECT_EQ(model.settings().pictureAdjustments(), clamped);
        EXPECT_EQ(model.playerEngine().pictureAdjustments(), clamped);
        EXPECT_EQ(model.projectDocument().currentSession().picture, clamped);
        EXPECT_EQ(model.settings().videoAudioSettings().volume, 1.0);
        EXPECT_EQ(model.playerEngine().audioSettings().volume, 1.0);
    }
}

TEST(ProjectDocumentServiceRecoveryTest,
     ANeverSavedProjectsCopyIsOfferedAtTheNextStartAndRecoversUnsaved) {
    Harness h;
    AppModel& model = h.make();
    model.projectDocument().newProject(AppLanguage::english);
    const QUuid id = model.projectDocument().document()->project.projectID;
    const VideoTimeline timeline = distinctSession().timeline;
    publishTimeline(model, timeline);
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    expectCopyAt(h, QDateTime::currentDateTimeUtc(), id, 1);
    const QString copy = recoveryCopy(recoveryFolder(h), id);
    // A copy of a saved project is left to the opening of its file.
    const QString file = h.dir.filePath("Saved.orsan");
    const OrsanProject saved = writeProject(file, distinctSession());
    ASSERT_TRUE(ProjectRecoveryStore::write(saved, recoveryFolder(h), file).has_value());

    // The program ends without a save, as in a crash; the next run starts.
    h.model.reset();
    h.clearLog();
    AppModel& next = h.make();
    next.start();
    ASSERT_EQ(next.projectDocument().pendingRecoveryURL(), copy);
    EXPECT_EQ(recoveryLines(h),
              QStringList{QStringLiteral("recovery offered file=") + QFileInfo(copy).fileName()});

    next.projectDocument().recoverPendingChanges();
    ASSERT_TRUE(next.projectDocument().document().has_value());
    EXPECT_EQ(next.projectDocument().document()->url, std::nullopt);
    EXPECT_TRUE(next.projectDocument().document()->hasUnsavedChanges);
    EXPECT_EQ(next.projectDocument().document()->project.projectID, id);
    ASSERT_EQ(next.timelineEditor().timeline().items.size(), timeline.items.size());
    EXPECT_EQ(next.timelineEditor().timeline().items[0].id, timeline.items[0].id);
    EXPECT_EQ(next.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneMinute);
    EXPECT_EQ(next.projectDocument().pendingRecoveryURL(), std::nullopt);
}

TEST(ProjectDocumentServiceRecoveryTest, ANeverSavedProjectsCopyDiscardedAtStartIsDeleted) {
    Harness h;
    AppModel& model = h.make();
    model.projectDocument().newProject(AppLanguage::english);
    const QUuid id = model.projectDocument().document()->project.projectID;
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    expectCopyAt(h, QDateTime::currentDateTimeUtc(), id, 1);
    const QString copy = recoveryCopy(recoveryFolder(h), id);

    h.model.reset();
    AppModel& next = h.make();
    next.start();
    ASSERT_EQ(next.projectDocument().pendingRecoveryURL(), copy);
    next.projectDocument().discardPendingRecovery();
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(next.projectDocument().pendingRecoveryURL(), std::nullopt);
    EXPECT_FALSE(next.projectDocument().document().has_value());

    h.model.reset();
    AppModel& third = h.make();
    third.start();
    EXPECT_EQ(third.projectDocument().pendingRecoveryURL(), std::nullopt);
}

// Opened after a crash, a project offers its copy. While the offer waits for an answer the user
// may still change a setting (the settings window is not held by the prompt), the tick runs and
// the program may quit: all of it goes to a copy of its own, and none of it replaces the crashed
// work. The answer then decides: Recover installs exactly the crashed work and its copy takes the
// next copies; Discard deletes it and the work goes on in its own copy.
TEST(ProjectDocumentServiceRecoveryTest,
     AnUnansweredOfferIsNeverOverwrittenAndTheAnswerGetsTheCrashedWork) {
    for (const bool recovers : {true, false}) {
        SCOPED_TRACE(recovers ? "recover" : "discard");
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        const OrsanProject project = crashAfterACopy(h, file);
        const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
        const QByteArray crashed = readFile(copy);
        ASSERT_EQ(readProject(copy).session.navigatorSnap, PictureNavigatorSnap::oneMinute);
        AppModel& model = *h.model;
        model.projectDocument().openProject(file, AppLanguage::english);
        ASSERT_EQ(model.projectDocument().pendingRecoveryURL(), copy);

        model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
        ASSERT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
        const QDateTime t0 = QDateTime::currentDateTimeUtc();
        expectCopyAt(h, t0, project.projectID, 1);
        expectNoCopyAt(h, t0.addSecs(10));
        const QStringList copies = recoveryFiles(h);
        ASSERT_EQ(copies.size(), 2) << copies.join(u' ').toStdString();
        const QString own = copies.front() == copy ? copies.back() : copies.front();
        EXPECT_EQ(readProject(own).session.navigatorSnap, PictureNavigatorSnap::tenMinutes);
        EXPECT_EQ(readFile(copy), crashed);
        EXPECT_FALSE(model.projectDocument().pendingRecoveryWasWrittenAtQuit());
        EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), copy);

        if (recovers) {
            model.projectDocument().recoverPendingChanges();
            // Exactly the crashed work, not the setting changed while the offer waited.
            EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneMinute);
            EXPECT_EQ(model.projectDocument().currentSession(), readProject(copy).session);
            EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
            EXPECT_FALSE(QFileInfo::exists(own));
        } else {
            model.projectDocument().discardPendingRecovery();
            EXPECT_FALSE(QFileInfo::exists(copy));
            EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::tenMinutes);
            EXPECT_TRUE(QFileInfo::exists(own));
        }
        // The program's own copy is never offered to itself.
        EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);

        // Answered, the open project is copied again at the next due tick, to the one copy left.
        h.clearLog();
        model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneHour);
        expectCopyAt(h, t0.addSecs(121), project.projectID, 2);
        const QString left = recovers ? copy : own;
        EXPECT_EQ(recoveryFiles(h), QStringList{left});
        EXPECT_EQ(readProject(left).session.navigatorSnap, PictureNavigatorSnap::oneHour);
    }
}

// The edits made while an offer waits are kept in a copy of their own, so that a crash or a quit
// before the answer loses neither: the next launch offers the crashed work as it was, then the
// later edit, each once. Recovered, the crashed work is unsaved work of its own: the later edit
// is offered only once it is saved, so that recovering that edit loses nothing.
TEST(ProjectDocumentServiceRecoveryTest,
     EditsMadeWhileAnOfferWaitsAreOfferedByTheNextLaunchAfterTheCrashedWork) {
    const struct {
        const char* name;
        bool quits;
        bool recoversFirst;
    } cases[] = {
        {"crash before the answer", false, true},
        {"quit before the answer", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        const OrsanProject project = crashAfterACopy(h, file);
        const QString crashedCopy = recoveryCopy(recoveryFolder(h), project.projectID);
        const QByteArray crashed = readFile(crashedCopy);

        // The second run: the offer waits while a setting changes and the tick copies it.
        h.model->projectDocument().openProject(file, AppLanguage::english);
        ASSERT_EQ(h.model->projectDocument().pendingRecoveryURL(), crashedCopy);
        h.model->settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
        expectCopyAt(h, QDateTime::currentDateTimeUtc(), project.projectID, 1);
        if (c.quits) {
            EXPECT_TRUE(h.model->projectDocument().writeRecoveryBeforeQuitting());
        }
        h.model.reset();
        EXPECT_EQ(readFile(crashedCopy), crashed);
        const QStringList copies = recoveryFiles(h);
        ASSERT_EQ(copies.size(), 2) << copies.join(u' ').toStdString();
        const QString later = copies.front() == crashedCopy ? copies.back() : copies.front();
        EXPECT_EQ(ProjectRecoveryStore::wasWrittenAtQuit(later), c.quits);
        EXPECT_FALSE(ProjectRecoveryStore::wasWrittenAtQuit(crashedCopy));

        // The third run offers the crashed work first, as it was, then the later edit.
        setModified(file, QDateTime::currentDateTimeUtc().addSecs(-120));
        AppModel& third = h.make();
        QStringList offered;
        std::vector<bool> toldQuit;
        QObject::connect(
            &third.projectDocument(), &ProjectDocumentService::pendingRecoveryURLChanged,
            [&](const std::optional<QString>& url) {
                if (url) {
                    offered << *url;
                    toldQuit.push_back(third.projectDocument().pendingRecoveryWasWrittenAtQuit());
                }
            });
        third.projectDocument().openProject(file, AppLanguage::english);
        ASSERT_EQ(offered, QStringList{crashedCopy});
        if (c.recoversFirst) {
            third.projectDocument().recoverPendingChanges();
            EXPECT_EQ(third.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneMinute);
            third.projectDocument().autosaveIfDue(QDateTime::currentDateTimeUtc());
            EXPECT_EQ(offered, QStringList{crashedCopy});
            ASSERT_TRUE(third.projectDocument().saveDocument());
            EXPECT_EQ(readProject(file).session.navigatorSnap, PictureNavigatorSnap::oneMinute);
            third.projectDocument().autosaveIfDue(QDateTime::currentDateTimeUtc());
        } else {
            third.projectDocument().discardPendingRecovery();
            EXPECT_FALSE(QFileInfo::exists(crashedCopy));
        }
        ASSERT_EQ(offered, (QStringList{crashedCopy, later}));
        EXPECT_EQ(toldQuit, (std::vector<bool>{false, c.quits}));
        third.projectDocument().recoverPendingChanges();
        EXPECT_EQ(third.settings().pictureNavigatorSnap(), PictureNavigatorSnap::tenMinutes);
        EXPECT_EQ(third.projectDocument().pendingRecoveryURL(), std::nullopt);
        EXPECT_EQ(offered.size(), 2);
        // The recovered later edit is the one copy left, the work's own from now on.
        EXPECT_EQ(recoveryFiles(h), QStringList{later});

        // Should this run crash too, the next offers that work alone.
        h.model.reset();
        setModified(file, QDateTime::currentDateTimeUtc().addSecs(-120));
        AppModel& fourth = h.make();
        fourth.projectDocument().openProject(file, AppLanguage::english);
        EXPECT_EQ(fourth.projectDocument().pendingRecoveryURL(), later);
        fourth.projectDocument().discardPendingRecovery();
        EXPECT_EQ(fourth.projectDocument().pendingRecoveryURL(), std::nullopt);
        EXPECT_TRUE(recoveryFiles(h).isEmpty());
    }
}

// Quit writes a last copy, so the next launch offers it too; the prompt then says the program
// quit, and says it crashed only for a copy a running program left behind.
TEST(ProjectDocumentServiceRecoveryTest, TheOfferTellsACopyWrittenAtQuitFromOneLeftByACrash) {
    const struct {
        const char* name;
        OrsanProject (*end)(Harness&, const QString&);
        bool atQuit;
    } cases[] = {
        {"crash", crashAfterACopy, false},
        {"quit", quitWithChanges, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        const OrsanProject project = c.end(h, file);
        const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
        EXPECT_EQ(QFileInfo::exists(ProjectRecoveryStore::quitRecordPath(copy)), c.atQuit);
        QSignalSpy offers(&h.model->projectDocument(),
                          &ProjectDocumentService::pendingRecoveryURLChanged);
        bool toldWhenOffered = false;
        QObject::connect(
            &h.model->projectDocument(), &ProjectDocumentService::pendingRecoveryURLChanged, [&] {
                toldWhenOffered = h.model->projectDocument().pendingRecoveryWasWrittenAtQuit();
            });
        h.model->projectDocument().openProject(file, AppLanguage::english);
        ASSERT_EQ(h.model->projectDocument().pendingRecoveryURL(), copy);
        EXPECT_EQ(h.model->projectDocument().pendingRecoveryWasWrittenAtQuit(), c.atQuit);
        EXPECT_EQ(toldWhenOffered, c.atQuit) << "known before the offer is told";

        // Recovered, the copy is this run's: should it crash now, the copy says so.
        h.model->projectDocument().recoverPendingChanges();
        EXPECT_FALSE(h.model->projectDocument().pendingRecoveryWasWrittenAtQuit());
        EXPECT_FALSE(QFileInfo::exists(ProjectRecoveryStore::quitRecordPath(copy)));
        h.model.reset();
        setModified(file, QDateTime::currentDateTimeUtc().addSecs(-120));
        h.make().projectDocument().openProject(file, AppLanguage::english);
        ASSERT_EQ(h.model->projectDocument().pendingRecoveryURL(), copy);
        EXPECT_FALSE(h.model->projectDocument().pendingRecoveryWasWrittenAtQuit());
    }
}

// A copy the tick writes after a quit's copy was taken over never passes for the quit's.
TEST(ProjectDocumentServiceRecoveryTest, ACopyWrittenWhileRunningDropsTheQuitRecord) {
    Harness h;
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = writeProject(file, distinctSession());
    AppModel& model = h.make();
    model.projectDocument().openProject(file, AppLanguage::english);
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    ASSERT_TRUE(model.projectDocument().writeRecoveryBeforeQuitting());
    const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
    EXPECT_TRUE(ProjectRecoveryStore::wasWrittenAtQuit(copy));

    // The session ends its quit after all (a cancelled log-out): work goes on.
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
    expectCopyAt(h, QDateTime::currentDateTimeUtc().addSecs(60), project.projectID, 2);
    EXPECT_FALSE(ProjectRecoveryStore::wasWrittenAtQuit(copy));
    EXPECT_EQ(readProject(copy).session.navigatorSnap, PictureNavigatorSnap::tenMinutes);
}

// A second instance of the program may run beside the first (when the single-instance socket
// cannot be listened on). The first's copy of a never-saved project is its live work: the
// second neither offers it at start-up nor deletes it. Once the first is gone, however it went,
// its copy is offered again.
TEST(ProjectDocumentServiceRecoveryTest,
     ACopyOfARunningProgramIsNeitherOfferedNorDeletedByAnother) {
    Harness h;
    const QString session = h.dir.filePath(QStringLiteral("First run"));
    ASSERT_TRUE(QDir().mkpath(session));
    const QString movie = movieNamed(h.dir, TestMovies::Kind::nineFrames, "Reel 1.mov");
    QProcess first;
    first.setProcessEnvironment([] {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        return environment;
    }());
    first.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/unsaved_project_session"),
                QStringList{session, movie});
    ASSERT_TRUE(first.waitForStarted(10'000));
    QStringList lines;
    while (!lines.contains(QStringLiteral("ready"))) {
        ASSERT_TRUE(first.waitForReadyRead(60'000)) << first.readAllStandardError().toStdString();
        while (first.canReadLine()) {
            lines << QString::fromUtf8(first.readLine()).trimmed();
        }
    }
    const QString folder = session + QStringLiteral("/Recovery");
    const QStringList copies =
        QDir(folder).entryList({QStringLiteral("*.orsan-recovery")}, QDir::Files);
    ASSERT_EQ(copies.size(), 1);
    const QString copy = QDir(folder).filePath(copies.front());

    // The second instance starts over the same recovery folder while the first runs.
    AppModel::Options options = h.options();
    options.recoveryDirectory = folder;
    {
        AppModel second(h.defaults, h.standard, h.panels, h.motion, options);
        second.start();
        EXPECT_EQ(second.projectDocument().pendingRecoveryURL(), std::nullopt);
        EXPECT_EQ(ProjectRecoveryStore::neverSavedRecovery(folder), std::nullopt);
        ProjectRecoveryStore::discardFile(copy);
        EXPECT_TRUE(QFileInfo::exists(copy));
    }

    // The first ends as in a crash: its copy is offered to the next start.
    first.kill();
    ASSERT_TRUE(first.waitForFinished(10'000));
    AppModel next(h.defaults, h.standard, h.panels, h.motion, options);
    next.start();
    EXPECT_EQ(next.projectDocument().pendingRecoveryURL(), copy);
    EXPECT_FALSE(next.projectDocument().pendingRecoveryWasWrittenAtQuit());
    next.projectDocument().discardPendingRecovery();
    EXPECT_FALSE(QFileInfo::exists(copy));
    finishBackgroundWork();
}

namespace {

// Runs the autosave step of a model that is not the harness's own and waits for its copy.
void expectCopyOf(Harness& h, AppModel& model, const QDateTime& now) {
    const qsizetype before = recoveryLines(h).size();
    model.projectDocument().autosaveIfDue(now);
    ASSERT_TRUE(waitUntil([&] { return recoveryLines(h).size() > before; }));
    ASSERT_TRUE(recoveryLines(h).last().startsWith(QStringLiteral("recovery written")))
        << recoveryLines(h).last().toStdString();
}

// Adds every copy the model offers to `offered`, in turn.
void recordOffers(AppModel& model, QStringList& offered) {
    QObject::connect(&model.projectDocument(), &ProjectDocumentService::pendingRecoveryURLChanged,
                     [&offered](const std::optional<QString>& url) {
                         if (url) {
                             offered << *url;
                         }
                     });
}

// The copies a launch offers for the project file, in order, each answered with Discard.
QStringList offeredInTurn(AppModel& model, const QString& file) {
    QStringList offered;
    recordOffers(model, offered);
    model.projectDocument().openProject(file, AppLanguage::english);
    for (qsizetype answered = 0; answered < offered.size() && answered < 8; ++answered) {
        model.projectDocument().discardPendingRecovery();
    }
    return offered;
}

} // namespace

// Two instances on one project: a launch made while another instance quits (or stalls) opens
// the project whose copy that instance still holds. The copy is that instance's work, never
// offered here yet: this instance's changes go to a copy of their own beside it, the held copy
// is offered as soon as it is let go, and a launch after both offers both, the oldest first.
TEST(ProjectDocumentServiceRecoveryTest, ACopyAnotherInstanceHoldsIsNeverOverwritten) {
    for (const bool heldAtOpening : {true, false}) {
        SCOPED_TRACE(heldAtOpening ? "held when the project opens" : "taken after it opened");
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        const OrsanProject project = writeProject(file, distinctSession());
        setModified(file, QDateTime::currentDateTimeUtc().addSecs(-60));
        const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
        auto second =
            std::make_unique<AppModel>(h.defaults, h.standard, h.panels, h.motion, h.options());
        AppModel& first = h.make();
        // The first instance quits with unsaved work: its last copy, held until it is gone.
        const auto quitWithWork = [&] {
            first.projectDocument().openProject(file, AppLanguage::english);
            first.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
            ASSERT_TRUE(first.projectDocument().writeRecoveryBeforeQuitting());
        };
        if (heldAtOpening) {
            quitWithWork();
        }
        second->projectDocument().openProject(file, AppLanguage::english);
        EXPECT_EQ(second->projectDocument().pendingRecoveryURL(), std::nullopt);
        if (!heldAtOpening) {
            quitWithWork();
        }
        const QByteArray quitWork = readFile(copy);
        ASSERT_EQ(readProject(copy).session.navigatorSnap, PictureNavigatorSnap::oneMinute);

        second->settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
        const QDateTime t0 = QDateTime::currentDateTimeUtc();
        expectCopyOf(h, *second, t0);
        EXPECT_EQ(readFile(copy), quitWork);
        const QStringList copies = recoveryFiles(h);
        ASSERT_EQ(copies.size(), 2) << copies.join(u' ').toStdString();
        const QString own = copies.front() == copy ? copies.back() : copies.front();
        EXPECT_EQ(readProject(own).session.navigatorSnap, PictureNavigatorSnap::tenMinutes);
        EXPECT_EQ(second->projectDocument().pendingRecoveryURL(), std::nullopt);

        // The first instance is gone: its work waits while the second's is unsaved.
        h.model.reset();
        second->projectDocument().autosaveIfDue(t0.addMSecs(50));
        EXPECT_EQ(second->projectDocument().pendingRecoveryURL(), std::nullopt);
        EXPECT_EQ(readFile(copy), quitWork);

        // The second ends before the answer, as in a crash; the next launch offers both.
        second->settings().updatePictureAdjustments(0.3, std::nullopt, std::nullopt);
        expectCopyOf(h, *second, t0.addSecs(40));
        second.reset();
        EXPECT_EQ(readFile(copy), quitWork);
        EXPECT_EQ(readProject(own).session.picture.brightness, 0.3);
        setModified(file, QDateTime::currentDateTimeUtc().addSecs(-120));
        EXPECT_EQ(offeredInTurn(h.make(), file), (QStringList{copy, own}));
    }
}

namespace {

// While it lives, the recovery folder is read-only for the main thread: nothing in it can be
// deleted or renamed. Run as root, whom no mode stops, the thread acts on files as "nobody", to
// whom the folder then belongs (a thread's file-system user is its own).
class ReadOnlyRecoveryFolder {
public:
    explicit ReadOnlyRecoveryFolder(const Harness& h)
        : m_folder(QFile::encodeName(recoveryFolder(h))) {
        if (geteuid() == 0) {
            EXPECT_EQ(::chmod(QFile::encodeName(h.dir.path()).constData(), 0711), 0);
            const QDir folder(recoveryFolder(h));
            for (const QString& name :
                 folder.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
                EXPECT_EQ(
                    ::lchown(QFile::encodeName(folder.filePath(name)).constData(), nobody, nobody),
                    0);
            }
            EXPECT_EQ(::chown(m_folder.constData(), nobody, nobody), 0);
            (void)::setfsgid(nobody);
            (void)::setfsuid(nobody);
        }
        EXPECT_EQ(::chmod(m_folder.constData(), 0555), 0);
    }
    ~ReadOnlyRecoveryFolder() {
        (void)::chmod(m_folder.constData(), 0755);
        if (geteuid() == 0) {
            (void)::setfsuid(0);
            (void)::setfsgid(0);
        }
    }
    ReadOnlyRecoveryFolder(const ReadOnlyRecoveryFolder&) = delete;
    ReadOnlyRecoveryFolder& operator=(const ReadOnlyRecoveryFolder&) = delete;

private:
    static constexpr unsigned nobody = 65534;
    QByteArray m_folder;
};

} // namespace

// A copy that cannot be deleted (a read-only recovery folder) is let go all the same: Discard, or
// a Recover that fails because the copy is damaged and cannot be set aside, leaves nothing
// pending, and the copy is not offered again in this run. Its bytes stay; a later launch may
// offer it again.
TEST(ProjectDocumentServiceRecoveryTest, ACopyThatCannotBeDeletedIsNotOfferedAgainInThisRun) {
    for (const bool damaged : {false, true}) {
        SCOPED_TRACE(damaged ? "damaged, Recover" : "Discard");
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        const OrsanProject project = crashAfterACopy(h, file);
        const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
        if (damaged) {
            writeFile(copy, "{ torn");
        }
        const QByteArray bytes = readFile(copy);
        AppModel& model = *h.model;
        QStringList offered;
        recordOffers(model, offered);
        model.projectDocument().openProject(file, AppLanguage::english);
        ASSERT_EQ(offered, QStringList{copy});
        {
            const ReadOnlyRecoveryFolder readOnly(h);
            if (damaged) {
                model.projectDocument().recoverPendingChanges();
                EXPECT_EQ(model.mainWindow().errorMessage(),
                          OrsanProjectError::notJSON().description());
            } else {
                model.projectDocument().discardPendingRecovery();
            }
            EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);
        }
        // Nor at the next opening in this run, though the folder may be written again.
        model.projectDocument().openProject(file, AppLanguage::english);
        EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);
        EXPECT_EQ(offered, QStringList{copy});
        EXPECT_EQ(readFile(copy), bytes);
        EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneHour);

        h.model.reset();
        h.make().projectDocument().openProject(file, AppLanguage::english);
        EXPECT_EQ(h.model->projectDocument().pendingRecoveryURL(), copy);
    }
}

// A pipe where a copy or its owner record should be (the user's own folder may hold anything)
// holds neither the opening, the answer nor the save: each reads regular files only, without
// waiting. A pipe as the copy is a copy that cannot be read.
TEST(ProjectDocumentServiceRecoveryTest, APipeInPlaceOfACopyOrItsOwnerRecordHoldsNothing) {
    for (const bool asCopy : {false, true}) {
        SCOPED_TRACE(asCopy ? "the copy" : "its owner record");
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        const OrsanProject project = crashAfterACopy(h, file);
        const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
        const QString pipe = asCopy ? copy : ProjectRecoveryStore::ownerRecordPath(copy);
        ASSERT_TRUE(QFile::remove(pipe));
        NonRegularFiles::make(NonRegularFiles::Kind::fifo, pipe);
        AppModel& model = *h.model;
        const NonRegularFiles::PipeRelease release(pipe);

        model.projectDocument().openProject(file, AppLanguage::english);
        ASSERT_EQ(model.projectDocument().pendingRecoveryURL(), copy);
        model.projectDocument().recoverPendingChanges();
        if (asCopy) {
            EXPECT_EQ(model.mainWindow().errorMessage(),
                      QStringLiteral("The recovery copy “%1” couldn’t be read: “%1” is not a "
                                     "regular file.")
                          .arg(QFileInfo(copy).fileName()));
            EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneHour);
        } else {
            EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneMinute);
        }
        EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);
        model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
        ASSERT_TRUE(model.projectDocument().saveDocument());
        EXPECT_EQ(readProject(file).session.navigatorSnap, PictureNavigatorSnap::tenMinutes);
        EXPECT_FALSE(release.released()) << "a reader waited on the pipe";
    }
}

namespace {

// Every write of a recovery copy calls `look` as it begins and just before the copy takes its
// name, while the guard lives.
class LookInsideWrites {
public:
    explicit LookInsideWrites(ProjectRecoveryStore::WriteObserver look) {
        ProjectRecoveryStore::setWriteObserver(std::move(look));
    }
    ~LookInsideWrites() { ProjectRecoveryStore::setWriteObserver({}); }
    LookInsideWrites(const LookInsideWrites&) = delete;
    LookInsideWrites& operator=(const LookInsideWrites&) = delete;
};

} // namespace

// Recovering replaces the open work. When another instance lets go of a copy while this one's
// work is unsaved, the offer waits until that work is saved: whatever the user answers in the
// meantime (one Return answers Recover), this instance's changes stay. Once saved, the other's
// work is offered, though older than the save, and recovering it loses nothing.
TEST(ProjectDocumentServiceRecoveryTest, ACopyLetGoWhileTheWorkIsUnsavedIsOfferedAfterTheSave) {
    Harness h;
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = writeProject(file, distinctSession());
    setModified(file, QDateTime::currentDateTimeUtc().addSecs(-60));
    const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
    auto second =
        std::make_unique<AppModel>(h.defaults, h.standard, h.panels, h.motion, h.options());
    AppModel& first = h.make();
    first.projectDocument().openProject(file, AppLanguage::english);
    first.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    ASSERT_TRUE(first.projectDocument().writeRecoveryBeforeQuitting());
    second->projectDocument().openProject(file, AppLanguage::english);
    second->settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    expectCopyOf(h, *second, t0);

    // The first quits; the second's user answers whatever is asked with Recover.
    h.model.reset();
    for (int tick = 1; tick <= 3; ++tick) {
        second->projectDocument().autosaveIfDue(t0.addMSecs(50 * tick));
        if (second->projectDocument().pendingRecoveryURL()) {
            second->projectDocument().recoverPendingChanges();
        }
    }
    settle();
    EXPECT_EQ(second->settings().pictureNavigatorSnap(), PictureNavigatorSnap::tenMinutes);
    EXPECT_TRUE(second->projectDocument().document()->hasUnsavedChanges);
    EXPECT_EQ(readProject(copy).session.navigatorSnap, PictureNavigatorSnap::oneMinute);

    // Saved, the second's work is in its file: the first's is offered now, as a quit's.
    ASSERT_TRUE(second->projectDocument().saveDocument());
    EXPECT_EQ(readProject(file).session.navigatorSnap, PictureNavigatorSnap::tenMinutes);
    second->projectDocument().autosaveIfDue(t0.addSecs(1));
    ASSERT_EQ(second->projectDocument().pendingRecoveryURL(), copy);
    EXPECT_TRUE(second->projectDocument().pendingRecoveryWasWrittenAtQuit());
    second->projectDocument().recoverPendingChanges();
    EXPECT_EQ(second->settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneMinute);
    EXPECT_EQ(readProject(file).session.navigatorSnap, PictureNavigatorSnap::tenMinutes);
}

// Two instances are offered one crash copy. The first to answer Recover holds it and copies its
// work there; the second's Recover gets the same work, but its copies go to a file of their own,
// never over the first's. A launch after both crashed offers both, the oldest first.
TEST(ProjectDocumentServiceRecoveryTest, ASecondRecoverOfOneCopyNeverWritesOverTheFirsts) {
    Harness h;
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = crashAfterACopy(h, file);
    const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
    AppModel& second = *h.model;
    auto third =
        std::make_unique<AppModel>(h.defaults, h.standard, h.panels, h.motion, h.options());
    second.projectDocument().openProject(file, AppLanguage::english);
    third->projectDocument().openProject(file, AppLanguage::english);
    ASSERT_EQ(second.projectDocument().pendingRecoveryURL(), copy);
    ASSERT_EQ(third->projectDocument().pendingRecoveryURL(), copy);
    second.projectDocument().recoverPendingChanges();
    third->projectDocument().recoverPendingChanges();
    EXPECT_EQ(second.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneMinute);
    EXPECT_EQ(third->settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneMinute);
    const QByteArray recovered = readFile(copy);

    third->settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
    const QDateTime t0 = QDateTime::currentDateTimeUtc();
    expectCopyOf(h, *third, t0);
    EXPECT_EQ(readFile(copy), recovered);
    const QStringList copies = recoveryFiles(h);
    ASSERT_EQ(copies.size(), 2) << copies.join(u' ').toStdString();
    const QString own = copies.front() == copy ? copies.back() : copies.front();
    EXPECT_EQ(readProject(own).session.navigatorSnap, PictureNavigatorSnap::tenMinutes);

    // The first to answer goes on copying its work to the copy it holds.
    second.settings().updatePictureAdjustments(0.3, std::nullopt, std::nullopt);
    expectCopyOf(h, second, t0);
    EXPECT_EQ(readProject(copy).session.picture.brightness, 0.3);
    EXPECT_EQ(readProject(own).session.navigatorSnap, PictureNavigatorSnap::tenMinutes);

    third.reset();
    h.model.reset();
    setModified(file, QDateTime::currentDateTimeUtc().addSecs(-120));
    EXPECT_EQ(offeredInTurn(h.make(), file), (QStringList{own, copy}));
}

// A quitting instance holds its copy until its last copy has taken its name. Another instance
// looking in the midst of that write (its tick, its save) sees the copy held: it neither offers
// it (as a crash's, the quit record being gone meanwhile) nor deletes it or its owner record.
// Once the first has gone, its copy is offered as a quit's.
TEST(ProjectDocumentServiceRecoveryTest, AQuittingInstanceHoldsItsCopyThroughItsLastWrite) {
    Harness h;
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = writeProject(file, distinctSession());
    setModified(file, QDateTime::currentDateTimeUtc().addSecs(-60));
    const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
    const QString owner = ProjectRecoveryStore::ownerRecordPath(copy);
    auto second =
        std::make_unique<AppModel>(h.defaults, h.standard, h.panels, h.motion, h.options());
    AppModel& first = h.make();
    first.projectDocument().openProject(file, AppLanguage::english);
    first.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    expectCopyAt(h, QDateTime::currentDateTimeUtc(), project.projectID, 1);
    second->projectDocument().openProject(file, AppLanguage::english);
    ASSERT_EQ(second->projectDocument().pendingRecoveryURL(), std::nullopt);
    first.settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);

    // The second instance looks as the quit's write begins, and again just before the last copy
    // takes its name: each time it ticks, then saves its project.
    std::vector<ProjectRecoveryStore::WriteStage> looked;
    {
        const LookInsideWrites look(
            [&](ProjectRecoveryStore::WriteStage stage, const QString& target) {
                if (target != copy) {
                    return;
                }
                looked.push_back(stage);
                EXPECT_TRUE(FileLock::isHeld(copy));
                second->projectDocument().autosaveIfDue(QDateTime::currentDateTimeUtc());
                EXPECT_EQ(second->projectDocument().pendingRecoveryURL(), std::nullopt);
                EXPECT_TRUE(second->projectDocument().saveDocument());
                EXPECT_TRUE(QFileInfo::exists(copy));
                EXPECT_TRUE(QFileInfo::exists(owner));
            });
        ASSERT_TRUE(first.projectDocument().writeRecoveryBeforeQuitting());
    }
    ASSERT_EQ(looked, (std::vector{ProjectRecoveryStore::WriteStage::beginning,
                                   ProjectRecoveryStore::WriteStage::beforeRename}));
    EXPECT_TRUE(FileLock::isHeld(copy));
    second->projectDocument().autosaveIfDue(QDateTime::currentDateTimeUtc());
    EXPECT_EQ(second->projectDocument().pendingRecoveryURL(), std::nullopt);

    h.model.reset();
    second->projectDocument().autosaveIfDue(QDateTime::currentDateTimeUtc());
    ASSERT_EQ(second->projectDocument().pendingRecoveryURL(), copy);
    EXPECT_TRUE(second->projectDocument().pendingRecoveryWasWrittenAtQuit());
    EXPECT_EQ(readFile(owner), QFileInfo(file).canonicalFilePath().toUtf8());
    second->projectDocument().recoverPendingChanges();
    EXPECT_EQ(second->settings().pictureNavigatorSnap(), PictureNavigatorSnap::tenMinutes);
    EXPECT_EQ(second->projectDocument().document()->url, file);
}

// A hung instance does not answer a launch, which then runs as a second instance; its user works
// there and saves, then ends the hung one. The hung one's copy, though older than the saved
// file, holds work the save never saw: it is offered once free, in the saver's run or at the
// next launch.
TEST(ProjectDocumentServiceRecoveryTest, AStuckInstancesCopyIsOfferedWhateverTheOtherSaved) {
    for (const bool saverRuns : {true, false}) {
        SCOPED_TRACE(saverRuns ? "the saver still runs" : "at the next launch");
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        const OrsanProject project = writeProject(file, distinctSession());
        setModified(file, QDateTime::currentDateTimeUtc().addSecs(-60));
        const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
        auto second =
            std::make_unique<AppModel>(h.defaults, h.standard, h.panels, h.motion, h.options());
        AppModel& stuck = h.make();
        stuck.projectDocument().openProject(file, AppLanguage::english);
        stuck.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
        expectCopyAt(h, QDateTime::currentDateTimeUtc(), project.projectID, 1);
        setModified(copy, QDateTime::currentDateTimeUtc().addSecs(-30));
        const QByteArray stuckWork = readFile(copy);

        second->projectDocument().openProject(file, AppLanguage::english);
        ASSERT_EQ(second->projectDocument().pendingRecoveryURL(), std::nullopt);
        second->settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
        expectCopyOf(h, *second, QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(second->projectDocument().saveDocument());
        EXPECT_EQ(readFile(copy), stuckWork);
        if (!saverRuns) {
            second.reset();
        }

        // The user ends the hung instance.
        h.model.reset();
        if (saverRuns) {
            second->projectDocument().autosaveIfDue(QDateTime::currentDateTimeUtc());
        } else {
            h.make().projectDocument().openProject(file, AppLanguage::english);
        }
        AppModel& looking = saverRuns ? *second : *h.model;
        ASSERT_EQ(looking.projectDocument().pendingRecoveryURL(), copy);
        EXPECT_FALSE(looking.projectDocument().pendingRecoveryWasWrittenAtQuit());
        looking.projectDocument().recoverPendingChanges();
        EXPECT_EQ(looking.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneMinute);
        EXPECT_EQ(readProject(file).session.navigatorSnap, PictureNavigatorSnap::tenMinutes);
        finishBackgroundWork();
    }
}

namespace {

// Another instance of the program in a process of its own (project_instance) over the harness's
// recovery folder.
class OtherInstance : public ProjectInstanceProcess {
public:
    // With killAfterRenameOnto, the process dies right after it renames a file onto that path.
    OtherInstance(const Harness& h, const QString& name, const QString& killAfterRenameOnto = {})
        : ProjectInstanceProcess(h.dir.filePath(name), recoveryFolder(h),
                                 killOptions(killAfterRenameOnto)) {}

    // Opens the project file and changes the picture's brightness to work, then waits for the
    // tick's copy of it.
    void copyWork(const QString& file, double work) {
        EXPECT_TRUE(ask(QStringLiteral("open ") + file).startsWith(QStringLiteral("brightness")));
        EXPECT_TRUE(ask(QStringLiteral("brightness %1").arg(work))
                        .startsWith(QStringLiteral("brightness")));
        EXPECT_TRUE(ask(QStringLiteral("copy")).startsWith(QStringLiteral("written")));
    }

private:
    static Options killOptions(const QString& killAfterRenameOnto) {
        Options options;
        if (!killAfterRenameOnto.isEmpty()) {
            options.environment.emplace_back(QStringLiteral("ORSAN_TEST_KILL_AFTER_RENAME_ONTO"),
                                             killAfterRenameOnto);
        }
        return options;
    }
};

// Where the work of one brightness is: "memory" while the model holds it, and the project file
// or recovery copies that hold it, by file name.
QStringList whereIsWork(double brightness, const AppModel& model, const Harness& h,
                        const QString& file) {
    QStringList holders;
    if (model.settings().pictureAdjustments().brightness == brightness) {
        holders << QStringLiteral("memory");
    }
    for (const QString& path : QStringList{file} + recoveryFiles(h)) {
        const auto project = OrsanProject::decode(readFile(path), path);
        if (project && project->session.picture.brightness == brightness) {
            holders << QFileInfo(path).fileName();
        }
    }
    return holders;
}

void setBrightness(AppModel& model, double brightness) {
    model.settings().updatePictureAdjustments(brightness, std::nullopt, std::nullopt);
}

} // namespace

// Two instances hold copies of one project (works 0.41 and 0.42) when a third opens it. Once
// they are gone, the third's user answers every offer with Recover (one Return): the first
// recovered work is unsaved, so the next copy is offered only after it is saved, and neither is
// lost. The same at a launch after both crashed.
TEST(ProjectDocumentServiceRecoveryTest, ASecondRecoverNeverLosesTheWorkTheFirstRecovered) {
    // Each case on its own: a failed assertion ends only its case.
    const auto run = [](bool atLaunch) {
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        (void)writeProject(file, distinctSession());
        setModified(file, QDateTime::currentDateTimeUtc().addSecs(-60));
        OtherInstance first(h, QStringLiteral("First"));
        OtherInstance second(h, QStringLiteral("Second"));
        first.copyWork(file, 0.41);
        second.copyWork(file, 0.42);
        if (atLaunch) {
            first.kill();
            second.kill();
        }
        AppModel& model = h.make();
        model.projectDocument().openProject(file, AppLanguage::english);
        if (!atLaunch) {
            EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);
            first.quit();
            second.quit();
            setBrightness(model, 0.5);
            ASSERT_TRUE(model.projectDocument().saveDocument());
        }
        for (int tick = 0; tick < 4; ++tick) {
            model.projectDocument().autosaveIfDue(QDateTime::currentDateTimeUtc());
            if (model.projectDocument().pendingRecoveryURL()) {
                model.projectDocument().recoverPendingChanges();
            }
        }
        EXPECT_FALSE(whereIsWork(0.41, model, h, file).isEmpty()) << "the first recovered work";
        EXPECT_FALSE(whereIsWork(0.42, model, h, file).isEmpty());
        EXPECT_EQ(model.settings().pictureAdjustments().brightness, 0.41);
        EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);

        // Saved, the other copy is offered, and recovering it loses nothing either.
        ASSERT_TRUE(model.projectDocument().saveDocument());
        model.projectDocument().autosaveIfDue(QDateTime::currentDateTimeUtc());
        ASSERT_TRUE(model.projectDocument().pendingRecoveryURL().has_value());
        model.projectDocument().recoverPendingChanges();
        EXPECT_EQ(model.settings().pictureAdjustments().brightness, 0.42);
        EXPECT_EQ(readProject(file).session.picture.brightness, 0.41);
        finishBackgroundWork();
    };
    for (const bool atLaunch : {false, true}) {
        SCOPED_TRACE(atLaunch ? "a launch after two crashes"
                              : "two instances quit, the third saved");
        run(atLaunch);
    }
}

// Another instance holds a copy of the project (work 0.41) while this one saves it. That copy
// outlives the save and is offered: the save is killed right after the project file took its new
// content, or the recovery folder is read-only while it saves (and writable again before the
// holder is killed), which stops no save.
TEST(ProjectDocumentServiceRecoveryTest, ACopyAnotherInstanceHeldOutlivesASaveCutShort) {
    const auto run = [](bool killed) {
        Harness h;
        // A folder everyone may write, so that the saver may save as another user.
        const QString projects = h.dir.filePath(QStringLiteral("Projects"));
        ASSERT_TRUE(QDir().mkpath(projects));
        ASSERT_EQ(::chmod(QFile::encodeName(projects).constData(), 0777), 0);
        const QString file = QDir(projects).filePath(QStringLiteral("Reel.orsan"));
        (void)writeProject(file, distinctSession());
        ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);
        setModified(file, QDateTime::currentDateTimeUtc().addSecs(-60));
        OtherInstance holder(h, QStringLiteral("Holder"));
        holder.copyWork(file, 0.41);

        if (killed) {
            OtherInstance saver(h, QStringLiteral("Saver"), file);
            EXPECT_TRUE(saver.ask(QStringLiteral("open ") + file).endsWith(QStringLiteral("none")));
            EXPECT_TRUE(
                saver.ask(QStringLiteral("brightness 0.5")).contains(QStringLiteral("unsaved 1")));
            EXPECT_EQ(saver.ask(QStringLiteral("save")), QStringLiteral("ended"));
            EXPECT_EQ(readProject(file).session.picture.brightness, 0.5);
        } else {
            AppModel& saver = h.make();
            saver.projectDocument().openProject(file, AppLanguage::english);
            setBrightness(saver, 0.5);
            const ReadOnlyRecoveryFolder readOnly(h);
            // Nothing needs writing in the recovery folder for the copy to outlive the save.
            ASSERT_TRUE(saver.projectDocument().saveDocument());
            EXPECT_FALSE(saver.projectDocument().document()->hasUnsavedChanges);
            EXPECT_EQ(saver.mainWindow().errorMessage(), std::nullopt);
            EXPECT_EQ(readProject(file).session.picture.brightness, 0.5);
        }
        holder.kill();

        auto next =
            std::make_unique<AppModel>(h.defaults, h.standard, h.panels, h.motion, h.options());
        next->projectDocument().openProject(file, AppLanguage::english);
        ASSERT_TRUE(next->projectDocument().pendingRecoveryURL().has_value());
        EXPECT_EQ(
            readProject(*next->projectDocument().pendingRecoveryURL()).session.picture.brightness,
            0.41);
        next->projectDocument().recoverPendingChanges();
        EXPECT_EQ(next->settings().pictureAdjustments().brightness, 0.41);
        finishBackgroundWork();
    };
    for (const bool killed : {true, false}) {
        SCOPED_TRACE(killed ? "the saver killed after its rename" : "a read-only recovery folder");
        run(killed);
    }
}

// Two live instances on one saved project; the other one's copy (work 0.41) was made after this
// one opened the project, and the other has quit or crashed since. This one's first copy goes
// beside it, and this one's save keeps the copy the other left beside its own: the other's work
// is offered once this one's is saved.
TEST(ProjectDocumentServiceRecoveryTest, ACopyAnotherInstanceWroteIsNeitherWrittenOverNorDeleted) {
    struct Case {
        const char* name;
        // This instance copies its work before the other does (the other's goes beside it),
        // and then saves; or copies its work only once the other is gone.
        bool copiesFirst;
        bool otherQuits;
    };
    const Case cases[] = {
        {"first copy after the other quit", false, true},
        {"first copy after the other crashed", false, false},
        {"save after the other quit", true, true},
        {"save after the other crashed", true, false},
    };
    const auto run = [](const Case& c) {
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        (void)writeProject(file, distinctSession());
        setModified(file, QDateTime::currentDateTimeUtc().addSecs(-60));
        AppModel& model = h.make();
        model.projectDocument().openProject(file, AppLanguage::english);
        setBrightness(model, 0.5);
        const QDateTime t0 = QDateTime::currentDateTimeUtc();
        if (c.copiesFirst) {
            expectCopyOf(h, model, t0);
        }
        {
            OtherInstance other(h, QStringLiteral("Other"));
            other.copyWork(file, 0.41);
            if (c.otherQuits) {
                other.quit();
            }
        }
        if (c.copiesFirst) {
            ASSERT_TRUE(model.projectDocument().saveDocument());
        } else {
            expectCopyOf(h, model, t0);
        }
        const QStringList holders = whereIsWork(0.41, model, h, file);
        ASSERT_EQ(holders.size(), 1) << holders.join(u' ').toStdString();

        // Once this instance's work is saved, the other's is offered.
        if (!c.copiesFirst) {
            ASSERT_TRUE(model.projectDocument().saveDocument());
        }
        model.projectDocument().autosaveIfDue(t0.addMSecs(50));
        ASSERT_TRUE(model.projectDocument().pendingRecoveryURL().has_value());
        EXPECT_EQ(QFileInfo(*model.projectDocument().pendingRecoveryURL()).fileName(),
                  holders.front());
        model.projectDocument().recoverPendingChanges();
        EXPECT_EQ(model.settings().pictureAdjustments().brightness, 0.41);
        EXPECT_EQ(readProject(file).session.picture.brightness, 0.5);
        finishBackgroundWork();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

// A copy is judged by the work it holds, never by its date. At the opening, a copy whose work the
// file holds goes unoffered though newer than the file, and one whose work it lacks is offered
// though older; the copies come in the order they were written, whatever their dates. After a
// save, a copy whose work the saved file lacks is offered though older than the save.
TEST(ProjectDocumentServiceRecoveryTest, ACopyIsJudgedByTheWorkItHoldsNotByItsDate) {
    Harness h;
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    // The crash copy holds the one-minute snap; the file is dated a minute back.
    const OrsanProject project = crashAfterACopy(h, file);
    const QString crashCopy = recoveryCopy(recoveryFolder(h), project.projectID);
    const auto writeBeside = [&](const OrsanProject& work, int secondsFromNow) {
        const QString copy =
            ProjectRecoveryStore::waitingCopyPath(project.projectID, recoveryFolder(h), file);
        EXPECT_TRUE(ProjectRecoveryStore::write(work, recoveryFolder(h), file,
                                                ProjectRecoveryStore::Occasion::whileRunning, copy)
                        .has_value());
        setModified(copy, QDateTime::currentDateTimeUtc().addSecs(secondsFromNow));
        return copy;
    };
    const QString sameWork = writeBeside(project, 120);
    OrsanProject other = project;
    other.session.navigatorSnap = PictureNavigatorSnap::tenMinutes;
    const QString otherWork = writeBeside(other, -120);

    AppModel& model = *h.model;
    model.projectDocument().openProject(file, AppLanguage::english);
    EXPECT_FALSE(QFileInfo::exists(sameWork));
    ASSERT_EQ(model.projectDocument().pendingRecoveryURL(), crashCopy);
    model.projectDocument().recoverPendingChanges();
    EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneMinute);

    ASSERT_TRUE(model.projectDocument().saveDocument());
    model.projectDocument().autosaveIfDue(QDateTime::currentDateTimeUtc());
    ASSERT_EQ(model.projectDocument().pendingRecoveryURL(), otherWork);
    model.projectDocument().recoverPendingChanges();
    EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::tenMinutes);
    finishBackgroundWork();
}

namespace {

// Dates the file as `touch -d` does: as a file server whose clock differs from this machine's.
void touchDated(const QString& path, const QString& when) {
    QProcess touch;
    touch.start(QStringLiteral("touch"), {QStringLiteral("-d"), when, path});
    ASSERT_TRUE(touch.waitForFinished(30'000));
    ASSERT_EQ(touch.exitCode(), 0) << touch.readAllStandardError().toStdString();
}

} // namespace

// A project on a file server whose clock runs ten minutes ahead of the workstation, or behind it:
// the project file is dated by the server, the recovery copies by the workstation. A copy is
// deleted unoffered only when the file holds its work, whatever the dates: a crash copy of work
// the file lacks is offered; the copy a save killed after its rename left behind, whose work the
// file holds, goes without a question.
TEST(ProjectDocumentServiceRecoveryTest, ACopyIsDeletedUnofferedOnlyWhenTheFileHoldsItsWork) {
    struct Case {
        const char* name;
        const char* serverDate;
        bool fileHoldsTheCopysWork;
    };
    const Case cases[] = {
        {"server ahead, a crash copy", "+10 minutes", false},
        {"server behind, a crash copy", "10 minutes ago", false},
        {"server ahead, the copy of a save", "+10 minutes", true},
        {"server behind, the copy of a save", "10 minutes ago", true},
    };
    // Each case on its own: a failed assertion ends only its case.
    const auto run = [](const Case& c) {
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        const OrsanProject project = writeProject(file, distinctSession());
        const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
        {
            OtherInstance other(h, QStringLiteral("Other"),
                                c.fileHoldsTheCopysWork ? file : QString());
            other.copyWork(file, 0.41);
            if (c.fileHoldsTheCopysWork) {
                EXPECT_EQ(other.ask(QStringLiteral("save")), QStringLiteral("ended"));
                EXPECT_EQ(readProject(file).session.picture.brightness, 0.41);
            }
        }
        ASSERT_TRUE(QFileInfo::exists(copy));
        touchDated(file, QString::fromLatin1(c.serverDate));

        AppModel& model = h.make();
        model.projectDocument().openProject(file, AppLanguage::english);
        if (c.fileHoldsTheCopysWork) {
            EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);
            EXPECT_TRUE(recoveryFiles(h).isEmpty());
        } else {
            ASSERT_EQ(model.projectDocument().pendingRecoveryURL(), copy);
            model.projectDocument().recoverPendingChanges();
            EXPECT_EQ(model.settings().pictureAdjustments().brightness, 0.41);
        }
        finishBackgroundWork();
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        run(c);
    }
}

// A project folder duplicated ("Reel 1 v3" and "Reel 1 copy v3": one identity, one file name),
// both open in instances that crash; the duplicate's folder is renamed before it is opened again.
// Each project is offered its own work, whichever opens first.
TEST(ProjectDocumentServiceRecoveryTest, ADuplicatedFolderRenamedAfterACrashKeepsItsCopies) {
    const auto run = [](bool renamedOpensFirst) {
        Harness h;
        const QString original = h.dir.filePath(QStringLiteral("Reel 1 v3/Reel.orsan"));
        const QString duplicate = h.dir.filePath(QStringLiteral("Reel 1 copy v3/Reel.orsan"));
        const QString renamed = h.dir.filePath(QStringLiteral("Reel 1 copy v4/Reel.orsan"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(original).path()));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(duplicate).path()));
        (void)writeProject(original, distinctSession());
        ASSERT_TRUE(QFile::copy(original, duplicate));
        {
            OtherInstance first(h, QStringLiteral("First"));
            OtherInstance second(h, QStringLiteral("Second"));
            first.copyWork(original, 0.41);
            second.copyWork(duplicate, 0.42);
        }
        ASSERT_TRUE(QDir().rename(QFileInfo(duplicate).path(), QFileInfo(renamed).path()));

        AppModel& model = h.make();
        const auto offeredWork = [&](const QString& file) -> std::optional<double> {
            model.projectDocument().openProject(file, AppLanguage::english);
            if (!model.projectDocument().pendingRecoveryURL()) {
                return std::nullopt;
            }
            model.projectDocument().recoverPendingChanges();
            const double work = model.settings().pictureAdjustments().brightness;
            // Saved, so that opening the other project asks nothing.
            EXPECT_TRUE(model.projectDocument().saveDocument());
            return work;
        };
        if (renamedOpensFirst) {
            EXPECT_EQ(offeredWork(renamed), 0.42);
            EXPECT_EQ(offeredWork(original), 0.41);
        } else {
            EXPECT_EQ(offeredWork(original), 0.41);
            EXPECT_EQ(offeredWork(renamed), 0.42);
        }
        finishBackgroundWork();
    };
    for (const bool renamedOpensFirst : {true, false}) {
        SCOPED_TRACE(renamedOpensFirst ? "the renamed duplicate first" : "the original first");
        run(renamedOpensFirst);
    }
}

namespace {

// A project in "Reel 1" and a duplicate the user made by copying its file to "Reel 1 copy" (one
// identity), with a folder "Elsewhere" to move a file to.
struct ProjectAndDuplicate {
    QString original;
    QString duplicate;
};

ProjectAndDuplicate projectAndDuplicate(const QTemporaryDir& dir) {
    ProjectAndDuplicate made{dir.filePath(QStringLiteral("Reel 1/Reel.orsan")),
                             dir.filePath(QStringLiteral("Reel 1 copy/Reel.orsan"))};
    EXPECT_TRUE(QDir().mkpath(QFileInfo(made.original).path()));
    EXPECT_TRUE(QDir().mkpath(QFileInfo(made.duplicate).path()));
    EXPECT_TRUE(QDir().mkpath(dir.filePath(QStringLiteral("Elsewhere"))));
    (void)writeProject(made.original, distinctSession());
    EXPECT_TRUE(QFile::copy(made.original, made.duplicate));
    return made;
}

// What becomes of a project's file after its instance crashed.
enum class Fate { movedElsewhere, renamedInItsFolder, deleted };

// Where the file is after its fate: none where it was deleted.
QString befall(const QTemporaryDir& dir, const QString& file, Fate fate) {
    QString now;
    switch (fate) {
    case Fate::movedElsewhere:
        now = dir.filePath(QStringLiteral("Elsewhere/Reel.orsan"));
        break;
    case Fate::renamedInItsFolder:
        now = dir.filePath(QStringLiteral("Reel 1/Reel v2.orsan"));
        break;
    case Fate::deleted:
        break;
    }
    EXPECT_TRUE(now.isEmpty() ? QFile::remove(file) : QFile::rename(file, now));
    return now;
}

} // namespace

// A project duplicated by copying its file (one identity), both files open in instances: the
// duplicate's work is saved, the original's instance crashes. The original is then moved, renamed
// or deleted, and the duplicate opened first. The original's crash work is never taken for the
// duplicate's own: it is offered apart from the duplicate's file (Recover opens it with no file, so
// that Save asks where) or, left, stays for its own file, which finds it as its own where it lies.
TEST(ProjectDocumentServiceRecoveryTest, TheOriginalsCrashWorkIsNeverPutIntoADuplicate) {
    const struct Row {
        const char* name;
        Fate fate;
        bool recovers;
    } rows[] = {
        {"the original moved, Recover", Fate::movedElsewhere, true},
        {"the original moved, Leave", Fate::movedElsewhere, false},
        {"the original renamed, Recover", Fate::renamedInItsFolder, true},
        {"the original renamed, Leave", Fate::renamedInItsFolder, false},
        {"the original deleted, Recover", Fate::deleted, true},
        {"the original deleted, Leave", Fate::deleted, false},
    };
    constexpr double originalsWork = 0.41;
    constexpr double duplicatesWork = 0.42;
    int wrong = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        const auto [original, duplicate] = projectAndDuplicate(h.dir);
        {
            OtherInstance first(h, QStringLiteral("First"));
            OtherInstance second(h, QStringLiteral("Second"));
            first.copyWork(original, originalsWork);
            second.copyWork(duplicate, duplicatesWork);
            EXPECT_TRUE(second.ask(QStringLiteral("save")).contains(QStringLiteral("unsaved 0")));
        }
        const QString originalNow = befall(h.dir, original, row.fate);
        const QByteArray duplicateSaved = readFile(duplicate);

        AppModel& model = h.make();
        ProjectDocumentService& projects = model.projectDocument();
        projects.openProject(duplicate, AppLanguage::english);
        const bool offered = projects.pendingRecoveryURL().has_value();
        const bool offeredApart = projects.pendingRecoveryApartFrom().has_value();
        if (offered && row.recovers) {
            projects.recoverPendingChanges();
            // Save: asked where (the panel, cancelled here), never into the duplicate.
            (void)projects.save(AppLanguage::english);
        } else if (offered) {
            projects.discardPendingRecovery();
        }
        const bool duplicateKept = readFile(duplicate) == duplicateSaved;
        const bool inMemory = model.settings().pictureAdjustments().brightness == originalsWork;
        bool inACopy = false;
        for (const QString& copy : recoveryFiles(h)) {
            const auto project = OrsanProject::decode(readFile(copy), copy);
            inACopy = inACopy || (project && project->session.picture.brightness == originalsWork);
        }
        // Left, the work is the original's own where it lies now.
        bool reachedItsFile = true;
        if (!originalNow.isEmpty() && !inMemory) {
            projects.openProject(originalNow, AppLanguage::english);
            reachedItsFile = projects.pendingRecoveryURL().has_value() &&
                             !projects.pendingRecoveryApartFrom().has_value();
            if (reachedItsFile) {
                projects.recoverPendingChanges();
                reachedItsFile =
                    projects.saveDocument() &&
                    readProject(originalNow).session.picture.brightness == originalsWork &&
                    !projects.document()->hasUnsavedChanges;
            }
        }
        const bool ok = offered && offeredApart && duplicateKept && (inMemory || inACopy) &&
                        (row.recovers ? inMemory : inACopy) && reachedItsFile;
        wrong += ok ? 0 : 1;
        std::printf("%-32s %s; the duplicate %s; the original's work %s%s%s\n", row.name,
                    !offered       ? "nothing offered"
                    : offeredApart ? "offered apart"
                                   : "offered as the duplicate's own",
                    duplicateKept ? "kept" : "REPLACED",
                    inMemory  ? "open"
                    : inACopy ? "kept in its copy"
                              : "LOST",
                    originalNow.isEmpty() || inMemory
                        ? ""
                        : (reachedItsFile ? ", reaches its file" : ", NOT REACHING ITS FILE"),
                    ok ? "" : "  WRONG");
        EXPECT_TRUE(ok);
        finishBackgroundWork();
    }
    std::printf("of %zu rows, %d wrong\n", std::size(rows), wrong);
}

// A program ended inside the write of a copy, at the rename of the copy's owner record or of the
// copy itself, leaves the copy complete under its temporary name and perhaps the record's
// temporary file. The next start keeps the copy's work under a name of its own, which the project
// offers, and removes the record's temporary file; one another program is at work on stays.
TEST(ProjectDocumentServiceRecoveryTest, AProgramEndedInsideACopysWriteLeavesNoStrayFile) {
    const auto run = [](bool atTheOwnerRecord) {
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        const OrsanProject project = writeProject(file, distinctSession());
        const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
        const QString ownerRecord = ProjectRecoveryStore::ownerRecordPath(copy);
        {
            ProjectInstanceProcess::Options options;
            options.environment.emplace_back(QStringLiteral("ORSAN_TEST_KILL_BEFORE_RENAME_ONTO"),
                                             atTheOwnerRecord ? ownerRecord : copy);
            ProjectInstanceProcess ended(h.dir.filePath(QStringLiteral("Ended")), recoveryFolder(h),
                                         options);
            EXPECT_TRUE(
                ended.ask(QStringLiteral("open ") + file).contains(QStringLiteral("document 1")));
            (void)ended.ask(QStringLiteral("brightness 0.41"));
            EXPECT_EQ(ended.ask(QStringLiteral("copy")), QStringLiteral("ended"));
        }
        const auto hidden = [&] {
            return QDir(recoveryFolder(h))
                .entryList({QStringLiteral(".*")}, QDir::Files | QDir::Hidden);
        };
        ASSERT_FALSE(hidden().isEmpty());
        // A record another program is writing: held.
        const QString inUse =
            QDir(recoveryFolder(h))
                .filePath(QStringLiteral(".") + QFileInfo(ownerRecord).fileName() +
                          QStringLiteral(".InUse1"));
        writeFile(inUse, QFile::encodeName(file));
        const std::optional<FileLock> held = FileLock::hold(inUse);
        ASSERT_TRUE(held.has_value());

        AppModel& model = h.make();
        model.projectDocument().offerRecoveryOfNeverSavedProject();
        EXPECT_EQ(hidden(), QStringList{QFileInfo(inUse).fileName()});
        EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);
        model.projectDocument().openProject(file, AppLanguage::english);
        ASSERT_TRUE(model.projectDocument().pendingRecoveryURL().has_value());
        model.projectDocument().recoverPendingChanges();
        EXPECT_EQ(model.settings().pictureAdjustments().brightness, 0.41);
        finishBackgroundWork();
    };
    for (const bool atTheOwnerRecord : {true, false}) {
        SCOPED_TRACE(atTheOwnerRecord ? "ended at the owner record's rename"
                                      : "ended at the copy's rename");
        run(atTheOwnerRecord);
    }
}

// A project file that does not read, with no save of it cut short beside it, opens from the
// copy of its project written last: unsaved, the error saying what does not read, where the open
// work came from and where the file's own bytes are kept, in the user's language. Saved, the file
// reads again, the copy goes and the bytes that did not read stay where the error said.
TEST(ProjectDocumentServiceRecoveryTest, AProjectThatDoesNotReadOpensFromItsNewestCopy) {
    const struct {
        AppLanguage language;
        const char* message;
    } cases[] = {
        {AppLanguage::english,
         "This is not a Orsan project file. The work Orsan last copied for recovery of "
         "“Reel.orsan” is open in its place, and what the file holds now is kept in "
         "“Reel.orsan.unreadable”. Save it to put it back in the file."},
        {AppLanguage::russian,
         "Это не файл проекта Orsan. Вместо файла «Reel.orsan» открыта работа, которую Orsan "
         "последней скопировал для восстановления, а то, что сейчас в файле, сохранено в "
         "«Reel.orsan.unreadable». Сохраните её, чтобы вернуть в файл."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        const OrsanProject project = crashAfterACopy(h, file);
        const QString copy = recoveryCopy(recoveryFolder(h), project.projectID);
        const QByteArray refused = readFile(file).left(200);
        writeFile(file, refused);

        AppModel& model = *h.model;
        model.projectDocument().openProject(file, c.language);
        ASSERT_TRUE(model.projectDocument().document().has_value());
        EXPECT_EQ(model.projectDocument().document()->url, file);
        EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
        EXPECT_EQ(model.settings().pictureNavigatorSnap(), PictureNavigatorSnap::oneMinute);
        EXPECT_EQ(model.mainWindow().errorMessage(), QString::fromUtf8(c.message));
        EXPECT_EQ(model.projectDocument().pendingRecoveryURL(), std::nullopt);

        ASSERT_TRUE(model.projectDocument().saveDocument());
        EXPECT_EQ(readProject(file).session.navigatorSnap, PictureNavigatorSnap::oneMinute);
        EXPECT_FALSE(QFileInfo::exists(copy));
        EXPECT_EQ(readFile(file + QStringLiteral(".unreadable")), refused);
        finishBackgroundWork();
    }
}

// A save by another user cut short leaves its complete content beside the project, readable by
// that user alone: the project does not open, and the error names that file.
TEST(ProjectDocumentServiceRecoveryTest, ASaveCutShortThatThisUserMayNotReadIsNamed) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "switching users needs the superuser";
    }
    Harness h;
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    (void)writeProject(file, distinctSession());
    const QString beside = OrsanProjectFile::temporaryPath(file);
    writeFile(beside, readFile(file));
    writeFile(file, readFile(file).left(200));
    ASSERT_EQ(::chown(QFile::encodeName(beside).constData(), 61001, 61001), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(beside).constData(), 0600), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(h.dir.path()).constData(), 0777), 0);
    ASSERT_EQ(::chmod(QFile::encodeName(file).constData(), 0666), 0);

    AppModel& model = h.make();
    // This thread reaches files as another user while it opens the project.
    (void)::setfsgid(61002);
    (void)::setfsuid(61002);
    model.projectDocument().openProject(file, AppLanguage::english);
    (void)::setfsuid(0);
    (void)::setfsgid(0);
    EXPECT_FALSE(model.projectDocument().document().has_value());
    EXPECT_EQ(model.mainWindow().errorMessage(),
              QStringLiteral("This is not a Orsan project file. A save of “Reel.orsan” was cut "
                             "short: its complete content lies beside it in "
                             "“.Reel.orsan.orsan-writing”, which this user may not read."));
    EXPECT_TRUE(QFileInfo::exists(beside));
}

namespace {

// What a crash copy's file record (which file the copy was written for) holds, as a row leaves it.
enum class FileRecord {
    // As the copy's write left it.
    asWritten,
    // None: the release before the record was written left every copy so (its copy, its owner and
    // order records are as this version writes them).
    asThePreviousReleaseLeftIt,
    empty,
    garbage,
    // A pipe, a folder or a link to an endless device where the record should be.
    aPipe,
    aFolder,
    aLinkToAnEndlessDevice,
    // The disk the project is on came back at another device number (another order of discovery,
    // another machine): the record names the file by the device number it had, with the moment
    // the file was made, or where the file system keeps no such moment, without it.
    anotherDeviceNumber,
    anotherDeviceNumberAndNoBirthTime,
};

// The record "major:minor file-number[ birth]" as the file's disk at other device numbers gives it.
QByteArray onAnotherDevice(const QByteArray& record, bool keepsBirthTime) {
    const QList<QByteArray> fields = record.split(' ');
    const QList<QByteArray> device = fields.value(0).split(':');
    QByteArray moved = QByteArray::number(device.value(0).toLongLong() + 7) + ':' +
                       QByteArray::number(device.value(1).toLongLong() + 3) + ' ' + fields.value(1);
    if (keepsBirthTime && fields.size() > 2) {
        moved += ' ' + fields[2];
    }
    return moved;
}

void leaveRecord(const QString& copy, FileRecord kind) {
    const QString record = ProjectRecoveryStore::fileRecordPath(copy);
    ASSERT_TRUE(QFileInfo::exists(record)) << "no file record to change";
    const QByteArray written = readFile(record);
    if (kind == FileRecord::asWritten) {
        return;
    }
    ASSERT_TRUE(QFile::remove(record));
    switch (kind) {
    case FileRecord::asWritten:
    case FileRecord::asThePreviousReleaseLeftIt:
        break;
    case FileRecord::empty:
        writeFile(record, {});
        break;
    case FileRecord::garbage:
        writeFile(record, QByteArrayLiteral("\x89PNG\r\n\x1a\n not a record at all"));
        break;
    case FileRecord::aPipe:
        NonRegularFiles::make(NonRegularFiles::Kind::fifo, record);
        break;
    case FileRecord::aFolder:
        NonRegularFiles::make(NonRegularFiles::Kind::folder, record);
        break;
    case FileRecord::aLinkToAnEndlessDevice:
        NonRegularFiles::make(NonRegularFiles::Kind::endlessDevice, record);
        break;
    case FileRecord::anotherDeviceNumber:
        writeFile(record, onAnotherDevice(written, /*keepsBirthTime=*/true));
        break;
    case FileRecord::anotherDeviceNumberAndNoBirthTime:
        writeFile(record, onAnotherDevice(written, /*keepsBirthTime=*/false));
        break;
    }
}

} // namespace

// A project open in an instance that crashes once its copy is written, then moved to another
// folder or renamed in its own. Wherever the copy's file record cannot tell which file the copy
// was written for (none, as the previous release wrote copies; empty, garbage, no file; or naming
// the file on a device number its disk no longer has), the project's identity and content do: the
// copy is of this project, the place it was written for holds the project no more, and no copy
// there is the file's own. Opened at its new place, the project offers the copy as its own, its
// work is recovered into the file and saved there, and the copy goes. So it does where the record
// names the file as it is.
TEST(ProjectDocumentServiceRecoveryTest, ACrashCopyWhoseRecordCannotTellGoesToTheMovedProject) {
    const struct Kind {
        const char* name;
        FileRecord record;
    } kinds[] = {
        {"record as written", FileRecord::asWritten},
        {"no record (previous release)", FileRecord::asThePreviousReleaseLeftIt},
        {"record empty", FileRecord::empty},
        {"record garbage", FileRecord::garbage},
        {"record a pipe", FileRecord::aPipe},
        {"record a folder", FileRecord::aFolder},
        {"record a link to /dev/zero", FileRecord::aLinkToAnEndlessDevice},
        {"another device number", FileRecord::anotherDeviceNumber},
        {"another device number, no birth time", FileRecord::anotherDeviceNumberAndNoBirthTime},
    };
    constexpr double crashedWork = 0.41;
    int rows = 0;
    int wrong = 0;
    for (const Kind& kind : kinds) {
        for (const bool moved : {true, false}) {
            const std::string name = std::string(kind.name) + (moved ? ", moved" : ", renamed");
            SCOPED_TRACE(name);
            Harness h;
            const QString original = h.dir.filePath(QStringLiteral("Reel 1/Reel.orsan"));
            const QString now = moved ? h.dir.filePath(QStringLiteral("Elsewhere/Reel.orsan"))
                                      : h.dir.filePath(QStringLiteral("Reel 1/Reel v2.orsan"));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(original).path()));
            ASSERT_TRUE(QDir().mkpath(QFileInfo(now).path()));
            const OrsanProject project = writeProject(original, distinctSession());
            {
                OtherInstance crashing(h, QStringLiteral("Crashing"));
                crashing.copyWork(original, crashedWork);
            }
            const QStringList copies = recoveryFiles(h);
            ASSERT_EQ(copies.size(), 1);
            leaveRecord(copies[0], kind.record);
            ASSERT_TRUE(QFile::rename(original, now));

            AppModel& model = h.make();
            ProjectDocumentService& projects = model.projectDocument();
            projects.openProject(now, AppLanguage::english);
            const bool offered = projects.pendingRecoveryURL().has_value();
            const bool apart = projects.pendingRecoveryApartFrom().has_value();
            bool saved = false;
            if (offered) {
                projects.recoverPendingChanges();
                saved = projects.document() && projects.document()->url == now &&
                        model.settings().pictureAdjustments().brightness == crashedWork &&
                        projects.saveDocument() &&
                        readProject(now).session.picture.brightness == crashedWork &&
                        readProject(now).projectID == project.projectID;
            }
            const bool copyGone = recoveryFiles(h).isEmpty();
            const bool ok = offered && !apart && saved && copyGone;
            ++rows;
            wrong += ok ? 0 : 1;
            std::printf("%-48s %s%s%s%s\n", name.c_str(),
                        !offered ? "nothing offered"
                        : apart  ? "offered as ANOTHER FILE's, no longer there"
                                 : "offered as its own",
                        offered && !apart ? (saved ? "; recovered into the file and saved"
                                                   : "; NOT RECOVERED INTO THE FILE")
                                          : "",
                        copyGone ? "" : "; the copy stays", ok ? "" : "  WRONG");
            EXPECT_TRUE(ok);
            finishBackgroundWork();
        }
    }
    std::printf("of %d rows, %d wrong\n", rows, wrong);
}

// A project duplicated by copying its file; the original's instance crashes with unsaved work, and
// the original is deleted, renamed in its folder or moved to another. Opened, the duplicate offers
// that work apart, and the user leaves it for its own file. The copy stays where the user can reach
// it: while the duplicate is there, it offers the copy apart again, and the original where it lies
// now takes it as its own; once no file of the project is left where Orsan can tell one (the
// original neither at its place nor renamed in its folder, the duplicate deleted), a later start
// offers the copy apart from any file. Left there too, it still goes to the original where it
// lies, or is offered at the start after, where Recover opens its work with no file.
TEST(ProjectDocumentServiceRecoveryTest, ACopyLeftForItsFileIsNeverLeftUnreachable) {
    const struct Row {
        const char* name;
        Fate original;
        bool duplicateDeleted;
        bool offeredAtStart;
    } rows[] = {
        {"original deleted, duplicate deleted", Fate::deleted, true, true},
        {"original deleted, duplicate kept", Fate::deleted, false, false},
        {"original moved, duplicate deleted", Fate::movedElsewhere, true, true},
        {"original renamed, duplicate deleted", Fate::renamedInItsFolder, true, false},
    };
    constexpr double originalsWork = 0.41;
    int wrong = 0;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        Harness h;
        const auto [original, duplicate] = projectAndDuplicate(h.dir);
        {
            OtherInstance crashing(h, QStringLiteral("Crashing"));
            crashing.copyWork(original, originalsWork);
        }
        const QString originalNow = befall(h.dir, original, row.original);

        // The duplicate offers the original's work apart; the user leaves it for its file.
        bool left = false;
        {
            AppModel& model = h.make();
            ProjectDocumentService& projects = model.projectDocument();
            projects.openProject(duplicate, AppLanguage::english);
            left = projects.pendingRecoveryApartFrom().has_value();
            if (left) {
                projects.discardPendingRecovery();
            }
            finishBackgroundWork();
            h.model.reset();
        }
        if (row.duplicateDeleted) {
            ASSERT_TRUE(QFile::remove(duplicate));
        }

        // The next start, answered with Leave, and the start after, answered with Recover.
        const auto offeredAtAStart = [&]() -> bool {
            AppModel& model = h.make();
            model.start();
            return model.projectDocument().pendingRecoveryURL().has_value() &&
                   !model.projectDocument().document().has_value();
        };
        const bool offeredAtStart = offeredAtAStart();
        if (offeredAtStart) {
            h.model->projectDocument().discardPendingRecovery();
            finishBackgroundWork();
            h.model.reset();
            h.make();
        }
        // Reached from a file of the project (the duplicate apart, else the original where it lies
        // as its own), else at the start after, which opens it with no file.
        bool reached = false;
        ProjectDocumentService& projects = h.model->projectDocument();
        if (!row.duplicateDeleted) {
            projects.openProject(duplicate, AppLanguage::english);
            reached = projects.pendingRecoveryApartFrom().has_value();
        } else if (!originalNow.isEmpty()) {
            projects.openProject(originalNow, AppLanguage::english);
            reached = projects.pendingRecoveryURL().has_value() &&
                      !projects.pendingRecoveryApartFrom().has_value();
            if (reached) {
                projects.recoverPendingChanges();
                reached = projects.document() && projects.document()->url == originalNow &&
                          h.model->settings().pictureAdjustments().brightness == originalsWork;
            }
        } else {
            h.model.reset();
            if (offeredAtAStart()) {
                ProjectDocumentService& next = h.model->projectDocument();
                next.recoverPendingChanges();
                reached = next.document() && !next.document()->url &&
                          next.document()->hasUnsavedChanges &&
                          h.model->settings().pictureAdjustments().brightness == originalsWork;
            }
        }
        const bool ok = left && offeredAtStart == row.offeredAtStart && reached;
        wrong += ok ? 0 : 1;
        std::printf("%-40s %s; at the next start %s; %s%s\n", row.name,
                    left ? "left by the duplicate" : "NOT OFFERED APART BY THE DUPLICATE",
                    offeredAtStart ? "offered" : "nothing offered",
                    reached ? "its work reached" : "ITS WORK UNREACHED", ok ? "" : "  WRONG");
        EXPECT_TRUE(ok);
        finishBackgroundWork();
    }
    std::printf("of %zu rows, %d wrong\n", std::size(rows), wrong);
}
