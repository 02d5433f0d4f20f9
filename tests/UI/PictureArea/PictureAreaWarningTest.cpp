/*
 * Checks which single warning the picture area shows, in which language and colour, and that
 * listeners are told when the answer may have changed. The choice is computed afresh from the DAW
 * input and the timeline editor, in the order start error, heartbeat without time display,
 * overlapping slots, variable frame rate. The first test puts a new model into each state and asks
 * for the choice in both languages. The last one walks a single model through a chain of changes,
 * where every step must both notify and alter the choice.
 */
#include "UI/PictureArea/PictureAreaWarning.h"

#include "Model/AppModelTestSupport.h"
#include "Timeline/TimelineTestSupport.h"

#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace TimelineTestSupport;
using Tone = PictureAreaWarning::Tone;

namespace {

// The expected texts are written out in full, so a changed wording in either language fails the
// test.
const QString heartbeatEnglish = QStringLiteral(
    "HUI heartbeat received, but Time Display is missing. Re-select Orsan as the HUI surface's "
    "input in the DAW.");
const QString heartbeatRussian = QStringLiteral(
    "Получен HUI heartbeat, но Time Display отсутствует. Заново выберите Orsan входом "
    "HUI-поверхности в DAW.");
const QString overlapEnglish =
    QStringLiteral("Two slots overlap on the timeline. The one higher in the list wins.");
const QString overlapRussian =
    QStringLiteral("Два слота перекрываются на таймлайне. Побеждает тот, что выше в списке.");
const QString startErrorEnglish = QStringLiteral("Minutes must be between 00 and 59.");
const QString startErrorRussian = QStringLiteral("Минуты должны быть в диапазоне от 00 до 59.");

// The last value keeps the variable timing but has its warning text removed, which separates the
// two conditions.
enum class Media { none, constant, metadataOnly, variable, variableWithoutWarning };
enum class Daw { silent, heartbeatOnly, timeDisplay };

// The cases below fill this by position, so the order of the fields matters. The defaults describe
// a state without any warning.
struct Inputs {
    bool startError = false;
    Daw daw = Daw::silent;
    bool overlap = false;
    Media media = Media::none;
};

// Puts the model in the state through the ways it gets there: the start timecode field, the
// DAW's packets, the timeline and the focused movie's inspection.
void arrange(Harness& h, const Inputs& inputs) {
    // The harness must already have made its model; the pointer is dereferenced here without a
    // check.
    AppModel& model = *h.model;
    std::vector<PictureSlot> slotList{
        slot(inputs.startError ? "01:60:00:00" : "03:00:00:00",
             {inspected("focused", FrameRate::fps25(), 10)}),
        slot("01:00:00:00", {inspected("a", FrameRate::fps25(), 10)}),
        // Five seconds into the slot above, or right after it.
        slot(inputs.overlap ? "01:00:05:00" : "01:00:10:00",
             {inspected("b", FrameRate::fps25(), 10)}),
    };
    publishTimeline(model, timeline(std::move(slotList)));

    // A silent DAW sends no packet at all, so neither branch runs.
    if (inputs.daw == Daw::heartbeatOnly) {
        h.accept(ping, 1000 * s);
    } else if (inputs.daw == Daw::timeDisplay) {
        h.accept(timeDisplay("00:59:00:00"), 1000 * s);
    }

    std::optional<MediaInfo> info;
    const auto withTiming = [](MediaInfo::TimingReliability reliability) {
        // 250 units at 25 per second make 10 seconds.
        return mediaInfo(FrameRate::fps25(), MediaTime(250, 25), reliability);
    };
    switch (inputs.media) {
    case Media::none:
        break;
    case Media::constant:
        info = withTiming(MediaInfo::TimingReliability::constantVerified);
        break;
    case Media::metadataOnly:
        info = withTiming(MediaInfo::TimingReliability::metadataOnly);
        break;
    case Media::variable:
        info = withTiming(MediaInfo::TimingReliability::variableFrameRate);
        break;
    case Media::variableWithoutWarning:
        info = withTiming(MediaInfo::TimingReliability::variableFrameRate);
        // The timing still says variable frame rate; without the text there is nothing to show,
        // and the choice must be empty.
        info->warning.reset();
        break;
    }
    // For Media::none the info is still empty here, so the focused picture is published without
    // media information.
    showFocusedPicture(model, info);
}

} // namespace

TEST(PictureAreaWarningTest, TheFirstWarningThatHoldsIsShownInItsColour) {
    // Taken from the model instead of being written out, so this test checks the choice and not
    // the wording. The dereference relies on this kind of timing having a text.
    const QString vfrEnglish =
        *MediaInfo::warningText(MediaInfo::TimingReliability::variableFrameRate);
    const QString vfrRussian = localizedWarning(AppLanguage::russian, vfrEnglish);
    // If the translation were missing, both languages would expect the same text and the Russian
    // check would prove nothing.
    ASSERT_NE(vfrRussian, vfrEnglish);
    struct Expected {
        QString english;
        QString russian;
        Tone tone;
    };
    struct Case {
        const char* name;
        Inputs inputs;
        std::optional<Expected> expected;
    };
    // To prove the order, the cases leave the lower warnings standing: the start error is set
    // along with all the others, the heartbeat with overlap and timing, and the overlap with
    // timing.
    const std::vector<Case> cases{
        {"nothing wrong", {}, std::nullopt},
        {"constant movie, DAW with time display",
         {false, Daw::timeDisplay, false, Media::constant},
         std::nullopt},
        {"start error hides every other",
         {true, Daw::heartbeatOnly, true, Media::variable},
         Expected{startErrorEnglish, startErrorRussian, Tone::red}},
        {"start error alone",
         {true, Daw::silent, false, Media::none},
         Expected{startErrorEnglish, startErrorRussian, Tone::red}},
        {"heartbeat without time display before overlap and timing",
         {false, Daw::heartbeatOnly, true, Media::variable},
         Expected{heartbeatEnglish, heartbeatRussian, Tone::yellow}},
        {"overlap before timing",
         {false, Daw::timeDisplay, true, Media::variable},
         Expected{overlapEnglish, overlapRussian, Tone::orange}},
        {"variable frame rate",
         {false, Daw::silent, false, Media::variable},
         Expected{vfrEnglish, vfrRussian, Tone::yellow}},
        // The metadata-only warning belongs to the control bar's status line.
        {"metadata-only with a warning",
         {false, Daw::silent, false, Media::metadataOnly},
         std::nullopt},
        {"variable frame rate without a warning",
         {false, Daw::silent, false, Media::variableWithoutWarning},
         std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new model for each case, so that packets, slots or a start error from the case before
        // cannot decide the result.
        Harness h;
        h.make();
        arrange(h, c.inputs);
        // The language is an argument of the choice, so the same model state can be asked twice
        // without being rebuilt.
        for (const AppLanguage language : {AppLanguage::english, AppLanguage::russian}) {
            const auto warning = PictureAreaWarning::choose(h.model->dawInput(),
                                                            h.model->timelineEditor(), language);
            // A mismatch ends the test here, which also protects the dereference of the expected
            // value below.
            ASSERT_EQ(warning.has_value(), c.expected.has_value());
            if (!warning) {
                continue;
            }
            EXPECT_EQ(warning->text,
                      language == AppLanguage::russian ? c.expected->russian : c.expected->english);
            EXPECT_EQ(warning->tone, c.expected->tone);
        }
    }
}

// Bounds rather than exact shades, so the palette can be tuned. Orange is told from its neighbours
// by its green channel, which must lie strictly between that of red and that of yellow.
TEST(PictureAreaWarningTest, TheColoursAreRedYellowAndOrange) {
    const QColor red = PictureAreaWarning::color(Tone::red);
    const QColor yellow = PictureAreaWarning::color(Tone::yellow);
    const QColor orange = PictureAreaWarning::color(Tone::orange);
    EXPECT_GT(red.red(), 200);
    EXPECT_LT(red.green(), 100);
    EXPECT_GT(yellow.green(), 200);
    EXPECT_GT(orange.green(), red.green());
    EXPECT_LT(orange.green(), yellow.green());
}

TEST(PictureAreaWarningTest, ListenersHearEveryChangeOfWhatTheChoiceReads) {
    Harness h;
    AppModel& model = h.make();
    QObject receiver;
    int calls = 0;
    // Connected before the first choice is read, so no change can slip in between the two. The
    // receiver's lifetime bounds that of the connection.
    PictureAreaWarning::connectInputs(model.dawInput(), model.timelineEditor(), &receiver,
                                      [&] { ++calls; });
    std::optional<PictureAreaWarning> shown =
        PictureAreaWarning::choose(model.dawInput(), model.timelineEditor(), AppLanguage::english);
    // Each step changes the choice; the listener must have been told before it is read again.
    const auto step = [&](const char* name, const std::function<void()>& change) {
        SCOPED_TRACE(name);
        // One change may notify several times, so the count must grow but not by an exact number.
        const int before = calls;
        change();
        EXPECT_GT(calls, before);
        const auto now = PictureAreaWarning::choose(model.dawInput(), model.timelineEditor(),
                                                    AppLanguage::english);
        EXPECT_NE(now, shown);
        // Each step is compared with the result of the one before, so the order of the steps below
        // matters.
        shown = now;
    };
    // The steps climb the order of precedence: timing, then overlap, then heartbeat, then the
    // start error, each hiding the one before. The last two go back down: the fixed start uncovers
    // the heartbeat warning, and the time display ends that one.
    step("variable frame-rate movie", [&] {
        showFocusedPicture(model, mediaInfo(FrameRate::fps25(), MediaTime(250, 25),
                                            MediaInfo::TimingReliability::variableFrameRate));
    });
    step("overlapping slots", [&] {
        publishTimeline(model,
                        timeline({slot("01:00:00:00", {inspected("a", FrameRate::fps25(), 10)}),
                                  slot("01:00:05:00", {inspected("b", FrameRate::fps25(), 10)})}));
    });
    step("heartbeat", [&] { h.accept(ping, 1000 * s); });
    step("bad start", [&] { model.dawInput().setVideoStartTC(QStringLiteral("01:60:00:00")); });
    step("start fixed", [&] { model.dawInput().setVideoStartTC(QStringLiteral("01:00:00:00")); });
    // Sent one second after the heartbeat, so that time moves forward for the model.
    step("time display", [&] { h.accept(timeDisplay("01:00:01:00"), 1001 * s); });

    // A listener that is gone hears nothing.
    int lateCalls = 0;
    {
        // Destroyed at the closing brace, and Qt drops a connection together with its receiver.
        // The callback's captured counter lives on outside, so a late call would be counted.
        QObject shortLived;
        PictureAreaWarning::connectInputs(model.dawInput(), model.timelineEditor(), &shortLived,
                                          [&] { ++lateCalls; });
    }
    // The same kind of change reached the listener in the first step, so silence here comes from
    // the receiver being gone.
    showFocusedPicture(model, std::nullopt);
    EXPECT_EQ(lateCalls, 0);
}
