/*
 * Checks the view that stands in the picture area when there is no movie. Its texts and its open
 * panel take their language from a callback, so the tests change a captured local variable and
 * watch what follows. A click on the button goes through the model's movie intake to a panel
 * recorded by the harness, which the test then cancels or answers.
 */
#include "UI/PictureArea/EmptyStateView.h"

#include "Model/AppModelMovieFiles.h"
#include "Model/AppModelTestSupport.h"
#include "support/EventLoopWaiting.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace AppModelMovieFiles;

TEST(EmptyStateViewTest, TextsFollowTheViewsLanguageWhenRedrawn) {
    Harness h;
    AppLanguage language = AppLanguage::russian;
    EmptyStateView view(h.make().movieIntake(), [&] { return language; });
    EXPECT_EQ(view.title(), "Нет видео");
    EXPECT_EQ(view.hint(), "Перетащите видео сюда или выберите файл");
    EXPECT_EQ(view.chooseButton().text(), "Выбрать видео");
    EXPECT_FALSE(view.symbol().pixmap().isNull());

    language = AppLanguage::english;
    // Changing the captured variable sends no signal, so the view reads the callback again through
    // this call.
    view.updateTexts();
    EXPECT_EQ(view.title(), "No Video");
    EXPECT_EQ(view.hint(), "Drop a video here or choose a file");
    EXPECT_EQ(view.chooseButton().text(), "Choose Video");
}

TEST(EmptyStateViewTest, TheButtonOpensTheMoviePanelInTheViewsLanguageWithoutWaitingForIt) {
    Harness h;
    const QString movie = movieNamed(h.dir, TestMovies::Kind::nineFrames, "chosen.mov");
    AppModel& model = h.make();
    model.start();
    AppLanguage language = AppLanguage::russian;
    EmptyStateView view(model.movieIntake(), [&] { return language; });
    view.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    QTest::mouseClick(&view.chooseButton(), Qt::LeftButton);
    // The click has returned while the panel is still open.
    ASSERT_EQ(h.panels.videoOpenPanels.size(), 1u);
    EXPECT_EQ(h.panels.videoOpenPanels.back(),
              MovieIntakeService::videoOpenPanel(AppLanguage::russian, true));
    // The cancelled panel stays in the record, so the count of two further down means that the
    // second click opened a new one.
    ASSERT_TRUE(h.panels.cancelVideoOpenPanel());

    language = AppLanguage::english;
    // updateTexts is not called after the language change, so an English panel here shows that the
    // click itself reads the callback.
    QTest::mouseClick(&view.chooseButton(), Qt::LeftButton);
    ASSERT_EQ(h.panels.videoOpenPanels.size(), 2u);
    EXPECT_EQ(h.panels.videoOpenPanels.back(),
              MovieIntakeService::videoOpenPanel(AppLanguage::english, true));
    ASSERT_TRUE(h.panels.chooseInVideoOpenPanel({movie}));
    // The chosen movie arrives while the event loop runs. Waiting for the one item also makes the
    // front() calls below valid.
    ASSERT_TRUE(waitUntil([&] { return model.timelineEditor().timeline().items.size() == 1; }));
    EXPECT_EQ(model.timelineEditor().timeline().items.front().versions.front().displayName,
              "chosen.mov");
}
