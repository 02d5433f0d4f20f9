/*
 * Drives the main window's error alert, recovery prompt and media search sheet against a real
 * model, and checks that each comes up and goes with the model state behind it. Recovery tests
 * first end one model as in a crash or a quit, leaving a copy on disk, then open the same project
 * in a second model and read the prompt. Answers are given as simulated clicks and keys, after
 * which both sides are checked: the model's state and the pointer the alerts return. A dismissed
 * alert is unreachable at once but destroyed only when deferred deletions run, so tests that
 * follow its end hold it in a QPointer.
 */
#include "UI/MainWindow/MainWindowAlerts.h"

#include "Model/AppModelProjectFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Project/ProjectRecoveryStore.h"
#include "UI/MainWindow/MediaSearchSheet.h"
#include "support/EventLoopWaiting.h"

#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QUuid>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelProjectFiles;

namespace {

// The main window's view with its alerts, in the language the test sets.
struct AlertsWindow {
    // The alerts are made after the view is sized and, unless shown is false, on screen. With
    // false a test can see what happens to state the model held before the window appeared. The
    // model is used by reference and must outlive this struct.
    explicit AlertsWindow(AppModel& model, bool shown = true) {
        view.resize(800, 600);
        if (shown) {
            show();
        }
        alerts = std::make_unique<MainWindowAlerts>(
            MainWindowAlerts::Services{model.mainWindow(), model.projectDocument(),
                                       model.movieIntake()},
            view, [this] { return language; });
    }
    void show() {
        view.show();
        // EXPECT, since this also runs from the constructor, where the fatal ASSERT macros cannot
        // be used.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&view));
    }
    QWidget view;
    AppLanguage language = AppLanguage::english;
    // Declared last so that it is destroyed first: it refers to the view and, through its
    // callback, to the language.
    std::unique_ptr<MainWindowAlerts> alerts;
};

// The title must match exactly, in the language the box shows at that moment. A null box, a title
// not found and a button that is not a push button all give null, so a test can check the result
// in one step.
QPushButton* buttonTitled(QMessageBox* box, const QString& title) {
    if (box == nullptr) {
        return nullptr;
    }
    for (QAbstractButton* button : box->buttons()) {
        if (button->text() == title) {
            return qobject_cast<QPushButton*>(button);
        }
    }
    return nullptr;
}

// Keeps the order of box->buttons(), which the comparisons depend on. Unlike buttonTitled, it
// needs a box that is not null.
QStringList buttonTitles(QMessageBox* box) {
    QStringList titles;
    for (QAbstractButton* button : box->buttons()) {
        titles << button->text();
    }
    return titles;
}

// What was handed to deleteLater is gone once deferred deletions run.
template <typename T>
bool goneAfterDeferredDeletes(const QPointer<T>& shown) {
    // The null receiver means the deferred deletions of every object. They are sent explicitly
    // because processEvents does not run them by itself, and a QPointer becomes null only when its
    // object is destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return shown.isNull();
}

// Each call makes a new versionID, so two candidates differ even under one name, and selections
// can be compared by it. No file is created at the url.
MediaSearchCandidate candidate(const QString& name) {
    MediaSearchCandidate c;
    c.versionID = QUuid::createUuid();
    c.displayName = name;
    c.url = QStringLiteral("/Volumes/Media/") + name;
    return c;
}

// A project at `file` whose changed state reached a recovery copy before the model went as in
// a crash; the file is then dated a minute back, so that the copy is newer. A fresh model over
// the same settings and recovery folder is made.
OrsanProject crashAfterACopy(Harness& h, const QString& file) {
    const OrsanProject project = writeProject(file, distinctSession());
    AppModel& model = h.make();
    model.projectDocument().openProject(file, AppLanguage::english);
    // This is the change that tells copy and file apart: the file holds oneHour, the copy
    // oneMinute. The tests below read this value to see which of the two was used.
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    model.projectDocument().autosaveIfDue(QDateTime::currentDateTimeUtc());
    // The model may go only once the copy is logged as written; otherwise there might be nothing
    // to recover. EXPECT is used because a function that returns a value cannot hold an ASSERT.
    EXPECT_TRUE(waitUntil(
        [&] { return !h.logLinesStartingWith(QStringLiteral("recovery written")).isEmpty(); }));
    // Ends the first model without writeRecoveryBeforeQuitting, which is what makes this a crash.
    // The local reference dangles from here on, so only h.model may be used.
    h.model.reset();
    // With the file dated 60 seconds back and the copy written just now, the copy is newer by
    // about a minute, without the test having to wait.
    setModified(file, QDateTime::currentDateTimeUtc().addSecs(-60));
    h.make();
    return project;
}

// As crashAfterACopy, but the program quits with the changes: Quit writes the last copy.
OrsanProject quitAfterAChange(Harness& h, const QString& file) {
    const OrsanProject project = writeProject(file, distinctSession());
    AppModel& model = h.make();
    model.projectDocument().openProject(file, AppLanguage::english);
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    // The one real difference from the crash: the copy is written by the quit itself, and the
    // result is returned directly, so no log line has to be awaited. The prompt's wording depends
    // on which of the two happened.
    EXPECT_TRUE(model.projectDocument().writeRecoveryBeforeQuitting());
    h.model.reset();
    setModified(file, QDateTime::currentDateTimeUtc().addSecs(-60));
    h.make();
    return project;
}

} // namespace

TEST(MainWindowAlertsTest, ThePromptSaysTheProgramQuitOrCrashedInBothLanguages) {
    const struct {
        const char* name;
        // Either of the two helpers above, which share this signature so that one loop can run
        // both endings.
        OrsanProject (*end)(Harness&, const QString&);
        AppLanguage language;
        const char* message;
    } cases[] = {
        {"quit, English", quitAfterAChange, AppLanguage::english,
         "Orsan quit while this project had unsaved changes."},
        {"quit, Russian", quitAfterAChange, AppLanguage::russian,
         "Orsan был закрыт, когда в проекте были несохранённые изменения."},
        {"crash, English", crashAfterACopy, AppLanguage::english,
         "Orsan closed unexpectedly while this project had unsaved changes."},
        {"crash, Russian", crashAfterACopy, AppLanguage::russian,
         "Orsan завершился аварийно, когда в проекте были несохранённые изменения."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new harness for each case, so that no copy or setting from the case before can affect
        // the prompt.
        Harness h;
        const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
        c.end(h, file);
        // Must come after the helper, which destroys the first model and makes another; a window
        // built earlier would refer to the one that is gone.
        AlertsWindow w(*h.model);
        w.language = c.language;
        h.model->projectDocument().openProject(file, c.language);
        // Read straight after openProject with no wait: the prompt is raised during the call.
        QMessageBox* prompt = w.alerts->recoveryPrompt();
        ASSERT_NE(prompt, nullptr);
        EXPECT_EQ(prompt->informativeText(), QString::fromUtf8(c.message));
    }
}

// The prompt is as wide as its title needs beside a window manager's buttons, and stays so when
// the language changes while it is up: its title, texts and answers follow.
TEST(MainWindowAlertsTest, ThePromptIsWideEnoughForItsTitleAndFollowsTheLanguage) {
    Harness h;
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    crashAfterACopy(h, file);
    AlertsWindow w(*h.model);
    h.model->projectDocument().openProject(file, AppLanguage::english);
    QMessageBox* prompt = w.alerts->recoveryPrompt();
    ASSERT_NE(prompt, nullptr);
    // The width is compared only once the prompt is really on screen.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(prompt));
    EXPECT_GE(prompt->width(), MainWindowAlerts::widthForTitle(prompt->windowTitle()));

    w.language = AppLanguage::russian;
    w.alerts->updateTexts();
    // Lets pending layout and resize events run before the width is measured.
    QCoreApplication::processEvents();
    // The same box must still be up with its texts replaced. This also shows that the pointer held
    // since before the language change may still be used.
    ASSERT_EQ(w.alerts->recoveryPrompt(), prompt);
    EXPECT_EQ(prompt->windowTitle(), QStringLiteral("Восстановить несохранённые изменения?"));
    EXPECT_EQ(buttonTitles(prompt), (QStringList{"Восстановить", "Отбросить"}));
    // The width is checked again against the new title, which needs more room than the English
    // one; a width worked out only for the old title could fall short.
    EXPECT_GE(prompt->width(), MainWindowAlerts::widthForTitle(prompt->windowTitle()));
    // The Russian title is the longer.
    EXPECT_GT(MainWindowAlerts::widthForTitle(prompt->windowTitle()),
              MainWindowAlerts::widthForTitle(QStringLiteral("Recover unsaved changes?")));
}

TEST(MainWindowAlertsTest, TheErrorAlertHasATitleAndAlwaysAMessage) {
    // A name that is present but empty and a name that is missing both give "Orsan"; only a name
    // with text in it is used as the title.
    BundleInfo named;
    named.values.insert(BundleInfo::displayNameKey, QStringLiteral("Orsan Beta"));
    BundleInfo blank;
    blank.values.insert(BundleInfo::displayNameKey, QString());
    EXPECT_EQ(MainWindowAlerts::errorAlertTitle(named), "Orsan Beta");
    EXPECT_EQ(MainWindowAlerts::errorAlertTitle(blank), "Orsan");
    EXPECT_EQ(MainWindowAlerts::errorAlertTitle(BundleInfo{}), "Orsan");

    // No error and an empty error are different cases: the first gets the "unknown" wording of the
    // language, the second stays empty. A known message is translated for Russian, while one
    // without a translation, such as the text about disk space, passes through unchanged.
    const struct {
        AppLanguage language;
        std::optional<QString> error;
        QString message;
    } cases[] = {
        {AppLanguage::english, std::nullopt, "Unknown error"},
        {AppLanguage::russian, std::nullopt, "Неизвестная ошибка"},
        {AppLanguage::russian, "Use HH:MM:SS:FF.", "Используйте формат HH:MM:SS:FF."},
        {AppLanguage::english, "Use HH:MM:SS:FF.", "Use HH:MM:SS:FF."},
        {AppLanguage::russian, "No space left on device", "No space left on device"},
        {AppLanguage::english, "", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(MainWindowAlerts::errorAlertMessage(c.language, c.error), c.message)
            << c.error.value_or("(none)").toStdString();
    }
}

TEST(MainWindowAlertsTest, TheErrorAlertShowsTheModelsErrorAndDismissingItClearsTheError) {
    Harness h;
    // Set before the model is made, so that the model starts with logging off and there is no log
    // to reveal.
    ASSERT_TRUE(h.standard.set("DebugLoggingEnabled", false));
    AppModel& model = h.make();
    AlertsWindow w(model);
    EXPECT_EQ(w.alerts->errorAlert(), nullptr);

    // Revealing a log that was never written is an error of the model.
    model.mainWindow().revealDiagnosticsLog();
    // A QPointer, as the box is to be destroyed later in the test and a raw pointer could not show
    // that.
    QPointer<QMessageBox> alert = w.alerts->errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_TRUE(alert->isVisible());
    EXPECT_EQ(alert->windowModality(), Qt::WindowModal);
    EXPECT_EQ(alert->windowTitle(), MainWindowAlerts::errorAlertTitle());
    EXPECT_EQ(alert->informativeText(), "Enable diagnostics first to create the log file.");
    EXPECT_EQ(buttonTitles(alert), QStringList{"OK"});

    // The click has to reach the model and clear its error, not merely hide the box. The alerts
    // drop the box at once, and its destruction follows with the deferred deletions.
    QTest::mouseClick(buttonTitled(alert, "OK"), Qt::LeftButton);
    EXPECT_EQ(model.mainWindow().errorMessage(), std::nullopt);
    EXPECT_EQ(w.alerts->errorAlert(), nullptr);
    EXPECT_TRUE(goneAfterDeferredDeletes(alert));

    // The next error raises it again; Escape dismisses it like its button.
    model.mainWindow().revealDiagnosticsLog();
    ASSERT_NE(w.alerts->errorAlert(), nullptr);
    QTest::keyClick(w.alerts->errorAlert(), Qt::Key_Escape);
    EXPECT_EQ(model.mainWindow().errorMessage(), std::nullopt);
    EXPECT_EQ(w.alerts->errorAlert(), nullptr);
}

TEST(MainWindowAlertsTest, TheErrorAlertFollowsTheModelWhileItIsUp) {
    Harness h;
    AppModel& model = h.make();
    AlertsWindow w(model);
    w.language = AppLanguage::russian;

    // Sets the error directly, so the test can pick messages that have a Russian wording without
    // provoking the failures behind them.
    AppModelTestAccess::setErrorMessage(model, QStringLiteral("Use HH:MM:SS:FF."));
    QPointer<QMessageBox> alert = w.alerts->errorAlert();
    ASSERT_NE(alert, nullptr);
    EXPECT_EQ(alert->informativeText(), "Используйте формат HH:MM:SS:FF.");
    // "ОК" of two Cyrillic letters.
    EXPECT_EQ(buttonTitles(alert), QStringList{QString::fromUtf8("\xD0\x9E\xD0\x9A")});

    AppModelTestAccess::setErrorMessage(model, QStringLiteral("Hours must be between 00 and 99."));
    // A second error while the alert is up changes the text of the same box; it does not stack
    // another or replace the first.
    EXPECT_EQ(w.alerts->errorAlert(), alert);
    EXPECT_EQ(alert->informativeText(), "Часы должны быть в диапазоне от 00 до 99.");

    AppModelTestAccess::setErrorMessage(model, std::nullopt);
    EXPECT_EQ(w.alerts->errorAlert(), nullptr);
    // The box is only hidden at this point, with its deletion still queued, so it may still be
    // asked. The next line runs the deletion.
    EXPECT_FALSE(alert->isVisible());
    EXPECT_TRUE(goneAfterDeferredDeletes(alert));
}

TEST(MainWindowAlertsTest, WhatTheModelHeldBeforeTheWindowShowedIsPresentedOnceItShows) {
    Harness h;
    AppModel& model = h.make();
    // Both pieces of state are set before the alerts exist, so no change arrives later to announce
    // them; the alerts have to look for them when the window shows.
    AppModelTestAccess::setErrorMessage(model, QStringLiteral("MIDI device unavailable"));
    model.movieIntake().setMediaSearchCandidates({candidate("reel.mov")});
    AlertsWindow w(model, /*shown=*/false);
    EXPECT_EQ(w.alerts->errorAlert(), nullptr);
    EXPECT_EQ(w.alerts->mediaSearchSheet(), nullptr);

    w.show();
    // Waits, because what was held back does not have to appear within show() itself. The sheet
    // gets no wait of its own: it must be up by the time the error alert is, so both are present
    // together.
    ASSERT_TRUE(waitUntil([&] { return w.alerts->errorAlert() != nullptr; }));
    EXPECT_EQ(w.alerts->errorAlert()->informativeText(), "MIDI device unavailable");
    ASSERT_NE(w.alerts->mediaSearchSheet(), nullptr);
    EXPECT_TRUE(w.alerts->mediaSearchSheet()->isVisible());
}

TEST(MainWindowAlertsTest, DiscardingANewerRecoveryCopyDeletesItAndEndsThePrompt) {
    Harness h;
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = crashAfterACopy(h, file);
    // Worked out from the project's ID while the copy is still there, to check later that the same
    // file is gone.
    const QString copy = recoveryCopy(h.dir.filePath("Recovery"), project.projectID);
    AlertsWindow w(*h.model);
    w.language = AppLanguage::russian;

    h.model->projectDocument().openProject(file, AppLanguage::russian);
    QMessageBox* prompt = w.alerts->recoveryPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_TRUE(prompt->isVisible());
    EXPECT_EQ(prompt->text(), "Восстановить несохранённые изменения?");
    EXPECT_EQ(prompt->informativeText(),
              "Orsan завершился аварийно, когда в проекте были несохранённые изменения.");
    QPushButton* discard = buttonTitled(prompt, "Отбросить");
    ASSERT_NE(discard, nullptr);
    EXPECT_NE(buttonTitled(prompt, "Восстановить"), nullptr);
    // The role tells the box that this answer loses work, and it must sit on the discarding
    // button.
    EXPECT_EQ(prompt->buttonRole(discard), QMessageBox::DestructiveRole);

    QTest::mouseClick(discard, Qt::LeftButton);

    // The discard has to show in four places: the model has nothing pending, the copy is gone from
    // disk, the prompt is down, and the open project still has oneHour from its file, with nothing
    // unsaved.
    EXPECT_EQ(h.model->projectDocument().pendingRecoveryURL(), std::nullopt);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(w.alerts->recoveryPrompt(), nullptr);
    EXPECT_EQ(h.model->projectDocument().document()->project.session.navigatorSnap,
              PictureNavigatorSnap::oneHour);
    EXPECT_FALSE(h.model->projectDocument().document()->hasUnsavedChanges);
}

TEST(MainWindowAlertsTest, RecoveringTakesTheCopysWorkAndEndsThePrompt) {
    Harness h;
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    crashAfterACopy(h, file);
    AlertsWindow w(*h.model);

    h.model->projectDocument().openProject(file, AppLanguage::english);
    QMessageBox* prompt = w.alerts->recoveryPrompt();
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(prompt->text(), "Recover unsaved changes?");
    EXPECT_EQ(prompt->informativeText(),
              "Orsan closed unexpectedly while this project had unsaved changes.");
    EXPECT_EQ(buttonTitles(prompt).size(), 2);
    // Return answers with the first button.
    QTest::keyClick(prompt, Qt::Key_Return);

    EXPECT_EQ(h.model->projectDocument().pendingRecoveryURL(), std::nullopt);
    EXPECT_EQ(w.alerts->recoveryPrompt(), nullptr);
    // oneMinute exists only in the copy, so this shows its work was taken over. The file still
    // holds oneHour, which is why the project counts as having unsaved changes.
    EXPECT_EQ(h.model->projectDocument().document()->project.session.navigatorSnap,
              PictureNavigatorSnap::oneMinute);
    EXPECT_TRUE(h.model->projectDocument().document()->hasUnsavedChanges);
}

TEST(MainWindowAlertsTest, AnUnreadableCopyEndsThePromptWithAnError) {
    Harness h;
    const QString file = h.dir.filePath(QStringLiteral("Reel.orsan"));
    const OrsanProject project = crashAfterACopy(h, file);
    AlertsWindow w(*h.model);
    h.model->projectDocument().openProject(file, AppLanguage::english);
    ASSERT_NE(w.alerts->recoveryPrompt(), nullptr);
    // Spoiled only after the prompt is up, so the copy is offered normally and the failure comes
    // when Recover reads it.
    writeFile(recoveryCopy(h.dir.filePath("Recovery"), project.projectID), "not a project");

    QTest::mouseClick(buttonTitled(w.alerts->recoveryPrompt(), "Recover"), Qt::LeftButton);

    EXPECT_EQ(w.alerts->recoveryPrompt(), nullptr);
    ASSERT_NE(w.alerts->errorAlert(), nullptr);
    // The alert must show the model's own message, whatever its wording. The project stays as its
    // file has it, with oneHour, and takes nothing from the bad copy.
    EXPECT_EQ(w.alerts->errorAlert()->informativeText(), *h.model->mainWindow().errorMessage());
    EXPECT_EQ(h.model->projectDocument().document()->project.session.navigatorSnap,
              PictureNavigatorSnap::oneHour);
}

TEST(MainWindowAlertsTest, ThePromptStaysUntilTheModelLetsTheCopyGo) {
    Harness h;
    AppModel& model = h.make();
    AlertsWindow w(model);
    // What a never-saved project left at a crash, as start-up finds it; this one cannot be read.
    const QString recovery = h.dir.filePath("Recovery");
    ASSERT_TRUE(QDir().mkpath(recovery));
    // A random ID, so the copy belongs to no project this test has made.
    writeFile(recoveryCopy(recovery, QUuid::createUuid()), "not a project");
    model.projectDocument().offerRecoveryOfNeverSavedProject();
    ASSERT_NE(w.alerts->recoveryPrompt(), nullptr);

    // Neither Escape nor closing the window is an answer. The model still has the copy pending, so
    // the prompt must stay up and visible after both.
    QTest::keyClick(w.alerts->recoveryPrompt(), Qt::Key_Escape);
    ASSERT_NE(w.alerts->recoveryPrompt(), nullptr);
    EXPECT_TRUE(w.alerts->recoveryPrompt()->isVisible());
    w.alerts->recoveryPrompt()->close();
    EXPECT_TRUE(w.alerts->recoveryPrompt()->isVisible());

    // Without an open project the copy is a never-saved project's. It cannot be read, so
    // Recover lets it go (with an error), and the prompt goes with it.
    QPointer<QMessageBox> prompt = w.alerts->recoveryPrompt();
    QTest::mouseClick(buttonTitled(prompt, "Recover"), Qt::LeftButton);
    EXPECT_FALSE(model.projectDocument().pendingRecoveryURL().has_value());
    EXPECT_TRUE(model.mainWindow().errorMessage().has_value());
    EXPECT_EQ(w.alerts->recoveryPrompt(), nullptr);
    EXPECT_TRUE(goneAfterDeferredDeletes(prompt));

    // A prompt also goes when the model lets the copy go by itself: a new project leaves the
    // offer unanswered.
    writeFile(recoveryCopy(recovery, QUuid::createUuid()), "not a project either");
    model.projectDocument().offerRecoveryOfNeverSavedProject();
    prompt = w.alerts->recoveryPrompt();
    ASSERT_NE(prompt, nullptr);
    // Nothing is clicked here: the prompt goes because the model no longer has a copy pending.
    model.projectDocument().newProject(AppLanguage::english);
    ASSERT_FALSE(model.projectDocument().pendingRecoveryURL().has_value());
    EXPECT_EQ(w.alerts->recoveryPrompt(), nullptr);
    EXPECT_TRUE(goneAfterDeferredDeletes(prompt));
}

TEST(MainWindowAlertsTest, TheSheetIsUpWhileMatchesWaitAndClosingItEmptiesTheList) {
    Harness h;
    AppModel& model = h.make();
    AlertsWindow w(model);
    w.language = AppLanguage::russian;
    const auto first = candidate("first.mov");
    model.movieIntake().setMediaSearchCandidates({first});
    QPointer<MediaSearchSheet> sheet = w.alerts->mediaSearchSheet();
    ASSERT_NE(sheet, nullptr);
    EXPECT_TRUE(sheet->isVisible());
    EXPECT_EQ(sheet->language(), AppLanguage::russian);
    EXPECT_EQ(sheet->windowModality(), Qt::WindowModal);
    // The first match is selected from the start, without a click.
    EXPECT_TRUE(sheet->isSelected(first.versionID));

    // Closed as a window, it ends the offer.
    sheet->close();
    EXPECT_TRUE(model.movieIntake().mediaSearchCandidates().empty());
    EXPECT_EQ(w.alerts->mediaSearchSheet(), nullptr);
    EXPECT_TRUE(goneAfterDeferredDeletes(sheet));

    // A later offer gets a fresh sheet with a fresh first selection; the model ending the
    // offer takes it down.
    const auto second = candidate("second.mov");
    model.movieIntake().setMediaSearchCandidates({second});
    sheet = w.alerts->mediaSearchSheet();
    ASSERT_NE(sheet, nullptr);
    // Compared as a whole set, so a selection left over from the first sheet would fail as well.
    EXPECT_EQ(sheet->selected(), QSet<QUuid>{second.versionID});
    // The opposite direction: an empty list set on the model takes the sheet down without any
    // action on it.
    model.movieIntake().setMediaSearchCandidates({});
    EXPECT_EQ(w.alerts->mediaSearchSheet(), nullptr);
    EXPECT_TRUE(goneAfterDeferredDeletes(sheet));
}

// Work the user left for its own file, of which no file is left (its file deleted, as is the one it
// was offered with), is offered as the program starts, with no project open: the prompt names the
// file, says that it and every other file of its project Orsan knows are gone, and answers Recover
// or Leave, in both languages.
TEST(MainWindowAlertsTest, WorkLeftForAFileThatIsGoneIsOfferedAtTheStartInBothLanguages) {
    const struct {
        AppLanguage language;
        const char* message;
        // In the order the buttons must appear, as the titles are compared as a list.
        QStringList answers;
    } cases[] = {
        {AppLanguage::english,
         "Orsan closed unexpectedly while “Reel.orsan” (%1) had unsaved changes. That file is no "
         "longer there, nor is any other file of its project that Orsan knows. Recover opens its "
         "work as a project with no file, and Save asks where to put it; Leave keeps it for that "
         "file.",
         {"Recover", "Leave"}},
        {AppLanguage::russian,
         "Orsan завершился аварийно, когда в «Reel.orsan» (%1) были несохранённые изменения. Этого "
         "файла там больше нет, как и других файлов этого проекта, которые известны Orsan. "
         "«Восстановить» откроет ту работу как проект без файла, и при сохранении Orsan спросит, "
         "куда её записать; «Оставить» сохранит её для того файла.",
         {"Восстановить", "Оставить"}},
    };
    for (const auto& c : cases) {
        Harness h;
        AppModel& model = h.make();
        const QString file = h.dir.filePath(QStringLiteral("Reel 1/Reel.orsan"));
        ASSERT_TRUE(QDir().mkpath(QFileInfo(file).path()));
        OrsanProject work = writeProject(file, distinctSession());
        // Taken while the file still exists, because canonicalFilePath returns an empty string for
        // a missing file. The prompt is expected to name this resolved path, which can differ from
        // the plain one where the temporary folder is reached through a link.
        const QString place = QFileInfo(file).canonicalFilePath();
        // Makes the work in the copy differ from what was written to the file.
        work.projectName = QStringLiteral("unsaved work");
        const auto copy =
            ProjectRecoveryStore::write(work, model.projectDocument().recoveryDirectory(), file);
        ASSERT_TRUE(copy.has_value());
        // The lock is let go because the program that wrote the copy is supposed to have ended,
        // while here it is the same process that goes on.
        copy->lock->release();
        // The second path is the file the work was offered with. Its folder is never created, so
        // that file is missing from the start.
        ProjectRecoveryStore::noteLeftForItsFile(
            copy->path, h.dir.filePath(QStringLiteral("Reel 1 copy/Reel.orsan")));
        // Removed last, as the steps above need the file in place. From here on neither path leads
        // to a file.
        ASSERT_TRUE(QFile::remove(file));

        AlertsWindow w(model);
        w.language = c.language;
        model.projectDocument().offerRecoveryOfNeverSavedProject();
        QMessageBox* prompt = w.alerts->recoveryPrompt();
        ASSERT_NE(prompt, nullptr);
        // %1 stands for the file's place, so the message is completed here for each run's own
        // folder.
        EXPECT_EQ(prompt->informativeText(), QString::fromUtf8(c.message).arg(place));
        EXPECT_EQ(buttonTitles(prompt), c.answers);
    }
}
