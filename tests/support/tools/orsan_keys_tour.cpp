// The application as the orsan program builds it, on the display it is given, worked from the
// keyboard as the window system delivers keys (xdotool's XTEST events to the focused window):
//
//   planner  in the import planner, Return in the Scheme drop-down chooses there, open or closed,
//            and never confirms the plan; Return where nothing else wants it confirms.
//   trap     the main window's start-timecode field keeps Tab and Shift+Tab within its groups,
//            and Ctrl+Tab, Ctrl+Shift+Tab and Escape take the focus out of it.
//   hidden   with a movie in and the pointer away the control bar is hidden: the keyboard's
//            focus brought into it shows it, Escape takes the focus out and it hides again, and
//            Space then presses nothing; a click on the picture takes the focus out too.
//
// Arguments: planner MOVIE MOVIE MOVIE, or trap|hidden SHOTS MOVIE. Every check is printed as
// "ok: …" or "FAIL: …"; the exit code is the number of failed checks.
#include "Import/ImportPlanModel.h"
#include "Model/AppModel.h"
#include "Model/PortalMotionPreference.h"
#include "Platform/UserDefaults.h"
#include "UI/ImportPlanner/ImportPlannerView.h"
#include "UI/ImportPlanner/ImportPlannerWindowController.h"
#include "UI/Kit/PlainIconButton.h"
#include "UI/Kit/SegmentedTimecodeControl.h"
#include "UI/MainWindow/ContentView.h"
#include "UI/MainWindow/ControlBar.h"
#include "UI/MainWindow/QtPanelsAndAlerts.h"
#include "UI/OrsanApp.h"
#include "UI/Settings/SettingsWindowController.h"
#include "support/ScreenText.h"
#include "support/TourApp.h"
#include "support/TourChecks.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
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

// The name of the widget with the focus, for the log.
QString focusName() {
    const QWidget* focused = QApplication::focusWidget();
    if (focused == nullptr) {
        return QStringLiteral("nothing");
    }
    const QString name =
        focused->accessibleName().isEmpty() ? focused->toolTip() : focused->accessibleName();
    return QString::fromLatin1(focused->metaObject()->className()) +
           (name.isEmpty() ? QString() : QStringLiteral(" \"") + name + u'"');
}

// The main window with a movie in, holding the keyboard.
bool mainWindowWithMovie(TourApp& tour, const QString& movie) {
    tour.openFirstMovie(movie);
    QMainWindow& window = tour.orsan.mainWindow();
    window.activateWindow();
    window.raise();
    const bool active = waitUntil([&] { return QApplication::activeWindow() == &window; });
    check(active, QStringLiteral("the main window has the keyboard"));
    return active;
}

int tourTrap(TourApp& tour, const QStringList& arguments) {
    if (!mainWindowWithMovie(tour, arguments[3])) {
        return failures;
    }
    if (!tour.model().mainWindow().isChromeHeldVisible()) {
        tour.model().mainWindow().toggleChromeHeldVisible();
    }
    ControlBar& bar = tour.orsan.content().controlBar();
    SegmentedTimecodeControl& field = bar.startTimecodeField();
    const auto enterField = [&] {
        field.setFocus(Qt::TabFocusReason);
        waitUntil([&] { return QApplication::focusWidget() == &field; }, 3000);
        QTest::qWait(250);
    };

    // Tab and Shift+Tab move between the groups and stay in the field.
    enterField();
    const int firstGroup = field.state().selectedGroup();
    press({QStringLiteral("Tab")});
    const bool tabStays = QApplication::focusWidget() == &field;
    const int afterTab = field.state().selectedGroup();
    press({QStringLiteral("shift+Tab")});
    check(tabStays && QApplication::focusWidget() == &field && afterTab == firstGroup + 1 &&
              field.state().selectedGroup() == firstGroup,
          QStringLiteral("Tab and Shift+Tab move between the groups (%1 → %2 → %3) within the "
                         "field")
              .arg(firstGroup)
              .arg(afterTab)
              .arg(field.state().selectedGroup()));

    // The keys that take the focus out of it.
    for (const QString& key :
         {QStringLiteral("ctrl+Tab"), QStringLiteral("ctrl+shift+Tab"), QStringLiteral("Escape")}) {
        enterField();
        press({key});
        const bool left = QApplication::focusWidget() != &field;
        std::printf("trap: %s in the field: the focus is on %s\n", key.toUtf8().constData(),
                    focusName().toUtf8().constData());
        std::fflush(stdout);
        check(left && tour.orsan.mainWindow().isVisible(),
              key + QStringLiteral(" takes the focus out of the start-timecode field (now on %1)")
                        .arg(focusName()));
    }
    // Ctrl+Tab goes on to the field's neighbours in the bar, Ctrl+Shift+Tab back.
    enterField();
    press({QStringLiteral("ctrl+Tab")});
    check(QApplication::focusWidget() == &bar.resetStartButton(),
          QStringLiteral("Ctrl+Tab goes on to the reset button (now on %1)").arg(focusName()));
    return failures;
}

// Pixels of the screen's `rect` that differ by 3:1 or more between the two photographs.
int changedPixels(const QImage& a, const QImage& b, const QRect& rect) {
    int changed = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            if (a.rect().contains(x, y) && b.rect().contains(x, y) &&
                ScreenText::contrast(a.pixel(x, y) | 0xFF000000u, b.pixel(x, y) | 0xFF000000u) >=
                    3.0) {
                ++changed;
            }
        }
    }
    return changed;
}

int tourHidden(TourApp& tour, const QStringList& arguments) {
    // The pointer away from the window, where it hovers nothing of the program's.
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    if (!mainWindowWithMovie(tour, arguments[3])) {
        return failures;
    }
    ContentView& content = tour.orsan.content();
    ControlBar& bar = content.controlBar();
    // The focus the window gave its first stop when it was shown is not the keyboard's move.
    check(waitUntil([&] { return content.chromeOpacity() == 0.0; }, 5000),
          QStringLiteral("the control bar is hidden with the pointer away (the focus on %1)")
              .arg(focusName()));
    QTest::qWait(400);
    const QRect barRect(bar.mapToGlobal(QPoint(0, 0)), bar.size());
    QScreen* screen = QGuiApplication::primaryScreen();
    const QImage hidden = screen->grabWindow(0).toImage();

    press({QStringLiteral("shift+Tab")});
    const QString focusedByShiftTab = focusName();
    QWidget* focused = QApplication::focusWidget();
    const bool inBar = focused != nullptr && bar.isAncestorOf(focused);
    QTest::qWait(600);
    const QImage afterShiftTab = screen->grabWindow(0).toImage();
    afterShiftTab.save(QDir(shotFolder).filePath(QStringLiteral("screen-bar-focused.png")));

    // Escape hands the keyboard back to the picture: the bar hides again and Space presses
    // nothing in it.
    press({QStringLiteral("Escape")});
    QTest::qWait(600);
    const QImage afterEscape = screen->grabWindow(0).toImage();
    check(QApplication::focusWidget() == nullptr || !bar.isAncestorOf(QApplication::focusWidget()),
          QStringLiteral("Escape takes the focus out of the control bar (now on %1)")
              .arg(focusName()));
    press({QStringLiteral("space")});
    QTest::qWait(600);
    QWidget* settings = tour.orsan.settingsWindow().window();
    const bool settingsOpen = settings != nullptr && settings->isVisible();
    bool panelOpen = false;
    for (const ControlBar::Popover kind :
         {ControlBar::Popover::slotList, ControlBar::Popover::pictureControls,
          ControlBar::Popover::videoAudio, ControlBar::Popover::waveform}) {
        panelOpen = panelOpen || bar.isShowingPopover(kind);
    }
    check(!settingsOpen && !panelOpen,
          QStringLiteral("Space under the hidden bar presses nothing (settings %1, a panel %2)")
              .arg(settingsOpen ? QStringLiteral("opened") : QStringLiteral("closed"),
                   panelOpen ? QStringLiteral("opened") : QStringLiteral("closed")));

    // The keyboard in the bar again, then a click on the picture below it, the pointer then
    // away: the click takes the keyboard out of the bar, which hides.
    press({QStringLiteral("shift+Tab")});
    const bool inBarAgain =
        QApplication::focusWidget() != nullptr && bar.isAncestorOf(QApplication::focusWidget());
    const QPoint onPicture =
        content.mapToGlobal(QPoint(content.width() / 2, content.height() * 3 / 4));
    QProcess::execute(QStringLiteral("xdotool"),
                      {QStringLiteral("mousemove"), QString::number(onPicture.x()),
                       QString::number(onPicture.y()), QStringLiteral("click"), QStringLiteral("1"),
                       QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    QTest::qWait(600);
    const QImage afterClick = screen->grabWindow(0).toImage();
    afterClick.save(QDir(shotFolder).filePath(QStringLiteral("screen-bar-after-click.png")));
    const QString focusAfterClick = focusName();
    const bool keptInBar =
        QApplication::focusWidget() != nullptr && bar.isAncestorOf(QApplication::focusWidget());

    // The bar as the pointer shows it, for the measure of the photographs above.
    if (settings != nullptr) {
        settings->close();
    }
    tour.model().mainWindow().toggleChromeHeldVisible();
    QTest::qWait(600);
    const QImage held = screen->grabWindow(0).toImage();
    const int whole = changedPixels(hidden, held, barRect);
    const int shown = changedPixels(hidden, afterShiftTab, barRect);
    const int stillShown = changedPixels(hidden, afterEscape, barRect);
    std::printf("hidden: Shift+Tab put the focus on %s; of the %d px of the bar's %d × %d that "
                "change by 3:1 or more when it is shown, %d changed then and %d after Escape\n",
                focusedByShiftTab.toUtf8().constData(), whole, barRect.width(), barRect.height(),
                shown, stillShown);
    std::fflush(stdout);
    check(whole > 200,
          QStringLiteral("the bar shown differs from the picture without it (%1 px)").arg(whole));
    check(inBar && shown >= whole * 9 / 10,
          QStringLiteral("the focus on %1 in the control bar shows the bar (%2 of %3 px)")
              .arg(focusedByShiftTab)
              .arg(shown)
              .arg(whole));
    check(stillShown <= whole / 10,
          QStringLiteral("the bar hides again once the focus has left it (%1 of %2 px)")
              .arg(stillShown)
              .arg(whole));
    const int shownAfterClick = changedPixels(hidden, afterClick, barRect);
    std::printf("hidden: a click on the picture with the keyboard in the bar left the focus on "
                "%s; %d of the bar's %d px shown afterwards\n",
                focusAfterClick.toUtf8().constData(), shownAfterClick, whole);
    std::fflush(stdout);
    check(inBarAgain && !keptInBar && shownAfterClick <= whole / 10,
          QStringLiteral("a click on the picture lets the bar hide (the focus on %1, %2 of %3 "
                         "px of the bar shown)")
              .arg(focusAfterClick)
              .arg(shownAfterClick)
              .arg(whole));
    return failures;
}

int tourPlanner(TourApp& tour, const QStringList& arguments) {
    OrsanApp& orsan = tour.orsan;
    AppModel& model = tour.model();
    tour.openFirstMovie(arguments[2]);

    model.movieIntake().openVideos(arguments.mid(3), AppLanguage::english);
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

    return failures;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    OrsanApp::nameApplication();
    const QStringList arguments = QApplication::arguments();
    const QString mode = arguments.value(1);
    const bool known = (mode == QStringLiteral("planner") && arguments.size() >= 5) ||
                       ((mode == QStringLiteral("trap") || mode == QStringLiteral("hidden")) &&
                        arguments.size() >= 4);
    if (!known) {
        std::fprintf(stderr, "usage: orsan_keys_tour planner MOVIE MOVIE MOVIE | trap|hidden "
                             "SHOTS MOVIE\n");
        return 100;
    }
    if (mode != QStringLiteral("planner")) {
        shotFolder = arguments[2];
        QDir().mkpath(shotFolder);
    }

    TourApp tour;
    int result = 0;
    if (mode == QStringLiteral("planner")) {
        result = tourPlanner(tour, arguments);
    } else if (mode == QStringLiteral("trap")) {
        result = tourTrap(tour, arguments);
    } else {
        result = tourHidden(tour, arguments);
    }
    std::printf("tour done failures=%d\n", failures);
    std::fflush(stdout);
    return result;
}
