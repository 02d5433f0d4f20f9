#pragma once

#include <QApplication>

// Windows need a widget application; offscreen unless a platform was chosen.
inline QApplication& widgetApplication() {
    static int argc = 1;
    static char name[] = "orsan-bench";
    static char* argv[] = {name, nullptr};
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication* application = new QApplication(argc, argv);
    return *application;
}
