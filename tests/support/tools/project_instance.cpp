// One instance of the program's model, without its windows, driven line by line from standard
// input, so that a test can run several instances at once over one recovery folder, with real
// file locks between them, and end each as a user does (quit) or as a crash does (killed):
//
//   project_instance FOLDER RECOVERY
//
// FOLDER receives this instance's settings and diagnostics log; RECOVERY is the recovery folder,
// which instances share. Prints "ready", then answers each command with one line:
//
//   open PATH         opens the project file                          → the state
//   brightness B      changes the picture's brightness, a change      → the state
//   contrast C        changes the picture's contrast, a change        → the state
//   copy              the tick once a copy is due; waits for the copy → "written N" or "failed"
//   tick              the tick as it runs when no copy is due          → the state
//   save              saves to the project's file                     → the state or "failed TEXT"
//   savemenu PATH|-   the File menu's Save: to the project's file, or where the save panel is
//                     shown, PATH chosen in it (- cancels it)          → the state and "panel 0|1"
//   document          the open project                  → "id UUID url PATH|none" or "none"
//   start             as the program starts: the copy of a project never saved is offered
//                                                                     → the state
//   recover           the offer's answers                              → the state
//   discard
//   error             the last error the program showed, or "none"; it is forgotten then
//   quit              writes the last copy as the program does when it quits, then ends → "quit"
//
// The state reads "brightness B contrast C document 0|1 unsaved 0|1 offered PATH|none", B and C
// with two decimals. A process ends itself (SIGKILL) as a crash in the midst of a save would: with
// ORSAN_TEST_KILL_AFTER_RENAME_ONTO set to a path, right after any rename onto that path; with
// ORSAN_TEST_KILL_BEFORE_RENAME_ONTO, just before one; with ORSAN_TEST_KILL_AT_SAVE_MOMENT set to
// the name of a moment of a staged write (AtomicFile::momentName), at that moment of the save of
// a project file. With ORSAN_TEST_STUCK_AT_SAVE_MOMENT, it answers "stuck at MOMENT" there and
// never goes on, as a program stuck in the midst of a save, holding what it holds. Exit status 3
// on a usage error.
#include "Model/AppModel.h"
#include "Model/MainWindowService.h"
#include "Platform/AtomicFile.h"
#include "Platform/ParallelWorkPool.h"
#include "Platform/UserDefaults.h"
#include "support/FolderModelOptions.h"
#include "support/ScriptedMotionPreference.h"
#include "support/ScriptedPanelsAndAlerts.h"

#include <QApplication>
#include <QDir>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <iostream>
#include <string>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

void killIfOnto(const char* variable, const char* target) {
    const char* const watched = std::getenv(variable);
    if (watched && *watched && target && std::strcmp(watched, target) == 0) {
        ::raise(SIGKILL);
    }
}

void killIfOnto(const char* target) {
    killIfOnto("ORSAN_TEST_KILL_AFTER_RENAME_ONTO", target);
}

int renameThenWatch(int fromFolder, const char* from, int toFolder, const char* to,
                    unsigned int flags) {
    killIfOnto("ORSAN_TEST_KILL_BEFORE_RENAME_ONTO", to);
    const int result =
        static_cast<int>(::syscall(SYS_renameat2, fromFolder, from, toFolder, to, flags));
    if (result == 0) {
        killIfOnto(to);
    }
    return result;
}

} // namespace

// Every rename of the program goes through these, in place of the C library's.
extern "C" int rename(const char* from, const char* to) noexcept {
    return renameThenWatch(AT_FDCWD, from, AT_FDCWD, to, 0);
}
extern "C" int renameat(int fromFolder, const char* from, int toFolder, const char* to) noexcept {
    return renameThenWatch(fromFolder, from, toFolder, to, 0);
}
extern "C" int renameat2(int fromFolder, const char* from, int toFolder, const char* to,
                         unsigned int flags) noexcept {
    return renameThenWatch(fromFolder, from, toFolder, to, flags);
}

namespace {

void answer(const QString& line) {
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QString state(AppModel& model) {
    ProjectDocumentService& document = model.projectDocument();
    const auto& offered = document.pendingRecoveryURL();
    return QStringLiteral("brightness %1 contrast %2 document %3 unsaved %4 offered %5")
        .arg(QString::number(model.settings().pictureAdjustments().brightness, 'f', 2))
        .arg(QString::number(model.settings().pictureAdjustments().contrast, 'f', 2))
        .arg(document.document() ? 1 : 0)
        .arg(document.document() && document.document()->hasUnsavedChanges ? 1 : 0)
        .arg(offered ? *offered : QStringLiteral("none"));
}

// Lets the copy or the offer the tick started come back to the model.
void settle() {
    ParallelWorkPool::pool()->waitForDone();
    for (int round = 0; round < 5; ++round) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QCoreApplication::sendPostedEvents();
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() != 3) {
        std::fprintf(stderr, "usage: project_instance FOLDER RECOVERY\n");
        return 3;
    }
    const QDir folder(arguments[1]);
    QDir().mkpath(folder.path());
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    UserDefaults standard(folder.filePath(QStringLiteral("standard.plist")));
    ScriptedPanelsAndAlerts panels;
    ScriptedMotionPreference motion;
    AppModel::Options options = folderModelOptions(folder);
    options.recoveryDirectory = arguments[2];
    AppModel model(defaults, standard, panels, motion, std::move(options));
    ProjectDocumentService& document = model.projectDocument();
    if (const char* moment = std::getenv("ORSAN_TEST_KILL_AT_SAVE_MOMENT"); moment && *moment) {
        const std::string killedAt = moment;
        AtomicFile::setMomentObserver([killedAt](AtomicFile::Moment at, const QString& target) {
            if (target.endsWith(QStringLiteral(".orsan")) &&
                killedAt == AtomicFile::momentName(at)) {
                ::raise(SIGKILL);
            }
        });
    }
    if (const char* moment = std::getenv("ORSAN_TEST_STUCK_AT_SAVE_MOMENT"); moment && *moment) {
        const std::string stuckAt = moment;
        // Nor does a hang-up end it (the one a process group left without its parent is sent).
        ::signal(SIGHUP, SIG_IGN);
        AtomicFile::setMomentObserver([stuckAt](AtomicFile::Moment at, const QString& target) {
            if (target.endsWith(QStringLiteral(".orsan")) &&
                stuckAt == AtomicFile::momentName(at)) {
                answer(QStringLiteral("stuck at ") + QString::fromStdString(stuckAt));
                // Never returns, whatever signal comes short of one that ends the process.
                for (;;) {
                    ::pause();
                }
            }
        });
    }
    // Each copy a step later on the autosave's clock than the last, so that it is always due.
    int copies = 0;

    answer(QStringLiteral("ready"));
    std::string read;
    while (std::getline(std::cin, read)) {
        const QString line = QString::fromStdString(read).trimmed();
        const QString command = line.section(u' ', 0, 0);
        const QString argument = line.section(u' ', 1);
        if (command == QStringLiteral("open")) {
            document.openProject(argument, AppLanguage::english);
            answer(state(model));
        } else if (command == QStringLiteral("brightness")) {
            model.settings().updatePictureAdjustments(argument.toDouble(), std::nullopt,
                                                      std::nullopt);
            answer(state(model));
        } else if (command == QStringLiteral("contrast")) {
            model.settings().updatePictureAdjustments(std::nullopt, argument.toDouble(),
                                                      std::nullopt);
            answer(state(model));
        } else if (command == QStringLiteral("error")) {
            answer(model.mainWindow().errorMessage().value_or(QStringLiteral("none")));
            model.mainWindow().clearErrorMessage();
        } else if (command == QStringLiteral("copy")) {
            const int64_t before = document.autosave().writeCount;
            document.autosaveIfDue(QDateTime::currentDateTimeUtc().addSecs(3600 * ++copies));
            settle();
            const int64_t after = document.autosave().writeCount;
            answer(after > before ? QStringLiteral("written %1").arg(after)
                                  : QStringLiteral("failed"));
        } else if (command == QStringLiteral("tick")) {
            document.autosaveIfDue(QDateTime::currentDateTimeUtc());
            settle();
            answer(state(model));
        } else if (command == QStringLiteral("save")) {
            const QObject context;
            QString error;
            QObject::connect(&document, &ProjectDocumentService::errorRaised, &context,
                             [&error](const QString& message) { error = message; });
            (void)document.saveDocument();
            answer(error.isEmpty() ? state(model) : QStringLiteral("failed ") + error);
        } else if (command == QStringLiteral("savemenu")) {
            const size_t panelsBefore = panels.projectFilePanels.size();
            panels.saveAnswers.clear();
            panels.saveAnswers.push_back(argument == QStringLiteral("-") ? std::nullopt
                                                                         : std::optional(argument));
            (void)document.save(AppLanguage::english);
            panels.saveAnswers.clear();
            answer(state(model) + QStringLiteral(" panel %1")
                                      .arg(panels.projectFilePanels.size() > panelsBefore ? 1 : 0));
        } else if (command == QStringLiteral("document")) {
            const auto& open = document.document();
            answer(open ? QStringLiteral("id %1 url %2")
                              .arg(open->project.projectID.toString(QUuid::WithoutBraces).toUpper(),
                                   open->url.value_or(QStringLiteral("none")))
                        : QStringLiteral("none"));
        } else if (command == QStringLiteral("start")) {
            document.offerRecoveryOfNeverSavedProject();
            answer(state(model));
        } else if (command == QStringLiteral("recover")) {
            document.recoverPendingChanges();
            answer(state(model));
        } else if (command == QStringLiteral("discard")) {
            document.discardPendingRecovery();
            answer(state(model));
        } else if (command == QStringLiteral("quit")) {
            (void)document.writeRecoveryBeforeQuitting();
            answer(QStringLiteral("quit"));
            // As the program ends: at once, its locks let go by the system.
            std::_Exit(0);
        } else {
            answer(QStringLiteral("unknown ") + command);
        }
    }
    return 0;
}
