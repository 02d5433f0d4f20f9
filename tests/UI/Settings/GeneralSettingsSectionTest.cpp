/*
 * Checks that each control of the general settings section writes its choice to the stored
 * defaults and, where the main window is concerned, takes effect there at once. Clicks and menu
 * choices go through the real widgets; the results are read from the model, the defaults and a
 * scripted window. Signal spies on the defaults count the writes, so that a needless write fails a
 * test as surely as a missing one. The last test runs the other way, from the desktop's motion
 * setting to a note on the form.
 */
#include "UI/Settings/GeneralSettingsSection.h"

#include "Model/AppModelTestSupport.h"
#include "Model/OrsanWindowController.h"
#include "Timeline/TimelineTestSupport.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/Settings/SettingFootnote.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/ShownSettingsSection.h"
#include "support/ScriptedHostWindow.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalSpy>
#include <QTest>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace TimelineTestSupport;

namespace {

// This section takes the main window and the settings as separate arguments, so the base is given
// a function that builds it from the model.
struct GeneralForm : ShownSettingsSection<GeneralSettingsSection> {
    explicit GeneralForm(Harness& h, AppLanguage language = AppLanguage::english)
        : ShownSettingsSection(h, language, [](AppModel& model, AppLanguage formLanguage) {
            return GeneralSettingsSection(model.mainWindow(), model.settings(), formLanguage);
        }) {}
};

// Setting the index from code does not emit activated, which Qt keeps for a choice made by the
// user. The helper therefore emits it by hand, after the index has changed, so a handler that
// reads the menu sees the new row.
void choose(QComboBox* menu, int index) {
    menu->setCurrentIndex(index);
    emit menu->activated(index);
}

TEST(GeneralSettingsSectionTest, TheLanguageSegmentsWriteTheStoredTextOnly) {
    Harness h;
    (void)h.defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("ru"));
    GeneralForm f(h, AppLanguage::russian);
    EXPECT_EQ(f.form.languageControl()->currentIndex(), 0);
    // The spy starts after the form is built, so only what the click writes is counted.
    QSignalSpy changed(&h.defaults, &UserDefaults::changed);
    QTest::mouseClick(f.form.languageControl()->segment(1), Qt::LeftButton);
    EXPECT_EQ(h.defaults.stringValue(QStringLiteral("AppLanguage")), QStringLiteral("en"));
    // One signal with this key means the click stored the language and touched no other default.
    ASSERT_EQ(changed.count(), 1);
    EXPECT_EQ(changed[0][0].toString(), QStringLiteral("AppLanguage"));
    // The segment labels stay as they are in both languages.
    f.form.setLanguage(AppLanguage::english);
    EXPECT_EQ(f.form.languageControl()->segment(0)->text(), QStringLiteral("RU"));
    EXPECT_EQ(f.form.pictureOffControl()->segment(0)->text(), QStringLiteral("CRT"));
}

TEST(GeneralSettingsSectionTest, AlwaysOnTopAndTheWindowSizeReachTheMainWindowAtOnce) {
    Harness h;
    GeneralForm f(h);
    ScriptedHostWindow window(QSizeF(800, 600));
    f.model.mainWindow().attachWindow(window);
    // Half size is measured against a picture, so one has to be shown before the size is chosen.
    showFocusedPicture(f.model, mediaInfo(FrameRate::fps25(), MediaTime(250, 25)));

    QTest::mouseClick(f.form.alwaysOnTopToggle()->checkBox(), Qt::LeftButton);
    EXPECT_TRUE(f.model.mainWindow().alwaysOnTop());
    EXPECT_EQ(h.defaults.boolValue(QStringLiteral("AlwaysOnTop")), true);
    EXPECT_EQ(window.level(), HostWindow::Level::floating);

    // Half Size fits the window to half the picture at once.
    const size_t sizesBefore = window.contentSizesSet().size();
    choose(f.form.windowSizeMenu(), 1);
    EXPECT_EQ(f.model.mainWindow().defaultWindowSize(), DefaultWindowSize::half);
    EXPECT_EQ(h.defaults.stringValue(QStringLiteral("DefaultWindowSize")), QStringLiteral("half"));
    // The log of sizes only has to grow: the choice must resize the window, by whatever number of
    // steps.
    EXPECT_GT(window.contentSizesSet().size(), sizesBefore);

    // Full Screen while in full screen only stores the choice.
    window.enterFullScreen();
    choose(f.form.windowSizeMenu(), 4);
    EXPECT_EQ(h.defaults.stringValue(QStringLiteral("DefaultWindowSize")),
              QStringLiteral("fullScreen"));
    // Entering full screen on the scripted window is not counted as a toggle, so zero means the
    // choice asked the window neither to leave full screen nor to enter it again.
    EXPECT_EQ(window.fullScreenToggles(), 0);
}

TEST(GeneralSettingsSectionTest, ThePictureOffStyleIsWrittenOnlyWhenItChanges) {
    Harness h;
    GeneralForm f(h);
    QSignalSpy changed(&h.defaults, &UserDefaults::changed);
    // Segment 0 is the style already in force with nothing stored. Clicking it must leave the key
    // absent, not store the default.
    QTest::mouseClick(f.form.pictureOffControl()->segment(0), Qt::LeftButton);
    EXPECT_EQ(changed.count(), 0);
    EXPECT_FALSE(h.defaults.contains(QStringLiteral("PictureOffAnimation")));
    QTest::mouseClick(f.form.pictureOffControl()->segment(1), Qt::LeftButton);
    EXPECT_EQ(f.model.mainWindow().pictureOffAnimationStyle(), PictureOffAnimationStyle::instant);
    EXPECT_EQ(h.defaults.stringValue(QStringLiteral("PictureOffAnimation")),
              QStringLiteral("instant"));
    // The spy was never cleared, so this total covers both clicks: none from the first, one from
    // the second.
    EXPECT_EQ(changed.count(), 1);
}

TEST(GeneralSettingsSectionTest, TheReducedMotionNoteShowsOnlyWithReducedMotionAndCRT) {
    struct Case {
        bool reducedMotion;
        PictureOffAnimationStyle style;
        bool noteShown;
    };
    const std::vector<Case> cases{
        {true, PictureOffAnimationStyle::crt, true},
        {true, PictureOffAnimationStyle::instant, false},
        {false, PictureOffAnimationStyle::crt, false},
        {false, PictureOffAnimationStyle::instant, false},
    };
    // Each case gets its own harness and form, so no style or motion setting carries over. Motion
    // is set before the form exists and the style after it, which covers both the form's first
    // reading and a later change.
    for (const Case& c : cases) {
        Harness h;
        h.motion.set(c.reducedMotion);
        GeneralForm f(h);
        f.model.mainWindow().setPictureOffAnimationStyle(c.style);
        // A widget counts as visible only when its ancestors are shown too. Asking whether it is
        // hidden looks at the note's own state.
        EXPECT_EQ(!f.form.pictureOffRow()->footnote()->isHidden(), c.noteShown)
            << c.reducedMotion << static_cast<int>(c.style);
    }
    // The note follows the desktop's setting while the form is open, in the form's language.
    Harness h;
    GeneralForm f(h, AppLanguage::russian);
    f.model.start();
    // Here the form is already open, so the note can appear only if the change reaches it. No
    // style is chosen, because the default is already CRT.
    h.motion.set(true);
    ASSERT_FALSE(f.form.pictureOffRow()->footnote()->isHidden());
    EXPECT_EQ(f.form.pictureOffRow()->footnote()->text(),
              QStringLiteral("В Linux включено «Уменьшение движения» — выключение остаётся "
                             "мгновенным."));
    // The note is on screen at this point and must change its text in place.
    f.form.setLanguage(AppLanguage::english);
    EXPECT_EQ(f.form.pictureOffRow()->footnote()->text(),
              QStringLiteral("Reduce Motion is on in Linux — Picture Off stays instant."));
    h.motion.set(false);
    EXPECT_TRUE(f.form.pictureOffRow()->footnote()->isHidden());
}

} // namespace
