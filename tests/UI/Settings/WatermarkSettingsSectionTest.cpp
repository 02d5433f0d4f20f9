/*
 * Exercises both halves of the watermark tab, image and text, from the user's action to the
 * controllers' settings, the defaults, the log and the texts shown. A WatermarkTab shows the form
 * over a Harness's model, and ScriptedChoosers answers in place of the file and font dialogs, so
 * an answer has to be set before the action that asks for it. Several tests pin down which rows
 * are disabled in which state while their values are kept. The text tests check that the editor
 * and the stored text stay equal without moving the cursor. As in the other tabs, an open project
 * takes the changes instead of the defaults.
 */
#include "UI/Settings/WatermarkSettingsSection.h"

#include "Model/AppModelTestSupport.h"
#include "Model/AppSettingsStore.h"
#include "Overlay/ImageWatermarkController.h"
#include "Overlay/TextWatermarkController.h"
#include "Project/ProjectDocument.h"
#include "UI/Kit/ColorWell.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/Kit/SettingFileName.h"
#include "UI/Kit/SteppedSlider.h"
#include "UI/Settings/SettingFootnote.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsSection.h"
#include "UI/Settings/ShownSettingsSection.h"
#include "support/ImageWatermarkFiles.h"
#include "support/ScopedCommaLocale.h"

#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

// Choosers that stand for the desktop's dialogs: each answers what the test set and records
// the message it was shown with.
struct ScriptedChoosers {
    // Nullopt, also the initial value, plays a cancelled dialog; the same goes for the font
    // answer.
    std::optional<QString> imageAnswer;
    std::optional<OverlayFontSource> fontAnswer;
    // Shared by the image and the font file chooser, in the order they were called, so a test that
    // compares the whole list counts both.
    QStringList messages;
    // Stays empty until the system font panel is opened, which lets a test prove that a click did
    // not open it.
    std::function<void(const OverlayFontSource&)> systemPanelReports;

    // The callbacks hold this object's address, so it must stay in place for as long as the tab
    // may call them. The inner braces group the two font choosers, the system panel first and the
    // file dialog second.
    WatermarkSettingsSection::Choosers choosers() {
        return {
            [this](QWidget*, const QString& message) {
                messages << message;
                return imageAnswer;
            },
            {
                [this](const std::optional<OverlayFontSource>&,
                       std::function<void(const OverlayFontSource&)> onChange) {
                    systemPanelReports = std::move(onChange);
                },
                [this](const QString& message) {
                    messages << message;
                    return fontAnswer;
                },
            },
        };
    }
};

// The shown tab with its scripted dialogs. The Harness passed in owns what the model reference
// points to and must outlive it.
struct WatermarkTab {
    explicit WatermarkTab(Harness& h, AppLanguage language = AppLanguage::english)
        : model(h.make())
        , tab(model.settings(), model.imageWatermarkController(), model.textWatermarkController(),
              language, dialogs.choosers()) {
        tab.resize(428, 1400);
        tab.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&tab));
    }
    // Refers to the live settings, so a test that compares before and after has to take a copy.
    const ImageWatermarkSettings& image() const {
        return model.imageWatermarkController().settings();
    }
    const TextWatermarkSettings& text() const { return model.textWatermarkController().settings(); }
    // The answer is set first because the chooser runs during the click.
    void chooseImage(const std::optional<QString>& path) {
        dialogs.imageAnswer = path;
        QTest::mouseClick(tab.chooseImageButton(), Qt::LeftButton);
    }

    // Declared ahead of the tab, whose constructor is given dialogs.choosers(); members are built
    // in declaration order.
    ScriptedChoosers dialogs;
    AppModel& model;
    WatermarkSettingsSection tab;
};

// Stands for a user's choice in a menu whose items carry enum values as data. setCurrentIndex does
// not emit activated, so that is done here, even when the value was already chosen.
void chooseValue(QComboBox* menu, int value) {
    const int index = menu->findData(value);
    menu->setCurrentIndex(index);
    emit menu->activated(index);
}

// Puts the encoded picture in the Harness's own directory and returns its path, ready to be a
// chooser's answer.
QString writeImage(Harness& h, const char* name, const QImage& image) {
    return ImageWatermarkFiles::write(QDir(h.dir.path()), QString::fromUtf8(name),
                                      ImageWatermarkFiles::encoded(image));
}

TEST(WatermarkSettingsSectionTest, AChosenImageSwitchesTheWatermarkOnAndClearSwitchesItOff) {
    Harness h;
    WatermarkTab t(h);
    EXPECT_EQ(t.tab.imageSection()->titleLabel()->text(), QStringLiteral("Image watermark"));
    // Without a file there is nothing to show, so even the switch is disabled.
    EXPECT_FALSE(t.tab.imageEnabledToggle()->isEnabled());
    EXPECT_FALSE(t.tab.imageParameters()->isEnabled());
    EXPECT_EQ(t.tab.imageFileName()->text(), QStringLiteral("No image"));
    EXPECT_FALSE(t.tab.clearImageButton()->isVisible());
    EXPECT_TRUE(t.tab.imageNoteTexts().isEmpty());

    // Cancelling changes nothing.
    t.chooseImage(std::nullopt);
    // The recorded message proves the dialog was asked, so the unchanged settings come from the
    // cancelled answer.
    EXPECT_EQ(t.dialogs.messages, QStringList{"Choose a PNG, JPEG, TIFF or HEIC image"});
    EXPECT_EQ(t.image(), ImageWatermarkSettings::standard());

    t.chooseImage(writeImage(h, "logo.png", ImageWatermarkFiles::logo()));
    // Choosing a file switches the watermark on by itself; the switch was not clicked.
    EXPECT_TRUE(t.image().isEnabled);
    EXPECT_TRUE(t.tab.imageEnabledToggle()->isEnabled());
    EXPECT_TRUE(t.tab.imageEnabledToggle()->isChecked());
    EXPECT_TRUE(t.tab.imageParameters()->isEnabled());
    EXPECT_EQ(t.tab.imageFileName()->text(), QStringLiteral("logo.png"));
    EXPECT_TRUE(t.tab.clearImageButton()->isVisible());

    // With the file kept but the watermark off, only the block is disabled.
    QTest::mouseClick(t.tab.imageEnabledToggle()->checkBox(), Qt::LeftButton);
    EXPECT_FALSE(t.image().isEnabled);
    EXPECT_TRUE(t.tab.imageEnabledToggle()->isEnabled());
    EXPECT_FALSE(t.tab.imageParameters()->isEnabled());

    // Clearing removes the file, which disables the switch again, as at the start.
    QTest::mouseClick(t.tab.clearImageButton(), Qt::LeftButton);
    EXPECT_FALSE(t.image().source);
    EXPECT_FALSE(t.image().isEnabled);
    EXPECT_FALSE(t.tab.imageEnabledToggle()->isEnabled());
    EXPECT_FALSE(t.tab.clearImageButton()->isVisible());
}

TEST(WatermarkSettingsSectionTest, AnImageOfAnotherTypeIsRefusedWithoutChangingASetting) {
    Harness h;
    WatermarkTab t(h);
    // No file is written at this path, so the refusal has to come from the name's extension,
    // before any attempt to read a picture.
    const QString path = h.dir.filePath(QStringLiteral("logo.webp"));
    t.chooseImage(path);
    EXPECT_EQ(
        t.model.mainWindow().errorMessage(),
        std::optional<QString>(QStringLiteral("WEBP is not supported. Use PNG, JPEG or TIFF")));
    // Exactly one line, so a refusal is not logged twice. The full log is printed if the count is
    // wrong.
    EXPECT_EQ(h.logLinesStartingWith(QStringLiteral("image watermark rejected")).size(), 1)
        << h.logLines().join(u'\n').toStdString();
    EXPECT_TRUE(h.logLines().join(u'\n').contains(QStringLiteral("image watermark rejected path=") +
                                                  path +
                                                  QStringLiteral(" reason=unsupported format")));
    EXPECT_EQ(t.image(), ImageWatermarkSettings::standard());
    // A refused file must not even cause the standard settings to be written.
    EXPECT_FALSE(h.defaults.contains(QStringLiteral("OverlayImageWatermark")));
    EXPECT_EQ(t.tab.imageFileName()->text(), QStringLiteral("No image"));
}

TEST(WatermarkSettingsSectionTest, FittedOrFilledImagesDisableTheirPlacementButNotTheOpacity) {
    Harness h;
    WatermarkTab t(h);
    t.chooseImage(writeImage(h, "logo.png", ImageWatermarkFiles::logo()));
    EXPECT_EQ(t.tab.imageSizeRow()->valueLabel()->text(), QStringLiteral("12.0 %"));
    EXPECT_EQ(t.tab.imageOpacityRow()->valueLabel()->text(), QStringLiteral("60 %"));
    // Moving away first makes the step to 2.5 a real change whatever margin the image started
    // with.
    drag(t.tab.imageMarginSlider(), 3);
    drag(t.tab.imageMarginSlider(), 2.5);
    EXPECT_EQ(t.tab.imageMarginRow()->valueLabel()->text(), QStringLiteral("2.5 %"));

    // Reads the rows in the order size, position, margin, opacity; the expected lists below depend
    // on that order.
    const auto placementEnabled = [&t] {
        return std::vector<bool>{
            t.tab.imageSizeRow()->isEnabled(), t.tab.imagePositionRow()->isEnabled(),
            t.tab.imageMarginRow()->isEnabled(), t.tab.imageOpacityRow()->isEnabled()};
    };
    chooseValue(t.tab.imageScaleMenu(), static_cast<int>(WatermarkScaleMode::fit));
    EXPECT_EQ(placementEnabled(), (std::vector<bool>{false, false, false, true}));
    // An opacity the user never set is lowered for a fitted image.
    EXPECT_EQ(t.tab.imageOpacityRow()->valueLabel()->text(), QStringLiteral("15 %"));
    chooseValue(t.tab.imageScaleMenu(), static_cast<int>(WatermarkScaleMode::fill));
    EXPECT_EQ(placementEnabled(), (std::vector<bool>{false, false, false, true}));
    // Back in manual mode the placement rows return with the margin set before. The opacity stays
    // at the lowered 15 % and does not go back to 60 %.
    chooseValue(t.tab.imageScaleMenu(), static_cast<int>(WatermarkScaleMode::manual));
    EXPECT_EQ(placementEnabled(), (std::vector<bool>{true, true, true, true}));
    EXPECT_EQ(t.tab.imageMarginRow()->valueLabel()->text(), QStringLiteral("2.5 %"));
    EXPECT_EQ(t.tab.imageOpacityRow()->valueLabel()->text(), QStringLiteral("15 %"));

    // Once the slider has moved, the opacity is the user's and switching keeps it.
    drag(t.tab.imageOpacitySlider(), 0.8);
    chooseValue(t.tab.imageScaleMenu(), static_cast<int>(WatermarkScaleMode::fit));
    EXPECT_EQ(t.image().opacity, 0.8);
    EXPECT_EQ(t.tab.imageOpacityRow()->valueLabel()->text(), QStringLiteral("80 %"));
}

TEST(WatermarkSettingsSectionTest, TheStatusNoteFollowsTheImageBlendAndTrim) {
    Harness h;
    WatermarkTab t(h);
    // An opaque picture with differing corners: no transparency and nothing to trim.
    t.chooseImage(writeImage(h, "photo.png", ImageWatermarkFiles::photo()));
    const QString noAlpha = QStringLiteral("No transparency — try Multiply or Screen");
    const QString noTrim = QStringLiteral("Background is not uniform — edges kept as they are");
    // Both notes apply at once, and their order is part of the check.
    EXPECT_EQ(t.tab.imageNoteTexts(), (QStringList{noAlpha, noTrim}));
    // Multiply is one of the two modes the first note suggests, so choosing it settles that note
    // and leaves the one about trimming.
    chooseValue(t.tab.blendMenu(), static_cast<int>(OverlayBlendMode::multiply));
    EXPECT_EQ(t.tab.imageNoteTexts(), QStringList{noTrim});
    QTest::mouseClick(t.tab.trimToggle()->checkBox(), Qt::LeftButton);
    EXPECT_FALSE(t.image().trimsEdges);
    EXPECT_TRUE(t.tab.imageNoteTexts().isEmpty());
    // The first note comes back with Normal: the notes follow the current settings and are not
    // dismissed for good.
    chooseValue(t.tab.blendMenu(), static_cast<int>(OverlayBlendMode::normal));
    EXPECT_EQ(t.tab.imageNoteTexts(), QStringList{noAlpha});

    // A file that cannot be read shows only its error, in the tab's language.
    const QString broken = ImageWatermarkFiles::write(QDir(h.dir.path()), QStringLiteral("x.png"),
                                                      QByteArray("not an image"));
    t.chooseImage(broken);
    EXPECT_EQ(t.tab.imageNoteTexts(), QStringList{"Image could not be read"});
    // The error already on screen has to change with the language, without the file being chosen
    // again.
    t.tab.setLanguage(AppLanguage::russian);
    EXPECT_EQ(t.tab.imageNoteTexts(), QStringList{"Не удалось прочитать изображение"});
    EXPECT_EQ(t.tab.imageSection()->titleLabel()->text(),
              QStringLiteral("Водяной знак — картинка"));
    // The menus' names stay English.
    EXPECT_EQ(t.tab.blendMenu()->itemText(1), QStringLiteral("Multiply"));
    EXPECT_EQ(t.tab.imagePositionControl()->segment(6)->text(), QStringLiteral("C"));
}

TEST(WatermarkSettingsSectionTest, WithTheTextOffOnlyItsSwitchEditorAndFootnoteStayEnabled) {
    Harness h;
    WatermarkTab t(h);
    EXPECT_FALSE(t.text().isEnabled);
    EXPECT_FALSE(t.tab.textParameters()->isEnabled());
    // The switch and the editor lie outside the disabled block, so a text can be prepared before
    // the watermark is turned on.
    EXPECT_TRUE(t.tab.textEnabledToggle()->isEnabled());
    EXPECT_TRUE(t.tab.textEditor()->isEnabled());
    EXPECT_EQ(t.tab.textRow()->footnote()->text(),
              QStringLiteral("{filename} and {date} are substituted"));
    // A text without tokens has no footnote of its own.
    QTest::keyClicks(t.tab.textEditor(), QStringLiteral("Draft"));
    // Typing is stored although the watermark is off.
    EXPECT_EQ(t.text().text, QStringLiteral("Draft"));
    EXPECT_FALSE(t.tab.resolvedTextFootnote()->isVisible());
    QTest::keyClicks(t.tab.textEditor(), QStringLiteral(" {date}"));
    EXPECT_TRUE(t.tab.resolvedTextFootnote()->isVisible());
    EXPECT_TRUE(t.tab.resolvedTextFootnote()->isEnabled());
    // Compared with the controller's own result and not with a fixed text, because the date
    // depends on the day the test runs.
    EXPECT_EQ(t.tab.resolvedTextFootnote()->text(),
              t.model.textWatermarkController().resolvedText());
    EXPECT_FALSE(t.tab.resolvedTextFootnote()->text().contains(QStringLiteral("{date}")));

    QTest::mouseClick(t.tab.textEnabledToggle()->checkBox(), Qt::LeftButton);
    EXPECT_TRUE(t.text().isEnabled);
    EXPECT_TRUE(t.tab.textParameters()->isEnabled());
}

TEST(WatermarkSettingsSectionTest, ALongPasteKeepsItsFirst200CharactersAndTypingKeepsTheCursor) {
    Harness h;
    WatermarkTab t(h);
    // 300 user-perceived characters, each of several code units: a letter with a combining
    // accent and an emoji with a skin tone, in turn.
    const QString accented = QStringLiteral("e\u0301");
    const QString thumb = QStringLiteral("\U0001F44D\U0001F3FD");
    QString pasted;
    QString expected;
    // Even places take the accented letter, two UTF-16 code units, and odd ones the emoji, four.
    // The first 200 characters thus make 100 × 2 + 100 × 4 = 600 units. A cut at 200 units would
    // keep only 67 characters, 33 pairs of six units and one more letter, so the limit has to
    // count whole characters.
    for (int i = 0; i < 300; ++i) {
        const QString& character = i % 2 == 0 ? accented : thumb;
        pasted += character;
        if (i < 200) {
            expected += character;
        }
    }
    // Inserted in one go, as a paste is, so the limit is passed in a single change.
    t.tab.textEditor()->insertPlainText(pasted);
    EXPECT_EQ(t.text().text, expected);
    // The editor itself must be cut as well, or it would show text that is not stored.
    EXPECT_EQ(t.tab.textEditor()->toPlainText(), expected);
    // Read back from the defaults through another store, so encoding must also keep the combined
    // characters whole.
    const TextWatermarkSettings stored =
        AppSettingsStore(h.defaults)
            .decoded(QStringLiteral("OverlayTextWatermark"), TextWatermarkSettings::standard());
    EXPECT_EQ(stored.text, expected);

    // Typing in the middle of a text that needs no cut leaves the cursor where it was.
    t.tab.textEditor()->setPlainText(QStringLiteral("Ab"));
    QTextCursor cursor = t.tab.textEditor()->textCursor();
    // textCursor returns a copy; the move takes effect only through setTextCursor below.
    cursor.setPosition(1);
    t.tab.textEditor()->setTextCursor(cursor);
    // The cursor goes from 1 to 3, giving "Axyb". If the editor's text were set again after each
    // key, the cursor would jump to the start after "x" and "y" would land in front: "yAxb".
    QTest::keyClicks(t.tab.textEditor(), QStringLiteral("xy"));
    EXPECT_EQ(t.text().text, QStringLiteral("Axyb"));
    EXPECT_EQ(t.tab.textEditor()->textCursor().position(), 3);
}

TEST(WatermarkSettingsSectionTest, TypedTextStaysAsTypedAndUpdatesLeaveTheCursor) {
    Harness h;
    WatermarkTab t(h);
    // A no-break space keeps "10 h" on one line; a line separator breaks a line inside one
    // paragraph; a line feed starts another.
    const QString typed = QStringLiteral("10\u00A0h\u2028draft\nCONFIDENTIAL");
    t.tab.textEditor()->setFocus();
    // Keys whose text no key name stands for, as an input method hands them over.
    for (const QChar character : QStringLiteral("10\u00A0h\u2028draft")) {
        QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString(character));
        QCoreApplication::sendEvent(t.tab.textEditor(), &press);
    }
    // Return starts a new paragraph, which the stored text holds as a line feed.
    QTest::keyClick(t.tab.textEditor(), Qt::Key_Return);
    QTest::keyClicks(t.tab.textEditor(), QStringLiteral("CONFIDENTIAL"));
    // toPlainText of the editor gives a no-break space as an ordinary space and a line separator
    // as a line feed, so the stored text cannot come from it and still match.
    EXPECT_EQ(t.text().text, typed);

    // While that text is stored, an update from elsewhere leaves the editor and its cursor.
    QTextCursor cursor = t.tab.textEditor()->textCursor();
    cursor.setPosition(2);
    t.tab.textEditor()->setTextCursor(cursor);
    // Changes another field of the same settings, which makes the form update while the text stays
    // as it is. Comparing the stored text with toPlainText would find a difference here, set the
    // text again and lose the cursor's place.
    QTest::mouseClick(t.tab.textEnabledToggle()->checkBox(), Qt::LeftButton);
    EXPECT_EQ(t.tab.textEditor()->textCursor().position(), 2);
    EXPECT_EQ(t.text().text, typed);

    // A stored text of such characters is shown as it is and comes back unchanged.
    t.model.settings().updateTextWatermarkSettings(
        [](TextWatermarkSettings& s) { s.text = QStringLiteral("A\u00A0B\u2028C"); });
    // Lets anything posted by the update run before the editor is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(t.text().text, QStringLiteral("A\u00A0B\u2028C"));
    // toRawText is used because toPlainText would show the no-break space as an ordinary one.
    EXPECT_TRUE(t.tab.textEditor()->document()->toRawText().contains(QChar(0x00A0)));
}

TEST(WatermarkSettingsSectionTest, TextParametersReadTheirValuesAndDisableTogether) {
    Harness h;
    WatermarkTab t(h);
    // The text watermark starts switched off, and its rows take clicks only once it is on.
    QTest::mouseClick(t.tab.textEnabledToggle()->checkBox(), Qt::LeftButton);
    EXPECT_EQ(t.tab.textSizeRow()->valueLabel()->text(), QStringLiteral("3.0 %"));
    EXPECT_EQ(t.tab.outlineWidthRow()->valueLabel()->text(), QStringLiteral("1.5"));
    EXPECT_EQ(t.tab.textOpacityRow()->valueLabel()->text(), QStringLiteral("60 %"));
    EXPECT_EQ(t.tab.textMarginRow()->valueLabel()->text(), QStringLiteral("2.6 %"));

    QTest::mouseClick(t.tab.outlineToggle()->checkBox(), Qt::LeftButton);
    EXPECT_FALSE(t.text().hasOutline);
    // The rows are disabled as a group, and the width below must still be readable.
    EXPECT_FALSE(t.tab.outlineRows()->isEnabled());
    EXPECT_EQ(t.tab.outlineWidthRow()->valueLabel()->text(), QStringLiteral("1.5"));

    // A fitted text needs no size, position or margin, so those rows are disabled; the opacity
    // still applies.
    chooseValue(t.tab.textScaleMenu(), static_cast<int>(TextWatermarkScaleMode::fit));
    EXPECT_FALSE(t.tab.textSizeRow()->isEnabled());
    EXPECT_FALSE(t.tab.textPositionRow()->isEnabled());
    EXPECT_FALSE(t.tab.textMarginRow()->isEnabled());
    EXPECT_TRUE(t.tab.textOpacityRow()->isEnabled());
    chooseValue(t.tab.textScaleMenu(), static_cast<int>(TextWatermarkScaleMode::manual));
    EXPECT_TRUE(t.tab.textSizeRow()->isEnabled());

    // Choosing the weight already chosen publishes nothing.
    QSignalSpy published(&t.model.textWatermarkController(),
                         &TextWatermarkController::settingsChanged);
    // The menu reports the weight already in force, which must be dropped before it is published.
    chooseValue(t.tab.weightMenu(), static_cast<int>(t.text().weight));
    EXPECT_EQ(published.count(), 0);
    chooseValue(t.tab.weightMenu(), static_cast<int>(OverlayFontWeight::black));
    EXPECT_EQ(t.text().weight, OverlayFontWeight::black);

    // The colour is reported straight from the well, with no dialog opened.
    t.tab.textColorWell()->colorPicked(QColor(255, 0, 0));
    EXPECT_EQ(t.text().color, (RGBAColor{1, 0, 0, 1}));
}

TEST(WatermarkSettingsSectionTest, TheFontRowNamesTheSourceAndResetsToTheSystemFont) {
    Harness h;
    WatermarkTab t(h, AppLanguage::russian);
    EXPECT_EQ(t.tab.fontName()->text(), QStringLiteral("Системный"));
    EXPECT_FALSE(t.tab.fontResetButton()->isVisible());

    // A cancelled file chooser writes nothing.
    t.dialogs.messages.clear();
    // Called directly because the watermark is still off and its font button would not take a
    // click.
    t.tab.chooseFontFile();
    EXPECT_EQ(t.dialogs.messages,
              QStringList{"Выберите файл шрифта для текстового водяного знака"});
    // The key has to be missing altogether; writing the unchanged settings back would create it.
    EXPECT_FALSE(h.defaults.contains(QStringLiteral("OverlayTextWatermark")));

    t.dialogs.fontAnswer = OverlayFontSource::file(QByteArray("bookmark"));
    t.tab.chooseFontFile();
    EXPECT_EQ(t.tab.fontName()->text(), QStringLiteral("File"));
    EXPECT_TRUE(t.tab.fontResetButton()->isVisible());

    // The font buttons answer only while the watermark is on.
    QTest::mouseClick(t.tab.systemFontButton(), Qt::LeftButton);
    // Still empty, so the click on the disabled button never reached the chooser. The same click
    // is repeated below with the watermark on.
    EXPECT_FALSE(t.dialogs.systemPanelReports);
    QTest::mouseClick(t.tab.textEnabledToggle()->checkBox(), Qt::LeftButton);
    QTest::mouseClick(t.tab.systemFontButton(), Qt::LeftButton);
    // Stops here if the panel did not open, since calling an empty std::function throws.
    ASSERT_TRUE(t.dialogs.systemPanelReports);
    // The face picked in the panel replaces the font file chosen before; there is one source at a
    // time.
    t.dialogs.systemPanelReports(OverlayFontSource::system(QStringLiteral("DejaVuSans-Bold")));
    EXPECT_EQ(t.tab.fontName()->text(), QStringLiteral("DejaVuSans-Bold"));

    QTest::mouseClick(t.tab.fontResetButton(), Qt::LeftButton);
    // No source stands for the system font, so the reset empties the field and the button goes
    // away.
    EXPECT_FALSE(t.text().fontSource);
    EXPECT_EQ(t.tab.fontName()->text(), QStringLiteral("Системный"));
    EXPECT_FALSE(t.tab.fontResetButton()->isVisible());
}

// Takes each listed way of changing a setting through both states, with and without a project. A
// new control that writes by a path of its own needs a case here.
TEST(WatermarkSettingsSectionTest, EveryWritePathKeepsItsValueInTheDefaultsOnlyWithoutAProject) {
    struct Case {
        const char* name;
        // The defaults key of the half that the action changes, image or text.
        const char* key;
        std::function<void(Harness&, WatermarkTab&)> act;
    };
    const std::vector<Case> cases{
        {"image file", "OverlayImageWatermark",
         [](Harness& h, WatermarkTab& t) {
             // The one case that uses the Harness, for the directory the picture is written to.
             t.chooseImage(writeImage(h, "logo.png", ImageWatermarkFiles::logo()));
         }},
        {"image trim", "OverlayImageWatermark",
         [](Harness&, WatermarkTab& t) { t.tab.trimToggle()->toggled(false); }},
        {"image scaling", "OverlayImageWatermark",
         [](Harness&, WatermarkTab& t) {
             // With no image chosen the image parameters are disabled and would ignore the mouse,
             // so the choice is reported from code instead.
             chooseValue(t.tab.imageScaleMenu(), static_cast<int>(WatermarkScaleMode::fill));
         }},
        {"image opacity", "OverlayImageWatermark",
         [](Harness&, WatermarkTab& t) { drag(t.tab.imageOpacitySlider(), 0.3); }},
        {"image position", "OverlayImageWatermark",
         [](Harness&, WatermarkTab& t) { t.tab.imagePositionControl()->activated(0); }},
        {"text switch", "OverlayTextWatermark",
         [](Harness&, WatermarkTab& t) {
             QTest::mouseClick(t.tab.textEnabledToggle()->checkBox(), Qt::LeftButton);
         }},
        {"text typing", "OverlayTextWatermark",
         [](Harness&, WatermarkTab& t) {
             // The editor accepts keys while the watermark is off, so this needs no click on the
             // switch first.
             QTest::keyClicks(t.tab.textEditor(), QStringLiteral("A"));
         }},
        {"text size", "OverlayTextWatermark",
         [](Harness&, WatermarkTab& t) { drag(t.tab.textSizeSlider(), 7); }},
        {"text outline colour", "OverlayTextWatermark",
         [](Harness&, WatermarkTab& t) { t.tab.outlineColorWell()->colorPicked(Qt::blue); }},
    };
    for (const Case& c : cases) {
        for (const bool projectOpen : {false, true}) {
            // A new Harness for each run, because the check is whether a key exists and an earlier
            // run would have left it behind.
            Harness h;
            WatermarkTab t(h);
            if (projectOpen) {
                openProject(t.model);
            }
            // Copies, taken after the project is opened, so that only the action itself can make
            // them differ.
            const ImageWatermarkSettings image = t.image();
            const TextWatermarkSettings text = t.text();
            c.act(h, t);
            // An action changes one of the two halves, so a difference in either is enough. This
            // guards against an action that does nothing, which would pass the project check on
            // the defaults.
            EXPECT_TRUE(t.image() != image || t.text() != text) << c.name;
            EXPECT_EQ(h.defaults.contains(QString::fromUtf8(c.key)), !projectOpen)
                << c.name << " project " << projectOpen;
            if (projectOpen) {
                EXPECT_TRUE(t.model.projectDocument().document()->hasUnsavedChanges) << c.name;
            }
        }
    }
}

// The one-decimal percentages keep their point under a locale that writes decimal commas.
TEST(WatermarkSettingsSectionTest, PercentagesKeepTheirPointUnderARussianLocale) {
    Harness h;
    WatermarkTab t(h);
    // Held in an optional so that the locale can be ended before the test does.
    std::optional<ScopedCommaLocale> russian;
    russian.emplace(h.dir.filePath(QStringLiteral("locale")));
    // A machine without the locale tools skips the test, while any other failure to activate the
    // locale fails it below.
    if (russian->state() == ScopedCommaLocale::State::noCompiler) {
        GTEST_SKIP() << "no locale compiler with ru_RU sources on this machine";
    }
    ASSERT_EQ(russian->state(), ScopedCommaLocale::State::active);
    // Moved while the locale is active, because the labels get their text when the value changes.
    drag(t.tab.imageSizeSlider(), 12.5);
    drag(t.tab.textSizeSlider(), 3.2);
    const QStringList texts{t.tab.imageSizeRow()->valueLabel()->text(),
                            t.tab.textSizeRow()->valueLabel()->text(),
                            t.tab.outlineWidthRow()->valueLabel()->text()};
    // The texts are already copied, so the usual locale is back before they are compared and any
    // failure is printed.
    russian.reset();
    EXPECT_EQ(texts, (QStringList{"12.5 %", "3.2 %", "1.5"}));
}

// Name filters may be matched with regard to case, so a file called LOGO.PNG needs a pattern of
// its own.
TEST(WatermarkSettingsSectionTest, TheImageDialogOffersEveryTypeInBothCases) {
    const QString filter = WatermarkSettingsSection::imageFileFilter();
    for (const char* pattern :
         {"*.png", "*.PNG", "*.jpeg", "*.JPG", "*.tiff", "*.heic", "*.HEIF"}) {
        EXPECT_TRUE(filter.contains(QString::fromUtf8(pattern))) << pattern;
    }
    // The dialog must not offer a type that the tab refuses once it is chosen.
    EXPECT_FALSE(filter.contains(QStringLiteral("webp"), Qt::CaseInsensitive));
}

} // namespace
