#include "UI/OrsanApp.h"

#include "Model/AppModelProjectFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Model/VideoWindowScale.h"
#include "Project/ProjectRecoveryStore.h"
#include "UI/About/AboutWindowController.h"
#include "UI/Kit/PlainIconButton.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/MainWindow/ContentView.h"
#include "UI/MainWindow/ControlBar.h"
#include "UI/MainWindow/OrsanMenuBar.h"
#include "UI/Settings/GeneralSettingsSection.h"
#include "UI/Settings/SettingsSelection.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/SettingsWindowController.h"
#include "support/EventLoopWaiting.h"

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QMainWindow>
#include <QMenuBar>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QWidget>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelProjectFiles;

namespace {

// The application over the harness's settings, panels and fakes. In the application one store
// holds the settings and the launch switches, so the harness's defaults serve as both.
struct App {
    explicit App(Harness& h)
        : app(h.defaults, h.panels, h.motion, h.options()) {}
    OrsanApp app;
};

} // namespace

TEST(OrsanAppTest, TheMainWindowStartsTheModelOnceWhenItIsFirstShown) {
    Harness h;
    ASSERT_TRUE(h.defaults.set("AppLanguage", "en"));
    App a(h);
    AppModel& model = a.app.model();
    EXPECT_EQ(a.app.mainWindow().size(), QSize(1100, 700));
    EXPECT_EQ(a.app.mainWindow().windowTitle(), "Untitled");
    EXPECT_FALSE(model.hasStarted());

    a.app.show();
    EXPECT_TRUE(model.hasStarted());
    EXPECT_EQ(h.link->openCount(), 1);
    const QTimer* timer = model.signalTimer();
    a.app.mainWindow().hide();
    a.app.show();
    EXPECT_EQ(h.link->openCount(), 1);
    EXPECT_EQ(model.signalTimer(), timer);

    ASSERT_TRUE(h.defaults.set("AppLanguage", "ru"));
    EXPECT_EQ(a.app.mainWindow().windowTitle(), "Без имени");
    // Only "ru" is Russian for the title.
    ASSERT_TRUE(h.defaults.set("AppLanguage", "de"));
    EXPECT_EQ(a.app.mainWindow().windowTitle(), "Untitled");
}

TEST(OrsanAppTest, AProjectFromTheDesktopOpensAfterTheQuestionOnlyByItsExactExtension) {
    Harness h;
    const QString reel = h.dir.filePath("Reel.orsan");
    const QString other = h.dir.filePath("Other.orsan");
    writeProject(reel, distinctSession(), "Reel");
    writeProject(other, distinctSession(), "Other");
    QFile::copy(reel, h.dir.filePath("Loud.ORSAN"));
    App a(h);
    AppModel& model = a.app.model();

    // Handed over before the window was shown: opened once the model has started.
    a.app.openFiles({h.dir.filePath("clip.mov"), reel, other});
    EXPECT_FALSE(model.projectDocument().document().has_value());
    a.app.show();
    ASSERT_TRUE(model.projectDocument().document().has_value());
    EXPECT_EQ(model.projectDocument().document()->url, reel);
    EXPECT_EQ(a.app.mainWindow().windowTitle(), "Reel");

    // Neither another spelling of the extension nor a movie is a project.
    a.app.openFiles({h.dir.filePath("Loud.ORSAN"), h.dir.filePath("clip.mov")});
    EXPECT_EQ(model.projectDocument().document()->url, reel);

    // With unsaved changes the question comes first, in the default language for a stored
    // text that names none; cancelling keeps the open project.
    ASSERT_TRUE(h.defaults.set("AppLanguage", "de"));
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    h.panels.unsavedChangesAnswers = {UnsavedChangesAnswer::cancel, UnsavedChangesAnswer::discard};
    a.app.openFiles({other});
    EXPECT_EQ(model.projectDocument().document()->url, reel);
    a.app.openFiles({other});
    EXPECT_EQ(model.projectDocument().document()->url, other);
    EXPECT_EQ(h.panels.unsavedChangesQuestions,
              (std::vector<AppLanguage>{defaultAppLanguage(), defaultAppLanguage()}));
    EXPECT_EQ(a.app.mainWindow().windowTitle(), "Other");
}

// A file handed over by a later launch replaces a never-saved project only once it has opened:
// after "Don't Save" for a file that does not open, the work and its recovery copy stay.
TEST(OrsanAppTest, AHandedOverFileThatDoesNotOpenKeepsTheNeverSavedWorkAndItsCopy) {
    Harness h;
    const QString good = h.dir.filePath("Reel.orsan");
    writeProject(good, distinctSession(), "Reel");
    const QString damaged = h.dir.filePath("Damaged.orsan");
    writeFile(damaged, QByteArrayLiteral("{\"formatVersion\": 1, \"projectID\": "));
    App a(h);
    AppModel& model = a.app.model();
    a.app.show();
    model.projectDocument().newProject(AppLanguage::english);
    const QUuid id = model.projectDocument().document()->project.projectID;
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::oneMinute);
    model.projectDocument().autosaveIfDue(QDateTime::currentDateTimeUtc());
    const QString copy = recoveryCopy(h.dir.filePath(QStringLiteral("Recovery")), id);
    ASSERT_TRUE(waitUntil([&] { return model.projectDocument().autosave().writeCount == 1; }));
    ASSERT_TRUE(QFileInfo::exists(copy));

    h.panels.unsavedChangesAnswers = {UnsavedChangesAnswer::discard, UnsavedChangesAnswer::discard};
    a.app.openFiles({damaged});
    EXPECT_EQ(model.projectDocument().document()->project.projectID, id);
    EXPECT_TRUE(model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_TRUE(QFileInfo::exists(copy));

    a.app.openFiles({good});
    EXPECT_EQ(model.projectDocument().document()->url, good);
    EXPECT_FALSE(QFileInfo::exists(copy));
    EXPECT_EQ(h.panels.unsavedChangesQuestions.size(), 2u);
}

TEST(OrsanAppTest, TheMenusAndTheAboutWindowBelongToTheMainWindow) {
    Harness h;
    App a(h);
    a.app.show();
    a.app.menus().action("About Orsan")->trigger();
    ASSERT_NE(a.app.aboutWindow().window(), nullptr);
    EXPECT_TRUE(a.app.aboutWindow().window()->isVisible());
}

// The control bar's help button and the Help menu open one help window, at the first section
// of the shipped help in the UI language.
TEST(OrsanAppTest, TheHelpButtonAndTheHelpMenuOpenOneHelpWindow) {
    Harness h;
    ASSERT_TRUE(h.defaults.set("AppLanguage", "ru"));
    App a(h);
    a.app.show();
    HelpWindowController& help = a.app.model().helpWindows();
    ASSERT_FALSE(help.library().sections("ru").empty()) << "the shipped Russian help";
    ControlBar& bar = a.app.content().controlBar();
    ASSERT_TRUE(bar.helpButton().isVisibleTo(&bar));
    bar.helpButton().click();
    auto* window = qobject_cast<QWidget*>(help.window());
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QStringLiteral("Справка Orsan"));
    EXPECT_EQ(help.selection().sectionID(), help.library().sections("ru").front().id);

    a.app.menus().action("Orsan Help")->trigger();
    EXPECT_EQ(help.window(), window);
}

// The language chosen in the settings window reaches every open window at once: the main
// window's title, menus and control bar, the help window and the about window.
TEST(OrsanAppTest, TheLanguageChosenInTheSettingsWindowReachesEveryWindow) {
    Harness h;
    ASSERT_TRUE(h.defaults.set("AppLanguage", "en"));
    App a(h);
    a.app.show();
    HelpWindowController& help = a.app.model().helpWindows();
    help.show(std::nullopt, AppLanguage::english);
    auto* helpWindow = qobject_cast<QWidget*>(help.window());
    ASSERT_NE(helpWindow, nullptr);
    a.app.aboutWindow().show();
    a.app.settingsWindow().selection().setTab(SettingsTab::general);
    a.app.settingsWindow().show(AppLanguage::english);
    SettingsWindow* settings = a.app.settingsWindow().window();
    ASSERT_NE(settings, nullptr);
    auto* general = settings->findChild<GeneralSettingsSection*>();
    ASSERT_NE(general, nullptr);
    ControlBar& bar = a.app.content().controlBar();
    EXPECT_EQ(bar.chooseVideoButton().text(), QStringLiteral("Choose Video"));

    QTest::mouseClick(general->languageControl()->segment(0), Qt::LeftButton);
    EXPECT_EQ(h.defaults.stringValue("AppLanguage"), QStringLiteral("ru"));
    EXPECT_EQ(a.app.model().settings().language(), AppLanguage::russian);
    EXPECT_EQ(a.app.mainWindow().windowTitle(), QStringLiteral("Без имени"));
    EXPECT_EQ(a.app.menus().menu("File")->title(), QStringLiteral("Файл"));
    EXPECT_EQ(bar.chooseVideoButton().text(), QStringLiteral("Выбрать видео"));
    EXPECT_EQ(helpWindow->windowTitle(), QStringLiteral("Справка Orsan"));
    EXPECT_EQ(settings->windowTitle(), QStringLiteral("Настройки Orsan"));
    QStringList aboutButtons;
    for (const QPushButton* button : a.app.aboutWindow().window()->findChildren<QPushButton*>()) {
        aboutButtons << button->text();
    }
    EXPECT_TRUE(aboutButtons.contains(QStringLiteral("Сайт")))
        << aboutButtons.join(", ").toStdString();

    // Back to English by the other segment.
    QTest::mouseClick(general->languageControl()->segment(1), Qt::LeftButton);
    EXPECT_EQ(h.defaults.stringValue("AppLanguage"), QStringLiteral("en"));
    EXPECT_EQ(a.app.menus().menu("File")->title(), QStringLiteral("File"));
    EXPECT_EQ(bar.chooseVideoButton().text(), QStringLiteral("Choose Video"));
    EXPECT_EQ(helpWindow->windowTitle(), QStringLiteral("Orsan Help"));
}

TEST(OrsanAppTest, QuitWritesTheLastRecoveryCopyWhenChangesArePendingAndAsksNothing) {
    Harness h;
    const QString file = h.dir.filePath("Reel.orsan");
    const OrsanProject project = writeProject(file, distinctSession());
    App a(h);
    AppModel& model = a.app.model();
    a.app.show();
    model.projectDocument().openProject(file, AppLanguage::english);
    const QString recovery = ProjectRecoveryStore::recoveryFilePath(
        project.projectID, h.dir.filePath(QStringLiteral("Recovery")), file);

    // Nothing changed: Quit writes no copy.
    a.app.menus().action("Quit")->trigger();
    EXPECT_FALSE(QFileInfo::exists(recovery));

    // A change the tick has not copied yet (its 30 s have not passed) is copied by Quit.
    model.settings().setPictureNavigatorSnap(PictureNavigatorSnap::tenMinutes);
    const size_t questionsBefore =
        h.panels.unsavedChangesQuestions.size() + h.panels.confirmationAlerts.size();
    a.app.menus().action("Quit")->trigger();
    ASSERT_TRUE(QFileInfo::exists(recovery));
    const auto copy = OrsanProject::decode(readFile(recovery));
    ASSERT_TRUE(copy);
    EXPECT_EQ(copy->session.navigatorSnap, PictureNavigatorSnap::tenMinutes);
    EXPECT_EQ(h.panels.unsavedChangesQuestions.size() + h.panels.confirmationAlerts.size(),
              questionsBefore);
    EXPECT_FALSE(model.projectDocument().autosave().hasChangesToRecover);
}

TEST(OrsanAppTest, FittingToThePictureFitsThePictureAreaUnderTheMenuBar) {
    Harness h;
    App a(h);
    AppModel& model = a.app.model();
    a.app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&a.app.mainWindow()));
    ASSERT_GT(a.app.mainWindow().menuBar()->sizeHint().height(), 0);
    MediaInfo info = TimelineTestSupport::mediaInfo(FrameRate::fps25(), MediaTime(250, 25));
    info.width = 2560;
    info.height = 1440;
    showFocusedPicture(model, info);

    // A quarter of 2560 × 1440 is 640 × 360 of picture, with the menu bar above it.
    model.mainWindow().setVideoSize(VideoWindowScale::quarter);
    QCoreApplication::processEvents();
    EXPECT_EQ(a.app.content().size(), QSize(640, 360));
    EXPECT_EQ(a.app.mainWindow().height(), 360 + a.app.mainWindow().menuBar()->height());
    // What is remembered is the picture area's size, which a later launch restores.
    EXPECT_EQ(h.defaults.plainReal(QStringLiteral("LastWindowContentWidth")), 640);
    EXPECT_EQ(h.defaults.plainReal(QStringLiteral("LastWindowContentHeight")), 360);

    // A quarter of 1920 × 1080 is narrower than the control bar needs: the picture area keeps
    // the bar's least width, at the picture's height, and that is what is remembered.
    info.width = 1920;
    info.height = 1080;
    showFocusedPicture(model, info);
    model.mainWindow().setVideoSize(VideoWindowScale::quarter);
    QCoreApplication::processEvents();
    const int least =
        a.app.content().controlBar().leastSize().width() + 2 * ContentView::chromeMargin;
    ASSERT_GT(least, 480);
    EXPECT_EQ(a.app.content().size(), QSize(least, 270));
    EXPECT_EQ(h.defaults.plainReal(QStringLiteral("LastWindowContentWidth")), least);
    EXPECT_EQ(h.defaults.plainReal(QStringLiteral("LastWindowContentHeight")), 270);
}

// With "Full Screen" as the default size and no movie, the window is in full screen and there is
// always a way out and back in: View ▸ Full Screen (checked while in it), F11, and Escape once
// nothing in the window takes Escape for itself. Escape's other uses come first: it takes the
// keyboard out of the control bar, and it closes the settings window while the main window
// stays in full screen.
TEST(OrsanAppTest, FullScreenIsLeftAndEnteredByTheViewMenuF11AndEscape) {
    Harness h;
    ASSERT_TRUE(h.defaults.set("AppLanguage", "en"));
    ASSERT_TRUE(h.defaults.set("DefaultWindowSize", "fullScreen"));
    App a(h);
    QMainWindow& window = a.app.mainWindow();
    a.app.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    QApplication::setActiveWindow(&window);
    // As the settings window applies the choice; the launch applies it too.
    a.app.model().mainWindow().applyDefaultWindowSize();
    ASSERT_TRUE(window.isFullScreen());
    QAction* item = a.app.menus().action(QStringLiteral("Full Screen"));
    ASSERT_NE(item, nullptr);
    EXPECT_TRUE(a.app.menus().menu(QStringLiteral("View"))->actions().contains(item));
    EXPECT_EQ(item->shortcut(), QKeySequence(Qt::Key_F11));
    EXPECT_TRUE(item->isEnabled());
    EXPECT_TRUE(item->isChecked());

    const auto press = [&](Qt::Key key) {
        QWidget* focused = QApplication::focusWidget();
        QTest::keyClick(focused != nullptr ? focused : &window, key);
        QCoreApplication::processEvents();
    };
    // The keyboard in the control bar: Escape takes it out first, then leaves full screen.
    ContentView& content = a.app.content();
    content.controlBar().settingsButton().setFocus(Qt::TabFocusReason);
    press(Qt::Key_Escape);
    EXPECT_FALSE(content.chrome().isAncestorOf(QApplication::focusWidget()));
    EXPECT_TRUE(window.isFullScreen());
    press(Qt::Key_Escape);
    EXPECT_FALSE(window.isFullScreen());
    EXPECT_FALSE(item->isChecked());
    // Escape in a window that is not in full screen does nothing to it.
    press(Qt::Key_Escape);
    EXPECT_FALSE(window.isFullScreen());

    press(Qt::Key_F11);
    EXPECT_TRUE(window.isFullScreen());
    EXPECT_TRUE(item->isChecked());
    press(Qt::Key_F11);
    EXPECT_FALSE(window.isFullScreen());
    item->trigger();
    EXPECT_TRUE(window.isFullScreen());

    // Escape in the settings window closes it; the main window stays in full screen.
    a.app.settingsWindow().show(AppLanguage::english);
    QPointer<SettingsWindow> settings = a.app.settingsWindow().window();
    ASSERT_TRUE(settings);
    QApplication::setActiveWindow(settings);
    QTest::keyClick(settings, Qt::Key_Escape);
    EXPECT_TRUE(settings.isNull() || !settings->isVisible());
    EXPECT_TRUE(window.isFullScreen());

    // With Ctrl held Escape leaves nothing.
    QApplication::setActiveWindow(&window);
    QTest::keyClick(&window, Qt::Key_Escape, Qt::ControlModifier);
    EXPECT_TRUE(window.isFullScreen());
    item->trigger();
    EXPECT_FALSE(window.isFullScreen());
}
