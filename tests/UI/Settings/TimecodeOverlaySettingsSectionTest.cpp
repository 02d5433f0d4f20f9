/*
 * Drives the timecode tab through its own widgets and checks where a change ends up: in the
 * controller's settings, in the defaults, in the labels or in the open document. Each test makes a
 * Harness and then a TimecodeTab over it, which shows the form so that clicks can reach it. Input
 * runs from a slider, menu, switch or font callback through the form into the model, and the test
 * reads it back from the other end. With a project open, a change has to mark the document and
 * leave the defaults as they were.
 */
#include "UI/Settings/TimecodeOverlaySettingsSection.h"

#include "Model/AppModelTestSupport.h"
#include "UI/Kit/ColorWell.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/Kit/SettingFileName.h"
#include "UI/Kit/SteppedSlider.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsSection.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

// Font choosers that stand for the desktop's dialogs: the font dialog reports the faces the test
// picks, the file dialog answers what the test set.
struct ScriptedFontChoosers {
    // Empty until the form opens the system font panel. From then on the test may call it
    // repeatedly, as a panel that stays open would.
    std::function<void(const OverlayFontSource&)> systemPanelReports;
    // Also nullopt before a panel was opened, so a test must first see systemPanelReports filled
    // before this value means "no custom font".
    std::optional<OverlayFontSource> currentOfLastPanel;
    // Nullopt plays a cancelled file dialog.
    std::optional<OverlayFontSource> fileAnswer;
    QStringList fileMessages;

    // Both callbacks capture this object by address, so it must not be moved or destroyed while
    // the form can still call them.
    TimecodeStyleParameters::FontChoosers choosers() {
        return {
            [this](const std::optional<OverlayFontSource>& current,
                   std::function<void(const OverlayFontSource&)> onChange) {
                currentOfLastPanel = current;
                // Kept beyond this call, because the test reports a face only after the click that
                // opened the panel has returned.
                systemPanelReports = std::move(onChange);
            },
            [this](const QString& message) {
                fileMessages << message;
                return fileAnswer;
            },
        };
    }
};

// The shown tab together with what it needs. The model is held by reference and comes from the
// Harness, so the Harness must be declared first and outlive this.
struct TimecodeTab {
    explicit TimecodeTab(Harness& h, AppLanguage language = AppLanguage::english)
        : model(h.make())
        , controller(model.timecodeOverlayController())
        , tab(model.settings(), controller, language, fonts.choosers()) {
        tab.resize(428, 900);
        tab.show();
        // Simulated clicks need a window that is on screen. EXPECT is used because the ASSERT
        // macros return from the function, which a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tab));
    }
    // Finds a row by its object name. The name and the widget type must both match, or findChild
    // returns null, and the callers use the result unchecked. Switches therefore have to be asked
    // for as SettingToggle.
    template <class Widget = SettingRow>
    Widget* row(const char* name) {
        return tab.findChild<Widget*>(QString::fromUtf8(name));
    }
    const TimecodeOverlaySettings& settings() const { return controller.settings(); }

    // Members are built in the order they are declared: the tab's constructor takes
    // fonts.choosers() and the controller, so it has to come last.
    ScriptedFontChoosers fonts;
    AppModel& model;
    TimecodeOverlayController& controller;
    TimecodeOverlaySettingsSection tab;
};

// Acts as a user choosing from the menu. QComboBox emits activated only for a user's choice, not
// for setCurrentIndex, so the signal is raised by hand. It is raised even when the index stays the
// same, which the test of an unchanged style relies on.
void chooseStyle(TimecodeTab& t, TimecodeOverlayStyle style) {
    QComboBox* menu = t.tab.styleMenu();
    const int index = menu->findData(static_cast<int>(style));
    menu->setCurrentIndex(index);
    emit menu->activated(index);
}

TEST(TimecodeOverlaySettingsSectionTest, AFontSizeStepIsStoredAndShown) {
    Harness h;
    TimecodeTab t(h);
    // 18 to 84 in steps of 1: position 22 is 40.
    t.tab.fontSizeSlider()->setValue(22);
    EXPECT_EQ(t.settings().fontSize, 40);
    // No project is open, so the step must also arrive in the defaults.
    EXPECT_EQ(h.defaults.realValue(QStringLiteral("TCOverlayFontSize")), 40);
    EXPECT_EQ(t.tab.fontSizeRow()->valueLabel()->text(), QStringLiteral("40 px"));

    // 0.25 + 15 × 0.05 = 1.
    t.tab.opacitySlider()->setValue(15);
    EXPECT_EQ(t.tab.opacityRow()->valueLabel()->text(), QStringLiteral("100 %"));
    // The range starts at 0.25, so the lowest position reads 25 % and not 0 %.
    t.tab.opacitySlider()->setValue(0);
    EXPECT_EQ(t.tab.opacityRow()->valueLabel()->text(), QStringLiteral("25 %"));
}

TEST(TimecodeOverlaySettingsSectionTest, ChoosingTheCurrentStyleWritesNothing) {
    Harness h;
    TimecodeTab t(h);
    // The spies start after the tab is built, so nothing written or published during construction
    // is counted.
    QSignalSpy changed(&h.defaults, &UserDefaults::changed);
    QSignalSpy published(&t.controller, &TimecodeOverlayController::settingsChanged);
    // The menu does report this choice; it has to be recognised as the style already in force and
    // dropped before anything is stored or published.
    chooseStyle(t, t.settings().style);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_EQ(published.count(), 0);

    chooseStyle(t, TimecodeOverlayStyle::burnIn);
    EXPECT_EQ(t.tab.styleSection()->titleLabel()->text(), QStringLiteral("Burn-In"));
    // isHidden tells whether the block itself was hidden, whatever the state of its parents, so it
    // shows which style's block was picked.
    EXPECT_FALSE(t.tab.styleParameters()->block(TimecodeOverlayStyle::burnIn)->isHidden());
    EXPECT_TRUE(t.tab.styleParameters()->block(TimecodeOverlayStyle::classic)->isHidden());
    // The section title is the style's name and stays the same when the language changes.
    t.tab.setLanguage(AppLanguage::russian);
    EXPECT_EQ(t.tab.styleSection()->titleLabel()->text(), QStringLiteral("Burn-In"));
    // The weight menus keep their English names in Russian.
    EXPECT_EQ(t.row("burnIn.weight")->content()->property("currentText").toString(),
              QStringLiteral("Light"));
}

TEST(TimecodeOverlaySettingsSectionTest, WithAProjectOpenAnOpacityChangeMarksItInstead) {
    Harness h;
    TimecodeTab t(h);
    openProject(t.model);
    // Read before the change and compared as an optional, so the check holds whether or not the
    // key exists: it must neither appear nor change.
    const std::optional<double> stored = h.defaults.realValue(QStringLiteral("TCOverlayOpacity"));
    // 0.25 + 5 × 0.05 = 0.5.
    t.tab.opacitySlider()->setValue(5);
    EXPECT_EQ(t.settings().opacity, 0.5);
    EXPECT_TRUE(t.model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_EQ(h.defaults.realValue(QStringLiteral("TCOverlayOpacity")), stored);
}

TEST(TimecodeOverlaySettingsSectionTest, WithTheBurnInOffOnlyItsSwitchStaysEnabled) {
    Harness h;
    TimecodeTab t(h);
    chooseStyle(t, TimecodeOverlayStyle::nixie);
    // 18 + 30 = 48, the size the disabled row must still show further down.
    t.tab.fontSizeSlider()->setValue(30);
    // A copy taken with a style and a size that were both changed, so switching off and on again
    // has to bring back more than the standard values.
    const TimecodeOverlaySettings before = t.settings();
    QTest::mouseClick(t.tab.enabledToggle()->checkBox(), Qt::LeftButton);
    EXPECT_FALSE(t.settings().isEnabled);
    // The switch must stay outside the disabled part, or the overlay could not be turned on again
    // from here.
    EXPECT_TRUE(t.tab.enabledToggle()->isEnabled());
    EXPECT_FALSE(t.tab.sharedRows()->isEnabled());
    EXPECT_FALSE(t.tab.styleSection()->isEnabled());
    // A widget also counts as disabled when one of its parents is, so this covers the rows nested
    // in the style's block.
    EXPECT_FALSE(t.row("nixie.glow")->isEnabled());
    // The disabled rows still show the values.
    EXPECT_EQ(t.tab.fontSizeRow()->valueLabel()->text(), QStringLiteral("48 px"));

    QTest::mouseClick(t.tab.enabledToggle()->checkBox(), Qt::LeftButton);
    EXPECT_EQ(t.settings(), before);
}

TEST(TimecodeOverlaySettingsSectionTest, MonoWithoutOutlineDisablesItsTwoRowsKeepingTheirValues) {
    Harness h;
    TimecodeTab t(h);
    chooseStyle(t, TimecodeOverlayStyle::mono);
    // 0 to 5 in steps of 0.5: position 3 is 1.5.
    t.row("mono.outlineWidth")->content()->setProperty("value", 3);
    EXPECT_EQ(t.settings().mono.outlineWidth, 1.5);
    EXPECT_EQ(t.row("mono.outlineWidth")->valueLabel()->text(), QStringLiteral("1.5"));
    // The outline starts switched on, so one click turns it off.
    QTest::mouseClick(t.row<SettingToggle>("mono.hasOutline")->checkBox(), Qt::LeftButton);
    EXPECT_FALSE(t.settings().mono.hasOutline);
    EXPECT_FALSE(t.row("mono.outlineColor")->isEnabled());
    EXPECT_FALSE(t.row("mono.outlineWidth")->isEnabled());
    EXPECT_TRUE(t.row("mono.textColor")->isEnabled());
    EXPECT_EQ(t.row("mono.outlineWidth")->valueLabel()->text(), QStringLiteral("1.5"));

    // Switching to LED and back keeps every Mono value.
    const MonoStyleSettings mono = t.settings().mono;
    // The copy taken above has the outline off and a width of 1.5; both must survive the time
    // spent in another style.
    chooseStyle(t, TimecodeOverlayStyle::led);
    EXPECT_EQ(t.row("led.glow")->valueLabel()->text(), QStringLiteral("1.00"));
    chooseStyle(t, TimecodeOverlayStyle::mono);
    EXPECT_EQ(t.settings().mono, mono);
    // The outline is still off, so its rows have to come back disabled too, not only with their
    // old values.
    EXPECT_FALSE(t.row("mono.outlineWidth")->isEnabled());
}

TEST(TimecodeOverlaySettingsSectionTest, AColourWellWritesTheOpaqueColourPicked) {
    Harness h;
    TimecodeTab t(h);
    chooseStyle(t, TimecodeOverlayStyle::led);
    auto* well = qobject_cast<ColorWell*>(t.row("led.indicatorColor")->content());
    ASSERT_NE(well, nullptr);
    // The click returns while the dialog is open, which lets the test drive the dialog afterwards.
    QTest::mouseClick(well, Qt::LeftButton);
    ASSERT_TRUE(well->dialog());
    // The colour is stored as soon as it becomes current, without the dialog being accepted.
    // Components go from 0–255 to 0–1, so 255 becomes 1, and alpha is 1.
    well->dialog()->setCurrentColor(QColor(255, 0, 0));
    EXPECT_EQ(t.settings().led.indicatorColor, (RGBAColor{1, 0, 0, 1}));
    well->dialog()->close();
}

TEST(TimecodeOverlaySettingsSectionTest, TheCustomFontShowsItsSourceAndResetsToTheSystemFont) {
    Harness h;
    TimecodeTab t(h, AppLanguage::russian);
    chooseStyle(t, TimecodeOverlayStyle::custom);
    TimecodeStyleParameters* rows = t.tab.styleParameters();
    EXPECT_EQ(rows->fontName()->text(), QStringLiteral("Системный"));
    EXPECT_TRUE(rows->fontResetButton()->isHidden());

    QTest::mouseClick(rows->systemFontButton(), Qt::LeftButton);
    // Calling an empty std::function throws, so the test stops here if the panel was never opened.
    ASSERT_TRUE(t.fonts.systemPanelReports);
    EXPECT_EQ(t.fonts.currentOfLastPanel, std::nullopt);
    t.fonts.systemPanelReports(OverlayFontSource::system(QStringLiteral("DejaVuSans-Bold")));
    EXPECT_EQ(rows->fontName()->text(), QStringLiteral("DejaVuSans-Bold"));
    EXPECT_FALSE(rows->fontResetButton()->isHidden());
    // Picking the font in force writes nothing.
    QSignalSpy published(&t.controller, &TimecodeOverlayController::settingsChanged);
    // The same callback reports again with an equal source, as a panel does when its current face
    // is picked once more.
    t.fonts.systemPanelReports(OverlayFontSource::system(QStringLiteral("DejaVuSans-Bold")));
    EXPECT_EQ(published.count(), 0);

    // A font file shows as "File" in both languages.
    t.fonts.fileAnswer = OverlayFontSource::file(QByteArray("bookmark"));
    QTest::mouseClick(rows->fontFileButton(), Qt::LeftButton);
    // One entry shows that the chooser ran once. The message is translated, but the style keeps
    // its name "Custom".
    EXPECT_EQ(t.fonts.fileMessages,
              QStringList{QStringLiteral("Выберите файл шрифта для стиля Custom")});
    EXPECT_EQ(rows->fontName()->text(), QStringLiteral("File"));

    // Resetting removes the source altogether: no source stands for the system font, and then
    // there is nothing left to reset.
    QTest::mouseClick(rows->fontResetButton(), Qt::LeftButton);
    EXPECT_EQ(t.settings().custom.fontSource, std::nullopt);
    EXPECT_EQ(rows->fontName()->text(), QStringLiteral("Системный"));
    EXPECT_TRUE(rows->fontResetButton()->isHidden());
    // Unlike "File", the name of the system font follows the language, even with no change to the
    // settings.
    t.tab.setLanguage(AppLanguage::english);
    EXPECT_EQ(rows->fontName()->text(), QStringLiteral("System"));
}

TEST(TimecodeOverlaySettingsSectionTest, ACancelledFontFileChooserChangesNothing) {
    Harness h;
    TimecodeTab t(h);
    chooseStyle(t, TimecodeOverlayStyle::custom);
    openProject(t.model);
    // Started after the project is open, so only what the cancelled chooser does would be counted.
    QSignalSpy changed(&h.defaults, &UserDefaults::changed);
    const TimecodeOverlaySettings before = t.settings();
    t.fonts.fileAnswer = std::nullopt;
    QTest::mouseClick(t.tab.styleParameters()->fontFileButton(), Qt::LeftButton);
    // Shows that the click did reach the chooser. Without this the checks below would also pass
    // for a button that does nothing.
    EXPECT_EQ(t.fonts.fileMessages,
              QStringList{QStringLiteral("Choose a font file for the Custom timecode style")});
    EXPECT_EQ(t.settings(), before);
    EXPECT_FALSE(t.model.projectDocument().document()->hasUnsavedChanges);
    EXPECT_EQ(changed.count(), 0);
}

} // namespace
