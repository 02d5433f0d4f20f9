#include "UI/Kit/WindowOwner.h"

#include "UI/Kit/WindowLevel.h"
#include "support/EventLoopWaiting.h"

#include <QMessageBox>
#include <QPointer>
#include <QWidget>
#include <gtest/gtest.h>
#include <memory>

namespace {

// A main window as the program makes it, known as the main window for the test's length.
struct MainWindow {
    MainWindow() { WindowOwner::setMainWindow(window.get()); }
    ~MainWindow() { WindowOwner::setMainWindow(nullptr); }
    std::unique_ptr<QWidget> window = std::make_unique<QWidget>();
};

constexpr Qt::WindowFlags buttons = Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                                    Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint;

} // namespace

// A window that goes with the main window stays a window of the plain kind with its buttons (a
// dialog would lose its taskbar entry and, with several desktops, its minimise and maximise), is
// gone with the main window, and floats exactly while the main window floats: shown before or
// after the main window's level changes.
TEST(WindowOwnerTest, AWindowThatGoesWithTheMainWindowKeepsItsKindAndTakesItsLevel) {
    MainWindow main;
    main.window->show();
    auto* help = new QWidget(nullptr, Qt::Window | buttons);
    const QPointer<QWidget> watched(help);
    WindowOwner::accompany(*help);
    EXPECT_EQ(help->windowType(), Qt::Window);
    EXPECT_EQ(help->windowFlags() & buttons, buttons);
    EXPECT_FALSE(WindowLevel::floats(*help));
    help->show();

    WindowLevel::setFloating(*main.window, true);
    WindowOwner::levelChanged(*main.window);
    EXPECT_TRUE(WindowLevel::floats(*help));
    EXPECT_EQ(help->windowType(), Qt::Window);
    // One made while the main window floats floats from the start.
    auto* settings = new QWidget(nullptr, Qt::Window);
    WindowOwner::accompany(*settings);
    EXPECT_TRUE(WindowLevel::floats(*settings));

    WindowLevel::setFloating(*main.window, false);
    WindowOwner::levelChanged(*main.window);
    EXPECT_FALSE(WindowLevel::floats(*help));
    EXPECT_FALSE(WindowLevel::floats(*settings));

    main.window.reset();
    EXPECT_TRUE(watched.isNull());
}

// A question or panel belongs to its window as a dialog, which the desktop keeps above it.
TEST(WindowOwnerTest, AWindowThatBelongsToAnotherBecomesItsDialog) {
    MainWindow main;
    auto* about = new QWidget(nullptr, Qt::Window | Qt::WindowCloseButtonHint);
    WindowOwner::belongTo(*about);
    EXPECT_EQ(about->windowType(), Qt::Dialog);
    EXPECT_EQ(about->parentWidget(), main.window.get());
    EXPECT_TRUE(about->windowFlags().testFlag(Qt::WindowCloseButtonHint));
}

// Presenting a window the user minimised brings it back as it was before, maximised or not.
TEST(WindowOwnerTest, PresentingAMinimisedWindowBringsItBackAsItWas) {
    for (const Qt::WindowStates before :
         {Qt::WindowStates(Qt::WindowNoState), Qt::WindowStates(Qt::WindowMaximized)}) {
        QWidget window(nullptr, Qt::Window | buttons);
        window.setWindowState(before);
        window.show();
        window.setWindowState(window.windowState() | Qt::WindowMinimized);
        ASSERT_TRUE(window.isMinimized());
        WindowOwner::present(window);
        EXPECT_FALSE(window.isMinimized());
        EXPECT_EQ(window.windowState(), before);
        EXPECT_TRUE(window.isVisible());
    }
}

// In full screen the windows that go with the main window keep its level: floating there would
// keep them above every other program's window, which the user did not choose. Their level stays
// as the main window enters and leaves full screen, and one made meanwhile takes the main window's.
TEST(WindowOwnerTest,
     AWindowThatGoesWithTheMainWindowKeepsItsLevelWhileTheMainWindowIsInFullScreen) {
    for (const bool mainFloats : {false, true}) {
        SCOPED_TRACE(mainFloats ? "the main window floats" : "the main window does not float");
        MainWindow main;
        WindowLevel::setFloating(*main.window, mainFloats);
        main.window->show();
        auto* help = new QWidget(nullptr, Qt::Window | buttons);
        WindowOwner::accompany(*help);
        help->show();
        EXPECT_EQ(WindowLevel::floats(*help), mainFloats);

        main.window->setWindowState(main.window->windowState() | Qt::WindowFullScreen);
        ASSERT_TRUE(main.window->isFullScreen());
        EXPECT_EQ(WindowLevel::floats(*help), mainFloats);
        auto* settings = new QWidget(nullptr, Qt::Window);
        WindowOwner::accompany(*settings);
        EXPECT_EQ(WindowLevel::floats(*settings), mainFloats);

        main.window->setWindowState(main.window->windowState() & ~Qt::WindowFullScreen);
        EXPECT_EQ(WindowLevel::floats(*help), mainFloats);
        EXPECT_EQ(WindowLevel::floats(*settings), mainFloats);
    }
}

// A question the main window asks (a window-modal dialog of a widget in it) takes its level as it
// opens, and the level the main window takes while it is up, whether or not a window goes with the
// main window yet: a desktop keeps a question above its window, but may leave it under the other
// windows of its window's level.
TEST(WindowOwnerTest, AQuestionOfTheMainWindowTakesItsLevel) {
    for (const bool mainFloats : {false, true}) {
        SCOPED_TRACE(mainFloats ? "the main window floats" : "the main window does not float");
        MainWindow main;
        auto* content = new QWidget(main.window.get());
        WindowLevel::setFloating(*main.window, mainFloats);
        main.window->show();
        auto* question = new QMessageBox(content);
        question->setWindowModality(Qt::WindowModal);
        question->open();
        EXPECT_EQ(WindowLevel::floats(*question), mainFloats);

        WindowLevel::setFloating(*main.window, !mainFloats);
        WindowOwner::levelChanged(*main.window);
        EXPECT_EQ(WindowLevel::floats(*question), !mainFloats);
        question->close();
    }
}
