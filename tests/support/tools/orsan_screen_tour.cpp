// The application as the orsan program builds it, on a screen of the size and scale it is given,
// judged from screen photographs and from the frames the window manager gives its windows:
//
//   windows  a first start: the main window, then settings, help, the import planner and the
//            about window, then settings and help at remembered frames larger than the screen:
//            each frame wholly on the work area with its title bar on the screen, at its first
//            size where that fits, else as large as fits, and centred.
//   focus    Tab through tabs of the settings window, the waveform panel, the main window
//            with its control bar and menu bar, the bar's other panels, the import planner,
//            help and about: at every stop the pixels where the focus is change by 3:1 or more
//            from how they look without it; check boxes, chosen and unchosen segments among
//            them. Ctrl+Tab leaves a field that keeps Tab for itself, and every check box of
//            the planner is reached.
//   help     the inline code "01:00:00:00" of help's "First start" against its page.
//   alert    with no MIDI server: the start-up error alert over the main window, and over it
//            still once the window has been moved.
//
// Arguments: MODE SHOTS MOVIE-25 MOVIE-23.976 [light|dark] [PLACES] [MOVIE…]; "dark" runs the
// tour under a dark desktop palette; PLACES, for "focus", names the settings tabs (their stored
// names), "panel" (the waveform panel), "main", "panels" (the bar's other panels), "planner",
// "help" and "about", comma-separated; the planner opens the two movies and the further ones. Every
// check is printed as "ok: …" or "FAIL: …"; the exit code is the number of failed checks.
#include "Model/AppModel.h"
#include "UI/About/AboutWindowController.h"
#include "UI/Help/HelpContentView.h"
#include "UI/Help/QtHelpWindows.h"
#include "UI/ImportPlanner/ImportPlannerView.h"
#include "UI/ImportPlanner/ImportPlannerWindowController.h"
#include "UI/Kit/PlainIconButton.h"
#include "UI/Kit/SegmentedTimecodeControl.h"
#include "UI/MainWindow/ContentView.h"
#include "UI/MainWindow/ControlBar.h"
#include "UI/OrsanApp.h"
#include "UI/Settings/SettingsTabBar.h"
#include "UI/Settings/SettingsTabView.h"
#include "UI/Settings/SettingsWindowController.h"
#include "UI/Settings/SettingsWindowView.h"
#include "support/DesktopPalettes.h"
#include "support/ScreenParts.h"
#include "support/ScreenText.h"
#include "support/ServerFrames.h"
#include "support/TourApp.h"
#include "support/TourChecks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QMainWindow>
#include <QMenuBar>
#include <QMessageBox>
#include <QPainter>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QThread>
#include <cstdio>
#include <optional>

using namespace ServerFrames;
using namespace TourChecks;

namespace {

double scale() {
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

// A rectangle of the program's points where the screen's pixels hold it.
QRect toPixels(const QRect& points) {
    const double s = scale();
    return QRect(qRound(points.x() * s), qRound(points.y() * s), qRound(points.width() * s),
                 qRound(points.height() * s));
}

QRect onScreen(const QWidget& widget) {
    return toPixels(QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size()));
}

void press(const QString& key) {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"), {QStringLiteral("key"), key});
    xdotool.waitForFinished(5000);
    QTest::qWait(250);
}

// Keeps the pointer where it hovers nothing of the program's.
void parkPointer() {
    QProcess xdotool;
    xdotool.start(QStringLiteral("xdotool"),
                  {QStringLiteral("mousemove"), QStringLiteral("0"), QStringLiteral("0")});
    xdotool.waitForFinished(5000);
}

// --- windows ---

// The window as the window manager framed it and the screen shows it: the frame wholly on the
// work area, its title bar on the screen with the title or the buttons painted in it, the
// content's corners on the screen as the window paints them; the content as large as `wanted`
// (points) along each side where that fits with the frame, else the frame as long as the work
// area; and the frame centred on the work area.
void checkWindow(QWidget& window, const QString& name, QSize wanted) {
    const std::optional<ServerFrame> placed = settledFrame(window);
    check(placed.has_value() && placed->decoration.top() > 0,
          name + QStringLiteral(": the window manager framed the window"));
    if (!placed) {
        return;
    }
    settle();
    const QRect area = workArea();
    const QRect frame = placed->frame();
    const QRect content = placed->content;
    std::printf("window: %s content %s frame %s (title bar %d) on the work area %s, screen "
                "pixels at scale %.2f; least %d × %d points\n",
                name.toUtf8().constData(), rectText(content).toUtf8().constData(),
                rectText(frame).toUtf8().constData(), placed->decoration.top(),
                rectText(area).toUtf8().constData(), scale(), window.minimumSize().width(),
                window.minimumSize().height());
    std::fflush(stdout);
    check(area.contains(frame),
          name + QStringLiteral(": the frame %1 lies on the work area (%2 px off above, %3 below, "
                                "%4 left, %5 right)")
                     .arg(rectText(frame))
                     .arg(std::max(0, area.top() - frame.top()))
                     .arg(std::max(0, frame.bottom() - area.bottom()))
                     .arg(std::max(0, area.left() - frame.left()))
                     .arg(std::max(0, frame.right() - area.right())));

    const QImage screen = screenshot(name);
    const QRect titleBar(frame.left(), frame.top(), frame.width(), content.top() - frame.top());
    const QRect band = titleBar.adjusted(2, 2, -2, -2).intersected(screen.rect());
    const QRgb ground = ScreenParts::dominant(screen, QRegion(band)).value_or(0);
    const size_t ink = band.isEmpty() ? 0 : ScreenText::inkColumns(screen, band, ground).size();
    check(screen.rect().contains(titleBar) && ink >= 8,
          name + QStringLiteral(": its title bar is on the screen with its title and buttons "
                                "(%1 columns painted)")
                     .arg(ink));

    const QImage own = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    int seen = 0;
    int looked = 0;
    for (const QPoint corner :
         {QPoint(2, 2), QPoint(own.width() - 3, 2), QPoint(2, own.height() - 3),
          QPoint(own.width() - 3, own.height() - 3)}) {
        const QPoint at = content.topLeft() + corner;
        ++looked;
        if (screen.rect().contains(at) &&
            ScreenText::contrast(screen.pixel(at) | 0xFF000000u, own.pixel(corner) | 0xFF000000u) <
                1.15) {
            ++seen;
        }
    }
    check(seen == looked, name + QStringLiteral(": %1 of the content's %2 corners are seen on the "
                                                "screen")
                                     .arg(seen)
                                     .arg(looked));

    const QSize wantedPixels(qRound(wanted.width() * scale()), qRound(wanted.height() * scale()));
    const QMargins& decoration = placed->decoration;
    const bool widthFits =
        wantedPixels.width() + decoration.left() + decoration.right() <= area.width();
    const bool heightFits =
        wantedPixels.height() + decoration.top() + decoration.bottom() <= area.height();
    const auto near = [](int a, int b) { return std::abs(a - b) <= 2; };
    const bool widthRight =
        widthFits ? near(content.width(), wantedPixels.width()) : near(frame.width(), area.width());
    const bool heightRight = heightFits ? near(content.height(), wantedPixels.height())
                                        : near(frame.height(), area.height());
    check(widthRight && heightRight,
          name +
              QStringLiteral(": %1 × %2 px of content for %3 × %4 wanted (%5 along the width, "
                             "%6 along the height)")
                  .arg(content.width())
                  .arg(content.height())
                  .arg(wantedPixels.width())
                  .arg(wantedPixels.height())
                  .arg(widthFits ? QStringLiteral("fits") : QStringLiteral("as large as fits"))
                  .arg(heightFits ? QStringLiteral("fits") : QStringLiteral("as large as fits")));
    const QPoint off = frame.center() - area.center();
    check(std::abs(off.x()) <= 2 && std::abs(off.y()) <= 2,
          name + QStringLiteral(": centred on the work area (%1, %2 px from its centre)")
                     .arg(off.x())
                     .arg(off.y()));
}

QWidget* helpWindow() {
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // The help window's own view: the main window holds the help window among its own.
        const auto* content = window->findChild<HelpContentView*>();
        if (window->isVisible() && content != nullptr && content->window() == window) {
            return window;
        }
    }
    return nullptr;
}

QWidget* showHelp(AppModel& model, const QString& section) {
    model.helpWindows().show(section, AppLanguage::english);
    QWidget* window = nullptr;
    check(waitUntil([&] {
              window = helpWindow();
              return window != nullptr;
          }),
          QStringLiteral("help window shown"));
    if (window != nullptr) {
        (void)QTest::qWaitForWindowExposed(window);
    }
    return window;
}

QWidget* showSettings(OrsanApp& orsan) {
    orsan.settingsWindow().show(AppLanguage::english);
    QWidget* window = orsan.settingsWindow().window();
    check(window != nullptr && QTest::qWaitForWindowExposed(window),
          QStringLiteral("settings window shown"));
    return window;
}

void closeAndWait(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    const QPointer<QWidget> watched(window);
    window->close();
    waitUntil([&] { return watched.isNull() || !watched->isVisible(); }, 5000);
    settle();
}

int tourWindows(TourApp& tour, const QStringList& arguments) {
    OrsanApp& orsan = tour.orsan;
    AppModel& model = tour.model();
    checkWindow(orsan.mainWindow(), QStringLiteral("main"),
                QSize(OrsanApp::defaultWidth, OrsanApp::defaultHeight));

    const QSize settingsSize(SettingsWindowController::contentWidth,
                             SettingsWindowController::initialContentHeight);
    if (QWidget* window = showSettings(orsan)) {
        checkWindow(*window, QStringLiteral("settings"), settingsSize);
        closeAndWait(window);
    }
    if (QWidget* window = showHelp(model, QStringLiteral("01-first-start"))) {
        checkWindow(*window, QStringLiteral("help"),
                    QSize(QtHelpWindows::initialWidth, QtHelpWindows::initialHeight));
        closeAndWait(window);
    }

    model.movieIntake().openVideos({arguments[3], arguments[4]}, AppLanguage::english);
    QWidget* planner = nullptr;
    check(waitUntil([&] {
              planner = orsan.importPlannerWindow().window();
              return planner != nullptr && planner->isVisible();
          }),
          QStringLiteral("import planner shown"));
    if (planner != nullptr) {
        (void)QTest::qWaitForWindowExposed(planner);
        checkWindow(*planner, QStringLiteral("planner"),
                    QSize(ImportPlannerWindowController::initialWidth,
                          ImportPlannerWindowController::initialHeight));
        closeAndWait(planner);
    }

    orsan.aboutWindow().show();
    QWidget* about = orsan.aboutWindow().window();
    check(about != nullptr && QTest::qWaitForWindowExposed(about),
          QStringLiteral("about window shown"));
    if (about != nullptr) {
        checkWindow(*about, QStringLiteral("about"), about->size());
        closeAndWait(about);
    }

    // Frames remembered on a larger screen, or dragged partly off this one.
    (void)tour.defaults.set(QStringLiteral("OrsanSettingsWindow"),
                            QStringLiteral("40 -60 460 2600"));
    (void)tour.defaults.set(QStringLiteral("OrsanHelpWindow"),
                            QStringLiteral("-300 200 2400 1400"));
    if (QWidget* window = showSettings(orsan)) {
        checkWindow(*window, QStringLiteral("settings-remembered"), QSize(460, 2600));
        closeAndWait(window);
    }
    if (QWidget* window = showHelp(model, QStringLiteral("01-first-start"))) {
        checkWindow(*window, QStringLiteral("help-remembered"), QSize(2400, 1400));
        closeAndWait(window);
    }
    return failures;
}

// --- focus ---

struct FocusFigures {
    int stops = 0;
    int unmarked = 0;
    // Stops measured already, passed through again on the way to others.
    std::vector<std::pair<QPointer<QWidget>, bool>> measured;

    bool wasMeasured(QWidget& widget) const {
        const auto* button = qobject_cast<const QAbstractButton*>(&widget);
        const bool checked = button != nullptr && button->isChecked();
        return std::any_of(measured.begin(), measured.end(), [&](const auto& entry) {
            return entry.first == &widget && entry.second == checked;
        });
    }
    void noteMeasured(QWidget& widget) {
        const auto* button = qobject_cast<const QAbstractButton*>(&widget);
        measured.emplace_back(&widget, button != nullptr && button->isChecked());
    }
};

// How far the pixels of `rect` in `focused` stand from the same part of the control in
// `unfocused`, where it lies at `rect` moved by `shift`: the pixels that changed by 3:1 or more,
// those of `leftOut` aside.
int markPixels(const QImage& focused, const QImage& unfocused, const QRect& rect, QPoint shift,
               const QRect& leftOut, double* strongest) {
    int marked = 0;
    for (int y = rect.top(); y <= rect.bottom(); ++y) {
        for (int x = rect.left(); x <= rect.right(); ++x) {
            const QPoint at(x, y);
            if (leftOut.contains(at)) {
                continue;
            }
            const QPoint before = at + shift;
            if (!focused.rect().contains(at) || !unfocused.rect().contains(before)) {
                continue;
            }
            const double ratio = ScreenText::contrast(focused.pixel(at) | 0xFF000000u,
                                                      unfocused.pixel(before) | 0xFF000000u);
            *strongest = std::max(*strongest, ratio);
            if (ratio >= 3.0) {
                ++marked;
            }
        }
    }
    return marked;
}

QString describe(const QWidget& widget) {
    QString kind = QString::fromLatin1(widget.metaObject()->className());
    QString text;
    if (const auto* button = qobject_cast<const QAbstractButton*>(&widget)) {
        text = button->text();
        if (qobject_cast<const QCheckBox*>(&widget) == nullptr && button->isCheckable()) {
            kind +=
                button->isChecked() ? QStringLiteral(" (chosen)") : QStringLiteral(" (not chosen)");
        }
    }
    if (text.isEmpty()) {
        text = widget.accessibleName();
    }
    return text.isEmpty() ? kind : kind + QStringLiteral(" \"") + text.left(30) + u'"';
}

// The focus walked with Tab through the window's stops, each photographed with the focus and
// again once the focus has moved on: at every stop the pixels where it is (its own rectangle
// and 2 px around it) change by 3:1 or more, at least as many as two of its short sides hold.
// A control that keeps Tab for itself is left with Ctrl+Tab. `visited`, when given, receives
// every stop.
void walkFocus(QWidget& window, const QString& where, FocusFigures& figures,
               std::vector<QPointer<QWidget>>* visited = nullptr) {
    parkPointer();
    const auto moveOn = [](const QWidget* from) {
        press(dynamic_cast<const SegmentedTimecodeControl*>(from) != nullptr
                  ? QStringLiteral("ctrl+Tab")
                  : QStringLiteral("Tab"));
    };
    press(QStringLiteral("Tab"));
    struct Shot {
        QPointer<QWidget> widget;
        QRect rect;
        QImage screen;
    };
    std::optional<Shot> last;
    QWidget* first = nullptr;
    for (int step = 0; step < 60; ++step) {
        QWidget* focused = QApplication::focusWidget();
        if (focused == nullptr || focused->window() != &window) {
            check(false,
                  where + QStringLiteral(": the focus stays in the window (step %1)").arg(step));
            return;
        }
        // The window's only stop is measured against itself once the focus is taken from it.
        bool onlyStop = false;
        if (last && last->widget == focused) {
            if (focused != first) {
                check(false, where + QStringLiteral(": the focus moves on from %1 (step %2)")
                                         .arg(describe(*focused))
                                         .arg(step));
                return;
            }
            onlyStop = true;
            focused->clearFocus();
        }
        if (visited != nullptr) {
            visited->emplace_back(focused);
        }
        // A page that scrolls controls is no stop: the ring would go round the whole page with
        // nothing in it focused.
        if (qobject_cast<const QScrollArea*>(focused) != nullptr) {
            check(false, where + QStringLiteral(": the focus is on a page of controls, not on "
                                                "one of them (step %1)")
                                     .arg(step));
        }
        // Stops measured already are only passed through.
        const bool measuresLast = last && last->widget && !figures.wasMeasured(*last->widget);
        const bool measuresThis = !figures.wasMeasured(*focused);
        if (measuresLast || measuresThis) {
            settle();
        }
        const QImage screen = measuresLast || measuresThis
                                  ? QGuiApplication::primaryScreen()->grabWindow(0).toImage()
                                  : QImage();
        if (measuresLast) {
            QWidget& stop = *last->widget;
            figures.noteMeasured(stop);
            const QRect now = onScreen(stop).adjusted(-2, -2, 2, 2);
            double strongest = 1;
            // The stop that has the focus now may lie inside this one (a control in a scrolled
            // form): its own mark is not this one's.
            const QRect next = onlyStop ? QRect()
                                        : onScreen(*focused)
                                              .adjusted(-3, -3, 3, 3)
                                              .translated(last->rect.topLeft() - now.topLeft());
            const int marked = markPixels(last->screen, screen, last->rect,
                                          now.topLeft() - last->rect.topLeft(), next, &strongest);
            // A push button's ring goes all round it: it is seen along three quarters of its
            // length at least, a pixel's width of it (where it runs along an outline as dark as
            // itself, it stands from the face inside).
            const QSize own = last->rect.size() - QSize(4, 4);
            const int needed = qobject_cast<const QPushButton*>(&stop) != nullptr
                                   ? 3 * (own.width() + own.height()) / 2
                                   : 2 * std::min(own.width(), own.height());
            ++figures.stops;
            if (marked < needed) {
                ++figures.unmarked;
            }
            // The stop with the focus and without it, side by side.
            const QRect around = last->rect.adjusted(-8, -8, 8, 8);
            QImage pair(around.width() * 2 + 4, around.height(), QImage::Format_RGB32);
            pair.fill(Qt::magenta);
            QPainter painter(&pair);
            painter.drawImage(QPoint(0, 0), last->screen.copy(around));
            painter.drawImage(QPoint(around.width() + 4, 0),
                              screen.copy(around.translated(now.topLeft() - last->rect.topLeft())));
            painter.end();
            pair.save(
                QDir(shotFolder)
                    .filePath(QStringLiteral("focus-%1-%2.png").arg(where).arg(figures.stops)));
            std::printf("focus: %s stop %d %s at %s: %d px changed by 3:1 or more (%d needed), "
                        "strongest %.2f:1\n",
                        where.toUtf8().constData(), figures.stops,
                        describe(stop).toUtf8().constData(),
                        rectText(last->rect).toUtf8().constData(), marked, needed, strongest);
            std::fflush(stdout);
            check(marked >= needed, where + QStringLiteral(": the focus on %1 is seen (%2 px at "
                                                           "3:1, %3 needed)")
                                                .arg(describe(stop))
                                                .arg(marked)
                                                .arg(needed));
        }
        if (focused == first) {
            return;
        }
        if (first == nullptr) {
            first = focused;
        }
        last = Shot{focused, onScreen(*focused).adjusted(-2, -2, 2, 2), screen};
        moveOn(focused);
    }
}

// Gives the window the keyboard, then walks its stops.
void walkWindow(QWidget& window, const QString& where, FocusFigures& figures,
                std::vector<QPointer<QWidget>>* visited = nullptr) {
    window.activateWindow();
    window.raise();
    // A popup panel has the keyboard without becoming the active window.
    check(waitUntil(
              [&] {
                  return QApplication::activeWindow() == &window ||
                         QApplication::activePopupWidget() == &window;
              },
              5000),
          where + QStringLiteral(": the window has the keyboard"));
    settle();
    walkFocus(window, where, figures, visited);
}

// Alt alone hands the keyboard to the menu bar, which shows it by 3:1 or more on its first
// menu's title; Escape hands it back.
void checkMenuBarTakesTheKeyboard(QMainWindow& window, const QString& where) {
    QMenuBar* bar = window.menuBar();
    parkPointer();
    settle();
    const QRect rect = onScreen(*bar);
    const QImage before = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    press(QStringLiteral("alt"));
    settle();
    const QImage after = screenshot(QStringLiteral("menu-bar-") + where);
    double strongest = 1;
    const int marked = markPixels(after, before, rect, QPoint(), QRect(), &strongest);
    const int needed = 2 * (rect.height() - 4);
    std::printf("focus: %s menu bar at %s after Alt: %d px changed by 3:1 or more (%d needed), "
                "strongest %.2f:1, the keyboard with %s\n",
                where.toUtf8().constData(), rectText(rect).toUtf8().constData(), marked, needed,
                strongest, bar->activeAction() ? "a menu" : "no menu");
    std::fflush(stdout);
    check(marked >= needed,
          where + QStringLiteral(": after Alt the menu bar shows it has the keyboard (%1 px at "
                                 "3:1, %2 needed)")
                      .arg(marked)
                      .arg(needed));
    press(QStringLiteral("Escape"));
    settle();
}

// Help's section list worked from the keyboard: Down moves to the next section's row, Space
// shows that section, and the keyboard stays on its row.
void checkHelpListKeys(QWidget& window, const QString& scheme) {
    auto* content = window.findChild<HelpContentView*>();
    const std::vector<QAbstractButton*> rows = content->sectionRows();
    if (rows.size() < 3) {
        check(false, QStringLiteral("help (%1): the section list has rows").arg(scheme));
        return;
    }
    rows[0]->setFocus(Qt::TabFocusReason);
    QTest::qWait(250);
    press(QStringLiteral("Down"));
    const QWidget* afterDown = QApplication::focusWidget();
    const QString wanted = rows[1]->objectName();
    check(afterDown == rows[1],
          QStringLiteral("help (%1): Down moves from the first section's row to the second's")
              .arg(scheme));
    press(QStringLiteral("space"));
    const auto shown = content->currentSection();
    const QWidget* afterSpace = QApplication::focusWidget();
    check(shown && shown->id == wanted,
          QStringLiteral("help (%1): Space shows the section of the row (%2 shown, %3 wanted)")
              .arg(scheme, shown ? shown->id : QStringLiteral("none"), wanted));
    check(afterSpace != nullptr && afterSpace->objectName() == wanted,
          QStringLiteral("help (%1): the keyboard stays on the row of the section shown")
              .arg(scheme));
}

// `places`: the settings tabs (by their stored names) and "panel", the waveform panel, to walk.
int tourFocus(TourApp& tour, const QStringList& arguments, const QString& scheme,
              const QStringList& places) {
    OrsanApp& orsan = tour.orsan;
    tour.openFirstMovie(arguments[3]);
    FocusFigures figures;
    QWidget* window = nullptr;
    const QStringList notSettings{QStringLiteral("panel"),  QStringLiteral("main"),
                                  QStringLiteral("panels"), QStringLiteral("planner"),
                                  QStringLiteral("help"),   QStringLiteral("about")};
    const bool walksSettings = std::any_of(places.begin(), places.end(), [&](const QString& place) {
        return !notSettings.contains(place);
    });
    if (walksSettings) {
        window = showSettings(orsan);
    }
    if (window != nullptr) {
        window->activateWindow();
        window->raise();
        check(waitUntil([&] { return QApplication::activeWindow() == window; }),
              QStringLiteral("the settings window has the keyboard"));
        auto* view = window->findChild<SettingsWindowView*>();
        for (const SettingsTab tab : SettingsTabView::availableTabs()) {
            if (!places.contains(SettingsTabs::texts.text(tab))) {
                continue;
            }
            QTest::mouseClick(view->tabBar()->button(tab), Qt::LeftButton);
            settle();
            walkFocus(*window,
                      QStringLiteral("settings-%1-%2").arg(SettingsTabs::texts.text(tab), scheme),
                      figures);
        }
        closeAndWait(window);
    }
    const auto checkEveryStopMarked = [&] {
        check(figures.stops >= 8 && figures.unmarked == 0,
              QStringLiteral("focus (%1): %2 stops walked, %3 without a mark")
                  .arg(scheme)
                  .arg(figures.stops)
                  .arg(figures.unmarked));
    };
    ControlBar& bar = orsan.content().controlBar();
    if (!tour.model().mainWindow().isChromeHeldVisible()) {
        tour.model().mainWindow().toggleChromeHeldVisible();
    }
    if (places.contains(QStringLiteral("main"))) {
        QMainWindow& main = orsan.mainWindow();
        walkWindow(main, QStringLiteral("main-") + scheme, figures);
        checkMenuBarTakesTheKeyboard(main, QStringLiteral("main-") + scheme);
    }
    if (places.contains(QStringLiteral("panels"))) {
        for (const auto& [kind, name] : std::vector<std::pair<ControlBar::Popover, QString>>{
                 {ControlBar::Popover::slotList, QStringLiteral("slots")},
                 {ControlBar::Popover::pictureControls, QStringLiteral("picture")},
                 {ControlBar::Popover::videoAudio, QStringLiteral("audio")}}) {
            bar.popoverButton(kind).click();
            QWidget* panel = bar.popover(kind);
            const bool shown = panel != nullptr && QTest::qWaitForWindowExposed(panel);
            check(shown, name + QStringLiteral(" panel shown"));
            if (!shown) {
                continue;
            }
            walkWindow(*panel, QStringLiteral("panel-%1-%2").arg(name, scheme), figures);
            panel->close();
            waitUntil([&, kind = kind] { return !bar.isShowingPopover(kind); });
            settle();
        }
    }
    if (places.contains(QStringLiteral("planner"))) {
        tour.model().movieIntake().openVideos(QStringList{arguments[4]} + arguments.mid(7),
                                              AppLanguage::english);
        QWidget* planner = nullptr;
        check(waitUntil([&] {
                  planner = orsan.importPlannerWindow().window();
                  return planner != nullptr && planner->isVisible();
              }),
              QStringLiteral("import planner shown"));
        if (planner != nullptr) {
            (void)QTest::qWaitForWindowExposed(planner);
            auto* view = planner->findChild<ImportPlannerView*>();
            waitUntil([&] { return view->confirmButton().isEnabled(); });
            std::vector<QPointer<QWidget>> visited;
            walkWindow(*planner, QStringLiteral("planner-") + scheme, figures, &visited);
            int boxes = 0;
            int reached = 0;
            for (QCheckBox* box : planner->findChildren<QCheckBox*>()) {
                if (!box->isVisibleTo(planner) || !box->isEnabled()) {
                    continue;
                }
                ++boxes;
                if (std::find(visited.begin(), visited.end(), box) != visited.end()) {
                    ++reached;
                }
            }
            check(boxes >= 3 && reached == boxes,
                  QStringLiteral("planner (%1): the keyboard reaches %2 of its %3 check boxes")
                      .arg(scheme)
                      .arg(reached)
                      .arg(boxes));
            closeAndWait(planner);
        }
    }
    if (places.contains(QStringLiteral("help"))) {
        if (QWidget* window = showHelp(tour.model(), QStringLiteral("01-first-start"))) {
            walkWindow(*window, QStringLiteral("help-") + scheme, figures);
            checkHelpListKeys(*window, scheme);
            closeAndWait(window);
        }
    }
    if (places.contains(QStringLiteral("about"))) {
        orsan.aboutWindow().show();
        QWidget* about = orsan.aboutWindow().window();
        if (about != nullptr && QTest::qWaitForWindowExposed(about)) {
            walkWindow(*about, QStringLiteral("about-") + scheme, figures);
            closeAndWait(about);
        }
    }
    // The dark panels of the control bar bring their own ground; the time range's first segment
    // is walked to not chosen, then chosen.
    if (!places.contains(QStringLiteral("panel"))) {
        checkEveryStopMarked();
        return failures;
    }
    for (const WaveformVisibleTimeRange range :
         {WaveformVisibleTimeRange::tenSeconds, WaveformVisibleTimeRange::sixSeconds}) {
        tour.model().settings().setWaveformVisibleTimeRange(range);
        bar.popoverButton(ControlBar::Popover::waveform).click();
        QWidget* panel = bar.popover(ControlBar::Popover::waveform);
        const bool shown = panel != nullptr && QTest::qWaitForWindowExposed(panel);
        check(shown, QStringLiteral("waveform panel shown"));
        if (!shown) {
            continue;
        }
        panel->activateWindow();
        waitUntil([&] { return QApplication::activeWindow() == panel; }, 3000);
        walkFocus(*panel, QStringLiteral("panel-waveform-") + scheme, figures);
        panel->close();
        waitUntil([&] { return !bar.isShowingPopover(ControlBar::Popover::waveform); });
    }
    checkEveryStopMarked();
    return failures;
}

// --- help ---

int tourHelp(TourApp& tour, const QString& scheme) {
    QWidget* window = showHelp(tour.model(), QStringLiteral("01-first-start"));
    if (window == nullptr) {
        return failures;
    }
    auto* content = window->findChild<HelpContentView*>();
    QTextBrowser& browser = content->body();
    const QString code = QStringLiteral("01:00:00:00");
    QTextCursor found = browser.document()->find(code);
    while (!found.isNull() && !found.charFormat().fontFixedPitch()) {
        found = browser.document()->find(code, found);
    }
    check(!found.isNull(),
          QStringLiteral("help (%1): the inline code \"%2\" is on the page").arg(scheme, code));
    if (found.isNull()) {
        return failures;
    }
    browser.setTextCursor(found);
    browser.ensureCursorVisible();
    settle();
    QTextCursor start = found;
    start.setPosition(found.selectionStart());
    QTextCursor end = found;
    end.setPosition(found.selectionEnd());
    browser.setTextCursor(QTextCursor(browser.document()));
    settle();
    const QRect first = browser.cursorRect(start);
    const QRect last = browser.cursorRect(end);
    const QRect text(first.topLeft(), QPoint(last.left(), first.bottom()));
    const QRect rect = toPixels(QRect(browser.viewport()->mapToGlobal(text.topLeft()), text.size()))
                           .adjusted(1, 0, -1, 0);
    const QImage screen = screenshot(QStringLiteral("help-code-") + scheme);
    const auto measured = ScreenText::measure(screen, rect);
    std::printf("help code: %s \"%s\" at %s: %s on %s, %.2f:1\n", scheme.toUtf8().constData(),
                code.toUtf8().constData(), rectText(rect).toUtf8().constData(),
                measured ? QColor(measured->glyph).name().toUtf8().constData() : "-",
                measured ? QColor(measured->ground).name().toUtf8().constData() : "-",
                measured ? measured->ratio : 0.0);
    std::fflush(stdout);
    check(measured && measured->inkPixels > 20 && measured->ratio >= 4.5,
          QStringLiteral("help (%1): the inline code \"%2\" reads %3:1 against its page")
              .arg(scheme, code)
              .arg(measured ? measured->ratio : 0.0, 0, 'f', 2));
    closeAndWait(window);
    return failures;
}

// --- alert ---

QMessageBox* shownAlert() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible()) {
            return box;
        }
    }
    return nullptr;
}

// The alert's frame centred over the main window's content and within its frame.
void checkAlertOver(QMessageBox& box, QWidget& window, const QString& when) {
    const std::optional<ServerFrame> alert = settledFrame(box);
    const std::optional<ServerFrame> main = settledFrame(window);
    if (!alert || !main) {
        check(false, when + QStringLiteral(": the alert and the main window are framed"));
        return;
    }
    const QImage screen = screenshot(QStringLiteral("alert-") + when);
    const QPoint off = alert->frame().center() - main->content.center();
    std::printf("alert: %s alert %s over the main window %s (%d, %d px from its centre)\n",
                when.toUtf8().constData(), rectText(alert->frame()).toUtf8().constData(),
                rectText(main->frame()).toUtf8().constData(), off.x(), off.y());
    std::fflush(stdout);
    // The alert's own picture where the screen shows it: it is in front, not under the window.
    const QImage own = box.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const QPoint middle(own.width() / 2, own.height() - 6);
    const QPoint at = alert->content.topLeft() + middle;
    const bool inFront =
        screen.rect().contains(at) && ScreenText::contrast(screen.pixel(at) | 0xFF000000u,
                                                           own.pixel(middle) | 0xFF000000u) < 1.15;
    check(main->frame().contains(alert->frame()) && std::abs(off.x()) <= 3 &&
              std::abs(off.y()) <= 3 && inFront,
          when + QStringLiteral(": the alert %1 is centred over the main window %2 (%3, %4 px off) "
                                "and in front of it")
                     .arg(rectText(alert->frame()), rectText(main->frame()))
                     .arg(off.x())
                     .arg(off.y()));
}

int tourAlert(TourApp& tour) {
    QMainWindow& window = tour.orsan.mainWindow();
    QMessageBox* box = nullptr;
    check(waitUntil(
              [&] {
                  box = shownAlert();
                  return box != nullptr;
              },
              30000),
          QStringLiteral("the MIDI error alert is shown"));
    if (box == nullptr) {
        return failures;
    }
    (void)QTest::qWaitForWindowExposed(box);
    std::printf("alert: \"%s\"\n", box->informativeText().toUtf8().constData());
    checkAlertOver(*box, window, QStringLiteral("opened"));
    // Dragged elsewhere, as a user moves a window by its title bar.
    const QPoint from = window.frameGeometry().topLeft();
    const QPoint to = from + QPoint(from.x() > 200 ? -160 : 160, from.y() > 120 ? -90 : 90);
    window.move(to);
    waitUntil([&] { return window.frameGeometry().topLeft() == to; }, 3000);
    settle();
    checkAlertOver(*box, window, QStringLiteral("moved"));
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    OrsanApp::nameApplication();
    const QStringList arguments = QApplication::arguments();
    if (!takeArguments(arguments, 5,
                       "orsan_screen_tour windows|focus|help|alert SHOTS MOVIE MOVIE "
                       "[light|dark] [PLACES]")) {
        return 100;
    }
    const QString mode = arguments[1];
    const bool dark = arguments.size() > 5 && arguments[5] == QStringLiteral("dark");
    if (dark) {
        QApplication::setPalette(DesktopPalettes::dark());
    }
    const QString scheme = dark ? QStringLiteral("dark") : QStringLiteral("light");

    TourApp tour;
    int result = 100;
    if (mode == QStringLiteral("windows")) {
        result = tourWindows(tour, arguments);
    } else if (mode == QStringLiteral("focus")) {
        result =
            tourFocus(tour, arguments, scheme, arguments.value(6).split(u',', Qt::SkipEmptyParts));
    } else if (mode == QStringLiteral("help")) {
        result = tourHelp(tour, scheme);
    } else if (mode == QStringLiteral("alert")) {
        result = tourAlert(tour);
    }
    std::printf("tour done failures=%d\n", failures);
    std::fflush(stdout);
    return result;
}
