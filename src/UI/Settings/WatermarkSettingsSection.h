#pragma once

#include "Overlay/ImageWatermarkSettings.h"
#include "Overlay/TextWatermarkSettings.h"
#include "Platform/AppLanguage.h"
#include "UI/Settings/TimecodeStyleParameters.h"

#include <QColor>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class SettingsService;
class ColorWell;
class ImageWatermarkController;
class QComboBox;
class QPlainTextEdit;
class QPushButton;
class QVBoxLayout;
class SegmentedControl;
class SettingFileName;
class SettingFootnote;
class SettingRow;
class SettingToggle;
class SettingsSection;
class SteppedSlider;
class TextWatermarkController;

// The Watermarks tab: the image watermark (a logo file, how it is blended, scaled and placed)
// and the text watermark (its text with "{filename}" and "{date}" tokens, font, colours and
// placement). The tab keeps no values: every control shows what the two controllers publish and
// hands each change, every step of a slider and every edit of the text included, to the settings
// service.
class WatermarkSettingsSection : public QWidget {
    Q_OBJECT
public:
    // The desktop's choosers: a modal open dialog for one watermark image (none when
    // cancelled), and the font choosers of the text watermark. A chooser left empty offers
    // nothing.
    struct Choosers {
        std::function<std::optional<QString>(QWidget* parent, const QString& message)> chooseImage;
        TimecodeStyleParameters::FontChoosers fonts;
        static Choosers dialogs();
    };

    // The open dialog's filter: every supported extension in both cases.
    static QString imageFileFilter();

    WatermarkSettingsSection(SettingsService& settings, ImageWatermarkController& imageController,
                             TextWatermarkController& textController, AppLanguage language,
                             Choosers choosers = Choosers::dialogs(), QWidget* parent = nullptr);

    void setLanguage(AppLanguage language);
    // Runs the image chooser; a chosen file goes to the settings service, a cancelled one changes
    // nothing.
    void chooseImageFile();
    // Runs the font file chooser; a chosen font is written, a cancelled one changes nothing.
    void chooseFontFile();

    // The names of the fixed menu and segment items, the same in every language.
    static QString displayName(OverlayBlendMode mode);
    static QString displayName(WatermarkScaleMode mode);
    static QString displayName(TextWatermarkScaleMode mode);
    static QString displayName(OverlayFontWeight weight);

    // One line of a status note: the symbol tinted with the colour, then the wrapped text,
    // dimmed when the colour is the secondary one.
    static QWidget* noteRow(const QString& text, const QString& systemImage,
                            const std::optional<QColor>& color);

    SettingsSection* imageSection() const { return m_imageSection; }
    SettingToggle* imageEnabledToggle() const { return m_imageEnabled; }
    SettingFileName* imageFileName() const { return m_imageFileName; }
    QPushButton* chooseImageButton() const { return m_chooseImage; }
    QPushButton* clearImageButton() const { return m_clearImage; }
    // The texts of the status note's lines, in order.
    QStringList imageNoteTexts() const;
    QWidget* imageParameters() const { return m_imageParameters; }
    SettingToggle* trimToggle() const { return m_trim; }
    QComboBox* blendMenu() const { return m_blend; }
    QComboBox* imageScaleMenu() const { return m_imageScale; }
    SteppedSlider* imageSizeSlider() const { return m_imageSize; }
    SettingRow* imageSizeRow() const { return m_imageSizeRow; }
    SteppedSlider* imageOpacitySlider() const { return m_imageOpacity; }
    SettingRow* imageOpacityRow() const { return m_imageOpacityRow; }
    SegmentedControl* imagePositionControl() const { return m_imagePosition; }
    SettingRow* imagePositionRow() const { return m_imagePositionRow; }
    SteppedSlider* imageMarginSlider() const { return m_imageMargin; }
    SettingRow* imageMarginRow() const { return m_imageMarginRow; }

    SettingsSection* textSection() const { return m_textSection; }
    SettingToggle* textEnabledToggle() const { return m_textEnabled; }
    QPlainTextEdit* textEditor() const { return m_textEditor; }
    SettingRow* textRow() const { return m_textRow; }
    SettingFootnote* resolvedTextFootnote() const { return m_resolved; }
    QWidget* textParameters() const { return m_textParameters; }
    SettingFileName* fontName() const { return m_fontName; }
    QPushButton* systemFontButton() const { return m_systemFont; }
    QPushButton* fontFileButton() const { return m_fontFile; }
    QPushButton* fontResetButton() const { return m_fontReset; }
    QComboBox* weightMenu() const { return m_weight; }
    QComboBox* textScaleMenu() const { return m_textScale; }
    SteppedSlider* textSizeSlider() const { return m_textSize; }
    SettingRow* textSizeRow() const { return m_textSizeRow; }
    ColorWell* textColorWell() const { return m_textColor; }
    SettingToggle* outlineToggle() const { return m_outline; }
    QWidget* outlineRows() const { return m_outlineRows; }
    ColorWell* outlineColorWell() const { return m_outlineColor; }
    SteppedSlider* outlineWidthSlider() const { return m_outlineWidth; }
    SettingRow* outlineWidthRow() const { return m_outlineWidthRow; }
    SteppedSlider* textOpacitySlider() const { return m_textOpacity; }
    SettingRow* textOpacityRow() const { return m_textOpacityRow; }
    SegmentedControl* textPositionControl() const { return m_textPosition; }
    SettingRow* textPositionRow() const { return m_textPositionRow; }
    SteppedSlider* textMarginSlider() const { return m_textMargin; }
    SettingRow* textMarginRow() const { return m_textMarginRow; }

private:
    void buildImageSection();
    void buildTextSection();
    void writeText(const std::function<void(TextWatermarkSettings&)>& edit);
    void updateTexts();
    void refreshImage();
    void refreshImageNote();
    void refreshText();

    SettingsService& m_settings;
    ImageWatermarkController& m_imageController;
    TextWatermarkController& m_textController;
    AppLanguage m_language;
    Choosers m_choosers;

    SettingsSection* m_imageSection;
    SettingToggle* m_imageEnabled;
    SettingRow* m_fileRow;
    SettingFileName* m_imageFileName;
    QPushButton* m_chooseImage;
    QPushButton* m_clearImage;
    QWidget* m_imageNote;
    QVBoxLayout* m_imageNoteLines;
    QWidget* m_imageParameters;
    SettingToggle* m_trim;
    QComboBox* m_blend;
    SettingRow* m_blendRow;
    QComboBox* m_imageScale;
    SettingRow* m_imageScaleRow;
    SteppedSlider* m_imageSize;
    SettingRow* m_imageSizeRow;
    SteppedSlider* m_imageOpacity;
    SettingRow* m_imageOpacityRow;
    SegmentedControl* m_imagePosition;
    SettingRow* m_imagePositionRow;
    SteppedSlider* m_imageMargin;
    SettingRow* m_imageMarginRow;

    SettingsSection* m_textSection;
    SettingToggle* m_textEnabled;
    QPlainTextEdit* m_textEditor;
    SettingRow* m_textRow;
    SettingFootnote* m_resolved;
    QWidget* m_textParameters;
    SettingRow* m_fontRow;
    SettingFileName* m_fontName;
    QPushButton* m_systemFont;
    QPushButton* m_fontFile;
    QPushButton* m_fontReset;
    QComboBox* m_weight;
    SettingRow* m_weightRow;
    QComboBox* m_textScale;
    SettingRow* m_textScaleRow;
    SteppedSlider* m_textSize;
    SettingRow* m_textSizeRow;
    ColorWell* m_textColor;
    SettingRow* m_textColorRow;
    SettingToggle* m_outline;
    QWidget* m_outlineRows;
    ColorWell* m_outlineColor;
    SettingRow* m_outlineColorRow;
    SteppedSlider* m_outlineWidth;
    SettingRow* m_outlineWidthRow;
    SteppedSlider* m_textOpacity;
    SettingRow* m_textOpacityRow;
    SegmentedControl* m_textPosition;
    SettingRow* m_textPositionRow;
    SteppedSlider* m_textMargin;
    SettingRow* m_textMarginRow;
};
