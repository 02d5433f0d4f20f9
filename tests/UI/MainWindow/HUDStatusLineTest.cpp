/*
 * Checks which one line the status widget shows over the picture, how waveform progress is worded,
 * and how the widget hides itself, cuts long text and fills its tooltip. Two tests feed tables of
 * input to static functions, with no widget or model. The other two build a widget over a harness
 * model, change the model or hand over a waveform state, and read the widget back. A language
 * change is the one that needs an explicit updateTexts call, since the widget reads the language
 * through a callback.
 */
#include "UI/MainWindow/HUDStatusLine.h"

#include "Model/AppModelTestSupport.h"
#include "Playback/PictureTransitionController.h"
#include "support/QStringPrinting.h"

#include <QLabel>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace AppModelTestSupport;
using Line = HUDStatusLine::Line;

namespace {

// Reliability and warning are the only parts that vary. Everything else is fixed, so a different
// line for two of these movies comes from those two values.
MediaInfo hudMovie(MediaInfo::TimingReliability reliability, std::optional<QString> warning) {
    MediaInfo info;
    info.url = QStringLiteral("/movies/Reel 1.mov");
    info.frameRate = FrameRate::fps25();
    info.duration = MediaTime(250, 25);
    info.width = 1920;
    info.height = 1080;
    info.timingReliability = reliability;
    info.warning = std::move(warning);
    return info;
}

// Pairs the reliability with its own warning text. Both are needed for the timing warning: the
// table below has a row with the reliability but no text, and it falls through to the analysis
// line.
MediaInfo metadataOnlyMovie() {
    return hudMovie(MediaInfo::TimingReliability::metadataOnly,
                    MediaInfo::warningText(MediaInfo::TimingReliability::metadataOnly));
}

// Members are built in the order declared: the line comes last because it takes the parent's
// address and a callback that reads the language. It is also destroyed first, which removes it
// from the parent's children before the parent deletes what is left there. The harness owns the
// model and must outlive this struct.
struct StatusLine {
    explicit StatusLine(Harness& h)
        : model(h.make())
        , line(
              model.timelineEditor(), model.pictureTransition(), [this] { return language; },
              &parent) {
        parent.resize(500, 60);
        parent.show();
        // EXPECT, because the fatal ASSERT macros return from the function and cannot be used in a
        // constructor.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&parent));
    }
    AppModel& model;
    // A plain field that notifies nobody; after changing it a test calls updateTexts.
    AppLanguage language = AppLanguage::english;
    QWidget parent;
    HUDStatusLine line;
};

} // namespace

TEST(HUDStatusLineTest, TheWaveformProgressReadsAsAWholePercentage) {
    struct Case {
        std::optional<double> progress;
        const char* english;
        const char* russian;
    };
    // Neither value can be rounded to a whole number, so both must read like a missing progress:
    // the text without a percentage.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double infinity = std::numeric_limits<double>::infinity();
    // 0.125 and 0.375 are exact in binary, so they give true halves. 12.5 is the telling one:
    // rounding halves to even would give 12, not 13, while 37.5 gives 38 either way. For -0.001
    // the product is -0.1, which rounds to negative zero and could print as "-0%".
    const Case cases[] = {
        {std::nullopt, "Analyzing Waveform…", "Анализ звуковой волны…"},
        {0.0, "Analyzing Waveform… 0%", "Анализ звуковой волны… 0%"},
        {0.5, "Analyzing Waveform… 50%", "Анализ звуковой волны… 50%"},
        {1.0, "Analyzing Waveform… 100%", "Анализ звуковой волны… 100%"},
        // 12.5 and 37.5 per cent: halves go away from zero.
        {0.125, "Analyzing Waveform… 13%", "Анализ звуковой волны… 13%"},
        {0.375, "Analyzing Waveform… 38%", "Анализ звуковой волны… 38%"},
        {0.854, "Analyzing Waveform… 85%", "Анализ звуковой волны… 85%"},
        // A hair below zero is no negative zero.
        {-0.001, "Analyzing Waveform… 0%", "Анализ звуковой волны… 0%"},
        {nan, "Analyzing Waveform…", "Анализ звуковой волны…"},
        {infinity, "Analyzing Waveform…", "Анализ звуковой волны…"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HUDStatusLine::waveformProgressText(c.progress, AppLanguage::english),
                  QString::fromUtf8(c.english));
        EXPECT_EQ(HUDStatusLine::waveformProgressText(c.progress, AppLanguage::russian),
                  QString::fromUtf8(c.russian));
    }
}

// The order the rows pin down is picture off, sound unavailable, timing warning, waveform
// analysis, none. Most rows make several conditions true at once, so that swapping two rules
// changes a result.
TEST(HUDStatusLineTest, TheFirstRuleThatHoldsDecides) {
    using R = MediaInfo::TimingReliability;
    // Kept true in the rows for the higher rules, so that the lowest rule is there to be beaten.
    const auto analyzing = WaveformAnalysisState::analyzing(0.5);
    struct Case {
        const char* name;
        bool pictureOn;
        std::optional<MediaInfo> media;
        WaveformAnalysisState waveform;
        Line expected;
        // Last and defaulted, so the rows that are not about the sound server can leave it out.
        bool soundUnavailable = false;
    };
    // Picture off and sound unavailable hold even without a movie, while analysis needs one. The
    // timing warning needs both the metadataOnly reliability and a text: a variable rate movie
    // with a warning still gets the analysis line.
    const Case cases[] = {
        {"picture off over the sound server", false, metadataOnlyMovie(), analyzing,
         Line::pictureOff, true},
        {"the sound server over the warning", true, metadataOnlyMovie(), analyzing,
         Line::soundUnavailable, true},
        {"the sound server without a movie", true, std::nullopt, WaveformAnalysisState::disabled(),
         Line::soundUnavailable, true},
        {"nothing", true, std::nullopt, WaveformAnalysisState::disabled(), Line::none},
        {"picture off without a movie", false, std::nullopt, analyzing, Line::pictureOff},
        {"no movie: no analysis line", true, std::nullopt, analyzing, Line::none},
        {"picture off over analysis", false, hudMovie(R::constantVerified, std::nullopt), analyzing,
         Line::pictureOff},
        {"picture off over the warning", false, metadataOnlyMovie(), analyzing, Line::pictureOff},
        {"warning over analysis", true, metadataOnlyMovie(), analyzing, Line::timingWarning},
        {"warning alone", true, metadataOnlyMovie(), WaveformAnalysisState::ready(),
         Line::timingWarning},
        {"metadata only without a warning", true, hudMovie(R::metadataOnly, std::nullopt),
         analyzing, Line::waveformAnalysis},
        {"variable rate never warns here", true,
         hudMovie(R::variableFrameRate, MediaInfo::warningText(R::variableFrameRate)), analyzing,
         Line::waveformAnalysis},
        {"analysis before a report", true, hudMovie(R::constantVerified, std::nullopt),
         WaveformAnalysisState::analyzing(), Line::waveformAnalysis},
        {"ready", true, hudMovie(R::constantVerified, std::nullopt), WaveformAnalysisState::ready(),
         Line::none},
        {"failed", true, hudMovie(R::constantVerified, std::nullopt),
         WaveformAnalysisState::failed(QStringLiteral("x")), Line::none},
        {"no audio", true, hudMovie(R::constantVerified, std::nullopt),
         WaveformAnalysisState::noAudio(), Line::none},
        {"disabled", true, hudMovie(R::constantVerified, std::nullopt),
         WaveformAnalysisState::disabled(), Line::none},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HUDStatusLine::lineFor(c.pictureOn, c.media, c.waveform, c.soundUnavailable),
                  c.expected)
            << c.name;
    }
}

// One widget goes through a chain of states, and each step relies on what the earlier ones left
// behind, so the steps cannot be reordered freely.
TEST(HUDStatusLineTest, TheLineFollowsTheModelThePictureAndTheWaveform) {
    Harness h;
    StatusLine s(h);
    // No movie: nothing, and no room taken.
    s.line.setWaveformState(WaveformAnalysisState::analyzing(0.5));
    EXPECT_EQ(s.line.line(), Line::none);
    EXPECT_FALSE(s.line.isVisibleTo(&s.parent));

    // The waveform state was set while no movie was there. It must have been kept, since the 50%
    // expected below comes from that earlier call.
    showFocusedPicture(s.model,
                       hudMovie(MediaInfo::TimingReliability::constantVerified, std::nullopt));
    EXPECT_EQ(s.line.line(), Line::waveformAnalysis);
    // isVisibleTo asks whether the line would show if the parent does, so the answer depends on
    // the line's own hidden state and not on the window's.
    EXPECT_TRUE(s.line.isVisibleTo(&s.parent));
    EXPECT_TRUE(s.line.spinner().isVisibleTo(&s.parent));
    EXPECT_EQ(s.line.text(), QStringLiteral("Analyzing Waveform… 50%"));

    // The waveform is still analyzing here, so the warning has to win over it and take the spinner
    // away.
    showFocusedPicture(s.model, metadataOnlyMovie());
    s.language = AppLanguage::russian;
    s.line.updateTexts();
    const QString russianWarning = localizedWarning(
        AppLanguage::russian, *MediaInfo::warningText(MediaInfo::TimingReliability::metadataOnly));
    // If the translation fell back to English, the comparisons below would pass without proving
    // that the language was followed.
    ASSERT_NE(russianWarning, *MediaInfo::warningText(MediaInfo::TimingReliability::metadataOnly));
    EXPECT_EQ(s.line.line(), Line::timingWarning);
    EXPECT_EQ(s.line.text(), russianWarning);
    EXPECT_EQ(s.line.toolTip(), russianWarning);
    EXPECT_FALSE(s.line.spinner().isVisibleTo(&s.parent));

    // The line is read right after the call, with no wait, so the style without an animation is
    // used. The tooltip left by the warning must be emptied too.
    s.model.pictureTransition().turnPictureOff(PictureOffAnimationStyle::instant);
    EXPECT_EQ(s.line.line(), Line::pictureOff);
    EXPECT_EQ(s.line.text(), QStringLiteral("Изображение выключено"));
    EXPECT_TRUE(s.line.toolTip().isEmpty());

    // All three reasons for a line are removed together. With the picture still off, the waveform
    // still analyzing or the metadata-only movie still in place, the result would not be none.
    s.model.pictureTransition().turnPictureOn();
    s.line.setWaveformState(WaveformAnalysisState::ready());
    showFocusedPicture(s.model,
                       hudMovie(MediaInfo::TimingReliability::constantVerified, std::nullopt));
    EXPECT_EQ(s.line.line(), Line::none);
    EXPECT_FALSE(s.line.isVisibleTo(&s.parent));
}

TEST(HUDStatusLineTest, ALongWarningIsCutAfterTwoLinesButWholeInItsTooltip) {
    Harness h;
    StatusLine s(h);
    QString warning;
    // Twelve sentences of 55 characters, 659 once the last space is trimmed: far more than two
    // lines in a parent 500 pixels wide.
    for (int i = 0; i < 12; ++i) {
        warning += QStringLiteral("The frame timing could only be read from the metadata. ");
    }
    warning = warning.trimmed();
    showFocusedPicture(s.model, hudMovie(MediaInfo::TimingReliability::metadataOnly, warning));
    const QString shown = s.line.text();
    // One line break means two lines, and the closing ellipsis marks the cut.
    EXPECT_EQ(shown.count(QLatin1Char('\n')), 1) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QChar(0x2026))) << shown.toStdString();
    // Only the first line can be compared with the start of the warning, as the second ends in the
    // ellipsis.
    EXPECT_TRUE(warning.startsWith(shown.section(QLatin1Char('\n'), 0, 0)));
    EXPECT_EQ(s.line.toolTip(), warning);
    QLabel& label = s.line.textLabel();
    // Measured at the label's maximum width, so a line that the label would wrap again, making
    // three, is caught. Two pixels are allowed beyond two line spacings.
    EXPECT_LE(label.heightForWidth(label.maximumWidth()),
              2 * label.fontMetrics().lineSpacing() + 2);

    // A short one shows whole.
    const QString shortWarning = QStringLiteral("Timing from metadata.");
    showFocusedPicture(s.model, hudMovie(MediaInfo::TimingReliability::metadataOnly, shortWarning));
    EXPECT_EQ(s.line.text(), shortWarning);
}
