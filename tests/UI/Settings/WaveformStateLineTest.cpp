/*
 * Checks what the status line says for the analysis states, in English and Russian, and that the
 * widget hides while the feature is off. The static WaveformStateLine::line turns a state into
 * text and a dot colour and is tested without a window; the widget is then built over a controller
 * that is already disabled.
 */
#include "UI/Settings/WaveformStateLine.h"

#include "Model/AppModelTestSupport.h"
#include "UI/Kit/ChromeColors.h"
#include "Waveform/WaveformFeatureController.h"

#include <QLabel>
#include <QTest>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

using namespace AppModelTestSupport;

namespace {

TEST(WaveformStateLineTest, EachStateHasItsTextAndDotInBothLanguages) {
    const QColor secondary(128, 128, 128);
    struct Case {
        WaveformAnalysisState state;
        const char* english;
        const char* russian;
        QColor color;
    };
    // Progress is rounded to whole percent, a half going up: 0.424 gives 42 and 0.425 gives 43.
    // NaN progress drops the number rather than printing it. A failure shows its own message
    // untranslated, and the translated text only stands in when there is none.
    const std::vector<Case> cases{
        {WaveformAnalysisState::analyzing(), "Analyzing…", "Анализ…", secondary},
        {WaveformAnalysisState::analyzing(0.424), "Analyzing… 42%", "Анализ… 42%", secondary},
        {WaveformAnalysisState::analyzing(0.425), "Analyzing… 43%", "Анализ… 43%", secondary},
        {WaveformAnalysisState::analyzing(1), "Analyzing… 100%", "Анализ… 100%", secondary},
        {WaveformAnalysisState::analyzing(std::numeric_limits<double>::quiet_NaN()), "Analyzing…",
         "Анализ…", secondary},
        {WaveformAnalysisState::failed(QStringLiteral("Decoder error 7")), "Decoder error 7",
         "Decoder error 7", ChromeColors::orange()},
        {WaveformAnalysisState::failed(), "Waveform analysis failed",
         "Не удалось проанализировать волну", ChromeColors::orange()},
        {WaveformAnalysisState::noAudio(), "No audio track", "Нет аудиодорожки",
         ChromeColors::orange()},
        {WaveformAnalysisState::ready(), "Ready", "Готово", ChromeColors::green()},
    };
    for (const Case& c : cases) {
        const auto english = WaveformStateLine::line(c.state, AppLanguage::english, secondary);
        const auto russian = WaveformStateLine::line(c.state, AppLanguage::russian, secondary);
        ASSERT_TRUE(english && russian) << c.english;
        EXPECT_EQ(english->text, QString::fromUtf8(c.english));
        EXPECT_EQ(russian->text, QString::fromUtf8(c.russian));
        EXPECT_EQ(english->color, c.color) << c.english;
    }
    EXPECT_FALSE(WaveformStateLine::line(WaveformAnalysisState::disabled(), AppLanguage::english,
                                         secondary));
}

TEST(WaveformStateLineTest, TheLineLeavesWhileTheFeatureIsOff) {
    Harness h;
    AppModel& model = h.make();
    WaveformFeatureController& controller = model.waveformController();
    WaveformSettings off = controller.settings();
    off.isEnabled = false;
    controller.updateSettings(off);
    ASSERT_EQ(controller.state(), WaveformAnalysisState::disabled());
    QWidget window;
    // The window owns the line and is declared after the Harness, so both are destroyed before it.
    auto* line = new WaveformStateLine(controller, AppLanguage::english, &window);
    window.show();
    // Without a shown window every child counts as invisible, and the check below would pass for
    // the wrong reason.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    EXPECT_FALSE(line->isVisible());
}

} // namespace
