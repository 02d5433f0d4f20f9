/*
 * Tests the layer that covers the movie area with a message, a notice or the empty state,
 * depending on the published video surface state, the focused movie and the language. Stage puts
 * the layer over a red widget, so a corner pixel tells a covered picture from an uncovered one,
 * while accessors on the layer give the texts and visibility. Most tests publish states by hand.
 * The last one feeds timecodes to the model's DAW input and lets that evaluate the state, so the
 * timeline and the picture must be in place before the first timecode.
 */
#include "UI/PictureArea/VideoStateLayer.h"

#include "Model/AppModelTestSupport.h"
#include "Timeline/TimelineTestSupport.h"
#include "UI/Kit/CenteredSurfaceMessage.h"
#include "UI/Kit/SurfaceNotice.h"
#include "UI/PictureArea/EmptyStateView.h"
#include "support/EventLoopWaiting.h"

#include <QLabel>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

// The layer over a red stand-in for the movie, so that a pixel tells whether the picture
// shows through.
struct Stage {
    // The layer shows the state the test publishes, or, following the model, the state the
    // DAW's input evaluates.
    enum class Surface { ofTheTest, ofTheModel };
    // The callback captures this and the layer is given the address of picture, so a Stage must
    // stay where it was built. The model belongs to the harness, which therefore has to outlive
    // the Stage. With ofTheModel the layer is not connected to the surface member, and publishing
    // there would not reach it.
    explicit Stage(Harness& h, Surface shown = Surface::ofTheTest)
        : model(h.make())
        , layer(new VideoStateLayer(
              {shown == Surface::ofTheModel ? model.dawInput().videoSurface() : surface,
               model.timelineEditor(), model.movieIntake()},
              [this] { return language; }, &picture)) {
        QPalette palette = picture.palette();
        palette.setColor(QPalette::Window, Qt::red);
        picture.setPalette(palette);
        picture.setAutoFillBackground(true);
        auto* layout = new QVBoxLayout(&picture);
        // Without margins the layer fills the whole widget. A style's default margins could leave
        // the sampled pixel at (4, 4) outside the layer, where it would be red even under a black
        // area.
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(layer);
        picture.resize(480, 270);
        // isVisible() is true only while every ancestor is shown too, so the visibility checks
        // need the window on screen.
        picture.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&picture));
    }
    // What a corner of the area shows, away from every message.
    QColor corner() {
        // Lets pending layout and event work finish before the widget is grabbed.
        QApplication::processEvents();
        return picture.grab().toImage().pixelColor(4, 4);
    }
    // The layer reads the language through the constructor's callback, so the member has to change
    // before the texts are updated.
    void setLanguage(AppLanguage newLanguage) {
        language = newLanguage;
        layer->updateTexts();
    }

    // The order of these members matters: the constructor hands surface and picture to the layer,
    // so both must be built first. On destruction picture goes before surface and language, and it
    // deletes its child layer while both still exist.
    AppModel& model;
    // The layer is handed the state it shows: here the test publishes each state as the DAW's
    // input would.
    PublishedVideoSurfaceState surface;
    AppLanguage language = AppLanguage::english;
    QWidget picture;
    VideoStateLayer* layer;
};

MediaInfo layerMovie() {
    return TimelineTestSupport::mediaInfo(FrameRate::fps25(), MediaTime(250, 25));
}

// The text must be a valid timecode at 25 fps, because the parse result is unwrapped without a
// check.
SMPTETimecode timecode(const char* text) {
    return SMPTETimecode::parse(QString::fromLatin1(text), FrameRate::fps25()).value();
}

// The one view expected to be visible; nothing means that all three are hidden.
enum class Shown { nothing, emptyState, message, notice };

// The two lines of whichever view is shown: title and hint, title and subtitle, or the notice's
// first and second line. They are not read for Shown::nothing.
struct Texts {
    QString title;
    std::optional<QString> subtitle;
};

} // namespace

TEST(VideoStateLayerTest, EachStateShowsItsMessageAndHidesThePictureOnlyWhereItIsWrong) {
    const std::optional<QString> none;
    struct Case {
        const char* name;
        VideoSurfaceState state;
        bool withMedia;
        Shown shown;
        bool black;
        Texts english;
        Texts russian;
    };
    const QString unsupportedRussian = QStringLiteral("Неподдерживаемый codec или media format");
    const std::vector<Case> cases{
        // Loading and ready leave the inspection notice and the picture uncovered.
        {"loading", VideoSurfaceState::loading(), false, Shown::nothing, false, {}, {}},
        {"ready", VideoSurfaceState::ready(), true, Shown::nothing, false, {}, {}},
        {"no video",
         VideoSurfaceState::noVideo(),
         false,
         Shown::emptyState,
         false,
         {"No Video", "Drop a video here or choose a file"},
         {"Нет видео", "Перетащите видео сюда или выберите файл"}},
        {"gap",
         VideoSurfaceState::gap(),
         true,
         Shown::message,
         true,
         {"No Video at Current TC", none},
         {"Нет видео на этом таймкоде", none}},
        {"before start",
         VideoSurfaceState::beforeStart(timecode("01:00:00:00")),
         true,
         Shown::message,
         true,
         {"Before Video Start", "Starts at 01:00:00:00"},
         {"До начала видео", "Начинается в 01:00:00:00"}},
        {"after end",
         VideoSurfaceState::afterEnd(timecode("00:02:03:04")),
         true,
         Shown::message,
         true,
         {"After Video End", "Ended at 00:02:03:04"},
         {"После конца видео", "Закончилось в 00:02:03:04"}},
        {"variable frame rate",
         VideoSurfaceState::variableFrameRate(),
         true,
         Shown::notice,
         false,
         {"Variable Frame Rate", "Frame-accurate sync is not guaranteed"},
         {"Переменный Frame Rate", "Точная покадровая синхронизация не гарантируется"}},
        {"unsupported without media",
         VideoSurfaceState::unsupported(MovieIntakeService::unsupportedMediaReason),
         false,
         Shown::message,
         true,
         {"Unsupported Video", "Unsupported codec or media format"},
         {"Неподдерживаемое видео", unsupportedRussian}},
        // In Russian every reason reads as the one reason the model gives.
        {"unsupported over media",
         VideoSurfaceState::unsupported(QStringLiteral("The file is damaged")),
         true,
         Shown::message,
         false,
         {"Unsupported Video", "The file is damaged"},
         {"Неподдерживаемое видео", unsupportedRussian}},
        {"unsupported without reason",
         VideoSurfaceState::unsupported(std::nullopt),
         false,
         Shown::message,
         true,
         {"Unsupported Video", none},
         {"Неподдерживаемое видео", none}},
    };

    // One stage serves all ten cases in both languages, so a view or a black cover left over from
    // an earlier state fails the next round.
    Harness h;
    Stage stage(h);
    for (const Case& c : cases) {
        for (const AppLanguage language : {AppLanguage::english, AppLanguage::russian}) {
            const bool russian = language == AppLanguage::russian;
            SCOPED_TRACE(std::string(c.name) + (russian ? " ru" : " en"));
            stage.setLanguage(language);
            // The movie stays focused from round to round, so a case without media has to clear it
            // explicitly with nullopt.
            showFocusedPicture(stage.model,
                               c.withMedia ? std::optional(layerMovie()) : std::nullopt);
            stage.surface.publish(c.state);

            const VideoStateLayer& layer = *stage.layer;
            EXPECT_EQ(layer.emptyState().isVisible(), c.shown == Shown::emptyState);
            EXPECT_EQ(layer.message().isVisible(), c.shown == Shown::message);
            EXPECT_EQ(layer.notice().isVisible(), c.shown == Shown::notice);
            // The flag and the drawn pixel are checked separately, so that they cannot drift
            // apart.
            EXPECT_EQ(layer.coversPicture(), c.black);
            EXPECT_EQ(stage.corner(), c.black ? QColor(Qt::black) : QColor(Qt::red));

            const Texts& expected = russian ? c.russian : c.english;
            switch (c.shown) {
            case Shown::nothing:
                break;
            case Shown::emptyState:
                EXPECT_EQ(layer.emptyState().title(), expected.title);
                EXPECT_EQ(layer.emptyState().hint(), expected.subtitle);
                break;
            case Shown::message:
                EXPECT_EQ(layer.message().title(), expected.title);
                EXPECT_EQ(layer.message().subtitle(), expected.subtitle);
                // A state without a second line has to hide the label itself, not merely leave it
                // blank.
                EXPECT_EQ(layer.message().subtitleLabel().isVisible(),
                          expected.subtitle.has_value());
                break;
            case Shown::notice:
                EXPECT_EQ(layer.notice().firstLine(), expected.title);
                EXPECT_EQ(layer.notice().secondLine(), expected.subtitle);
                break;
            }
        }
    }
}

// The state is published only once. The later changes from black to red and back come from the
// media alone, so the layer has to follow the focused picture as well as the surface state.
TEST(VideoStateLayerTest, AnUnsupportedMovieHidesThePictureOnlyUntilMediaIsKnown) {
    Harness h;
    Stage stage(h);
    stage.surface.publish(
        VideoSurfaceState::unsupported(MovieIntakeService::unsupportedMediaReason));
    EXPECT_EQ(stage.corner(), QColor(Qt::black));
    showFocusedPicture(stage.model, layerMovie());
    EXPECT_EQ(stage.corner(), QColor(Qt::red));
    EXPECT_TRUE(stage.layer->message().isVisible());
    showFocusedPicture(stage.model, std::nullopt);
    EXPECT_EQ(stage.corner(), QColor(Qt::black));
}

TEST(VideoStateLayerTest, TheVariableFrameRateNoticeSitsAtTheBottomOverThePicture) {
    Harness h;
    Stage stage(h);
    showFocusedPicture(stage.model, layerMovie());
    stage.surface.publish(VideoSurfaceState::variableFrameRate());
    const SurfaceNotice& notice = stage.layer->notice();
    // Texts of another length are placed afresh.
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::russian}) {
        stage.setLanguage(language);
        // The layouts settle over a few turns of the event loop.
        ASSERT_TRUE(waitUntil([&] { return notice.size() == notice.sizeHint(); }, 2000));
        // Mapped into the layer's coordinates, so the check holds even if the notice sits inside
        // another container.
        const QRect placed(notice.mapTo(stage.layer, QPoint(0, 0)), notice.size());
        // QRect::bottom() is the last row inside the rectangle. In a layer 270 high the last row
        // is 269, so the difference is the number of free rows below the notice.
        EXPECT_EQ(stage.layer->height() - 1 - placed.bottom(),
                  VideoStateLayer::noticeBottomPadding);
        // Centres are whole pixels, so one pixel of difference is allowed. A layer 480 wide has
        // its centre at 239; a notice 101 wide starting at 189 or 190 has it at 239 or 240.
        EXPECT_LE(std::abs(placed.center().x() - stage.layer->rect().center().x()), 1);
    }
    EXPECT_TRUE(notice.testAttribute(Qt::WA_TransparentForMouseEvents));
}

TEST(VideoStateLayerTest, BeforeTheFirstSlotTheDawPositionGivesABlackAreaWithTheStart) {
    Harness h;
    Stage stage(h, Stage::Surface::ofTheModel);
    publishTimeline(
        stage.model,
        TimelineTestSupport::timeline({TimelineTestSupport::slot(
            "01:00:00:00", {TimelineTestSupport::inspected("reel", FrameRate::fps25(), 10)})}));
    showFocusedPicture(stage.model, layerMovie());

    // Two seconds before the slot starts. The expected state carries the slot's start,
    // 01:00:00:00, and not the position received.
    h.accept(timeDisplay("00:59:58:00"), 1000 * s);
    EXPECT_EQ(stage.model.dawInput().videoSurfaceState(),
              VideoSurfaceState::beforeStart(timecode("01:00:00:00")));
    EXPECT_EQ(stage.layer->message().title(), "Before Video Start");
    EXPECT_EQ(stage.layer->message().subtitle(), "Starts at 01:00:00:00");
    EXPECT_EQ(stage.corner(), QColor(Qt::black));

    // Once inside the slot the picture shows again.
    h.accept(timeDisplay("01:00:01:00"), 1001 * s);
    // One second past the slot's start, the same input has to replace the state by itself; nothing
    // is published by hand here.
    EXPECT_EQ(stage.model.dawInput().videoSurfaceState(), VideoSurfaceState::ready());
    EXPECT_FALSE(stage.layer->message().isVisible());
    EXPECT_EQ(stage.corner(), QColor(Qt::red));
}
