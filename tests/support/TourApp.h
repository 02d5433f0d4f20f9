#pragma once

// The program as a tour on a real display starts it: in English, with the desktop's own panels
// and motion preference, its main window shown.

#include "Model/AppModel.h"
#include "Model/PortalMotionPreference.h"
#include "Platform/UserDefaults.h"
#include "UI/MainWindow/QtPanelsAndAlerts.h"
#include "UI/OrsanApp.h"
#include "support/TourChecks.h"

#include <QMainWindow>
#include <QTest>

struct TourApp {
    TourApp()
        : orsan(defaults, panels, motion, AppModel::Options{}) {
        orsan.show();
        // A window manager on a busy machine, or one of the tests' own, may take its time.
        TourChecks::check(QTest::qWaitForWindowExposed(&orsan.mainWindow(), 30000),
                          QStringLiteral("main window shown"));
    }

    AppModel& model() { return orsan.model(); }

    // A movie opened on the empty timeline becomes its first slot.
    void openFirstMovie(const QString& path) {
        model().movieIntake().openVideos({path}, AppLanguage::english);
        TourChecks::check(TourChecks::waitUntil([&] {
                              return model().timelineEditor().timeline().items.size() == 1 &&
                                     model().timelineEditor().mediaInfo();
                          }),
                          QStringLiteral("the movie became a slot"));
    }

    UserDefaults& defaults = englishDefaults();
    QtPanelsAndAlerts panels;
    PortalMotionPreference motion;
    OrsanApp orsan;

private:
    static UserDefaults& englishDefaults() {
        UserDefaults& defaults = UserDefaults::standard();
        (void)defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("en"));
        return defaults;
    }
};
