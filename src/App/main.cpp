#include "Model/AppModel.h"
#include "Model/PortalMotionPreference.h"
#include "Platform/FileManagerReveal.h"
#include "Platform/ParallelWorkPool.h"
#include "Platform/SingleInstance.h"
#include "Platform/UserDefaults.h"
#include "UI/MainWindow/QtPanelsAndAlerts.h"
#include "UI/OrsanApp.h"

#include <QApplication>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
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
    OrsanApp app(UserDefaults::standard(), panels, motion, std::move(options));
    QObject::connect(&instance, &SingleInstance::pathsReceived, &app, &OrsanApp::openFiles);
    app.show();
    app.openFiles(paths);
    const int exitCode = application.exec();
    ParallelWorkPool::finish();
    return exitCode;
}
