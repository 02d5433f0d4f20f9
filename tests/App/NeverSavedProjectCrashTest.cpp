/*
 * Runs a helper program as a separate process with two movies, collects the slot ids it prints,
 * and kills it once it reports being ready. An OrsanApp is then built inside the test process with
 * its recovery directory under the same session folder. The helpers at the top find the prompt and
 * its button among the live widgets, so the test can answer it with a click. The ids read from the
 * first process are finally compared with the timeline of the second.
 */
#include "Model/AppModelMovieFiles.h"
#include "Model/AppModelTestSupport.h"
#include "UI/OrsanApp.h"
#include "support/EventLoopWaiting.h"

#include <QAbstractButton>
#include <QApplication>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelMovieFiles;

namespace {

// The recovery prompt on screen; null while there is none.
QMessageBox* recoveryPrompt() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        // The title is matched in English, so this finds the prompt only while the app runs in
        // that language. A box that has been closed but not yet deleted is skipped by the
        // visibility check.
        if (box != nullptr && box->isVisible() &&
            box->windowTitle() == QStringLiteral("Recover unsaved changes?")) {
            return box;
        }
    }
    return nullptr;
}

QAbstractButton* buttonNamed(QMessageBox& box, const QString& text) {
    for (QAbstractButton* button : box.buttons()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

} // namespace

// Work in a project made with New Project and never saved lives only in its recovery copy. A
// process that made such work is killed outright; the next run offers the copy at start-up,
// and recovering it brings back every slot as the open, still unsaved project.
TEST(NeverSavedProjectCrashTest, TheNextRunOffersTheWorkOfAKilledOneAndRecoversEverySlot) {
    Harness h;
    // Must be set before the app is built: the prompt's title and its button are looked up by
    // their English text.
    ASSERT_TRUE(h.defaults.set("AppLanguage", "en"));
    const QString session = h.dir.filePath(QStringLiteral("Killed run"));
    ASSERT_TRUE(QDir().mkpath(session));
    const QStringList movies{movieNamed(h.dir, TestMovies::Kind::nineFrames, "Reel 1.mov"),
                             movieNamed(h.dir, TestMovies::Kind::h264Mov25, "Reel 2.mov")};

    QProcess killed;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    killed.setProcessEnvironment(environment);
    killed.start(QStringLiteral(ORSAN_TEST_TOOL_DIR "/unsaved_project_session"),
                 QStringList{session} + movies);
    ASSERT_TRUE(killed.waitForStarted(10'000));
    QStringList slotIDs;
    // The ids come one per line, with "ready" as the end mark. Output may arrive in pieces, so
    // only whole lines are taken and a partial one waits for the next read. With two movies the
    // list grows to id, id, "ready", and dropping the mark leaves 2.
    while (!slotIDs.contains(QStringLiteral("ready"))) {
        ASSERT_TRUE(killed.waitForReadyRead(60'000)) << killed.readAllStandardError().toStdString();
        while (killed.canReadLine()) {
            slotIDs << QString::fromUtf8(killed.readLine()).trimmed();
        }
    }
    slotIDs.removeAll(QStringLiteral("ready"));
    ASSERT_EQ(slotIDs.size(), 2);
    // SIGKILL: nothing of the program runs after this.
    killed.kill();
    ASSERT_TRUE(killed.waitForFinished(10'000));
    // Confirms that the kill ended the process, not an orderly exit of its own.
    ASSERT_EQ(killed.exitStatus(), QProcess::CrashExit);

    AppModel::Options options = h.options();
    options.recoveryDirectory = session + QStringLiteral("/Recovery");
    OrsanApp app(h.defaults, h.panels, h.motion, std::move(options));
    app.show();
    ASSERT_TRUE(waitUntil([] { return recoveryPrompt() != nullptr; }, 30'000))
        << "the recovery prompt appears at start-up";
    QAbstractButton* recover = buttonNamed(*recoveryPrompt(), QStringLiteral("Recover"));
    ASSERT_NE(recover, nullptr);
    recover->click();
    ASSERT_TRUE(waitUntil([&] { return recoveryPrompt() == nullptr; }));

    const AppModel& model = app.model();
    ASSERT_TRUE(model.projectDocument().document().has_value());
    EXPECT_EQ(model.projectDocument().document()->url, std::nullopt);
    EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
    QStringList recovered;
    for (const PictureSlot& slot : model.timelineEditor().timeline().items) {
        recovered << slot.id.toString(QUuid::WithoutBraces);
    }
    // List equality also compares order, so the slots must come back in the sequence the first
    // process printed them.
    EXPECT_EQ(recovered, slotIDs);
    finishBackgroundWork();
}
