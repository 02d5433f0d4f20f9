/*
 * Drives the waveform settings form through its own sliders, switches and segments, then compares
 * the settings held by the controller, the text beside the rows, and what reaches the defaults or
 * the open project. A Harness is built first and a WaveformForm over it, so the form is already on
 * screen when input is sent. Changes go from a widget to the controller and come back to the
 * labels, which is why a second form over the same controller can be checked too. The last test
 * runs an analysis to see when the status line shows.
 */
#include "UI/Settings/WaveformSettingsSection.h"

#include "Model/AppModelMovieFiles.h"
#include "Model/AppModelTestSupport.h"
#include "Model/AppSettingsStore.h"
#include "Project/ProjectDocument.h"
#include "Timeline/TimelineTestSupport.h"
#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/Kit/SteppedSlider.h"
#include "UI/Settings/SettingFootnote.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsFormat.h"
#include "UI/Settings/SettingsSection.h"
#include "UI/Settings/ShownSettingsSection.h"
#include "UI/Settings/WaveformStateLine.h"
#include "Waveform/WaveformAnalysisRun.h"
#include "Waveform/WaveformFeatureController.h"
#include "support/EventLoopWaiting.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

// The members are initialised in declaration order: the controller is taken from the model and the
// form from both, so reordering them would use a reference before it is bound. The Harness must
// outlive this struct, so declare it first.
struct WaveformForm {
    explicit WaveformForm(Harness& h, AppLanguage language = AppLanguage::english,
                          bool showsTitle = true)
        : model(h.make())
        , controller(model.waveformController())
        , form(model.settings(), controller, language, showsTitle) {
        form.resize(428, 700);
        form.show();
        // A child widget reports isVisible() only once its window is shown, so the visibility
        // checks in the tests depend on the form being on screen first.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
    }
    const WaveformSettings& settings() const { return controller.settings(); }
    AppModel& model;
    WaveformFeatureController& controller;
    WaveformSettingsSection form;
};

// Starts from a copy of the current settings so that only the switch changes; a
// default-constructed value could reset the other rows as well.
void setEnabled(WaveformFeatureController& controller, bool on) {
    WaveformSettings settings = controller.settings();
    settings.isEnabled = on;
    controller.updateSettings(settings);
}

TEST(WaveformSettingsSectionTest, OffDimsTheRowsAndHidesTheStatusLineButTheSwitchWorks) {
    Harness h;
    WaveformForm f(h);
    setEnabled(f.controller, false);
    EXPECT_FALSE(f.form.parameters()->isEnabled());
    EXPECT_FALSE(f.form.stateLine()->isVisible());
    EXPECT_TRUE(f.form.enabledToggle()->isEnabled());
    const double opacity = f.settings().opacity;
    SteppedSlider* slider = f.form.opacitySlider();
    // Four pixels short of the right end, so the click asks for a value near the maximum. The same
    // point is clicked with the rows off and on, which ties the different outcome to the switch.
    const QPoint nearEnd(slider->width() - 4, slider->height() / 2);
    QTest::mouseClick(slider, Qt::LeftButton, {}, nearEnd);
    EXPECT_EQ(f.settings().opacity, opacity) << "a dimmed slider does not react";

    QTest::mouseClick(f.form.enabledToggle()->checkBox(), Qt::LeftButton);
    EXPECT_TRUE(f.settings().isEnabled);
    EXPECT_TRUE(f.form.parameters()->isEnabled());
    QTest::mouseClick(slider, Qt::LeftButton, {}, nearEnd);
    EXPECT_GT(f.settings().opacity, opacity);
    EXPECT_EQ(f.form.opacityRow()->valueLabel()->text(),
              SettingsFormat::percent(f.settings().opacity));
}

TEST(WaveformSettingsSectionTest, TheBaselineSnapsToItsPreferredHeights) {
    struct Case {
        double moved;
        double stored;
        const char* text;
    };
    // A value close to 0.5 or 0.25 snaps: 0.51 is stored as 0.5 and 0.24 as 0.25, while 0.53 is
    // too far away and stays. The label is the offset from the middle: (0.53 - 0.5) * 200 = +6 and
    // (0.25 - 0.5) * 200 = -50.
    const std::vector<Case> cases{
        {0.51, 0.5, "+0 %"}, {0.24, 0.25, "-50 %"}, {0.53, 0.53, "+6 %"},
        {0, 0, "-100 %"},    {1, 1, "+100 %"},
    };
    for (const Case& c : cases) {
        Harness h;
        WaveformForm f(h);
        // Moves the slider away first, so the second drag is a real change even when the case's
        // value is the one a fresh form starts with.
        drag(f.form.baselineSlider(), 0.9);
        drag(f.form.baselineSlider(), c.moved);
        EXPECT_DOUBLE_EQ(f.settings().verticalPosition, c.stored) << c.moved;
        EXPECT_EQ(f.form.baselineRow()->valueLabel()->text(), QString::fromUtf8(c.text)) << c.moved;
    }
}

TEST(WaveformSettingsSectionTest, SlidersStayWithinTheirRanges) {
    Harness h;
    WaveformForm f(h);
    // drag takes a setting value, not a share of the slider's travel: 0.3 on the height slider
    // reads 30 % in a later test, where 0.3 of the way from 12 to 35 would be about 19 %. A value
    // under the range ends at the lower limit.
    drag(f.form.opacitySlider(), 0);
    EXPECT_EQ(f.form.opacityRow()->valueLabel()->text(), QStringLiteral("25 %"));
    drag(f.form.heightSlider(), 0);
    EXPECT_EQ(f.form.heightRow()->valueLabel()->text(), QStringLiteral("12 %"));
    drag(f.form.heightSlider(), 1);
    EXPECT_EQ(f.form.heightRow()->valueLabel()->text(), QStringLiteral("35 %"));
    drag(f.form.backdropSlider(), 0.4);
    EXPECT_EQ(f.settings().backdropOpacity, 0.4);
    EXPECT_EQ(f.form.backdropRow()->valueLabel()->text(), QStringLiteral("40 %"));
    QTest::mouseClick(f.form.spectralToggle()->checkBox(), Qt::LeftButton);
    EXPECT_FALSE(f.settings().usesSpectralColors);
}

TEST(WaveformSettingsSectionTest, TheTimeRangeOffersThreeSegmentsInEachLanguage) {
    for (const AppLanguage language : {AppLanguage::english, AppLanguage::russian}) {
        Harness h;
        WaveformForm f(h, language);
        SegmentedControl* range = f.form.timeRangeControl();
        ASSERT_EQ(range->count(), 3);
        const QStringList expected = language == AppLanguage::russian
                                         ? QStringList{"6 с", "10 с", "20 с"}
                                         : QStringList{"6 s", "10 s", "20 s"};
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(range->segment(i)->text(), expected[i]);
        }
        EXPECT_EQ(range->currentIndex(), 1);
        // Emitting the signal only runs its handlers, so the new currentIndex checked below shows
        // that handling the choice also moves the selection.
        emit range->activated(2);
        EXPECT_EQ(f.settings().visibleTimeRange, WaveformVisibleTimeRange::twentySeconds);
        EXPECT_EQ(range->currentIndex(), 2);
    }
}

TEST(WaveformSettingsSectionTest, TheTitleIsShownOnlyWhenAsked) {
    Harness h;
    WaveformForm titled(h, AppLanguage::russian, true);
    EXPECT_EQ(titled.form.section()->titleLabel()->text(), QStringLiteral("Звуковая волна"));
    EXPECT_TRUE(titled.form.section()->titleLabel()->isVisible());
    EXPECT_EQ(titled.form.baselineRow()->footnote()->text(),
              QStringLiteral("0 % — по центру кадра. На краях видна половина волны."));
    Harness other;
    WaveformForm bare(other, AppLanguage::english, false);
    EXPECT_FALSE(bare.form.section()->titleLabel()->isVisible());
}

TEST(WaveformSettingsSectionTest, TwoFormsOverOneControllerShowEachOthersChanges) {
    Harness h;
    WaveformForm f(h);
    // The test never shows this second form; its sliders and labels must work all the same, and
    // changes are checked in both directions.
    WaveformSettingsSection other(f.model.settings(), f.controller, AppLanguage::english, false);
    drag(other.heightSlider(), 0.3);
    EXPECT_EQ(f.form.heightRow()->valueLabel()->text(), QStringLiteral("30 %"));
    drag(f.form.backdropSlider(), 0.5);
    EXPECT_EQ(other.backdropRow()->valueLabel()->text(), QStringLiteral("50 %"));
}

TEST(WaveformSettingsSectionTest, EveryRowKeepsItsValueInTheDefaultsOnlyWithoutAProject) {
    struct Case {
        const char* name;
        std::function<void(WaveformSettingsSection&)> act;
    };
    // Each action has to move its row off the starting value, or the EXPECT_NE below fails. The
    // time range uses segment 0 because a fresh form starts on segment 1.
    const std::vector<Case> cases{
        {"switch",
         [](auto& form) { QTest::mouseClick(form.enabledToggle()->checkBox(), Qt::LeftButton); }},
        {"colours",
         [](auto& form) { QTest::mouseClick(form.spectralToggle()->checkBox(), Qt::LeftButton); }},
        {"opacity", [](auto& form) { drag(form.opacitySlider(), 0.3); }},
        {"height", [](auto& form) { drag(form.heightSlider(), 0.3); }},
        {"baseline", [](auto& form) { drag(form.baselineSlider(), 0.1); }},
        {"backdrop", [](auto& form) { drag(form.backdropSlider(), 0.7); }},
        {"time range", [](auto& form) { emit form.timeRangeControl()->activated(0); }},
    };
    for (const Case& c : cases) {
        for (const bool projectOpen : {false, true}) {
            Harness h;
            WaveformForm f(h);
            if (projectOpen) {
                openProject(f.model);
            }
            const WaveformSettings before = f.settings();
            c.act(f.form);
            EXPECT_NE(f.settings(), before) << c.name;
            // A new store over the same defaults reads what was really written. With a project
            // open the change belongs to the project, so the defaults must still equal the
            // standard settings.
            const WaveformSettings stored = AppSettingsStore(h.defaults).waveformSettings();
            EXPECT_EQ(stored, projectOpen ? WaveformSettings::standard() : f.settings())
                << c.name << " project " << projectOpen;
            // has_value() comes first because there may be no document without a project; && then
            // skips the dereference and the result is false.
            EXPECT_EQ(f.model.projectDocument().document().has_value() &&
                          f.model.projectDocument().document()->hasUnsavedChanges,
                      projectOpen)
                << c.name;
        }
    }
}

TEST(WaveformSettingsSectionTest, TheStatusLineFollowsTheAnalysisAndADragStartsNone) {
    Harness h;
    WaveformForm f(h);
    f.model.start();
    MediaInfo reel = TimelineTestSupport::mediaInfo(FrameRate::fps25(), MediaTime(125, 25));
    reel.url = AppModelMovieFiles::movieNamed(h.dir, TestMovies::Kind::h264Mov25, "reel1.mov");
    publishTimeline(f.model, TimelineTestSupport::timeline({TimelineTestSupport::slot(
                                 "01:00:00:00", {TimelineTestSupport::version("reel1", reel)})}));
    // Runs are children of the controller while they exist, so an empty list means none is in
    // progress. It is also empty when none ever started, hence the check for the ready state next.
    ASSERT_TRUE(waitUntil(
        [&] { return f.controller.findChildren<WaveformAnalysisRun*>().isEmpty(); }, 60000));
    ASSERT_EQ(f.controller.state(), WaveformAnalysisState::ready());
    EXPECT_TRUE(f.form.stateLine()->isVisible());
    EXPECT_EQ(f.form.stateLine()->textLabel()->text(), QStringLiteral("Ready"));
    EXPECT_EQ(f.form.stateLine()->dotColor(), ChromeColors::green());

    // Counts the preparations so far; the ten drags that follow (five values on two sliders) must
    // leave the number unchanged, since neither opacity nor baseline calls for a new analysis.
    const qsizetype prepared = h.logLinesStartingWith("waveform analysis preparation").size();
    for (const double value : {0.3, 0.4, 0.5, 0.6, 0.7}) {
        drag(f.form.opacitySlider(), value);
        drag(f.form.baselineSlider(), value);
    }
    EXPECT_TRUE(f.controller.findChildren<WaveformAnalysisRun*>().isEmpty());
    EXPECT_EQ(h.logLinesStartingWith("waveform analysis preparation").size(), prepared);
    EXPECT_EQ(f.controller.state(), WaveformAnalysisState::ready());

    QTest::mouseClick(f.form.enabledToggle()->checkBox(), Qt::LeftButton);
    EXPECT_EQ(f.controller.state(), WaveformAnalysisState::disabled());
    EXPECT_FALSE(f.form.stateLine()->isVisible());
}

} // namespace
