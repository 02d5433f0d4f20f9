/*
 * Checks the video sound form against the settings, the player engine and the defaults. Where a
 * test needs known values it puts them in through AppModelTestAccess, then works a control of the
 * form and compares the whole settings value, so a change to a neighbouring field shows up as
 * well. The two table-driven tests build a new Harness and panel for each run, which keeps a value
 * stored by one case out of the next. A control's value belongs in the defaults without a project
 * and in the document with one.
 */
#include "UI/Settings/VideoAudioSettingsSection.h"

#include "Model/AppModelTestSupport.h"
#include "Model/AppSettingsStore.h"
#include "Project/ProjectDocument.h"
#include "UI/Kit/SteppedSlider.h"
#include "UI/Settings/SettingFootnote.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/ShownSettingsSection.h"

#include <QCheckBox>
#include <QLabel>
#include <QTest>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

// The shown form and its model. No size is set here, so the width of 300 checked below comes from
// the panel itself. The model belongs to the Harness, which must outlive this.
struct VideoAudioPanel {
    explicit VideoAudioPanel(Harness& h, AppLanguage language = AppLanguage::english)
        : model(h.make())
        , panel(model.settings(), language) {
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    AppModel& model;
    VideoAudioSettingsSection panel;
};

TEST(VideoAudioSettingsSectionTest, WhileOffTheRowsAreDimmedButKeepTheirValues) {
    Harness h;
    VideoAudioPanel p(h);
    // The four values are, in order, the switch, mute, the volume and sound while scrubbing. They
    // go in past the form, so the form has to pick them up from the settings.
    AppModelTestAccess::setVideoAudioSettings(p.model, {false, true, 0.5, true});
    EXPECT_EQ(p.panel.width(), 300);
    EXPECT_FALSE(p.panel.rows()->isEnabled());
    // The switch is not among the dimmed rows; it is the way to turn the sound back on.
    EXPECT_TRUE(p.panel.enabledToggle()->isEnabled());
    EXPECT_TRUE(p.panel.muteToggle()->isChecked());
    EXPECT_TRUE(p.panel.scrubToggle()->isChecked());
    EXPECT_EQ(p.panel.volumeRow()->valueLabel()->text(), QStringLiteral("50 %"));
    // A dimmed row does not react.
    QTest::mouseClick(p.panel.muteToggle()->checkBox(), Qt::LeftButton);
    EXPECT_TRUE(p.model.settings().videoAudioSettings().isMuted);

    QTest::mouseClick(p.panel.enabledToggle()->checkBox(), Qt::LeftButton);
    // Only the first value differs from the start, which also confirms that the click on the
    // dimmed mute row left no trace.
    EXPECT_EQ(p.model.settings().videoAudioSettings(), (VideoAudioSettings{true, true, 0.5, true}));
    EXPECT_TRUE(p.panel.rows()->isEnabled());
    EXPECT_EQ(p.panel.volumeRow()->valueLabel()->text(), QStringLiteral("50 %"));
}

// Works one control per case and compares all four values, so a control that also touched another
// field would fail.
TEST(VideoAudioSettingsSectionTest, EachControlChangesOnlyItsField) {
    struct Case {
        // Printed when a check fails, to tell which case it was.
        const char* name;
        std::function<void(VideoAudioSettingsSection&)> act;
        VideoAudioSettings expected;
        const char* volumeText;
    };
    // The volume of 0.8 differs from each volume the cases drag to, so every one of them is a real
    // change.
    const VideoAudioSettings start{true, false, 0.8, false};
    const std::vector<Case> cases{
        {"mute",
         [](auto& panel) { QTest::mouseClick(panel.muteToggle()->checkBox(), Qt::LeftButton); },
         {true, true, 0.8, false},
         "80 %"},
        {"scrub",
         [](auto& panel) { QTest::mouseClick(panel.scrubToggle()->checkBox(), Qt::LeftButton); },
         {true, false, 0.8, true},
         "80 %"},
        {"volume half",
         [](auto& panel) { drag(panel.volumeSlider(), 0.5); },
         {true, false, 0.5, false},
         "50 %"},
        {"volume full",
         [](auto& panel) { drag(panel.volumeSlider(), 1); },
         {true, false, 1, false},
         "100 %"},
        {"volume none",
         [](auto& panel) { drag(panel.volumeSlider(), 0); },
         {true, false, 0, false},
         "0 %"},
    };
    for (const Case& c : cases) {
        // Built anew for each case, so each starts from the same values.
        Harness h;
        VideoAudioPanel p(h);
        AppModelTestAccess::setVideoAudioSettings(p.model, start);
        c.act(p.panel);
        EXPECT_EQ(p.model.settings().videoAudioSettings(), c.expected) << c.name;
        // The engine must hold the same values as the settings; a change that stopped at the
        // settings would not be heard.
        EXPECT_EQ(p.model.playerEngine().audioSettings(), c.expected) << c.name;
        EXPECT_EQ(p.panel.volumeRow()->valueLabel()->text(), QString::fromUtf8(c.volumeText))
            << c.name;
    }
}

// Runs four controls with and without a project, eight runs in all, and checks which place keeps
// the value.
TEST(VideoAudioSettingsSectionTest, EveryControlKeepsItsValueInTheDefaultsOnlyWithoutAProject) {
    struct Case {
        const char* name;
        std::function<void(VideoAudioSettingsSection&)> act;
    };
    const auto click = [](SettingToggle* toggle) {
        QTest::mouseClick(toggle->checkBox(), Qt::LeftButton);
    };
    const std::vector<Case> cases{
        {"switch", [click](auto& panel) { click(panel.enabledToggle()); }},
        {"mute", [click](auto& panel) { click(panel.muteToggle()); }},
        {"scrub", [click](auto& panel) { click(panel.scrubToggle()); }},
        {"volume", [](auto& panel) { drag(panel.volumeSlider(), 0.3); }},
    };
    for (const Case& c : cases) {
        for (const bool projectOpen : {false, true}) {
            Harness h;
            VideoAudioPanel p(h);
            // This must not write to the defaults itself, because the check below expects the key
            // to be missing when a project is open.
            AppModelTestAccess::setVideoAudioSettings(p.model, {true, false, 0.8, false});
            if (projectOpen) {
                openProject(p.model);
            }
            // Read after the project is opened, so the comparison measures the control alone and
            // not what opening may have changed.
            const VideoAudioSettings before = p.model.settings().videoAudioSettings();
            c.act(p.panel);
            EXPECT_NE(p.model.settings().videoAudioSettings(), before) << c.name;
            // The key of the switch is expected whichever control was used: changing the volume
            // alone must store it too, so the settings are written as a group.
            EXPECT_EQ(h.defaults.contains(QStringLiteral("VideoAudioEnabled")), !projectOpen)
                << c.name;
            if (projectOpen) {
                EXPECT_TRUE(p.model.projectDocument().document()->hasUnsavedChanges) << c.name;
            } else {
                // A second store reads the same defaults, so this compares what was really written
                // and not a value held in memory.
                EXPECT_EQ(AppSettingsStore(h.defaults).videoAudioSettings(),
                          p.model.settings().videoAudioSettings())
                    << c.name;
            }
        }
    }
}

// The language is given when the form is made, so this covers the texts it starts with, not a
// later change of language.
TEST(VideoAudioSettingsSectionTest, RussianTexts) {
    Harness h;
    VideoAudioPanel p(h, AppLanguage::russian);
    EXPECT_EQ(p.panel.titleLabel()->text(), QStringLiteral("Звук видео"));
    EXPECT_EQ(p.panel.enabledToggle()->titleLabel()->text(), QStringLiteral("Включить звук видео"));
    EXPECT_EQ(p.panel.muteToggle()->titleLabel()->text(), QStringLiteral("Без звука"));
    EXPECT_EQ(p.panel.scrubToggle()->titleLabel()->text(), QStringLiteral("Звук при скраббинге"));
    EXPECT_EQ(p.panel.scrubToggle()->footnote()->text(),
              QStringLiteral("Разрешить короткое прослушивание при перемещении по таймлайну DAW"));
    EXPECT_EQ(p.panel.volumeRow()->titleLabel()->text(), QStringLiteral("Громкость"));
}

} // namespace
