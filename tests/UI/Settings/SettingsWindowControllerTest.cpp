/*
 * Opens the settings window through its controller, and once through the whole application, and
 * checks what lasts beyond a single window: the chosen tab, the saved frame and the stored
 * language. Settings builds a controller on a Harness and gives tests a way to show the window,
 * close it fully and reach its view. The later tests go through the tabs, checking that each shows
 * its form, that titles fit in both languages and that the keyboard reaches the controls. Pointers
 * taken from a window are good only until it is closed, so the tests ask the controller again
 * after reopening it.
 */
#include "UI/Settings/SettingsWindowController.h"

#include "Model/AppModelTestSupport.h"
#include "UI/Kit/PlainIconButton.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/MainWindow/ContentView.h"
#include "UI/MainWindow/ControlBar.h"
#include "UI/MainWindow/OrsanMenuBar.h"
#include "UI/OrsanApp.h"
#include "UI/Settings/GeneralSettingsSection.h"
#include "UI/Settings/OverlayPresetsSection.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsSection.h"
#include "UI/Settings/SettingsTabBar.h"
#include "UI/Settings/SettingsTabView.h"
#include "UI/Settings/SettingsWindowView.h"
#include "UI/Settings/WatermarkSettingsSection.h"
#include "UI/Settings/WaveformSettingsSection.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QScrollArea>
#include <QSettings>
#include <QTest>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

// Connects a controller to the parts of one model. frames refers to the harness's own defaults, so
// window frames and settings share a store, and the Harness must outlive this object.
struct Settings {
    explicit Settings(Harness& h)
        : model(h.make())
        , frames(h.defaults)
        , controller({model.settings(), model.mainWindow(), model.waveformController(),
                      model.timecodeOverlayController(), model.textWatermarkController(),
                      model.imageWatermarkController(), model.dawInput(), model.timelineEditor()},
                     {&frames, TimecodeStyleParameters::FontChoosers::dialogs()}) {}

    // Returns null after a recorded failure, so callers assert on the result before they use it.
    SettingsWindow* showAndWait() {
        controller.show(AppLanguage::english);
        SettingsWindow* window = controller.window();
        EXPECT_NE(window, nullptr);
        if (window) {
            EXPECT_TRUE(QTest::qWaitForWindowExposed(window));
        }
        return window;
    }
    // Closes the window and makes sure that it is destroyed, not just hidden. The window must be
    // open when this is called.
    void closeWindow() {
        QPointer<SettingsWindow> window = controller.window();
        window->close();
        // The window is deleted by a deferred event, which is normally handled only on return to
        // an event loop. Sending it here lets the test go on with the window truly gone, as the
        // cleared QPointer shows.
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_TRUE(window.isNull());
    }
    // Looked up on each call, because a reopened window has a new view. It must not be called
    // while no window is open.
    SettingsWindowView* view() const {
        return controller.window()->findChild<SettingsWindowView*>();
    }

    AppModel& model;
    UserDefaults& frames;
    SettingsWindowController controller;
};

TEST(SettingsWindowControllerTest, TheSettingsCommandTwiceLeavesOneWindow) {
    Harness h;
    UserDefaults& defaults = h.defaults;
    (void)defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("en"));
    ScriptedPanelsAndAlerts panels;
    ScriptedMotionPreference motion;
    OrsanApp app(defaults, panels, motion, h.options());
    // The action is found by its English text, which is why the language is stored before the
    // application is built.
    QAction* command = app.menus().action(QStringLiteral("Settings…"));
    ASSERT_NE(command, nullptr);
    command->trigger();
    // A QPointer turns null if the window is deleted, where a plain pointer would dangle.
    QPointer<SettingsWindow> first = app.settingsWindow().window();
    ASSERT_FALSE(first.isNull());
    command->trigger();
    EXPECT_EQ(app.settingsWindow().window(), first.data());
    // Counts all top-level windows, since a second window that the controller no longer points to
    // would escape the comparison above.
    int settingsWindows = 0;
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        settingsWindows += qobject_cast<SettingsWindow*>(widget) != nullptr ? 1 : 0;
    }
    EXPECT_EQ(settingsWindows, 1);
    EXPECT_EQ(first->windowTitle(), QStringLiteral("Orsan Settings"));

    // The control bar's settings button shows the same window.
    PlainIconButton& button = app.content().controlBar().settingsButton();
    EXPECT_FALSE(button.isHidden());
    button.click();
    EXPECT_EQ(app.settingsWindow().window(), first.data());
    // A closed window is not brought back. The next click makes a new one, although this test
    // sends no deferred deletes in between.
    first->close();
    button.click();
    EXPECT_NE(app.settingsWindow().window(), nullptr);
    EXPECT_NE(app.settingsWindow().window(), first.data());
}

TEST(SettingsWindowControllerTest, TheChosenTabOutlivesAClosedWindow) {
    Harness h;
    Settings s(h);
    ASSERT_TRUE(s.showAndWait());
    // The first tab is the default, so the click on another one below is a real change.
    EXPECT_EQ(s.view()->tabView()->tab(), SettingsTab::general);
    QTest::mouseClick(s.view()->tabBar()->button(SettingsTab::diagnostics), Qt::LeftButton);
    // The selection is held by the controller and the view follows it, which is how the choice
    // survives the window.
    EXPECT_EQ(s.controller.selection().tab(), SettingsTab::diagnostics);
    EXPECT_EQ(s.view()->tabView()->tab(), SettingsTab::diagnostics);
    s.closeWindow();
    EXPECT_EQ(s.controller.window(), nullptr);

    // A new window with a new view, so the tab it shows can only come from the controller.
    ASSERT_TRUE(s.showAndWait());
    EXPECT_EQ(s.view()->tabView()->tab(), SettingsTab::diagnostics);
}

TEST(SettingsWindowControllerTest, ASavedFrameIsCorrectedToTheLockedWidthAndMinimumHeight) {
    struct Case {
        QRect saved;
        QSize expected;
    };
    // One case for each correction: a width of 600 falls to 460 with the height kept, a height of
    // 200 rises to 380, and 460 by 500 is already valid and stays.
    const std::vector<Case> cases{
        {QRect(100, 60, 600, 700), QSize(460, 700)},
        {QRect(100, 120, 460, 200), QSize(460, 380)},
        {QRect(100, 120, 460, 500), QSize(460, 500)},
    };
    for (const Case& c : cases) {
        Harness h;
        Settings s(h);
        (void)s.frames.set(SettingsWindowController::frameName, QStringLiteral("%1 %2 %3 %4")
                                                                    .arg(c.saved.x())
                                                                    .arg(c.saved.y())
                                                                    .arg(c.saved.width())
                                                                    .arg(c.saved.height()));
        // The frame is stored as "x y width height", such as "100 60 600 700", before the window
        // is shown, so that opening can pick it up.
        SettingsWindow* window = s.showAndWait();
        ASSERT_TRUE(window);
        EXPECT_EQ(window->size(), c.expected) << c.saved.width() << "x" << c.saved.height();
        // Only the size is corrected; the corner stays where it was saved.
        EXPECT_EQ(window->geometry().topLeft(), c.saved.topLeft());
        // The user can change only the height, never below 380.
        window->resize(700, 100);
        // Asking for 700 by 100 breaks both limits at once, and each is held separately.
        EXPECT_EQ(window->size(), QSize(460, 380));
        s.closeWindow();
        // The frame the window closed with is what the next one opens at.
        const QStringList kept = s.frames.stringValue(SettingsWindowController::frameName)
                                     .value_or(QString())
                                     .split(QLatin1Char(' '));
        // Four numbers are required before kept[2] and kept[3], the width and height, may be read.
        ASSERT_EQ(kept.size(), 4);
        EXPECT_EQ(QSize(kept[2].toInt(), kept[3].toInt()), QSize(460, 380));
    }
}

TEST(SettingsWindowControllerTest, WithNothingSavedTheWindowOpensAtItsFirstSize) {
    Harness h;
    Settings s(h);
    SettingsWindow* window = s.showAndWait();
    ASSERT_TRUE(window);
    // The first height, 560, lies above the minimum of 380, so this size needs no correction.
    EXPECT_EQ(window->size(), QSize(460, 560));
}

TEST(SettingsWindowControllerTest, TheTitleAndTabsFollowTheStoredLanguageAtOnce) {
    Harness h;
    (void)h.defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("ru"));
    Settings s(h);
    // showAndWait passes English to the controller, yet the Russian texts below are expected: the
    // stored language wins over the one handed to show.
    SettingsWindow* window = s.showAndWait();
    ASSERT_TRUE(window);
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Настройки Orsan"));
    EXPECT_EQ(s.view()->tabBar()->button(SettingsTab::general)->text(), QStringLiteral("Общие"));

    // "EN" in the General tab.
    auto* general = qobject_cast<GeneralSettingsSection*>(s.view()->tabView()->form());
    ASSERT_NE(general, nullptr);
    // The click has to change the stored value first; the window title, the tabs and the form then
    // follow without being reopened.
    QTest::mouseClick(general->languageControl()->segment(1), Qt::LeftButton);
    EXPECT_EQ(h.defaults.stringValue(QStringLiteral("AppLanguage")), QStringLiteral("en"));
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Orsan Settings"));
    EXPECT_EQ(s.view()->tabBar()->button(SettingsTab::general)->text(), QStringLiteral("General"));
    // general was fetched before the click, so this shows that the existing form changes its texts
    // in place.
    EXPECT_EQ(general->alwaysOnTopToggle()->titleLabel()->text(), QStringLiteral("Always on Top"));
}

TEST(SettingsWindowControllerTest, TabTitlesInBothLanguages) {
    // raw is the fixed identifier of a tab, independent of the language, while the other two are
    // the titles a user sees.
    struct Case {
        SettingsTab tab;
        const char* raw;
        const char* english;
        const char* russian;
    };
    const std::vector<Case> cases{
        {SettingsTab::general, "general", "General", "Общие"},
        {SettingsTab::timecode, "timecode", "Timecode", "Таймкод"},
        {SettingsTab::watermarks, "watermarks", "Watermarks", "Водяные знаки"},
        {SettingsTab::waveform, "waveform", "Waveform", "Волна"},
        {SettingsTab::presets, "presets", "Presets", "Пресеты"},
        {SettingsTab::diagnostics, "diagnostics", "Diagnostics", "Диагностика"},
    };
    for (const Case& c : cases) {
        // The identifier has to convert both ways, so that a tab written as text is found again.
        EXPECT_EQ(SettingsTabs::texts.text(c.tab), QString::fromUtf8(c.raw));
        EXPECT_EQ(SettingsTabs::texts.fromText(QString::fromUtf8(c.raw)), c.tab);
        EXPECT_EQ(SettingsTabs::title(c.tab, AppLanguage::english), QString::fromUtf8(c.english));
        EXPECT_EQ(SettingsTabs::title(c.tab, AppLanguage::russian), QString::fromUtf8(c.russian));
    }
    // "General" is a title and differs from the identifier "general" in case alone, so the lookup
    // is exact and gives nothing for unknown text.
    EXPECT_EQ(SettingsTabs::texts.fromText(QStringLiteral("General")), std::nullopt);
}

} // namespace

TEST(SettingsWindowControllerTest, EachTabButtonShowsItsFormInTheStoredLanguage) {
    struct Case {
        SettingsTab tab;
        // Each function casts the form to the type expected on that tab. A wrong form gives an
        // empty string, so the test fails on the text instead of using a null pointer.
        std::function<QString(QWidget*)> title;
        const char* english;
        const char* russian;
    };
    const std::vector<Case> cases{
        {SettingsTab::watermarks,
         [](QWidget* form) {
             auto* section = qobject_cast<WatermarkSettingsSection*>(form);
             return section ? section->imageSection()->titleLabel()->text() : QString();
         },
         "Image watermark", "Водяной знак — картинка"},
        {SettingsTab::waveform,
         [](QWidget* form) {
             auto* section = qobject_cast<WaveformSettingsSection*>(form);
             return section ? section->section()->titleLabel()->text() : QString();
         },
         "Waveform", "Звуковая волна"},
        {SettingsTab::presets,
         [](QWidget* form) {
             auto* section = qobject_cast<OverlayPresetsSection*>(form);
             return section ? section->presetsSection()->titleLabel()->text() : QString();
         },
         "Overlay Presets", "Пресеты overlay"},
    };
    for (const Case& c : cases) {
        // A new window for each case, so a form is always reached from the starting tab and in
        // English.
        Harness h;
        Settings s(h);
        ASSERT_TRUE(s.showAndWait());
        QTest::mouseClick(s.view()->tabBar()->button(c.tab), Qt::LeftButton);
        EXPECT_EQ(c.title(s.view()->tabView()->form()), QString::fromUtf8(c.english));
        // The language is changed in the defaults and not through a control, so the form has to
        // notice the stored value itself.
        ASSERT_TRUE(h.defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("ru")));
        EXPECT_EQ(c.title(s.view()->tabView()->form()), QString::fromUtf8(c.russian));
    }
}

TEST(SettingsWindowControllerTest, EveryTabTitleIsShownWholeInBothLanguages) {
    for (const char* stored : {"en", "ru"}) {
        // Adds the language to each failure, since the checks inside run for both.
        SCOPED_TRACE(stored);
        Harness h;
        (void)h.defaults.set(QStringLiteral("AppLanguage"), QString::fromUtf8(stored));
        Settings s(h);
        SettingsWindow* window = s.showAndWait();
        ASSERT_TRUE(window);
        // The selected title is semibold, so each tab is checked while it is selected too.
        for (const SettingsTab selected : SettingsTabView::availableTabs()) {
            // Every tab is selected in turn and all of them are measured each time, because one
            // wider title also takes room from its neighbours.
            QTest::mouseClick(s.view()->tabBar()->button(selected), Qt::LeftButton);
            // Lets the new font and the layout settle before widths are read.
            QCoreApplication::processEvents();
            for (const SettingsTab tab : SettingsTabView::availableTabs()) {
                const QPushButton* button = s.view()->tabBar()->button(tab);
                const QFontMetrics metrics(button->font());
                // A title may be broken over several lines, so the widest line decides whether it
                // fits.
                int textWidth = 0;
                for (const QString& line : button->text().split(QLatin1Char('\n'))) {
                    textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
                }
                // With line breaks turned back into spaces the button must hold the full title,
                // which rules out a shortened one.
                EXPECT_EQ(QString(button->text()).replace(QLatin1Char('\n'), QLatin1Char(' ')),
                          SettingsTabs::title(tab, appLanguageForViews(QString::fromUtf8(stored))));
                EXPECT_LE(textWidth, button->width()) << button->text().toStdString();
                const QRect inWindow(button->mapTo(window, QPoint(0, 0)), button->size());
                // A button can be wide enough for its text and still stick out of the window, so
                // its rectangle is mapped to the window and must lie wholly inside.
                EXPECT_TRUE(window->rect().contains(inWindow)) << button->text().toStdString();
            }
        }
    }
}

// Tab goes from control to control on every tab: the page that scrolls them is no stop of its
// own, where the keyboard would ring the whole page with nothing inside it focused. A control
// the keyboard reaches inside the page is scrolled into view.
TEST(SettingsWindowControllerTest, TabReachesTheControlsOfEveryTabAndNeverThePageItself) {
    Harness h;
    Settings s(h);
    SettingsWindow* window = s.showAndWait();
    ASSERT_TRUE(window);
    // Without an active window the application has no focus widget, and the walk below could not
    // start.
    QApplication::setActiveWindow(window);
    for (const SettingsTab tab : SettingsTabView::availableTabs()) {
        SCOPED_TRACE(SettingsTabs::texts.text(tab).toStdString());
        QTest::mouseClick(s.view()->tabBar()->button(tab), Qt::LeftButton);
        QCoreApplication::processEvents();
        QWidget* page = s.view()->tabView()->form();
        ASSERT_NE(page, nullptr);
        // Starts each walk at the tab's own button, a known place outside the page.
        s.view()->tabBar()->button(tab)->setFocus(Qt::OtherFocusReason);
        std::vector<QWidget*> stops;
        int inPage = 0;
        // The walk ends when a stop comes up a second time, which means the focus has gone full
        // circle. The limit of 80 steps only keeps it from running on if that never happens.
        for (int step = 0; step < 80; ++step) {
            QWidget* from = QApplication::focusWidget();
            ASSERT_NE(from, nullptr);
            // The key goes to the widget that has the focus, as a real key press would.
            QTest::keyClick(from, Qt::Key_Tab);
            QWidget* now = QApplication::focusWidget();
            ASSERT_NE(now, nullptr);
            // Checked before the stop is added, so each widget is examined once.
            if (std::find(stops.begin(), stops.end(), now) != stops.end()) {
                break;
            }
            stops.push_back(now);
            EXPECT_EQ(qobject_cast<QScrollArea*>(now), nullptr)
                << "a scroll area is a stop: " << now->metaObject()->className();
            // The chain also runs through widgets outside the form, such as the tab buttons, and
            // these do not count as reached controls.
            if (page->isAncestorOf(now)) {
                ++inPage;
                // The control the keyboard reached is in view.
                const auto* area =
                    qobject_cast<QScrollArea*>(s.view()->tabView()->findChild<QScrollArea*>());
                // A form without a scroll area has nothing to scroll, so there is no viewport to
                // check against.
                if (area != nullptr) {
                    const QRect shown(now->mapTo(area->viewport(), QPoint(0, 0)), now->size());
                    // Being partly visible is enough, since a control may be taller than the space
                    // left for it.
                    EXPECT_TRUE(area->viewport()->rect().intersects(shown))
                        << now->metaObject()->className();
                }
            }
        }
        // Without this count a page whose controls the keyboard skips would pass, because none of
        // the checks in the loop would have run for it.
        EXPECT_GT(inPage, 0) << "no control of the page is reached";
    }
}
