// The application as the orsan program builds it, on the display it is given, read as a new user
// reads it: every text of the empty picture area, the control bar's three panels, the slot list,
// the import planner, the settings window and the Open Recent menu is photographed from the
// screen and its glyph pixels are compared with the ground beside them (4.5:1, secondary text
// 3:1; the empty area's instruction and the menu's folder lines 4.5:1), on a fresh home and after
// a change of language.
// Texts must be whole or shortened with an ellipsis, the slot list must not scroll for want of a
// few pixels, and the settings and help windows must carry their own titles, as the window
// manager shows them.
//
// Arguments: SHOTS MOVIE-25 MOVIE-23.976 MOVIE-25-PRORES MOVIE-25-MP4. Every check is printed as
// "ok: …" or "FAIL: …", every text measured as "contrast: …"; the exit code is the number of
// failed checks.
#include "Model/AppModel.h"
#include "Model/PortalMotionPreference.h"
#include "Platform/UserDefaults.h"
#include "UI/Help/HelpContentView.h"
#include "UI/ImportPlanner/ImportPlannerView.h"
#include "UI/ImportPlanner/ImportPlannerWindowController.h"
#include "UI/Kit/PlainIconButton.h"
#include "UI/MainWindow/ContentView.h"
#include "UI/MainWindow/ControlBar.h"
#include "UI/MainWindow/HUDStatusLine.h"
#include "UI/MainWindow/OrsanMenuBar.h"
#include "UI/MainWindow/QtPanelsAndAlerts.h"
#include "UI/OrsanApp.h"
#include "UI/PictureArea/EmptyStateView.h"
#include "UI/Settings/SettingsTabBar.h"
#include "UI/Settings/SettingsTabView.h"
#include "UI/Settings/SettingsWindowController.h"
#include "UI/Settings/SettingsWindowView.h"
#include "UI/SlotList/TimelineSlotPocket.h"
#include "UI/SlotList/VideoTimelineListView.h"
#include "support/ScreenText.h"
#include "support/TourApp.h"
#include "support/TourChecks.h"

#include <QAbstractButton>
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyleOptionButton>
#include <QStyleOptionComboBox>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextList>
#include <cstdio>
#include <functional>

using namespace TourChecks;

namespace {

// A text the user reads, where the screen shows it.
struct TextItem {
    QString text;
    QRect onScreen;
    bool secondary = false;
};

// The part of the widget's rectangle that is on the screen and not clipped by a scrolling parent.
QRect shownPart(const QWidget& widget, QRect rect) {
    rect = rect.intersected(widget.visibleRegion().boundingRect());
    return rect.isEmpty() ? QRect() : QRect(widget.mapToGlobal(rect.topLeft()), rect.size());
}

// Secondary texts are drawn in a dimmed colour of their own: they need 3:1 only.
bool isSecondary(const QWidget& widget) {
    const QColor colour = widget.palette().color(widget.foregroundRole());
    return widget.foregroundRole() == QPalette::PlaceholderText || colour.alphaF() < 0.9 ||
           widget.property("secondaryText").toBool();
}

std::vector<TextItem> textItems(QWidget& root) {
    std::vector<TextItem> items;
    for (QWidget* widget : root.findChildren<QWidget*>()) {
        if (!widget->isVisible() || !widget->isEnabled() || widget->window() != root.window()) {
            continue;
        }
        QString text;
        QRect rect;
        if (auto* label = qobject_cast<QLabel*>(widget)) {
            text = label->text();
            rect = label->contentsRect();
        } else if (auto* box = qobject_cast<QCheckBox*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(box);
            option.text = box->text();
            text = box->text();
            rect = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
        } else if (auto* radio = qobject_cast<QRadioButton*>(widget)) {
            QStyleOptionButton option;
            option.initFrom(radio);
            option.text = radio->text();
            text = radio->text();
            rect = radio->style()->subElementRect(QStyle::SE_RadioButtonContents, &option, radio);
        } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
            text = button->text();
            rect = button->rect().adjusted(4, 3, -4, -3);
        } else if (auto* combo = qobject_cast<QComboBox*>(widget)) {
            QStyleOptionComboBox option;
            option.initFrom(combo);
            text = combo->currentText();
            rect = combo->style()->subControlRect(QStyle::CC_ComboBox, &option,
                                                  QStyle::SC_ComboBoxEditField, combo);
        } else if (auto* edit = qobject_cast<QLineEdit*>(widget)) {
            text = edit->text();
            rect = edit->rect().adjusted(3, 3, -3, -3);
        }
        text = text.trimmed();
        if (text.isEmpty() || text.startsWith(QLatin1Char('<'))) {
            continue;
        }
        const QRect onScreen = shownPart(*widget, rect);
        if (onScreen.height() < 6 || onScreen.width() < 4) {
            continue;
        }
        items.push_back({text, onScreen, isSecondary(*widget)});
    }
    return items;
}

// Every text of the window, photographed on the screen, against the ground beside it. Where every
// text is one a user must read (an instruction, a menu's second line), secondary texts need
// 4.5:1 too.
void expectReadable(QWidget& window, const QString& where, double secondaryNeeds = 3.0) {
    settle();
    const QImage screen = screenshot(where);
    int measured = 0;
    double lowest = 100;
    for (const TextItem& item : textItems(window)) {
        const auto m = ScreenText::measure(screen, item.onScreen);
        if (!m) {
            continue;
        }
        ++measured;
        const double needed = item.secondary ? secondaryNeeds : 4.5;
        lowest = std::min(lowest, m->ratio);
        std::printf("contrast: %s \"%s\" %.2f (needs %.1f) glyph=%s ground=%s\n",
                    where.toUtf8().constData(), item.text.left(40).toUtf8().constData(), m->ratio,
                    needed, QColor(m->glyph).name().toUtf8().constData(),
                    QColor(m->ground).name().toUtf8().constData());
        if (m->ratio < needed) {
            check(false, where + QStringLiteral(": \"") + item.text.left(40) +
                             QStringLiteral("\" reads %1:1, needs %2:1")
                                 .arg(m->ratio, 0, 'f', 2)
                                 .arg(needed, 0, 'f', 1));
        }
    }
    check(measured >= 2, where + QStringLiteral(": %1 texts measured, the lowest %2:1")
                                     .arg(measured)
                                     .arg(lowest, 0, 'f', 2));
}

// One line texts shown whole, or shortened with an ellipsis where they do not fit.
void expectNothingCut(QWidget& root, const QString& where) {
    for (QLabel* label : root.findChildren<QLabel*>()) {
        if (!label->isVisible() || label->wordWrap() || label->text().isEmpty() ||
            label->text().startsWith(QLatin1Char('<')) || label->text().contains(u'\n')) {
            continue;
        }
        const int needed = QFontMetrics(label->font()).horizontalAdvance(label->text());
        if (needed > label->contentsRect().width()) {
            check(false, where + QStringLiteral(": \"") + label->text() +
                             QStringLiteral("\" is cut (%1 of %2 px)")
                                 .arg(label->contentsRect().width())
                                 .arg(needed));
        }
    }
}

// The title the window manager shows for the window.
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

QWidget* openPanel(ControlBar& bar, ControlBar::Popover kind) {
    bar.popoverButton(kind).click();
    QWidget* panel = bar.popover(kind);
    if (panel == nullptr || !QTest::qWaitForWindowExposed(panel)) {
        return nullptr;
    }
    return panel;
}

void tourPanels(OrsanApp& orsan, const QString& code) {
    ControlBar& bar = orsan.content().controlBar();
    const std::vector<std::pair<ControlBar::Popover, QString>> panels{
        {ControlBar::Popover::pictureControls, QStringLiteral("picture")},
        {ControlBar::Popover::videoAudio, QStringLiteral("video-audio")},
        {ControlBar::Popover::waveform, QStringLiteral("waveform")}};
    for (const auto& [kind, name] : panels) {
        QWidget* panel = openPanel(bar, kind);
        check(panel != nullptr, QStringLiteral("panel ") + name + QStringLiteral(" shown"));
        if (panel == nullptr) {
            continue;
        }
        expectReadable(*panel, QStringLiteral("panel-") + name + u'-' + code);
        expectNothingCut(*panel, QStringLiteral("panel-") + name + u'-' + code);
        panel->close();
        waitUntil([&] { return !bar.isShowingPopover(kind); });
    }
}

void tourSlotList(OrsanApp& orsan, const QString& code) {
    ControlBar& bar = orsan.content().controlBar();
    QWidget* list = openPanel(bar, ControlBar::Popover::slotList);
    check(list != nullptr, QStringLiteral("slot list shown (") + code + u')');
    if (list == nullptr) {
        return;
    }
    const QString where = QStringLiteral("slot-list-") + code;
    auto* view = list->findChild<VideoTimelineListView*>();
    settle();
    expectReadable(*list, where);
    expectNothingCut(*list, where);
    const QImage screen = screenshot(where + QStringLiteral("-cuts"));
    bool mismatchSeen = false;
    for (TimelineSlotPocket* pocket : view->pockets()) {
        if (!pocket->isBuilt()) {
            continue;
        }
        // The end timecode whole: its last digit does not touch the edge it would be cut at.
        QLabel& end = pocket->endLabel();
        const QRect endOnScreen(end.mapToGlobal(QPoint(0, 0)), end.size());
        const auto ground = ScreenText::measure(screen, endOnScreen);
        const std::vector<int> ink =
            ground ? ScreenText::inkColumns(screen, endOnScreen, ground->ground)
                   : std::vector<int>{};
        check(!ink.empty() && ink.back() < endOnScreen.right() &&
                  QFontMetrics(end.font()).horizontalAdvance(end.text()) <= end.width(),
              where + QStringLiteral(": end timecode \"") + end.text() +
                  QStringLiteral("\" shown whole"));
        for (QLabel* label : pocket->findChildren<QLabel*>()) {
            if (label->isVisible() && label->text().contains(QStringLiteral(" fps in a "))) {
                mismatchSeen = true;
                check(label->text() == QStringLiteral("23.976 fps in a 25 fps timeline") &&
                          QFontMetrics(label->font()).horizontalAdvance(label->text()) <=
                              label->width(),
                      where + QStringLiteral(": the rate note \"") + label->text() +
                          QStringLiteral("\" is whole"));
            }
        }
    }
    check(mismatchSeen, where + QStringLiteral(": a slot shows its rate note"));
    check(!view->scrollArea().verticalScrollBar()->isVisible(),
          where + QStringLiteral(": the list shows every slot without a scroll bar"));
    list->close();
    waitUntil([&] { return !bar.isShowingPopover(ControlBar::Popover::slotList); });
}

void tourSettings(OrsanApp& orsan, AppLanguage language) {
    const QString code = appLanguageText(language);
    orsan.settingsWindow().show(language);
    QWidget* window = orsan.settingsWindow().window();
    check(window != nullptr && QTest::qWaitForWindowExposed(window),
          QStringLiteral("settings window shown (") + code + u')');
    if (window == nullptr) {
        return;
    }
    settle();
    const QString expectedTitle = language == AppLanguage::russian
                                      ? QStringLiteral("Настройки Orsan")
                                      : QStringLiteral("Orsan Settings");
    const QString title = shownTitle(*window);
    check(title == expectedTitle, QStringLiteral("settings window titled \"") + title +
                                      QStringLiteral("\" (") + code + u')');
    auto* view = window->findChild<SettingsWindowView*>();
    for (const SettingsTab tab : SettingsTabView::availableTabs()) {
        QTest::mouseClick(view->tabBar()->button(tab), Qt::LeftButton);
        const QString where =
            QStringLiteral("settings-") + code + u'-' + SettingsTabs::texts.text(tab);
        expectReadable(*window, where);
        expectNothingCut(*window, where);
    }
    window->close();
}

void tourHelp(OrsanApp& orsan, AppLanguage language) {
    const QString code = appLanguageText(language);
    orsan.model().helpWindows().show(QStringLiteral("11-shortcuts"), language);
    settle();
    HelpContentView* content = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            if (auto* found = window->findChild<HelpContentView*>()) {
                content = found;
            }
        }
    }
    check(content != nullptr, QStringLiteral("help window shown (") + code + u')');
    if (content == nullptr) {
        return;
    }
    QWidget* window = content->window();
    const QString expectedTitle = language == AppLanguage::russian ? QStringLiteral("Справка Orsan")
                                                                   : QStringLiteral("Orsan Help");
    const QString title = shownTitle(*window);
    check(title == expectedTitle,
          QStringLiteral("help window titled \"") + title + QStringLiteral("\" (") + code + u')');
    const QString body = content->body().toPlainText();
    check(body.contains(QStringLiteral("Ctrl+Q")) && body.contains(QStringLiteral("Ctrl+,")),
          QStringLiteral("the shortcuts list Ctrl+Q and Ctrl+, (") + code + u')');

    // The first item of the first list: its bullet and its text as the screen shows them.
    QTextBrowser& browser = content->body();
    QTextDocument* document = browser.document();
    QTextBlock item = document->begin();
    while (item.isValid() && item.textList() == nullptr && !item.text().startsWith(u'•') &&
           !item.text().contains(QStringLiteral("Ctrl+N"))) {
        item = item.next();
    }
    const QImage screen = screenshot(QStringLiteral("help-") + code);
    if (!item.isValid() || item.layout() == nullptr || item.layout()->lineCount() == 0) {
        check(false, QStringLiteral("help: a bulleted item is laid out (") + code + u')');
        return;
    }
    const QRectF block = document->documentLayout()->blockBoundingRect(item);
    const QTextLine line = item.layout()->lineAt(0);
    const QPoint viewport = browser.viewport()->mapToGlobal(QPoint(0, 0));
    const int scrollX = browser.horizontalScrollBar()->value();
    const int scrollY = browser.verticalScrollBar()->value();
    const QRect row(viewport.x(), viewport.y() + static_cast<int>(block.top() + line.y()) - scrollY,
                    browser.viewport()->width(), static_cast<int>(line.height()));
    const auto ground = ScreenText::measure(screen, row);
    if (!ground) {
        check(false, QStringLiteral("help: the item's row is on the screen"));
        return;
    }
    const std::vector<int> ink = ScreenText::inkColumns(screen, row, ground->ground);
    // Runs of ink: the first is the bullet, the next begins the item's text.
    std::vector<std::pair<int, int>> runs;
    for (const int x : ink) {
        if (runs.empty() || x > runs.back().second + 1) {
            runs.emplace_back(x, x);
        } else {
            runs.back().second = x;
        }
    }
    (void)scrollX;
    if (runs.size() < 2) {
        check(false, QStringLiteral("help: a bullet and its text are painted (") + code + u')');
        return;
    }
    const int gap = runs[1].first - runs[0].second - 1;
    const auto bullet = ScreenText::measure(
        screen, QRect(QPoint(runs[0].first, row.top()), QPoint(runs[0].second, row.bottom())));
    const auto text = ScreenText::measure(
        screen, QRect(QPoint(runs[1].first, row.top()), QPoint(runs[1].first + 60, row.bottom())));
    std::printf("help bullet: gap=%d bullet=%.2f text=%.2f\n", gap, bullet ? bullet->ratio : 0.0,
                text ? text->ratio : 0.0);
    // A bullet drawn 8 px before its text shows 8 to 10 px of ground between their ink: the
    // bullet's and the first letter's side bearings add a pixel at most on either side.
    check(gap >= 8 && gap <= 10,
          QStringLiteral("help: the bullet stands %1 px from its text (%2)").arg(gap).arg(code));
    check(bullet && text && bullet->ratio >= 3.0 && bullet->ratio < text->ratio * 0.8,
          QStringLiteral("help: the bullet is in the secondary colour (%1:1 beside %2:1)")
              .arg(bullet ? bullet->ratio : 0.0, 0, 'f', 2)
              .arg(text ? text->ratio : 0.0, 0, 'f', 2));
    window->close();
}

// The picture area before any movie: its title, the one instruction under it and its button.
void tourEmptyState(OrsanApp& orsan, UserDefaults& defaults) {
    auto* empty = orsan.content().findChild<EmptyStateView*>();
    check(empty != nullptr && empty->isVisible(), QStringLiteral("the empty state is shown"));
    if (empty == nullptr) {
        return;
    }
    for (const QString& code : {QStringLiteral("en"), QStringLiteral("ru")}) {
        (void)defaults.set(QStringLiteral("AppLanguage"), code);
        expectReadable(*empty, QStringLiteral("empty-state-") + code, 4.5);
        expectNothingCut(*empty, QStringLiteral("empty-state-") + code);
    }
    (void)defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("en"));
    settle();
}

// The Open Recent menu: each project's name and, under it, its folder.
void tourRecent(OrsanApp& orsan, const QString& code) {
    QMenu* recent = orsan.menus().recentMenu();
    recent->popup(orsan.mainWindow().mapToGlobal(QPoint(60, 60)));
    check(QTest::qWaitForWindowExposed(recent),
          QStringLiteral("Open Recent shown (") + code + u')');
    // Every line of every project, whether or not it is drawn as a disabled item.
    const QString where = QStringLiteral("recent-") + code;
    settle();
    const QImage screen = screenshot(where);
    int measured = 0;
    for (QLabel* label : recent->findChildren<QLabel*>()) {
        if (!label->isVisible()) {
            continue;
        }
        const auto m = ScreenText::measure(screen, shownPart(*label, label->contentsRect()));
        if (!m) {
            continue;
        }
        ++measured;
        std::printf("contrast: %s \"%s\" %.2f (needs 4.5) glyph=%s ground=%s\n",
                    where.toUtf8().constData(), label->text().left(40).toUtf8().constData(),
                    m->ratio, QColor(m->glyph).name().toUtf8().constData(),
                    QColor(m->ground).name().toUtf8().constData());
        check(m->ratio >= 4.5, where + QStringLiteral(": \"") + label->text().left(40) +
                                   QStringLiteral("\" reads %1:1").arg(m->ratio, 0, 'f', 2));
    }
    check(measured == 4,
          where + QStringLiteral(": two projects, two lines each (%1 measured)").arg(measured));
    recent->close();
    settle();
}

void tourPlanner(OrsanApp& orsan, const QStringList& movies, const QString& code, bool confirm) {
    AppModel& model = orsan.model();
    model.movieIntake().openVideos(movies, AppLanguage::english);
    check(waitUntil([&] {
              QWidget* planner = orsan.importPlannerWindow().window();
              return planner != nullptr && planner->isVisible();
          }),
          QStringLiteral("import planner shown (") + code + u')');
    QWidget* planner = orsan.importPlannerWindow().window();
    if (planner == nullptr) {
        return;
    }
    auto* view = planner->findChild<ImportPlannerView*>();
    // The movies are read before the plan can be confirmed.
    waitUntil([&] { return view != nullptr && view->confirmButton().isEnabled(); });
    expectReadable(*planner, QStringLiteral("planner-") + code);
    if (confirm) {
        view->confirmButton().click();
    } else {
        planner->close();
    }
    waitUntil([&] { return orsan.importPlannerWindow().window() == nullptr; }, 5000);
}

void tourTitleBlock(OrsanApp& orsan, const QString& code) {
    ControlBar& bar = orsan.content().controlBar();
    QMainWindow& window = orsan.mainWindow();
    const QSize size = window.size();
    // The narrowest bar of one row, with its status line up (the picture switched off): the
    // title block is left its least width, where the movie's description no longer fits whole.
    bar.pictureButton().click();
    waitUntil([&] { return bar.statusLine().line() == HUDStatusLine::Line::pictureOff; });
    window.resize(size.width() - (bar.width() - bar.oneRowWidth()), size.height());
    settle();
    QLabel& detail = bar.detailLabel();
    const int needed = QFontMetrics(detail.font()).horizontalAdvance(detail.text());
    check(needed <= detail.contentsRect().width() &&
              (detail.text().endsWith(u'…') || detail.text().contains(QStringLiteral("avc1"))),
          QStringLiteral("title block: \"") + detail.text() +
              QStringLiteral("\" whole or shortened with an ellipsis (%1)").arg(code));
    expectNothingCut(bar, QStringLiteral("control-bar-") + code);
    bar.pictureButton().click();
    waitUntil([&] { return bar.statusLine().line() == HUDStatusLine::Line::none; });
    window.resize(size);
    settle();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    OrsanApp::nameApplication();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 6) {
        std::fprintf(stderr, "usage: orsan_readability_tour SHOTS MOVIE MOVIE MOVIE MOVIE\n");
        return 100;
    }
    shotFolder = arguments[1];
    QDir().mkpath(shotFolder);

    // Two recent projects, one of which is gone.
    const QString kept = QDir(shotFolder).filePath(QStringLiteral("Reel 1 mix.orsan"));
    QFile keptFile(kept);
    (void)keptFile.open(QIODevice::WriteOnly);
    keptFile.close();
    (void)UserDefaults::standard().set(
        QStringLiteral("RecentProjects"),
        UserDefaults::Array{kept, QDir(shotFolder).filePath(QStringLiteral("Reel 2 mix.orsan"))});

    TourApp tour;
    UserDefaults& defaults = tour.defaults;
    OrsanApp& orsan = tour.orsan;
    AppModel& model = tour.model();

    tourEmptyState(orsan, defaults);
    tour.openFirstMovie(arguments[2]);

    // A fresh home, in English.
    tourPanels(orsan, QStringLiteral("en"));
    tourPlanner(orsan, {arguments[3], arguments[4]}, QStringLiteral("en"), /*confirm=*/true);
    check(waitUntil([&] { return model.timelineEditor().timeline().items.size() == 3; }),
          QStringLiteral("the planned slots are on the timeline"));
    // A second version in the first slot: its version rows come into the list.
    model.movieIntake().addPictureVersion(model.timelineEditor().timeline().items.front().id,
                                          arguments[5]);
    check(waitUntil([&] {
              return model.timelineEditor().timeline().items.front().versions.size() == 2 &&
                     model.timelineEditor()
                         .timeline()
                         .items.front()
                         .versions.back()
                         .mediaInfo.has_value();
          }),
          QStringLiteral("the first slot has a second version"));
    tourSlotList(orsan, QStringLiteral("en"));
    tourSettings(orsan, AppLanguage::english);
    tourHelp(orsan, AppLanguage::english);
    tourTitleBlock(orsan, QStringLiteral("en"));
    tourRecent(orsan, QStringLiteral("en"));

    // The language changed in the settings.
    (void)defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("ru"));
    settle();
    tourPanels(orsan, QStringLiteral("ru"));
    tourPlanner(orsan, {arguments[5]}, QStringLiteral("ru"), /*confirm=*/false);
    tourSlotList(orsan, QStringLiteral("ru"));
    tourSettings(orsan, AppLanguage::russian);
    tourHelp(orsan, AppLanguage::russian);
    tourTitleBlock(orsan, QStringLiteral("ru"));
    tourRecent(orsan, QStringLiteral("ru"));

    std::printf("tour done failures=%d\n", failures);
    std::fflush(stdout);
    return failures;
}
