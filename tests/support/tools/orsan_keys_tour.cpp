// The application as the orsan program builds it, on the display it is given, worked from the
// keyboard as the window system delivers keys (xdotool's XTEST events to the focused window): in
// the import planner, Return in the Scheme drop-down chooses there, open or closed, and never
// confirms the plan; Return where nothing else wants it confirms.
//
// Arguments: MOVIE MOVIE MOVIE. Every check is printed as "ok: …" or "FAIL: …"; the exit code is
// the number of failed checks.
#include "Import/ImportPlanModel.h"
#include "Model/AppModel.h"
#include "Model/PortalMotionPreference.h"
#include "Platform/UserDefaults.h"
#include "UI/ImportPlanner/ImportPlannerView.h"
#include "UI/ImportPlanner/ImportPlannerWindowController.h"
#include "UI/MainWindow/QtPanelsAndAlerts.h"
#include "UI/OrsanApp.h"
#include "support/TourApp.h"
#include "support/TourChecks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <cstdio>
#include <functional>

using namespace TourChecks;

namespace {

// Keys pressed on the keyboard, as the X server hands them to the focused window.
void press(const QStringList& keys) {
    for (const QString& key : keys) {
        QProcess xdotool;
        xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
        xdotool.waitForFinished(5000);
        // Each key reaches the window and is handled before the next.
        QTest::qWait(250);
    }
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    OrsanApp::nameApplication();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 4) {
        std::fprintf(stderr, "usage: orsan_keys_tour MOVIE MOVIE MOVIE\n");
        return 100;
    }

    TourApp tour;
    OrsanApp& orsan = tour.orsan;
    AppModel& model = tour.model();
    tour.openFirstMovie(arguments[1]);

    model.movieIntake().openVideos(arguments.mid(2), AppLanguage::english);
    QPointer<QWidget> planner;
    check(waitUntil([&] {
              planner = orsan.importPlannerWindow().window();
              return planner != nullptr && planner->isVisible();
          }),
          QStringLiteral("import planner shown"));
    if (planner == nullptr) {
        return failures;
    }
    auto* view = planner->findChild<ImportPlannerView*>();
    ImportPlanModel* plan = orsan.importPlannerWindow().plan();
    check(waitUntil([&] { return view->confirmButton().isEnabled(); }),
          QStringLiteral("the plan can be confirmed"));
    planner->activateWindow();
    planner->raise();
    check(waitUntil([&] { return QApplication::activeWindow() == planner; }),
          QStringLiteral("the planner has the keyboard"));
    QComboBox& scheme = view->schemeMenu();
    const auto stillOpen = [&] {
        return !planner.isNull() && orsan.importPlannerWindow().window() == planner.data() &&
               planner->isVisible() && model.timelineEditor().timeline().items.size() == 1;
    };

    // The list opened from the keyboard, moved in with Down, chosen with Return.
    scheme.setFocus();
    QTest::qWait(250);
    press({QStringLiteral("space")});
    check(waitUntil([&] { return scheme.view()->isVisible(); }, 3000),
          QStringLiteral("Space opens the Scheme list"));
    press({QStringLiteral("Down"), QStringLiteral("Down"), QStringLiteral("Return")});
    if (!stillOpen()) {
        check(false, QStringLiteral("Return in the open list leaves the planner open"));
        return failures;
    }
    check(true, QStringLiteral("Return in the open list leaves the planner open"));
    check(!scheme.view()->isVisible(), QStringLiteral("Return closes the list"));
    check(plan->schemeKind() == ImportSchemeKind::backToBack,
          QStringLiteral("Return chose \"%1\" in the list").arg(scheme.currentText()));

    // The closed drop-down, moved through with Home and End, then Return.
    for (const auto& [key, kind] : std::vector<std::pair<QString, ImportSchemeKind>>{
             {QStringLiteral("End"), ImportSchemeKind::manual},
             {QStringLiteral("Home"), ImportSchemeKind::hourGrid}}) {
        press({key});
        check(
            plan->schemeKind() == kind,
            key +
                QStringLiteral(" chose \"%1\" in the closed drop-down").arg(scheme.currentText()));
        press({QStringLiteral("Return")});
        const bool open = stillOpen();
        check(open, QStringLiteral("Return after ") + key +
                        QStringLiteral(" in the closed drop-down leaves the planner open"));
        if (!open) {
            return failures;
        }
    }

    // Where nothing else takes Return, it confirms the plan: the files become slots.
    auto* step = planner->findChildren<QLineEdit*>().value(0);
    if (step != nullptr) {
        step->setFocus();
    } else {
        view->confirmButton().setFocus();
    }
    check(waitUntil([&] { return view->confirmButton().isEnabled(); }, 5000),
          QStringLiteral("the plan can be confirmed again"));
    QTest::qWait(250);
    press({QStringLiteral("Return")});
    check(waitUntil([&] { return model.timelineEditor().timeline().items.size() == 3; }, 10000),
          QStringLiteral("Return in a field confirms the plan"));
    check(waitUntil([&] { return orsan.importPlannerWindow().window() == nullptr; }, 5000),
          QStringLiteral("the planner closed"));

    std::printf("tour done failures=%d\n", failures);
    std::fflush(stdout);
    return failures;
}
