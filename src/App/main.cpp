#include "Model/AppModel.h"
#include "Model/PortalMotionPreference.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/ParallelWorkPool.h"
#include "Platform/ProcessExit.h"
#include "Platform/SingleInstance.h"
#include "Platform/UserDefaults.h"
#include "Platform/UtilityTaskPool.h"
#include "UI/MainWindow/QtPanelsAndAlerts.h"
#include "UI/OrsanApp.h"

#include <QApplication>
#include <QClipboard>
#include <memory>

int main(int argc, char** argv) {
    auto application = std::make_unique<QApplication>(argc, argv);
    // Before anything is painted: Qt's painting keeps to one pool thread (see ParallelWorkPool).
    ParallelWorkPool::limitQtPainting();
    OrsanApp::nameApplication();

    // Files named on the command line (the desktop's "%F"); a second launch hands them to the
    // running instance and ends.
    const QStringList paths = QApplication::arguments().mid(1);
    SingleInstance instance;
    if (instance.claim(paths) == SingleInstance::Role::second) {
        return 0;
    }

    QtPanelsAndAlerts panels;
    PortalMotionPreference motion;
    FileManagerReveal reveal;
    AppModel::Options options;
    options.revealInFileManager = [&reveal](const QString& path) { reveal.reveal(path); };
    auto app =
        std::make_unique<OrsanApp>(UserDefaults::standard(), panels, motion, std::move(options));
    QObject::connect(&instance, &SingleInstance::pathsReceived, app.get(), &OrsanApp::openFiles);
    app->show();
    app->openFiles(paths);
    const int exitCode = application->exec();

    // The windows are gone, the last recovery copy and the settings are written, and a launch
    // from now on opens its files in an instance of its own. Work the pools have not begun is
    // dropped; what runs there only reads and computes for a model about to go.
    ParallelWorkPool::pool()->clear();
    UtilityTaskPool::pool()->clear();
    // The model closes its MIDI ports, stops its players and analyses, lets go of its recovery
    // copy and writes what its log and caches still hold.
    app.reset();
    // Text the program put on the clipboard is handed to the desktop's clipboard manager as Qt
    // goes. Nothing else of Qt's teardown is kept by anyone, and it waits on the graphics
    // library's threads, some of which run at the lowest priority. A pool thread still running
    // while Qt goes can crash its end, so the pool's work under way is waited for first.
    const QClipboard* clipboard = QGuiApplication::clipboard();
    if (clipboard->ownsClipboard() || clipboard->ownsSelection()) {
        ParallelWorkPool::finish();
        application.reset();
    }
    ProcessExit::now(exitCode);
}
