/*
 * Drives the overlay presets form as a user would, through its menus, buttons and name sheet, and
 * checks what reaches the settings model, the stored defaults and the preset folder. A test makes
 * a Harness first and then a Tab on it, which puts the form in a shown window and answers its file
 * chooser. Menu contents are compared as whole lists, so the order of entries counts as much as
 * their presence. Changes go in through the controls and are read back both from the controls and
 * from the model behind them.
 */
#include "UI/Settings/OverlayPresetsSection.h"

#include "Model/AppModelTestSupport.h"
#include "UI/Settings/SettingFootnote.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsSection.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

// Holds the form inside a host window with a scripted file chooser. The order of the members
// matters: messages and importAnswer are declared before tab because its chooser callback uses
// them, and tab comes after window so that it is destroyed first.
struct Tab {
    // The chooser callback captures this, so a Tab has to stay where it was built. It records the
    // message it was given and returns whatever importAnswer holds at that moment, which lets a
    // test change the answer between two imports.
    explicit Tab(Harness& h, AppLanguage language = AppLanguage::english)
        : model(h.make())
        , tab(model.settings(), language, [this](QWidget*, const QString& message) {
            messages << message;
            return importAnswer;
        }) {
        window.resize(460, 700);
        auto* layout = new QVBoxLayout(&window);
        layout->addWidget(&tab);
        window.show();
        // Simulated clicks need a window that is really on screen. EXPECT is used because a fatal
        // ASSERT contains a return with a value that a constructor does not allow.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }
    ~Tab() {
        // An open sheet is a child of the window and belongs to the form's work, so it is closed
        // while both still exist.
        if (tab.sheet()) {
            tab.sheet()->close();
        }
        // The form is a member and not a heap object, so it leaves the window's list of children
        // before either is destroyed.
        tab.setParent(nullptr);
    }
    QStringList items(QComboBox* menu) const {
        QStringList texts;
        for (int i = 0; i < menu->count(); ++i) {
            texts << menu->itemText(i);
        }
        return texts;
    }
    QString folder() const { return model.overlayPresetStore().directory(); }
    // Writes a minimal preset whose only setting is a timecode font size of 72, a number a test
    // can look for after applying it. The folder is made first because QFile does not create
    // missing directories. The ASSERT leaves only this helper, not the test that called it.
    void writePreset(const QString& path) {
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(R"({"schemaVersion":1,"timecode":{"fontSize":72}})");
    }
    // Chooses an entry by its text. Changing the index from code does not make QComboBox emit
    // activated, which is reserved for a user's choice, so the signal is emitted by hand. A
    // missing text gives index -1 and stops here.
    void choose(QComboBox* menu, const QString& text) {
        const int index = menu->findText(text);
        ASSERT_GE(index, 0) << text.toStdString();
        menu->setCurrentIndex(index);
        emit menu->activated(index);
    }
    // Needs a sheet that is already open, from Save As or Rename. The name must be one the sheet
    // accepts, since a click on a disabled Save button does nothing.
    void saveInSheet(const QString& name) {
        ASSERT_TRUE(tab.sheet());
        tab.sheetNameField()->setText(name);
        QTest::mouseClick(tab.sheetSaveButton(), Qt::LeftButton);
    }

    QStringList messages;
    // Empty means the user cancelled the chooser; a path means that file was picked.
    std::optional<QString> importAnswer;
    AppModel& model;
    QWidget window;
    OverlayPresetsSection tab;
};

TEST(OverlayPresetsSectionTest, AFreshStartOffersCustomFirstAndSelectedUntilAPresetIsApplied) {
    Harness h;
    Tab t(h);
    EXPECT_EQ(t.tab.presetsSection()->titleLabel()->text(), QStringLiteral("Overlay Presets"));
    // "Custom" stands for settings that match no applied preset. It is listed only while no preset
    // is current, so choosing "Default" below removes it and moves "Default" up to index 0.
    EXPECT_EQ(t.items(t.tab.presetMenu()), (QStringList{"Custom", "Default", "No Overlay"}));
    EXPECT_EQ(t.tab.presetMenu()->currentIndex(), 0);
    EXPECT_EQ(t.items(t.tab.launchMenu()), (QStringList{"Don't apply", "Default", "No Overlay"}));
    EXPECT_EQ(t.tab.launchMenu()->currentIndex(), 0);
    EXPECT_FALSE(t.tab.renameButton()->isEnabled());
    EXPECT_FALSE(t.tab.deleteButton()->isEnabled());

    t.choose(t.tab.presetMenu(), QStringLiteral("Default"));
    EXPECT_EQ(t.model.settings().currentOverlayPresetName(), std::optional<QString>("Default"));
    EXPECT_EQ(t.items(t.tab.presetMenu()), (QStringList{"Default", "No Overlay"}));
    EXPECT_EQ(t.tab.presetMenu()->currentText(), QStringLiteral("Default"));
    // A built-in is current: it can be neither renamed nor deleted.
    EXPECT_FALSE(t.tab.renameButton()->isEnabled());
    EXPECT_FALSE(t.tab.deleteButton()->isEnabled());
}

TEST(OverlayPresetsSectionTest, SaveAsProposesAFreeNameAndKeepsItsToggles) {
    Harness h;
    Tab t(h);
    t.tab.saveAs();
    ASSERT_TRUE(t.tab.sheet());
    EXPECT_EQ(t.tab.sheet()->windowModality(), Qt::WindowModal);
    EXPECT_EQ(t.tab.sheet()->parentWidget(), &t.window);
    // Nothing has been saved yet, so the plain name is still free and carries no number.
    EXPECT_EQ(t.tab.sheetNameField()->text(), QStringLiteral("Preset"));
    t.saveInSheet(QStringLiteral("Preset"));
    EXPECT_FALSE(t.tab.sheet());
    // Saving does two things at once: it writes the file into the preset folder and makes the new
    // preset current, which is what enables Rename and Delete.
    EXPECT_EQ(t.model.settings().currentOverlayPresetName(), std::optional<QString>("Preset"));
    EXPECT_TRUE(QFile::exists(t.folder() + QStringLiteral("/Preset.orsanoverlay")));
    EXPECT_TRUE(t.tab.renameButton()->isEnabled());
    EXPECT_TRUE(t.tab.deleteButton()->isEnabled());

    // With "Preset" present but none current, the proposal is the next free name.
    t.tab.saveAs();
    EXPECT_EQ(t.tab.sheetNameField()->text(), QStringLiteral("Preset 2"));
    // The toggle is flipped and the sheet then cancelled. The next sheet still shows it on, so the
    // choice is remembered apart from saving, while the untouched picture toggle stays off.
    QTest::mouseClick(t.tab.sheetWaveformToggle()->checkBox(), Qt::LeftButton);
    QTest::mouseClick(t.tab.sheetCancelButton(), Qt::LeftButton);
    EXPECT_FALSE(t.tab.sheet());
    t.tab.saveAs();
    EXPECT_TRUE(t.tab.sheetWaveformToggle()->isChecked());
    EXPECT_FALSE(t.tab.sheetPictureToggle()->isChecked());
}

TEST(OverlayPresetsSectionTest, ANameOfNothingAFileNameMayHoldKeepsSaveDisabled) {
    Harness h;
    Tab t(h);
    t.tab.saveAs();
    // Each of these has nothing left once blanks, dots and characters reserved in file names are
    // discounted, so no file could be named after it.
    for (const char* name : {"", "   ", "...", "/:*?", "\\\"<>|", "/\t\n:"}) {
        t.tab.sheetNameField()->setText(QString::fromUtf8(name));
        EXPECT_FALSE(t.tab.sheetSaveButton()->isEnabled()) << name;
    }
    // One usable character is enough: the slash does not make the whole name invalid.
    t.tab.sheetNameField()->setText(QStringLiteral("a/b"));
    EXPECT_TRUE(t.tab.sheetSaveButton()->isEnabled());
}

TEST(OverlayPresetsSectionTest, TheLaunchChoiceIsStoredOrRemovedWithoutApplying) {
    Harness h;
    Tab t(h);
    t.choose(t.tab.launchMenu(), QStringLiteral("No Overlay"));
    // The choice is stored by the preset's name, and the current preset stays unset because
    // nothing is applied until a launch.
    EXPECT_EQ(h.defaults.stringValue(QStringLiteral("OverlayStartupPreset")),
              QStringLiteral("No Overlay"));
    EXPECT_EQ(t.model.settings().currentOverlayPresetName(), std::nullopt);
    t.choose(t.tab.launchMenu(), QStringLiteral("Don't apply"));
    // "Don't apply" removes the key instead of storing its own text, which could otherwise be
    // taken for a preset's name.
    EXPECT_FALSE(h.defaults.contains(QStringLiteral("OverlayStartupPreset")));
    EXPECT_EQ(t.model.settings().startupOverlayPresetName(), std::nullopt);
}

TEST(OverlayPresetsSectionTest, DeletingTheLaunchPresetBringsBackCustomAndDontApply) {
    Harness h;
    Tab t(h);
    t.tab.saveAs();
    t.saveInSheet(QStringLiteral("Look"));
    // "Look" is now both the current preset and the launch preset, so one deletion has to clear
    // two separate references.
    t.choose(t.tab.launchMenu(), QStringLiteral("Look"));
    ASSERT_TRUE(h.defaults.contains(QStringLiteral("OverlayStartupPreset")));
    QTest::mouseClick(t.tab.deleteButton(), Qt::LeftButton);
    EXPECT_FALSE(h.defaults.contains(QStringLiteral("OverlayStartupPreset")));
    // With no current preset left, "Custom" comes back at the top and is selected.
    EXPECT_EQ(t.items(t.tab.presetMenu()), (QStringList{"Custom", "Default", "No Overlay"}));
    EXPECT_EQ(t.tab.presetMenu()->currentIndex(), 0);
    EXPECT_EQ(t.tab.launchMenu()->currentText(), QStringLiteral("Don't apply"));
    EXPECT_FALSE(t.tab.deleteButton()->isEnabled());
}

TEST(OverlayPresetsSectionTest, RenamingKeepsThePresetCurrentAndTheLaunchNameAsItWas) {
    Harness h;
    Tab t(h);
    t.tab.saveAs();
    t.saveInSheet(QStringLiteral("Look"));
    t.choose(t.tab.launchMenu(), QStringLiteral("Look"));
    QTest::mouseClick(t.tab.renameButton(), Qt::LeftButton);
    ASSERT_TRUE(t.tab.sheet());
    EXPECT_EQ(t.tab.sheetNameField()->text(), QStringLiteral("Look"));
    // The rename sheet asks only for a name, so the toggle for the preset's contents does not
    // exist and its accessor returns null.
    EXPECT_FALSE(t.tab.sheetWaveformToggle());
    // The outer blanks are trimmed and the colon becomes a space. Together with the space already
    // after it, that leaves two spaces inside "Night  look".
    t.saveInSheet(QStringLiteral(" Night: look "));
    EXPECT_EQ(t.model.settings().currentOverlayPresetName(), std::optional<QString>("Night  look"));
    EXPECT_EQ(t.tab.presetMenu()->currentText(), QStringLiteral("Night  look"));
    // The launch choice is a stored name, and renaming the preset does not rewrite it.
    EXPECT_EQ(t.model.settings().startupOverlayPresetName(), std::optional<QString>("Look"));
    EXPECT_EQ(h.defaults.stringValue(QStringLiteral("OverlayStartupPreset")),
              QStringLiteral("Look"));
}

TEST(OverlayPresetsSectionTest, ImportingATakenNameListsItUnderTheNextFreeNameAndAppliesIt) {
    Harness h;
    Tab t(h);
    t.tab.saveAs();
    t.saveInSheet(QStringLiteral("Foo"));
    // A cancelled chooser changes nothing.
    t.tab.importPreset();
    // importAnswer is still empty here, so the chooser was asked once and answered with a cancel.
    EXPECT_EQ(t.messages, QStringList{"Choose a .orsanoverlay preset"});
    EXPECT_EQ(t.model.settings().currentOverlayPresetName(), std::optional<QString>("Foo"));

    // The file has the same base name as the saved preset but lies in another folder, so the clash
    // arises only when it is brought into the list.
    const QString outside = h.dir.filePath(QStringLiteral("elsewhere/Foo.orsanoverlay"));
    t.writePreset(outside);
    t.importAnswer = outside;
    QTest::mouseClick(t.tab.importButton(), Qt::LeftButton);
    // "Foo" is taken, so the import becomes "Foo 2" and the existing preset keeps its name.
    EXPECT_EQ(t.items(t.tab.presetMenu()), (QStringList{"Default", "No Overlay", "Foo", "Foo 2"}));
    EXPECT_EQ(t.tab.presetMenu()->currentText(), QStringLiteral("Foo 2"));
    // The 72 comes from the imported file, which proves that the preset was applied and not merely
    // listed.
    EXPECT_EQ(t.model.timecodeOverlayController().settings().fontSize, 72);
}

TEST(OverlayPresetsSectionTest, FilesAddedByHandShowOnTheNextVisitAndTheFolderIsRevealed) {
    Harness h;
    Tab t(h);
    // Opening the form does not create the folder; revealing it does, so that there is something
    // to show.
    EXPECT_FALSE(QDir(t.folder()).exists());
    QTest::mouseClick(t.tab.revealButton(), Qt::LeftButton);
    EXPECT_TRUE(QDir(t.folder()).exists());
    // The harness records the path it is asked to reveal, so the test can compare it.
    EXPECT_EQ(h.revealedPaths, QStringList{t.folder()});
    EXPECT_EQ(t.tab.revealButton()->text(), QStringLiteral("Reveal in File Manager"));

    t.writePreset(t.folder() + QStringLiteral("/By hand.orsanoverlay"));
    // The form reads the folder again when it is shown, so hiding and showing it stands for
    // leaving the tab and coming back.
    t.tab.hide();
    t.tab.show();
    EXPECT_TRUE(t.items(t.tab.presetMenu()).contains(QStringLiteral("By hand")));
}

TEST(OverlayPresetsSectionTest, RussianTexts) {
    Harness h;
    Tab t(h, AppLanguage::russian);
    EXPECT_EQ(t.tab.presetsSection()->titleLabel()->text(), QStringLiteral("Пресеты overlay"));
    EXPECT_EQ(t.tab.presetMenu()->itemText(0), QStringLiteral("Свои настройки"));
    EXPECT_EQ(t.tab.launchMenu()->itemText(0), QStringLiteral("Не применять"));
    EXPECT_EQ(t.tab.revealButton()->text(), QStringLiteral("Показать в файловом менеджере"));
    EXPECT_EQ(t.tab.launchRow()->footnote()->text(),
              QStringLiteral("Выбранный пресет применяется при каждом запуске Orsan."));
    // The sheet is built on demand, so its texts are checked separately from those of the form.
    t.tab.saveAs();
    EXPECT_EQ(t.tab.sheetSaveButton()->text(), QStringLiteral("Сохранить"));
    EXPECT_EQ(t.tab.sheetPictureToggle()->titleLabel()->text(),
              QStringLiteral("Включить настройки изображения"));
}

} // namespace
