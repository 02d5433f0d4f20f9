// The application model as the program runs it, without its windows: makes a new project, adds
// movies to it, lets its recovery copy be written and then waits to be killed, as a program that
// crashes with never-saved work:
//
//   unsaved_project_session FOLDER MOVIE...
//
// FOLDER receives the settings ("defaults.plist", "standard.plist"), the diagnostics log and
// the recovery folder ("Recovery") that a later run reads. Prints the id of every slot of the
// project, one a line, then "ready". Exit status 2 when something fails, 3 on a usage error.
#include "Model/AppModel.h"
#include "Platform/ParallelWorkPool.h"
#include "Platform/UserDefaults.h"
#include "Project/ProjectRecoveryStore.h"
#include "support/FolderModelOptions.h"
#include "support/ScriptedMotionPreference.h"
#include "support/ScriptedPanelsAndAlerts.h"

#include <QApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QThreadPool>
#include <cstdio>
#include <functional>

namespace {

bool waitUntil(const std::function<bool()>& done) {
    const QDeadlineTimer deadline(60'000);
    while (!done()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
    return true;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 3) {
        std::fprintf(stderr, "usage: unsaved_project_session FOLDER MOVIE...\n");
        return 3;
    }
    const QDir folder(arguments[1]);
    UserDefaults defaults(folder.filePath(QStringLiteral("defaults.plist")));
    UserDefaults standard(folder.filePath(QStringLiteral("standard.plist")));
    (void)standard.set(QStringLiteral("DebugLoggingEnabled"), true);
    ScriptedPanelsAndAlerts panels;
    ScriptedMotionPreference motion;
    AppModel::Options options = folderModelOptions(folder);
    AppModel model(defaults, standard, panels, motion, std::move(options));

    model.projectDocument().newProject(AppLanguage::english);
    // Every movie a slot of its own, as one file dropped on an empty timeline becomes one.
    model.movieIntake().appendVideos(arguments.mid(2));
    if (model.timelineEditor().timeline().items.size() !=
        static_cast<size_t>(arguments.size() - 2)) {
        std::fprintf(stderr, "the movies were not added\n");
        return 2;
    }
    const QUuid projectID = model.projectDocument().document()->project.projectID;
    const QString copy =
        ProjectRecoveryStore::recoveryFilePath(projectID, folder.filePath("Recovery"), {});
    // The tick's autosave, as it runs once the changes are due for a copy.
    model.projectDocument().autosaveIfDue(QDateTime::currentDateTimeUtc().addSecs(60));
    if (!waitUntil([&] { return QFileInfo::exists(copy); })) {
        std::fprintf(stderr, "no recovery copy was written\n");
        return 2;
    }
    ParallelWorkPool::pool()->waitForDone();
    QCoreApplication::processEvents();
    for (const PictureSlot& slot : model.timelineEditor().timeline().items) {
        std::printf("%s\n", slot.id.toString(QUuid::WithoutBraces).toUtf8().constData());
    }
    std::printf("ready\n");
    std::fflush(stdout);
    return QApplication::exec();
}
