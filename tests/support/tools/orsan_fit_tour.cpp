// The application as the orsan program builds it, on the display it is given, at the window
// sizes and places a user gives it, judged from screen photographs:
//
//   bar       the control bar at 1920, 1100, 960, 900 and 800 px wide, at the window's least
//             width and at the narrowest width that keeps one row, in English and Russian, with
//             the picture on and off: no item's painted box overlaps another's, and every text
//             is whole or, where it may be shortened, shortened with "…".
//   panels    the window against each edge of the screen, in two corners and half past the
//             right edge: each panel of the control bar lies wholly on the screen's available
//             area.
//   controls  the check boxes' squares and ticks and the chosen segment of every segmented
//             control (the navigator's snap picker among them), on the dark panels, in the dark
//             planner and in the light settings window, against what is next to them (3:1), the
//             chosen segment's words against its fill (4.5:1).
//   cuts      nothing cut: the recovery prompt wide enough for its title in both languages, the
//             import planner's rows keep their slot titles beside a long file name, the compare
//             menu's label shortened to the room it has.
//
// Arguments: MODE SHOTS MOVIE-25 MOVIE-23.976. Every check is printed as "ok: …" or "FAIL: …";
// the exit code is the number of failed checks.
#include "Model/AppModel.h"
#include "UI/ImportPlanner/ImportPlannerSlotHead.h"
#include "UI/ImportPlanner/ImportPlannerStrip.h"
#include "UI/ImportPlanner/ImportPlannerView.h"
#include "UI/ImportPlanner/ImportPlannerWindowController.h"
#include "UI/Kit/MiddleElidedLabel.h"
#include "UI/Kit/PlainIconButton.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/Kit/SegmentedTimecodeControl.h"
#include "UI/MainWindow/ContentView.h"
#include "UI/MainWindow/ControlBar.h"
#include "UI/MainWindow/HUDStatusLine.h"
#include "UI/Navigator/PictureNavigatorStrip.h"
#include "UI/Navigator/PictureNavigatorView.h"
#include "UI/OrsanApp.h"
#include "UI/Settings/SettingsTabBar.h"
#include "UI/Settings/SettingsTabView.h"
#include "UI/Settings/SettingsWindowController.h"
#include "UI/Settings/SettingsWindowView.h"
#include "UI/SlotList/TimelineSlotPocket.h"
#include "UI/SlotList/VideoTimelineListView.h"
#include "support/ScreenParts.h"
#include "support/ScreenText.h"
#include "support/TourApp.h"
#include "support/TourChecks.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMainWindow>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QStyleOptionButton>
#include <QTest>
#include <QToolButton>
#include <cstdio>
#include <functional>

using namespace TourChecks;

namespace {

QRect onScreen(const QWidget& widget) {
    return QRect(widget.mapToGlobal(QPoint(0, 0)), widget.size());
}

QString colourName(QRgb colour) {
    return QColor(colour).name();
}

// A copy of a movie under a long name, as editors' exports are often called.
QString longNamedCopy(const QString& movie, const QString& name) {
    const QString copy = QDir(shotFolder).filePath(name);
    QFile::remove(copy);
    QFile::copy(movie, copy);
    return copy;
}

void setLanguage(UserDefaults& defaults, const QString& code) {
    (void)defaults.set(QStringLiteral("AppLanguage"), code);
    settle();
}

// The window's content at this size, its frame where the window manager puts it.
void resizeWindow(QMainWindow& window, QSize size) {
    window.resize(size);
    const QSize wanted = size.expandedTo(window.minimumSize());
    waitUntil([&] { return window.size() == wanted; }, 3000);
    settle();
}

// --- bar ---

struct BarItem {
    QString name;
    QWidget* widget = nullptr;
    // Texts: as shown and as meant; an item that may be shortened shows "…" where it is.
    QString shown;
    QString full;
    bool mayShorten = false;
    bool isText = false;
};

std::vector<BarItem> barItems(ControlBar& bar) {
    const auto text = [](const QString& name, QLabel& label, const QString& full, bool shortens) {
        return BarItem{name, &label, label.text(), full, shortens, true};
    };
    const auto part = [](const QString& name, QWidget& widget) {
        return BarItem{name, &widget, {}, {}, false, false};
    };
    std::vector<BarItem> items{
        text(QStringLiteral("name"), bar.nameLabel(), QStringLiteral("Orsan"), false),
        part(QStringLiteral("new project"), bar.newProjectButton()),
        BarItem{QStringLiteral("choose video"), &bar.chooseVideoButton(),
                bar.chooseVideoButton().text(), bar.chooseVideoButton().text(), false, true},
        text(QStringLiteral("title"), bar.titleLabel(), bar.titleText(), true),
        text(QStringLiteral("description"), bar.detailLabel(), bar.detailLabel().toolTip(), true),
        part(QStringLiteral("status line"), bar.statusLine()),
        text(QStringLiteral("status"), bar.statusLine().textLabel(), bar.statusLine().text(),
             false),
        text(QStringLiteral("start caption"), bar.startTimecodeCaption(),
             bar.startTimecodeCaption().text(), false),
        part(QStringLiteral("start timecode"), bar.startTimecodeField()),
        part(QStringLiteral("reset"), bar.resetStartButton()),
        part(QStringLiteral("start from the DAW"), bar.startFromDAWButton()),
        text(QStringLiteral("fps caption"), bar.frameRateCaption(), QStringLiteral("FPS"), false),
        text(QStringLiteral("frame rate"), bar.frameRateLabel(), bar.frameRateLabel().text(),
             false),
        part(QStringLiteral("HUI light"), bar.huiDot()),
        text(QStringLiteral("HUI status"), bar.huiLabel(), bar.huiLabel().text(), false),
        part(QStringLiteral("help"), bar.helpButton()),
        part(QStringLiteral("slots"), bar.popoverButton(ControlBar::Popover::slotList)),
        part(QStringLiteral("A/B"), bar.compareButton()),
        part(QStringLiteral("picture off"), bar.pictureButton()),
        part(QStringLiteral("picture controls"),
             bar.popoverButton(ControlBar::Popover::pictureControls)),
        part(QStringLiteral("video audio"), bar.popoverButton(ControlBar::Popover::videoAudio)),
        part(QStringLiteral("waveform"), bar.popoverButton(ControlBar::Popover::waveform)),
        part(QStringLiteral("settings"), bar.settingsButton()),
    };
    std::erase_if(items, [](const BarItem& item) {
        const auto* label = qobject_cast<QLabel*>(item.widget);
        // A text that wraps over two lines is judged as a part, not as one line of text.
        return !item.widget->isVisible() || (label != nullptr && label->wordWrap() && item.isText);
    });
    return items;
}

// The bar as the screen shows it: every item inside the bar, no two items' painted boxes
// overlapping, every text whole or shortened with "…".
void checkBar(ControlBar& bar, const QImage& screen, const QString& where) {
    const QRect barRect = onScreen(bar);
    check(screen.rect().contains(barRect),
          where + QStringLiteral(": the bar lies on the screen (%1 px wide)").arg(barRect.width()));
    const QRgb ground = ScreenParts::dominant(screen, QRegion(barRect)).value_or(0);
    const std::vector<BarItem> items = barItems(bar);
    std::vector<QRect> ink;
    for (const BarItem& item : items) {
        const QRect rect = onScreen(*item.widget);
        check(barRect.contains(rect),
              where + QStringLiteral(": \"") + item.name + QStringLiteral("\" lies in the bar"));
        ink.push_back(ScreenParts::inkBox(screen, rect, ground));
    }
    int overlaps = 0;
    int overlapPixels = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        for (size_t j = i + 1; j < items.size(); ++j) {
            // A part and a text inside it (the status line and its words) are one item.
            if (items[i].widget->isAncestorOf(items[j].widget) ||
                items[j].widget->isAncestorOf(items[i].widget)) {
                continue;
            }
            const QRect both = ink[i].intersected(ink[j]);
            if (!both.isEmpty()) {
                ++overlaps;
                overlapPixels += both.width();
                check(false, where + QStringLiteral(": \"%1\" and \"%2\" are painted over each "
                                                    "other (%3 × %4 px)")
                                         .arg(items[i].name, items[j].name)
                                         .arg(both.width())
                                         .arg(both.height()));
            }
        }
    }
    int cuts = 0;
    for (size_t i = 0; i < items.size(); ++i) {
        const BarItem& item = items[i];
        if (!item.isText || item.shown.isEmpty()) {
            continue;
        }
        const bool shortened = item.shown != item.full;
        const bool shownRight = !shortened || (item.mayShorten && item.shown.contains(u'…'));
        // The ink of the text as painted against what it stands on: the bar, or a button's own
        // plate inside its border.
        QRect textRect = onScreen(*item.widget);
        QRgb textGround = ground;
        if (qobject_cast<QPushButton*>(item.widget) != nullptr) {
            textRect = textRect.adjusted(3, 3, -3, -3);
            textGround = ScreenParts::dominant(screen, QRegion(textRect)).value_or(ground);
        }
        const QRect textInk = ScreenParts::inkBox(screen, textRect, textGround);
        const int needed = QFontMetrics(item.widget->font()).boundingRect(item.shown).width() - 2;
        const bool whole = shownRight && textInk.width() >= needed;
        if (!whole) {
            ++cuts;
        }
        check(whole, where + QStringLiteral(": \"%1\" reads \"%2\" whole (%3 of %4 px painted)")
                                 .arg(item.name, item.shown)
                                 .arg(textInk.width())
                                 .arg(needed));
    }
    std::printf("bar: %s width=%d rows=%d items=%zu overlaps=%d overlap-columns=%d cut=%d "
                "title=\"%s\"\n",
                where.toUtf8().constData(), barRect.width(), bar.isTwoRows() ? 2 : 1, items.size(),
                overlaps, overlapPixels, cuts, bar.titleLabel().text().toUtf8().constData());
    std::fflush(stdout);
}

int tourBar(TourApp& tour, const QStringList& arguments) {
    OrsanApp& orsan = tour.orsan;
    tour.openFirstMovie(longNamedCopy(
        arguments[3], QStringLiteral("Episode 104 - reel 1 - picture lock v12 - conformed for the "
                                     "final mix - review copy with burn-in.mov")));
    // The chrome stays up while the pointer is elsewhere.
    if (!tour.model().mainWindow().isChromeHeldVisible()) {
        tour.model().mainWindow().toggleChromeHeldVisible();
    }
    // The waveform's analysis line comes and goes; the bar is judged once it has gone.
    ControlBar& bar = orsan.content().controlBar();
    waitUntil([&] { return bar.statusLine().line() == HUDStatusLine::Line::none; }, 30000);
    QMainWindow& window = orsan.mainWindow();
    window.move(0, 0);
    for (const QString& code : {QStringLiteral("en"), QStringLiteral("ru")}) {
        setLanguage(tour.defaults, code);
        // The narrowest window in which the bar keeps one row: its title block at its least.
        const int oneRow = bar.oneRowWidth() + 2 * ContentView::chromeMargin;
        for (const int width : {1920, 1100, 960, 900, 800, 0, oneRow}) {
            const QString name = width == oneRow ? QStringLiteral("one-row")
                                 : width > 0     ? QString::number(width)
                                                 : QStringLiteral("least");
            // The least width is what the window takes when asked for less.
            resizeWindow(window, QSize(width > 0 ? width : 200, 600));
            const QString where = QStringLiteral("bar-") + code + u'-' + name;
            std::printf("window: %s %d × %d (least %d)\n", where.toUtf8().constData(),
                        window.width(), window.height(), window.minimumWidth());
            checkBar(bar, screenshot(where), where);
            // With the status line shown: the picture switched off.
            bar.pictureButton().click();
            waitUntil([&] { return bar.statusLine().line() == HUDStatusLine::Line::pictureOff; });
            settle();
            checkBar(bar, screenshot(where + QStringLiteral("-off")),
                     where + QStringLiteral("-off"));
            bar.pictureButton().click();
            waitUntil([&] { return bar.statusLine().line() == HUDStatusLine::Line::none; });
        }
    }
    return failures;
}

// --- panels ---

// Every panel of the bar opened with the window against each edge of the screen: the panel lies
// wholly on the screen's available area, as the photograph shows it.
int tourPanels(TourApp& tour, const QStringList& arguments) {
    OrsanApp& orsan = tour.orsan;
    tour.openFirstMovie(arguments[3]);
    if (!tour.model().mainWindow().isChromeHeldVisible()) {
        tour.model().mainWindow().toggleChromeHeldVisible();
    }
    ControlBar& bar = orsan.content().controlBar();
    QMainWindow& window = orsan.mainWindow();
    const QRect available = QGuiApplication::primaryScreen()->availableGeometry();
    // Narrower than a small or scaled screen, so that it can stand against either edge.
    resizeWindow(window, QSize(std::min(1000, available.width() * 3 / 4), 280));
    const std::vector<std::pair<ControlBar::Popover, QString>> panels{
        {ControlBar::Popover::slotList, QStringLiteral("slots")},
        {ControlBar::Popover::pictureControls, QStringLiteral("picture")},
        {ControlBar::Popover::videoAudio, QStringLiteral("video-audio")},
        {ControlBar::Popover::waveform, QStringLiteral("waveform")}};
    const std::vector<QString> places{QStringLiteral("left"),      QStringLiteral("right"),
                                      QStringLiteral("top"),       QStringLiteral("bottom"),
                                      QStringLiteral("top-right"), QStringLiteral("bottom-left"),
                                      QStringLiteral("past-right")};
    for (const QString& place : places) {
        const QSize frame = window.frameGeometry().size();
        QPoint to((available.width() - frame.width()) / 2,
                  (available.height() - frame.height()) / 2);
        if (place.contains(QStringLiteral("left"))) {
            to.setX(available.left());
        }
        if (place.contains(QStringLiteral("right"))) {
            to.setX(available.right() + 1 - frame.width());
        }
        if (place == QStringLiteral("past-right")) {
            to.setX(available.right() + 1 - frame.width() / 2);
        }
        if (place.contains(QStringLiteral("top"))) {
            to.setY(available.top());
        }
        if (place.contains(QStringLiteral("bottom"))) {
            to.setY(available.bottom() + 1 - frame.height());
        }
        window.move(to);
        waitUntil([&] { return window.frameGeometry().topLeft() == to; }, 3000);
        settle();
        std::printf("window: %s frame %d,%d %d × %d\n", place.toUtf8().constData(),
                    window.frameGeometry().x(), window.frameGeometry().y(),
                    window.frameGeometry().width(), window.frameGeometry().height());
        for (const auto& [kind, name] : panels) {
            bar.popoverButton(kind).click();
            QWidget* panel = bar.popover(kind);
            const bool shown = panel != nullptr && QTest::qWaitForWindowExposed(panel);
            check(shown,
                  QStringLiteral("panel ") + name + QStringLiteral(" shown (") + place + u')');
            if (!shown) {
                continue;
            }
            settle();
            const QString where = QStringLiteral("panel-") + name + u'-' + place;
            const QImage screen = screenshot(where);
            const QRect rect = panel->frameGeometry();
            // The panel's own picture, in the screen's pixels, where the screen shows it, out to
            // the middle of each outermost row and column: a panel that hangs off the screen,
            // by as little as one column of a scaled screen, is cut there, and a panel under
            // another window is not seen at all.
            const QImage own = panel->grab().toImage().convertToFormat(QImage::Format_RGB32);
            const double scale = panel->devicePixelRatioF();
            const QPoint topLeft = panel->mapToGlobal(QPoint(0, 0));
            const QPoint origin(qRound(topLeft.x() * scale), qRound(topLeft.y() * scale));
            const int right = own.width() - 1;
            const int bottom = own.height() - 1;
            int seen = 0;
            int looked = 0;
            for (const QPoint corner :
                 {QPoint(4, 4), QPoint(right - 4, 4), QPoint(4, bottom - 4),
                  QPoint(right - 4, bottom - 4), QPoint(0, bottom / 2), QPoint(right, bottom / 2),
                  QPoint(right / 2, 0), QPoint(right / 2, bottom)}) {
                const QPoint global = origin + corner;
                ++looked;
                if (screen.rect().contains(global) &&
                    ScreenText::contrast(screen.pixel(global) | 0xFF000000u,
                                         own.pixel(corner) | 0xFF000000u) < 1.1) {
                    ++seen;
                }
            }
            check(available.contains(rect) && seen == looked,
                  where + QStringLiteral(": the panel (%1,%2 %3 × %4) lies on the screen's "
                                         "available area (%5 of %6 edge points seen, %7 px off; "
                                         "pixels %8 to %9 of %10)")
                              .arg(rect.x())
                              .arg(rect.y())
                              .arg(rect.width())
                              .arg(rect.height())
                              .arg(seen)
                              .arg(looked)
                              .arg(std::max(0, rect.right() - available.right()) +
                                   std::max(0, available.left() - rect.left()) +
                                   std::max(0, rect.bottom() - available.bottom()) +
                                   std::max(0, available.top() - rect.top()))
                              .arg(origin.x())
                              .arg(origin.x() + own.width())
                              .arg(screen.width()));
            panel->close();
            waitUntil([&] { return !bar.isShowingPopover(kind); });
        }
    }
    return failures;
}

// --- controls ---

QRect indicatorOnScreen(QCheckBox& box) {
    QStyleOptionButton option;
    option.initFrom(&box);
    option.text = box.text();
    const QRect rect = box.style()->subElementRect(QStyle::SE_CheckBoxIndicator, &option, &box);
    return QRect(box.mapToGlobal(rect.topLeft()), rect.size());
}

struct ControlFigures {
    double lowest = 100;
    int measured = 0;
};

// A check box's square against the ground beside it, and its tick against the square's inside,
// in both states: the state it is in, then the other one, shown without acting on it.
void checkBox(QCheckBox& box, const QString& where, const QString& name, ControlFigures& figures) {
    for (int pass = 0; pass < 2; ++pass) {
        const bool checked = box.isChecked();
        settle();
        const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
        const QRect square = indicatorOnScreen(box);
        const QRgb ground = ScreenParts::groundAround(screen, square).value_or(0);
        const QRegion edge = QRegion(square).subtracted(QRegion(square.adjusted(2, 2, -2, -2)));
        const ScreenParts::Strongest outline = ScreenParts::strongest(screen, edge, ground);
        const QRect inside = square.adjusted(2, 2, -2, -2);
        const QRgb fill = ScreenParts::dominant(screen, QRegion(inside)).value_or(ground);
        const ScreenParts::Strongest tick = ScreenParts::strongest(screen, QRegion(inside), fill);
        std::printf("control: %s check box \"%s\" %s square=%.2f (%s on %s) tick=%.2f (%s on %s)\n",
                    where.toUtf8().constData(), name.left(40).toUtf8().constData(),
                    checked ? "checked" : "unchecked", outline.ratio,
                    colourName(outline.colour).toUtf8().constData(),
                    colourName(ground).toUtf8().constData(), tick.ratio,
                    colourName(tick.colour).toUtf8().constData(),
                    colourName(fill).toUtf8().constData());
        std::fflush(stdout);
        ++figures.measured;
        figures.lowest = std::min(figures.lowest, outline.ratio);
        check(outline.ratio >= 3.0,
              where + QStringLiteral(": the square of \"%1\" (%2) stands "
                                     "%3:1 from the ground")
                          .arg(name.left(40))
                          .arg(checked ? QStringLiteral("checked") : QStringLiteral("unchecked"))
                          .arg(outline.ratio, 0, 'f', 2));
        if (checked) {
            figures.lowest = std::min(figures.lowest, tick.ratio);
            check(tick.ratio >= 3.0,
                  where + QStringLiteral(": the tick of \"%1\" stands %2:1 from its square")
                              .arg(name.left(40))
                              .arg(tick.ratio, 0, 'f', 2));
        } else {
            // An empty square: nothing inside it to be taken for a tick.
            check(tick.ratio < 1.5,
                  where + QStringLiteral(": the unchecked square of \"%1\" is empty (%2:1)")
                              .arg(name.left(40))
                              .arg(tick.ratio, 0, 'f', 2));
        }
        const QSignalBlocker quiet(box);
        box.setChecked(!checked);
    }
}

// The chosen segment against the segments beside it and the ground around the row, and its
// text against its fill.
void checkSegments(const std::vector<QAbstractButton*>& segments, QWidget& row,
                   const QString& where, ControlFigures& figures) {
    const auto found = std::find_if(segments.begin(), segments.end(),
                                    [](QAbstractButton* segment) { return segment->isChecked(); });
    if (found == segments.end()) {
        return;
    }
    const int chosen = static_cast<int>(found - segments.begin());
    settle();
    const QImage screen = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const auto fillOf = [&](int index) {
        const QRect rect = onScreen(*segments[static_cast<size_t>(index)]).adjusted(3, 3, -3, -3);
        return ScreenParts::dominant(screen, QRegion(rect)).value_or(0);
    };
    const QRgb fill = fillOf(chosen);
    const QRgb ground = ScreenParts::groundAround(screen, onScreen(row)).value_or(0);
    double lowest = ScreenText::contrast(fill, ground);
    QString against = QStringLiteral("the ground ") + colourName(ground);
    for (const int neighbour : {chosen - 1, chosen + 1}) {
        if (neighbour >= 0 && neighbour < static_cast<int>(segments.size())) {
            const double ratio = ScreenText::contrast(fill, fillOf(neighbour));
            if (ratio < lowest) {
                lowest = ratio;
                against = QStringLiteral("segment %1 ").arg(neighbour + 1) +
                          colourName(fillOf(neighbour));
            }
        }
    }
    QAbstractButton& segment = *segments[static_cast<size_t>(chosen)];
    const QString label =
        segment.text().isEmpty() ? QStringLiteral("%1").arg(chosen + 1) : segment.text();
    const auto text = ScreenText::measure(screen, onScreen(segment).adjusted(3, 2, -3, -2));
    std::printf("control: %s segment \"%s\" chosen=%s lowest=%.2f against %s text=%.2f\n",
                where.toUtf8().constData(), label.toUtf8().constData(),
                colourName(fill).toUtf8().constData(), lowest, against.toUtf8().constData(),
                text ? text->ratio : 0.0);
    std::fflush(stdout);
    ++figures.measured;
    figures.lowest = std::min(figures.lowest, lowest);
    check(lowest >= 3.0, where + QStringLiteral(": the chosen segment \"%1\" stands %2:1 from %3")
                                     .arg(label)
                                     .arg(lowest, 0, 'f', 2)
                                     .arg(against));
    check(text && text->ratio >= 4.5,
          where + QStringLiteral(": the chosen segment's text \"%1\" reads %2:1")
                      .arg(label)
                      .arg(text ? text->ratio : 0.0, 0, 'f', 2));
}

void checkSegments(SegmentedControl& control, const QString& where, ControlFigures& figures) {
    std::vector<QAbstractButton*> segments;
    for (int i = 0; i < control.count(); ++i) {
        segments.push_back(control.segment(i));
    }
    checkSegments(segments, control, where, figures);
}

void checkSnapPicker(PictureNavigatorStrip& strip, const QString& where, ControlFigures& figures) {
    std::vector<QAbstractButton*> segments;
    for (const PictureNavigatorSnap snap : PictureNavigatorSnaps::allCases) {
        segments.push_back(&strip.snapButton(snap));
    }
    if (segments.front()->isVisible()) {
        checkSegments(segments, *segments.front()->parentWidget(), where, figures);
    }
}

// Scrolled into view where a scrolling parent hides it; false when it cannot be seen whole.
bool bringIntoView(QWidget& widget) {
    for (QWidget* parent = widget.parentWidget(); parent != nullptr;
         parent = parent->parentWidget()) {
        if (auto* scroll = qobject_cast<QScrollArea*>(parent)) {
            scroll->ensureWidgetVisible(&widget, 0, 20);
            settle();
            break;
        }
    }
    return widget.visibleRegion().boundingRect() == widget.rect();
}

// Every active control of the window (an inactive one is drawn faint on purpose).
void checkControls(QWidget& root, const QString& where, ControlFigures& figures) {
    for (QCheckBox* box : root.findChildren<QCheckBox*>()) {
        if (!box->isVisible() || !box->isEnabled() || !bringIntoView(*box)) {
            continue;
        }
        const QString name = !box->text().isEmpty() ? box->text() : box->accessibleName();
        checkBox(*box, where, name.isEmpty() ? QStringLiteral("(untitled)") : name, figures);
    }
    for (SegmentedControl* control : root.findChildren<SegmentedControl*>()) {
        if (control->isVisible() && control->isEnabled() && bringIntoView(*control)) {
            checkSegments(*control, where, figures);
        }
    }
}

int tourControls(TourApp& tour, const QStringList& arguments) {
    OrsanApp& orsan = tour.orsan;
    tour.openFirstMovie(arguments[3]);
    ControlBar& bar = orsan.content().controlBar();
    ControlFigures dark;
    // The navigator's snap picker over the picture, with the chrome up.
    if (!tour.model().mainWindow().isChromeHeldVisible()) {
        tour.model().mainWindow().toggleChromeHeldVisible();
    }
    settle();
    checkSnapPicker(orsan.content().navigator().strip(), QStringLiteral("navigator"), dark);
    for (const auto& [kind, name] : std::vector<std::pair<ControlBar::Popover, QString>>{
             {ControlBar::Popover::slotList, QStringLiteral("slots")},
             {ControlBar::Popover::pictureControls, QStringLiteral("picture")},
             {ControlBar::Popover::videoAudio, QStringLiteral("video-audio")},
             {ControlBar::Popover::waveform, QStringLiteral("waveform")}}) {
        bar.popoverButton(kind).click();
        QWidget* panel = bar.popover(kind);
        const bool shown = panel != nullptr && QTest::qWaitForWindowExposed(panel);
        check(shown, QStringLiteral("panel ") + name + QStringLiteral(" shown"));
        if (!shown) {
            continue;
        }
        settle();
        screenshot(QStringLiteral("controls-") + name);
        checkControls(*panel, QStringLiteral("panel-") + name, dark);
        panel->close();
        waitUntil([&] { return !bar.isShowingPopover(kind); });
    }
    // The import planner, a dark window of its own.
    tour.model().movieIntake().openVideos({arguments[3], arguments[4]}, AppLanguage::english);
    QWidget* planner = nullptr;
    check(waitUntil([&] {
              planner = orsan.importPlannerWindow().window();
              return planner != nullptr && planner->isVisible();
          }),
          QStringLiteral("import planner shown"));
    if (planner != nullptr) {
        auto* view = planner->findChild<ImportPlannerView*>();
        waitUntil([&] { return view != nullptr && view->confirmButton().isEnabled(); });
        settle();
        screenshot(QStringLiteral("controls-planner"));
        checkControls(*planner, QStringLiteral("planner"), dark);
        if (PictureNavigatorStrip* strip = view->strip().strip()) {
            checkSnapPicker(*strip, QStringLiteral("planner"), dark);
        }
        planner->close();
        waitUntil([&] { return orsan.importPlannerWindow().window() == nullptr; }, 5000);
    }
    check(dark.measured >= 4, QStringLiteral("dark panels: %1 controls measured, the lowest %2:1")
                                  .arg(dark.measured)
                                  .arg(dark.lowest, 0, 'f', 2));

    ControlFigures light;
    orsan.settingsWindow().show(AppLanguage::english);
    QWidget* window = orsan.settingsWindow().window();
    const bool shown = window != nullptr && QTest::qWaitForWindowExposed(window);
    check(shown, QStringLiteral("settings window shown"));
    if (shown) {
        auto* view = window->findChild<SettingsWindowView*>();
        for (const SettingsTab tab : SettingsTabView::availableTabs()) {
            QTest::mouseClick(view->tabBar()->button(tab), Qt::LeftButton);
            settle();
            const QString where = QStringLiteral("settings-") + SettingsTabs::texts.text(tab);
            screenshot(QStringLiteral("controls-") + where);
            checkControls(*window, where, light);
        }
        window->close();
    }
    check(light.measured >= 4,
          QStringLiteral("settings window: %1 controls measured, the lowest %2:1")
              .arg(light.measured)
              .arg(light.lowest, 0, 'f', 2));
    return failures;
}

// --- cuts ---

// The title the window manager shows for the window, and the window's frame as it draws it.
QString shownTitle(QWidget& window) {
    QProcess xprop;
    xprop.start(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(window.winId()),
                                          QStringLiteral("_NET_WM_NAME")});
    xprop.waitForFinished(5000);
    const QString line = QString::fromUtf8(xprop.readAllStandardOutput()).trimmed();
    const qsizetype first = line.indexOf(u'"');
    const qsizetype last = line.lastIndexOf(u'"');
    return first >= 0 && last > first ? line.mid(first + 1, last - first - 1) : line;
}

QMessageBox* recoveryPrompt() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* box = qobject_cast<QMessageBox*>(widget);
        if (box != nullptr && box->isVisible() && !box->buttons().isEmpty()) {
            return box;
        }
    }
    return nullptr;
}

// The window manager's title bar over the prompt: the title's ink, from the photograph, against
// the width the whole title takes in the title font.
void checkPromptTitle(QMessageBox& box, const QString& where) {
    settle();
    const QImage screen = screenshot(where);
    const QRect frame = box.frameGeometry();
    const QRect content = onScreen(box);
    const QRect titleBar(frame.left(), frame.top(), frame.width(), content.top() - frame.top());
    const QString title = shownTitle(box);
    std::printf("prompt: %s title \"%s\" frame %d × %d, title bar %d px high\n",
                where.toUtf8().constData(), title.toUtf8().constData(), frame.width(),
                frame.height(), titleBar.height());
    check(titleBar.height() >= 8, where + QStringLiteral(": the window manager frames the prompt"));
    if (titleBar.height() < 8) {
        return;
    }
    // The title bar's runs of ink: the title is the widest run (the buttons and the icon are
    // small squares).
    const QRect band = titleBar.adjusted(2, 3, -2, -3);
    const QRgb ground = ScreenParts::dominant(screen, QRegion(band)).value_or(0);
    const std::vector<int> ink = ScreenText::inkColumns(screen, band, ground, 1.8);
    std::vector<std::pair<int, int>> runs;
    for (const int x : ink) {
        // Letters are a few pixels apart, words a space apart: a run ends at a wider gap.
        if (runs.empty() || x > runs.back().second + 7) {
            runs.emplace_back(x, x);
        } else {
            runs.back().second = x;
        }
    }
    int widest = 0;
    for (const auto& [from, to] : runs) {
        widest = std::max(widest, to - from + 1);
    }
    // Openbox writes titles in its own font (sans, 8 points, bold, by default); at that font the
    // whole title takes this width.
    QFont titleFont(QStringLiteral("sans"));
    titleFont.setPointSizeF(8);
    titleFont.setBold(true);
    const int whole = QFontMetrics(titleFont).boundingRect(title).width();
    check(title == box.windowTitle() && widest >= whole - 6,
          where + QStringLiteral(": the title \"%1\" is shown whole (%2 of %3 px painted)")
                      .arg(title)
                      .arg(widest)
                      .arg(whole));
}

// A label shows its whole text, or a shortened one with "…" that fills the room it has.
void checkNameFits(QLabel& label, const QString& full, const QString& where, const QString& what) {
    const QString shown = label.text();
    const QFontMetrics metrics(label.font());
    const int room = label.contentsRect().width();
    const int used = metrics.horizontalAdvance(shown);
    const bool fits = used <= room;
    const bool right =
        shown == full ||
        (shown.contains(u'…') && used >= room - metrics.horizontalAdvance(QStringLiteral("MM")));
    check(fits && right, where + QStringLiteral(": %1 reads \"%2\" in %3 px (%4 px used)")
                                     .arg(what, shown)
                                     .arg(room)
                                     .arg(used));
}

int tourCuts(TourApp& tour, const QStringList& arguments) {
    OrsanApp& orsan = tour.orsan;
    AppModel& model = tour.model();

    // The recovery prompt, in both languages.
    check(waitUntil([] { return recoveryPrompt() != nullptr; }, 30000),
          QStringLiteral("the recovery prompt is shown"));
    if (QMessageBox* box = recoveryPrompt()) {
        checkPromptTitle(*box, QStringLiteral("prompt-en"));
        setLanguage(tour.defaults, QStringLiteral("ru"));
        checkPromptTitle(*box, QStringLiteral("prompt-ru"));
        setLanguage(tour.defaults, QStringLiteral("en"));
        for (QAbstractButton* button : box->buttons()) {
            if (button->text() == QStringLiteral("Discard")) {
                button->click();
            }
        }
        waitUntil([] { return recoveryPrompt() == nullptr; });
    }

    // The planner with two long-named movies, in both languages.
    // Two movies whose names say nothing of belonging together: each is a slot of its own.
    const QString longName =
        QStringLiteral(" - picture lock v12 - conformed for the final mix review - 2024-03-18.mov");
    const auto moviesIn = [&](const QString& code) {
        return code == QStringLiteral("en")
                   ? QStringList{longNamedCopy(arguments[3],
                                               QStringLiteral("Opening titles") + longName),
                                 longNamedCopy(arguments[4],
                                               QStringLiteral("Closing credits") + longName)}
                   : QStringList{
                         longNamedCopy(arguments[3],
                                       QStringLiteral("Вступительные титры") + longName),
                         longNamedCopy(arguments[4], QStringLiteral("Финальные титры") + longName)};
    };
    for (const QString& code : {QStringLiteral("en"), QStringLiteral("ru")}) {
        setLanguage(tour.defaults, code);
        model.movieIntake().openVideos(moviesIn(code), appLanguageForViews(code));
        check(waitUntil([&] {
                  QWidget* planner = orsan.importPlannerWindow().window();
                  return planner != nullptr && planner->isVisible();
              }),
              QStringLiteral("import planner shown (") + code + u')');
        QWidget* planner = orsan.importPlannerWindow().window();
        if (planner == nullptr) {
            continue;
        }
        auto* view = planner->findChild<ImportPlannerView*>();
        waitUntil([&] { return view != nullptr && view->confirmButton().isEnabled(); });
        settle();
        const QString where = QStringLiteral("planner-") + code;
        const QImage screen = screenshot(where);
        int heads = 0;
        for (ImportPlannerSlotHead* head : planner->findChildren<ImportPlannerSlotHead*>()) {
            if (!head->isVisible()) {
                continue;
            }
            // The planned slots, not those already on the timeline (whose titles carry their
            // names and may be shortened themselves).
            if (!head->inputs().slot.isNew()) {
                continue;
            }
            ++heads;
            MiddleElidedLabel& title = head->titleLabel();
            const QString slotTitle = title.fullText();
            // The title's ink on the screen is as wide as the whole title.
            const QRect rect = onScreen(title);
            const QRgb ground = ScreenParts::dominant(screen, QRegion(rect)).value_or(0);
            const int painted = ScreenParts::inkBox(screen, rect, ground).width();
            const int whole = QFontMetrics(title.font()).boundingRect(slotTitle).width() - 2;
            check(title.text() == slotTitle && painted >= whole,
                  where + QStringLiteral(": the row keeps its title \"%1\" (%2 of %3 px painted)")
                              .arg(slotTitle)
                              .arg(painted)
                              .arg(whole));
            checkNameFits(head->fileNameLabel(), head->fileNameLabel().fullText(), where,
                          QStringLiteral("the file name"));
        }
        check(heads >= 2, where + QStringLiteral(": %1 rows").arg(heads));
        if (code == QStringLiteral("en")) {
            view->confirmButton().click();
            check(waitUntil([&] { return model.timelineEditor().timeline().items.size() == 2; }),
                  QStringLiteral("the planned slots are on the timeline"));
        } else {
            planner->close();
        }
        waitUntil([&] { return orsan.importPlannerWindow().window() == nullptr; }, 5000);
    }

    // The compare menu's label in the slot list, with a long-named second version compared.
    const QUuid first = model.timelineEditor().timeline().items.front().id;
    model.movieIntake().addPictureVersion(
        first,
        longNamedCopy(arguments[3], QStringLiteral("Opening titles, director's cut") + longName));
    const auto firstSlot = [&]() -> const PictureSlot& {
        return model.timelineEditor().timeline().items.front();
    };
    check(waitUntil([&] {
              return firstSlot().versions.size() == 2 &&
                     firstSlot().versions.back().mediaInfo.has_value();
          }),
          QStringLiteral("the first slot has a second version"));
    // The version that is not playing (a version added becomes the active one) is compared.
    const QUuid other = firstSlot().versions.front().id == firstSlot().activeVersionID
                            ? firstSlot().versions.back().id
                            : firstSlot().versions.front().id;
    model.timelineEditor().setCompareVersion(other, first);
    check(firstSlot().compareVersionID == other, QStringLiteral("the other version is compared"));
    ControlBar& bar = orsan.content().controlBar();
    for (const QString& code : {QStringLiteral("en"), QStringLiteral("ru")}) {
        setLanguage(tour.defaults, code);
        bar.popoverButton(ControlBar::Popover::slotList).click();
        QWidget* list = bar.popover(ControlBar::Popover::slotList);
        const bool shown = list != nullptr && QTest::qWaitForWindowExposed(list);
        check(shown, QStringLiteral("slot list shown (") + code + u')');
        if (!shown) {
            continue;
        }
        settle();
        const QString where = QStringLiteral("compare-") + code;
        const QImage screen = screenshot(where);
        auto* view = list->findChild<VideoTimelineListView*>();
        const std::vector<TimelineSlotPocket*> pockets =
            view != nullptr ? view->pockets() : std::vector<TimelineSlotPocket*>{};
        int compared = 0;
        for (TimelineSlotPocket* pocket : pockets) {
            if (!pocket->isBuilt() || !pocket->compareButton().isVisible()) {
                continue;
            }
            ++compared;
            QToolButton& button = pocket->compareButton();
            const QString full = button.toolTip();
            const QString shownText = button.text();
            const QFontMetrics metrics(button.font());
            // The room the button's label has, and the room left free on its line.
            QStyleOptionToolButton option;
            option.initFrom(&button);
            const QRect label = button.style()->subControlRect(QStyle::CC_ToolButton, &option,
                                                               QStyle::SC_ToolButton, &button);
            const QRect rect = onScreen(button);
            const QRgb ground = ScreenParts::groundAround(screen, rect).value_or(0);
            const int painted = ScreenParts::inkBox(screen, rect, ground).width();
            const int needed = metrics.boundingRect(shownText).width() - 2;
            const bool whole = shownText == full || shownText.contains(u'…');
            const int room = label.width();
            const int wasted = room - metrics.horizontalAdvance(shownText);
            std::printf("compare: %s \"%s\" room=%d used=%d painted=%d\n",
                        where.toUtf8().constData(), shownText.toUtf8().constData(), room,
                        metrics.horizontalAdvance(shownText), painted);
            check(whole && painted >= needed &&
                      (shownText == full ||
                       wasted <= metrics.horizontalAdvance(QStringLiteral("MMM"))),
                  where + QStringLiteral(": the compare menu reads \"%1\": whole, or shortened "
                                         "to its %2 px (%3 px painted, %4 px left unused)")
                              .arg(shownText)
                              .arg(room)
                              .arg(painted)
                              .arg(wasted));
            // The line gives the label the room it has: no label is shortened while room is left
            // free beside it.
            QWidget* line = button.parentWidget();
            int rightmost = rect.right();
            for (QWidget* sibling : line->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
                if (sibling->isVisible()) {
                    rightmost = std::max(rightmost, onScreen(*sibling).right());
                }
            }
            const int free = onScreen(*line).right() - rightmost;
            check(shownText == full || free < 20,
                  where + QStringLiteral(": the compare label is shortened with %1 px free "
                                         "beside its line")
                              .arg(free));
        }
        check(compared >= 1, where + QStringLiteral(": %1 compare menus").arg(compared));
        list->close();
        waitUntil([&] { return !bar.isShowingPopover(ControlBar::Popover::slotList); });
    }
    return failures;
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    OrsanApp::nameApplication();
    const QStringList arguments = QApplication::arguments();
    if (!takeArguments(arguments, 5, "orsan_fit_tour bar|panels|controls|cuts SHOTS MOVIE MOVIE")) {
        return 100;
    }
    const QString mode = arguments[1];

    TourApp tour;
    int result = 100;
    if (mode == QStringLiteral("bar")) {
        result = tourBar(tour, arguments);
    } else if (mode == QStringLiteral("panels")) {
        result = tourPanels(tour, arguments);
    } else if (mode == QStringLiteral("controls")) {
        result = tourControls(tour, arguments);
    } else if (mode == QStringLiteral("cuts")) {
        result = tourCuts(tour, arguments);
    }
    std::printf("tour done failures=%d\n", failures);
    std::fflush(stdout);
    return result;
}
