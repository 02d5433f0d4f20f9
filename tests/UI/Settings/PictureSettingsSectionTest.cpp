/*
 * Moves the sliders of the picture controls panel and presses its Reset button, then checks the
 * value in the settings, in the player engine and in the text beside each slider. A Panel shows
 * the section on a model made by the test's Harness, and the tables of cases build a fresh pair
 * for each run so that no value carries over. The last behaviour tested is where a change is kept:
 * in the defaults without a project, in the project's unsaved state with one.
 */
#include "UI/Settings/PictureSettingsSection.h"

#include "Model/AppModelTestSupport.h"
#include "Model/AppSettingsStore.h"
#include "Project/ProjectDocument.h"
#include "UI/Kit/SteppedSlider.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/ShownSettingsSection.h"

#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

// The section works on the model's settings, so the Harness that made the model has to outlive the
// Panel.
struct Panel {
    explicit Panel(Harness& h, AppLanguage language = AppLanguage::english)
        : model(h.make())
        , panel(model.settings(), language) {
        panel.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&panel));
    }
    // Gives the texts in the order brightness, contrast, saturation, the same order as the fields
    // of PictureAdjustments in the tables below.
    QStringList values() const {
        return {panel.brightnessRow()->valueLabel()->text(),
                panel.contrastRow()->valueLabel()->text(),
                panel.saturationRow()->valueLabel()->text()};
    }
    AppModel& model;
    PictureSettingsSection panel;
};

TEST(PictureSettingsSectionTest, NeutralAdjustmentsOfferNoResetAndReadTheirNeutralTexts) {
    Harness h;
    Panel p(h);
    EXPECT_EQ(p.panel.width(), 300);
    EXPECT_EQ(p.panel.titleLabel()->text(), QStringLiteral("Picture Controls"));
    EXPECT_FALSE(p.panel.resetButton()->isEnabled());
    // Brightness is an offset whose neutral value is 0, so it reads with a sign. Contrast and
    // saturation are factors whose neutral value is 1, read as 100 %.
    EXPECT_EQ(p.values(), (QStringList{"+0 %", "100 %", "100 %"}));
}

TEST(PictureSettingsSectionTest, EachSliderChangesItsOwnValueAndReadsIt) {
    struct Case {
        const char* name;
        // A pointer to the accessor, not to a slider, because each run builds its own panel after
        // the table exists.
        SteppedSlider* (PictureSettingsSection::*slider)() const;
        double value;
        PictureAdjustments expected;
        QStringList texts;
    };
    // Brightness runs from -0.5 to 0.5 and is shown as a share of that half range, so 0.25 reads
    // "+50 %" and -0.5 reads "-100 %". The factors are shown times 100, so a contrast of 0.25
    // reads "25 %" and a saturation of 2 reads "200 %". The two fields a case does not touch must
    // stay neutral.
    const std::vector<Case> cases{
        {"brightness",
         &PictureSettingsSection::brightnessSlider,
         0.25,
         {0.25, 1, 1},
         {"+50 %", "100 %", "100 %"}},
        {"brightness low end",
         &PictureSettingsSection::brightnessSlider,
         -0.5,
         {-0.5, 1, 1},
         {"-100 %", "100 %", "100 %"}},
        {"brightness high end",
         &PictureSettingsSection::brightnessSlider,
         0.5,
         {0.5, 1, 1},
         {"+100 %", "100 %", "100 %"}},
        {"contrast low end",
         &PictureSettingsSection::contrastSlider,
         0.25,
         {0, 0.25, 1},
         {"+0 %", "25 %", "100 %"}},
        {"saturation none",
         &PictureSettingsSection::saturationSlider,
         0,
         {0, 1, 0},
         {"+0 %", "100 %", "0 %"}},
        {"saturation high end",
         &PictureSettingsSection::saturationSlider,
         2,
         {0, 1, 2},
         {"+0 %", "100 %", "200 %"}},
    };
    for (const Case& c : cases) {
        Harness h;
        Panel p(h);
        // The inner parentheses are needed because a call binds tighter than the .* operator.
        drag((p.panel.*c.slider)(), c.value);
        EXPECT_EQ(p.model.settings().pictureAdjustments(), c.expected) << c.name;
        // The engine is checked as well as the settings, since a value that is stored but not
        // passed on would leave the picture unchanged.
        EXPECT_EQ(p.model.playerEngine().pictureAdjustments(), c.expected) << c.name;
        EXPECT_EQ(p.values(), c.texts) << c.name;
        EXPECT_TRUE(p.panel.resetButton()->isEnabled()) << c.name;
    }
}

TEST(PictureSettingsSectionTest, ResetBringsEverySliderBackAndDisablesItself) {
    Harness h;
    Panel p(h);
    // Two sliders are moved so that a Reset that clears just one of them fails.
    drag(p.panel.brightnessSlider(), 0.1);
    drag(p.panel.contrastSlider(), 1.5);
    QTest::mouseClick(p.panel.resetButton(), Qt::LeftButton);
    EXPECT_TRUE(p.model.settings().pictureAdjustments().isIdentity());
    EXPECT_FALSE(p.panel.resetButton()->isEnabled());
    // The slider itself has to go back, not just the stored value and its text.
    EXPECT_EQ(p.panel.contrastSlider()->steppedValue(), 1.0);
    EXPECT_EQ(p.values(), (QStringList{"+0 %", "100 %", "100 %"}));
}

TEST(PictureSettingsSectionTest, EveryControlKeepsItsValueInTheDefaultsOnlyWithoutAProject) {
    struct Case {
        const char* name;
        // The actions take the panel as an argument because it is built only inside the loop.
        std::function<void(PictureSettingsSection&)> act;
    };
    const std::vector<Case> cases{
        {"brightness", [](auto& panel) { drag(panel.brightnessSlider(), 0.25); }},
        {"contrast", [](auto& panel) { drag(panel.contrastSlider(), 1.5); }},
        {"saturation", [](auto& panel) { drag(panel.saturationSlider(), 0.5); }},
        {"reset", [](auto& panel) { QTest::mouseClick(panel.resetButton(), Qt::LeftButton); }},
    };
    for (const Case& c : cases) {
        // Each action runs twice, with and without an open project, because that alone decides
        // where the change is kept.
        for (const bool projectOpen : {false, true}) {
            Harness h;
            Panel p(h);
            // Off neutral first, so that Reset has something to do.
            AppModelTestAccess::setPictureAdjustments(p.model, {0.1, 1.2, 0.8});
            if (projectOpen) {
                openProject(p.model);
            }
            // Read after the project is opened, so that the comparison below sees only what the
            // action changed. The drags aim at 0.25, 1.5 and 0.5, none of which equals the
            // starting 0.1, 1.2 and 0.8.
            const PictureAdjustments before = p.model.settings().pictureAdjustments();
            c.act(p.panel);
            // Without this an action that did nothing could still pass the check on an absent key.
            EXPECT_NE(p.model.settings().pictureAdjustments(), before) << c.name;
            // With a project open the key must be absent, so a project's picture never becomes the
            // default for other files.
            EXPECT_EQ(h.defaults.contains(QStringLiteral("PictureBrightness")), !projectOpen)
                << c.name;
            if (projectOpen) {
                EXPECT_TRUE(p.model.projectDocument().document()->hasUnsavedChanges) << c.name;
            } else {
                // A new store on the same defaults reads the values back from what was written,
                // not from the model's memory.
                EXPECT_EQ(AppSettingsStore(h.defaults).pictureAdjustments(),
                          p.model.settings().pictureAdjustments())
                    << c.name;
            }
        }
    }
}

TEST(PictureSettingsSectionTest, RussianTexts) {
    Harness h;
    Panel p(h, AppLanguage::russian);
    EXPECT_EQ(p.panel.titleLabel()->text(), QStringLiteral("Настройки изображения"));
    EXPECT_EQ(p.panel.resetButton()->text(), QStringLiteral("Сбросить"));
    // Each title is read through its own row, so two swapped rows would fail here.
    EXPECT_EQ(p.panel.brightnessRow()->titleLabel()->text(), QStringLiteral("Яркость"));
    EXPECT_EQ(p.panel.contrastRow()->titleLabel()->text(), QStringLiteral("Контрастность"));
    EXPECT_EQ(p.panel.saturationRow()->titleLabel()->text(), QStringLiteral("Насыщенность"));
}

} // namespace
