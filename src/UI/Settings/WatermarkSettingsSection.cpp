/*
 * Builds the two halves of a watermark panel, one for a picture and one for text, and keeps their
 * controls in step with two controllers. A user's change is handed to the settings service as a
 * small edit; the controllers' signals then run the refresh methods, which read the settings back
 * and set the controls from them. Captions that depend on the language are set apart from the
 * values, so a change of language repeats both passes. The order in the constructor matters: the
 * build methods create the widgets that the caption and refresh methods dereference without a
 * check.
 */
#include "UI/Settings/WatermarkSettingsSection.h"

#include "Model/SettingsService.h"
#include "Overlay/ImageWatermarkController.h"
#include "Overlay/TextWatermarkController.h"
#include "Overlay/WatermarkImageLoader.h"
#include "Platform/NumberText.h"
#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/ColorWell.h"
#include "UI/Kit/ControlStyle.h"
#include "UI/Kit/SegmentedControl.h"
#include "UI/Kit/SettingFileName.h"
#include "UI/Kit/SteppedSlider.h"
#include "UI/Kit/SymbolIcon.h"
#include "UI/Settings/SettingFootnote.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsFormat.h"
#include "UI/Settings/SettingsMetrics.h"
#include "UI/Settings/SettingsSection.h"

#include <QComboBox>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTextDocument>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The segment that stands for a position. The segments' handlers turn an index back into a
// position through the same list, so both directions agree only while its order matches that of
// the segments' texts. A position absent from the list would give the index one past the last.
int positionIndex(OverlayPosition position) {
    const auto& cases = OverlayPositions::allCases;
    return static_cast<int>(std::find(cases.begin(), cases.end(), position) - cases.begin());
}

// The percentages of sizes and margins: one decimal, never the user's locale.
QString percentText(double value) {
    // The value is already a percentage, so 12.5 becomes "12.5 %". Opacities are fractions and go
    // through SettingsFormat::percent instead.
    return NumberText::fixed(value, 1) + QStringLiteral(" %");
}

// Hands back two things: the widget, which has no parent until the caller places it, and through
// the reference its layout, which the widget owns. The caller fills the layout and must place the
// widget somewhere, or nothing will delete it.
QWidget* verticalStack(int spacing, QVBoxLayout*& layout) {
    auto* stack = new QWidget;
    layout = new QVBoxLayout(stack);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(spacing);
    return stack;
}

// Each item carries its enum value as an integer in the item data. Handlers and showInMenu go by
// that data and not by the row, so the rows can be reordered without changing what a choice means.
// The caption comes from the displayName overload for the enum's type; a new enum needs one before
// this compiles.
template <class Enum, size_t Count>
void fillWatermarkMenu(QComboBox* menu, const std::array<Enum, Count>& cases) {
    for (const Enum value : cases) {
        menu->addItem(WatermarkSettingsSection::displayName(value), static_cast<int>(value));
    }
}

// Selects the item whose data holds the value, the counterpart of fillWatermarkMenu. If no item
// holds it, findData gives -1 and the menu shows no selection.
template <class Enum>
void showInMenu(QComboBox* menu, Enum value) {
    // Showing a stored value is not a choice by the user, so the menu stays silent until the end
    // of this scope.
    const QSignalBlocker block(menu);
    menu->setCurrentIndex(menu->findData(static_cast<int>(value)));
}

// The text field of the text watermark: a rounded hairline frame around the editor.
// The text as typed. The editor's plain text turns a no-break space into a space and a line
// separator into a line feed; only the breaks between its paragraphs are line feeds here.
QString typedText(const QPlainTextEdit& editor) {
    // The raw text has U+2029 between paragraphs, so the paragraphs "a" and "b" come out as
    // "a\nb". With toPlainText a stored no-break space would read back as a plain space;
    // refreshText would then see a difference at every refresh and refill the editor, moving the
    // cursor.
    QString text = editor.document()->toRawText();
    text.replace(QChar::ParagraphSeparator, QLatin1Char('\n'));
    return text;
}

// Switches off the stock frame and paints its own on the viewport, with a wider ring in its place
// while the keyboard focus is here.
class FramedTextEdit : public QPlainTextEdit {
public:
    FramedTextEdit() {
        setFrameShape(QFrame::NoFrame);
        // The call is qualified because the new variable is also named font and hides the method
        // from its own initialiser.
        QFont font = QPlainTextEdit::font();
        font.setPixelSize(11);
        setFont(font);
        // The height does not follow the text; longer text scrolls inside the field.
        setFixedHeight(46);
        // Tab moves on to the next control instead of typing a tab character, so the keyboard can
        // leave the field.
        setTabChangesFocus(true);
        // These margins lie outside the viewport, so the frame painted below sits a few pixels in
        // from the widget's edge.
        setViewportMargins(3, 2, 3, 2);
    }

protected:
    void paintEvent(QPaintEvent* event) override {
        // The text is painted first, so that the frame and the ring lie on top of it.
        QPlainTextEdit::paintEvent(event);
        // In a scroll area the paint event belongs to the viewport; a painter opened on the widget
        // itself would not work here.
        QPainter painter(viewport());
        painter.setRenderHint(QPainter::Antialiasing);
        QColor line = palette().color(QPalette::WindowText);
        // A faint share of the text colour, so the line follows the palette whether it is light or
        // dark.
        line.setAlphaF(0.15F);
        painter.setPen(QPen(line, 1));
        painter.setBrush(Qt::NoBrush);
        // A pen is centred on its path. Moved in by half a pixel, the line of width 1 covers
        // exactly the outermost pixels; on the edge itself, half of it would be clipped and the
        // rest blurred.
        painter.drawRoundedRect(QRectF(viewport()->rect()).adjusted(0.5, 0.5, -0.5, -0.5), 5, 5);
        // The focus, once the keyboard has moved it here, as the application's style rings
        // every other control: the frame is this field's own.
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            // The inset is half the ring's width for the same reason as above: a ring 3 wide would
            // be moved in by 1.5 and cover the outer 3 pixels without being cut off.
            constexpr double width = ControlStyle::focusRingWidth;
            painter.setPen(QPen(ControlStyle::focusColour(palette()), width));
            painter.drawRoundedRect(
                QRectF(viewport()->rect()).adjusted(width / 2, width / 2, -width / 2, -width / 2),
                5, 5);
        }
    }

    // The ring runs along the whole border, so the entire viewport is repainted; an update of the
    // text cursor alone would leave the ring undrawn.
    void focusInEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusInEvent(event);
        viewport()->update();
    }

    // The same full repaint, here to remove the ring once the focus has left.
    void focusOutEvent(QFocusEvent* event) override {
        QPlainTextEdit::focusOutEvent(event);
        viewport()->update();
    }
};

} // namespace

// The default choosers, which open real dialogs. As both members hold plain functions, a caller
// can pass others to the constructor and run the panel without any dialog.
WatermarkSettingsSection::Choosers WatermarkSettingsSection::Choosers::dialogs() {
    return {
        [](QWidget* parent, const QString& message) -> std::optional<QString> {
            QFileDialog dialog(parent);
            // A window-modal dialog blocks just the window it belongs to. Without a parent there
            // is no such window, so the whole application is blocked instead.
            dialog.setWindowModality(parent ? Qt::WindowModal : Qt::ApplicationModal);
            dialog.setWindowTitle(message);
            dialog.setFileMode(QFileDialog::ExistingFile);
            dialog.setAcceptMode(QFileDialog::AcceptOpen);
            dialog.setNameFilter(imageFileFilter());
            // Acceptance without a selected file counts as a cancel, which also keeps front()
            // below from being called on an empty list.
            if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
                return std::nullopt;
            }
            return dialog.selectedFiles().front();
        },
        TimecodeStyleParameters::FontChoosers::dialogs(),
    };
}

// Sorted, so that the filter reads the same whatever order the extensions arrive in. With "png"
// and "jpg" the result is "Images (*.jpg *.JPG *.png *.PNG)"; the upper-case patterns matter where
// file names are matched by case.
QString WatermarkSettingsSection::imageFileFilter() {
    QStringList extensions = WatermarkImageLoader::supportedExtensions().values();
    extensions.sort();
    QStringList patterns;
    for (const QString& extension : extensions) {
        patterns << QStringLiteral("*.") + extension.toLower()
                 << QStringLiteral("*.") + extension.toUpper();
    }
    return QStringLiteral("Images (") + patterns.join(u' ') + u')';
}

// The switch has no default label, so compilers can warn when an enumerator is left out; a value
// that no case names gets an empty caption. The other overloads work the same way.
QString WatermarkSettingsSection::displayName(OverlayBlendMode mode) {
    switch (mode) {
    case OverlayBlendMode::normal:
        return QStringLiteral("Normal");
    case OverlayBlendMode::multiply:
        return QStringLiteral("Multiply");
    case OverlayBlendMode::screen:
        return QStringLiteral("Screen");
    }
    return {};
}

// Manual is the mode in which refreshImage leaves size, position and margin open to the user; in
// the other two those rows are dimmed.
QString WatermarkSettingsSection::displayName(WatermarkScaleMode mode) {
    switch (mode) {
    case WatermarkScaleMode::manual:
        return QStringLiteral("Manual");
    case WatermarkScaleMode::fit:
        return QStringLiteral("Fit");
    case WatermarkScaleMode::fill:
        return QStringLiteral("Fill");
    }
    return {};
}

// The text's modes are an enum of their own, without a Fill case here. Overloading by type lets
// fillWatermarkMenu serve both scaling menus.
QString WatermarkSettingsSection::displayName(TextWatermarkScaleMode mode) {
    switch (mode) {
    case TextWatermarkScaleMode::manual:
        return QStringLiteral("Manual");
    case TextWatermarkScaleMode::fit:
        return QStringLiteral("Fit");
    }
    return {};
}

QString WatermarkSettingsSection::displayName(OverlayFontWeight weight) {
    switch (weight) {
    case OverlayFontWeight::regular:
        return QStringLiteral("Regular");
    case OverlayFontWeight::semibold:
        return QStringLiteral("Semibold");
    case OverlayFontWeight::bold:
        return QStringLiteral("Bold");
    case OverlayFontWeight::black:
        return QStringLiteral("Black");
    }
    return {};
}

// Returns a line without a parent; the caller's layout takes it over. A given colour tints the
// symbol alone, while the text keeps its normal colour.
QWidget* WatermarkSettingsSection::noteRow(const QString& text, const QString& systemImage,
                                           const std::optional<QColor>& color) {
    auto* line = new QWidget;
    auto* layout = new QHBoxLayout(line);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    auto* label = new QLabel(text);
    // Set before the symbol is made, because the symbol's size is read from this font.
    label->setFont(SettingsMetrics::footnoteFont());
    label->setWordWrap(true);
    // Messages are shown letter for letter, so characters that look like markup are not
    // interpreted.
    label->setTextFormat(Qt::PlainText);
    // imageNoteTexts finds the text labels by this name; the two must change together.
    label->setObjectName(QStringLiteral("noteText"));
    // No colour given: the secondary colour of the palette, for the symbol and the text.
    if (!color) {
        SettingsMetrics::useSecondaryColor(*label);
    }
    // Read after the secondary colour has been applied to the label, so that symbol and text match
    // when no colour is given.
    const QColor tint = color.value_or(label->palette().color(QPalette::WindowText));
    auto* icon = new QLabel;
    icon->setObjectName(systemImage);
    // One pixel larger than the font really in use: text of 10 pixels gets a symbol of 11. The
    // device pixel ratio keeps it sharp on dense screens.
    icon->setPixmap(SymbolIcon::pixmap(systemImage, QFontInfo(label->font()).pixelSize() + 1, tint,
                                       line->devicePixelRatioF()));
    // Both are aligned to the top, so the symbol stays beside the first line when the text wraps;
    // the text takes all the spare width.
    layout->addWidget(icon, 0, Qt::AlignTop);
    layout->addWidget(label, 1, Qt::AlignTop);
    return line;
}

// The service and both controllers are kept as references and must outlive the panel.
WatermarkSettingsSection::WatermarkSettingsSection(SettingsService& settings,
                                                   ImageWatermarkController& imageController,
                                                   TextWatermarkController& textController,
                                                   AppLanguage language, Choosers choosers,
                                                   QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_imageController(imageController)
    , m_textController(textController)
    , m_language(language)
    , m_choosers(std::move(choosers)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    buildImageSection();
    buildTextSection();
    layout->addWidget(m_imageSection);
    layout->addWidget(m_textSection);
    updateTexts();
    // The controllers' signals report later changes only, so the present values have to be fetched
    // once here.
    refreshImage();
    refreshText();
}

// Creates the picture's controls and connects them. Titles and button texts stay empty until
// updateTexts fills them in for the current language.
void WatermarkSettingsSection::buildImageSection() {
    m_imageSection = new SettingsSection(QString());
    m_imageEnabled = new SettingToggle(QString());

    QVBoxLayout* fileStack = nullptr;
    QWidget* fileContent = verticalStack(4, fileStack);
    m_imageFileName = new SettingFileName(QString(), SettingsMetrics::labelFont());
    m_chooseImage = new QPushButton;
    m_clearImage = new QPushButton;
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    buttons->addWidget(m_chooseImage);
    buttons->addWidget(m_clearImage);
    buttons->addStretch(1);
    fileStack->addWidget(m_imageFileName);
    fileStack->addLayout(buttons);
    m_fileRow = new SettingRow(QString(), fileContent);

    // Starts without lines; refreshImageNote fills it and decides whether it is visible.
    m_imageNote = verticalStack(4, m_imageNoteLines);

    QVBoxLayout* parameters = nullptr;
    // Gathers the controls that make sense only with a picture shown, so refreshImage can dim them
    // with one call. The switch and the file row stay outside, as they are what makes the group
    // usable.
    m_imageParameters = verticalStack(12, parameters);
    m_trim = new SettingToggle(QString());
    m_blend = new QComboBox;
    fillWatermarkMenu(m_blend, OverlayBlendModes::allCases);
    m_blendRow = new SettingRow(QString(), m_blend);
    m_imageScale = new QComboBox;
    fillWatermarkMenu(m_imageScale, WatermarkScaleModes::allCases);
    m_imageScaleRow = new SettingRow(QString(), m_imageScale);
    m_imageSize = new SteppedSlider(2, 50, 0.5);
    m_imageSizeRow = new SettingRow(QString(), m_imageSize);
    // Opacity is a fraction, while size and margin are percentages. The lower end is 0.05 and not
    // 0, so the slider cannot make the picture vanish; the switch is there for that.
    m_imageOpacity = new SteppedSlider(0.05, 1, 0.05);
    m_imageOpacityRow = new SettingRow(QString(), m_imageOpacity);
    // The texts must be in the order of OverlayPositions::allCases, since the handler below uses
    // the segment's index in that list.
    m_imagePosition = new SegmentedControl(OverlayPositions::allTexts());
    m_imagePositionRow = new SettingRow(QString(), m_imagePosition);
    m_imageMargin = new SteppedSlider(0, 10, 0.5);
    m_imageMarginRow = new SettingRow(QString(), m_imageMargin);
    for (QWidget* row :
         std::initializer_list<QWidget*>{m_trim, m_blendRow, m_imageScaleRow, m_imageSizeRow,
                                         m_imageOpacityRow, m_imagePositionRow, m_imageMarginRow}) {
        parameters->addWidget(row);
    }

    m_imageSection->addRow(m_imageEnabled);
    m_imageSection->addRow(m_fileRow);
    m_imageSection->addRow(m_imageNote);
    m_imageSection->addRow(m_imageParameters);

    using Edit = std::function<void(ImageWatermarkSettings&)>;
    // Passes an edit of one field on to the service. The handlers below each keep their own copy
    // of this helper, as the local itself is gone when the method returns.
    const auto write = [this](const Edit& edit) { m_settings.updateImageWatermarkSettings(edit); };
    connect(m_imageEnabled, &SettingToggle::toggled, this,
            [write](bool on) { write([on](ImageWatermarkSettings& s) { s.isEnabled = on; }); });
    connect(m_chooseImage, &QPushButton::clicked, this, &WatermarkSettingsSection::chooseImageFile);
    // Connected straight to the service. The file name and the buttons change only when the
    // controller reports the new settings.
    connect(m_clearImage, &QPushButton::clicked, &m_settings,
            &SettingsService::clearImageWatermarkFile);
    connect(m_trim, &SettingToggle::toggled, this,
            [write](bool on) { write([on](ImageWatermarkSettings& s) { s.trimsEdges = on; }); });
    // The menu's activated signal comes from a user's choice and not from setCurrentIndex, so a
    // refresh cannot be mistaken for one.
    connect(m_blend, &QComboBox::activated, this, [this, write](int index) {
        const auto mode = static_cast<OverlayBlendMode>(m_blend->itemData(index).toInt());
        write([mode](ImageWatermarkSettings& s) { s.blendMode = mode; });
    });
    // The picture's scaling mode and opacity have setters of their own in the service and so
    // bypass the helper above; the text watermark writes both as plain fields.
    connect(m_imageScale, &QComboBox::activated, this, [this](int index) {
        m_settings.setImageWatermarkScaleMode(
            static_cast<WatermarkScaleMode>(m_imageScale->itemData(index).toInt()));
    });
    connect(m_imageSize, &SteppedSlider::valueStepped, this, [write](double value) {
        write([value](ImageWatermarkSettings& s) { s.sizePercent = value; });
    });
    connect(m_imageOpacity, &SteppedSlider::valueStepped, &m_settings,
            &SettingsService::setImageWatermarkOpacity);
    connect(m_imagePosition, &SegmentedControl::activated, this, [write](int index) {
        // The index must be that of a real segment: a negative one would turn into a huge unsigned
        // number far outside the list.
        const OverlayPosition position = OverlayPositions::allCases[static_cast<size_t>(index)];
        write([position](ImageWatermarkSettings& s) { s.position = position; });
    });
    connect(m_imageMargin, &SteppedSlider::valueStepped, this, [write](double value) {
        write([value](ImageWatermarkSettings& s) { s.marginPercent = value; });
    });
    // A change of settings refreshes every picture control, the note included. A change of status
    // affects the note alone, so the second connection rebuilds just that.
    connect(&m_imageController, &ImageWatermarkController::settingsChanged, this,
            &WatermarkSettingsSection::refreshImage);
    connect(&m_imageController, &ImageWatermarkController::statusChanged, this,
            &WatermarkSettingsSection::refreshImageNote);
}

// Creates the text's controls and connects them, again without captions. The edits go through
// writeText, which chooseFontFile uses as well.
void WatermarkSettingsSection::buildTextSection() {
    m_textSection = new SettingsSection(QString());
    m_textEnabled = new SettingToggle(QString());
    m_textEditor = new FramedTextEdit;
    m_textRow = new SettingRow(QString(), m_textEditor);
    m_resolved = new SettingFootnote;

    QVBoxLayout* parameters = nullptr;
    m_textParameters = verticalStack(12, parameters);

    QVBoxLayout* fontStack = nullptr;
    QWidget* fontContent = verticalStack(4, fontStack);
    m_fontName = new SettingFileName(QString(), SettingsMetrics::labelFont());
    m_systemFont = new QPushButton;
    m_fontFile = new QPushButton;
    m_fontReset = new QPushButton;
    auto* fontButtons = new QHBoxLayout;
    fontButtons->setSpacing(6);
    for (QPushButton* button : {m_systemFont, m_fontFile, m_fontReset}) {
        button->setFlat(true);
        fontButtons->addWidget(button);
    }
    fontButtons->addStretch(1);
    fontStack->addWidget(m_fontName);
    fontStack->addLayout(fontButtons);
    m_fontRow = new SettingRow(QString(), fontContent);

    m_weight = new QComboBox;
    fillWatermarkMenu(m_weight, OverlayFontWeights::allCases);
    m_weightRow = new SettingRow(QString(), m_weight);
    m_textScale = new QComboBox;
    fillWatermarkMenu(m_textScale, TextWatermarkScaleModes::allCases);
    m_textScaleRow = new SettingRow(QString(), m_textScale);
    // Steps of 0.1 are the finest that percentText, with its one decimal, can show apart.
    m_textSize = new SteppedSlider(1, 15, 0.1);
    m_textSizeRow = new SettingRow(QString(), m_textSize);
    m_textColor = new ColorWell;
    m_textColorRow = new SettingRow(QString(), m_textColor);
    m_outline = new SettingToggle(QString());
    QVBoxLayout* outlineStack = nullptr;
    // A group within the parameters: its rows can be used only while the outline is on and the
    // parameters as a whole are enabled, because a disabled parent disables its children in Qt.
    m_outlineRows = verticalStack(12, outlineStack);
    m_outlineColor = new ColorWell;
    m_outlineColorRow = new SettingRow(QString(), m_outlineColor);
    m_outlineWidth = new SteppedSlider(0, 5, 0.5);
    m_outlineWidthRow = new SettingRow(QString(), m_outlineWidth);
    outlineStack->addWidget(m_outlineColorRow);
    outlineStack->addWidget(m_outlineWidthRow);
    m_textOpacity = new SteppedSlider(0.05, 1, 0.05);
    m_textOpacityRow = new SettingRow(QString(), m_textOpacity);
    m_textPosition = new SegmentedControl(OverlayPositions::allTexts());
    m_textPositionRow = new SettingRow(QString(), m_textPosition);
    m_textMargin = new SteppedSlider(0, 10, 0.5);
    m_textMarginRow = new SettingRow(QString(), m_textMargin);
    for (QWidget* row : std::initializer_list<QWidget*>{
             m_fontRow, m_weightRow, m_textScaleRow, m_textSizeRow, m_textColorRow, m_outline,
             m_outlineRows, m_textOpacityRow, m_textPositionRow, m_textMarginRow}) {
        parameters->addWidget(row);
    }

    m_textSection->addRow(m_textEnabled);
    m_textSection->addRow(m_textRow);
    m_textSection->addRow(m_resolved);
    m_textSection->addRow(m_textParameters);

    using Settings = TextWatermarkSettings;
    connect(m_textEnabled, &SettingToggle::toggled, this,
            [this](bool on) { writeText([on](Settings& s) { s.isEnabled = on; }); });
    // Runs at every edit. When the settings come back through refreshText, the stored text equals
    // the typed one, so the editor is left alone and the round trip ends there.
    connect(m_textEditor, &QPlainTextEdit::textChanged, this, [this] {
        const QString text = typedText(*m_textEditor);
        writeText([text](Settings& s) { s.text = text; });
    });
    connect(m_systemFont, &QPushButton::clicked, this, [this] {
        // The font dialog stays open and reports every face picked in it; it may outlive the tab.
        if (!m_choosers.fonts.presentSystemFontPanel) {
            return;
        }
        // The pointer becomes null when the panel is deleted, so a font picked after that is
        // dropped. A captured "this" would dangle.
        QPointer<WatermarkSettingsSection> self(this);
        m_choosers.fonts.presentSystemFontPanel(
            m_textController.settings().fontSource, [self](const OverlayFontSource& font) {
                if (self) {
                    self->writeText([font](Settings& s) { s.fontSource = font; });
                }
            });
    });
    connect(m_fontFile, &QPushButton::clicked, this, &WatermarkSettingsSection::chooseFontFile);
    // No font source stands for the system font; refreshText then shows that and hides this
    // button.
    connect(m_fontReset, &QPushButton::clicked, this,
            [this] { writeText([](Settings& s) { s.fontSource.reset(); }); });
    connect(m_weight, &QComboBox::activated, this, [this](int index) {
        const auto weight = static_cast<OverlayFontWeight>(m_weight->itemData(index).toInt());
        writeText([weight](Settings& s) { s.weight = weight; });
    });
    connect(m_textScale, &QComboBox::activated, this, [this](int index) {
        const auto mode = static_cast<TextWatermarkScaleMode>(m_textScale->itemData(index).toInt());
        writeText([mode](Settings& s) { s.scaleMode = mode; });
    });
    connect(m_textSize, &SteppedSlider::valueStepped, this,
            [this](double value) { writeText([value](Settings& s) { s.sizePercent = value; }); });
    connect(m_textColor, &ColorWell::colorPicked, this, [this](const QColor& color) {
        const RGBAColor picked = RGBAColor::fromColor(color);
        writeText([picked](Settings& s) { s.color = picked; });
    });
    connect(m_outline, &SettingToggle::toggled, this,
            [this](bool on) { writeText([on](Settings& s) { s.hasOutline = on; }); });
    connect(m_outlineColor, &ColorWell::colorPicked, this, [this](const QColor& color) {
        const RGBAColor picked = RGBAColor::fromColor(color);
        writeText([picked](Settings& s) { s.outlineColor = picked; });
    });
    connect(m_outlineWidth, &SteppedSlider::valueStepped, this,
            [this](double value) { writeText([value](Settings& s) { s.outlineWidth = value; }); });
    connect(m_textOpacity, &SteppedSlider::valueStepped, this,
            [this](double value) { writeText([value](Settings& s) { s.opacity = value; }); });
    connect(m_textPosition, &SegmentedControl::activated, this, [this](int index) {
        const OverlayPosition position = OverlayPositions::allCases[static_cast<size_t>(index)];
        writeText([position](Settings& s) { s.position = position; });
    });
    connect(m_textMargin, &SteppedSlider::valueStepped, this,
            [this](double value) { writeText([value](Settings& s) { s.marginPercent = value; }); });
    // The resolved text can change while the settings stay the same, so both signals are needed.
    // If both arrive for one edit the refresh runs twice with the same result.
    connect(&m_textController, &TextWatermarkController::settingsChanged, this,
            &WatermarkSettingsSection::refreshText);
    connect(&m_textController, &TextWatermarkController::resolvedTextChanged, this,
            &WatermarkSettingsSection::refreshText);
}

// The edit receives the settings by reference and changes just its own field, leaving the others
// as they are. No control is updated here; that waits for the controller's signal.
void WatermarkSettingsSection::writeText(const std::function<void(TextWatermarkSettings&)>& edit) {
    m_settings.updateTextWatermarkSettings(edit);
}

// Does nothing when the language is already in use. The refresh methods must run too, because the
// placeholder for a missing picture, the font label and the notes are also worded by language.
void WatermarkSettingsSection::setLanguage(AppLanguage language) {
    if (language == m_language) {
        return;
    }
    m_language = language;
    updateTexts();
    refreshImage();
    refreshText();
}

void WatermarkSettingsSection::chooseImageFile() {
    const QString message = m_language == AppLanguage::russian
                                ? QStringLiteral("Выберите изображение PNG, JPEG, TIFF или HEIC")
                                : QStringLiteral("Choose a PNG, JPEG, TIFF or HEIC image");
    // Calling an empty std::function throws, so a chooser that was not supplied ends the method
    // here.
    if (!m_choosers.chooseImage) {
        return;
    }
    // Passes the top-level window and not this panel, so the dialog is modal to the window the
    // user sees.
    const std::optional<QString> chosen = m_choosers.chooseImage(window(), message);
    // An empty path is treated like a cancel and leaves the present file in place.
    if (chosen && !chosen->isEmpty()) {
        m_settings.setImageWatermarkFile(*chosen);
    }
}

// Works like chooseImageFile, but gets a ready font source instead of a path, and the chooser
// takes no parent window.
void WatermarkSettingsSection::chooseFontFile() {
    const QString message =
        m_language == AppLanguage::russian
            ? QStringLiteral("Выберите файл шрифта для текстового водяного знака")
            : QStringLiteral("Choose a font file for the text watermark");
    if (!m_choosers.fonts.chooseFontFile) {
        return;
    }
    const std::optional<OverlayFontSource> chosen = m_choosers.fonts.chooseFontFile(message);
    if (chosen) {
        const OverlayFontSource font = *chosen;
        writeText([font](TextWatermarkSettings& s) { s.fontSource = font; });
    }
}

// Searching by object name skips the symbols, which are labels too. This relies on
// refreshImageNote deleting old lines at once: with a delayed deletion they would still be found
// here.
QStringList WatermarkSettingsSection::imageNoteTexts() const {
    QStringList texts;
    for (const QLabel* label : m_imageNote->findChildren<QLabel*>(QStringLiteral("noteText"))) {
        texts << label->text();
    }
    return texts;
}

// Sets the fixed captions only. The items of the menus and segments are left out because they read
// the same in every language.
void WatermarkSettingsSection::updateTexts() {
    const bool ru = m_language == AppLanguage::russian;
    // Picks one of two UTF-8 literals. Within this method the name hides QObject::tr, so no
    // translation files are involved.
    const auto tr = [ru](const char* english, const char* russian) {
        return QString::fromUtf8(ru ? russian : english);
    };
    m_imageSection->setTitle(tr("Image watermark", "Водяной знак — картинка"));
    m_imageEnabled->setTitle(tr("Show image watermark", "Показывать картинку"));
    m_fileRow->setTitle(tr("File", "Файл"));
    m_chooseImage->setText(tr("Choose…", "Выбрать…"));
    m_clearImage->setText(tr("Clear", "Убрать"));
    m_trim->setTitle(tr("Trim edges", "Обрезать поля"));
    m_trim->setFootnote(
        tr("Ignore the empty margins of the source file so the logo lands where you put it",
           "Игнорировать пустые поля исходника, чтобы логотип встал туда, куда поставлен"));
    m_blendRow->setTitle(tr("Blend", "Наложение"));
    m_imageScaleRow->setTitle(tr("Scaling", "Масштабирование"));
    m_imageSizeRow->setTitle(tr("Size", "Размер"));
    m_imageOpacityRow->setTitle(tr("Opacity", "Прозрачность"));
    m_imagePositionRow->setTitle(tr("Position", "Позиция"));
    m_imageMarginRow->setTitle(tr("Edge margin", "Отступ от края"));

    m_textSection->setTitle(tr("Text watermark", "Водяной знак — текст"));
    m_textEnabled->setTitle(tr("Show text watermark", "Показывать текст"));
    m_textRow->setTitle(tr("Text", "Текст"));
    // The tokens in braces are typed by the user as they stand, so they stay the same in both
    // languages.
    m_textRow->setFootnote(
        tr("{filename} and {date} are substituted", "{filename} и {date} подставляются"));
    m_fontRow->setTitle(tr("Font", "Шрифт"));
    m_systemFont->setText(tr("System font…", "Системный шрифт…"));
    m_fontFile->setText(tr("File…", "Файл…"));
    m_fontReset->setText(tr("Reset", "Сбросить"));
    m_weightRow->setTitle(tr("Weight", "Насыщенность"));
    m_textScaleRow->setTitle(tr("Scaling", "Масштабирование"));
    m_textSizeRow->setTitle(tr("Size", "Размер"));
    m_textColorRow->setTitle(tr("Color", "Цвет"));
    m_outline->setTitle(tr("Outline", "Обводка"));
    m_outlineColorRow->setTitle(tr("Outline color", "Цвет обводки"));
    m_outlineWidthRow->setTitle(tr("Outline width", "Толщина обводки"));
    m_textOpacityRow->setTitle(tr("Opacity", "Прозрачность"));
    m_textPositionRow->setTitle(tr("Position", "Позиция"));
    m_textMarginRow->setTitle(tr("Edge margin", "Отступ от края"));
}

// Shows the controller's picture settings in the controls. It can run at any time after
// construction, as it sets each control anew and depends on nothing left from an earlier run.
void WatermarkSettingsSection::refreshImage() {
    const ImageWatermarkSettings& s = m_imageController.settings();
    const bool hasFile = s.source.has_value();
    const bool ru = m_language == AppLanguage::russian;
    m_imageEnabled->setChecked(s.isEnabled);
    // Without a file the switch is dimmed but still shows its stored state: with isEnabled true
    // and no file it appears on, yet cannot be used, and the parameters are dimmed as well.
    m_imageEnabled->setEnabled(hasFile);
    m_imageFileName->setText(
        hasFile ? s.source->displayName
                : (ru ? QStringLiteral("Изображение не выбрано") : QStringLiteral("No image")));
    m_clearImage->setVisible(hasFile);
    m_imageParameters->setEnabled(s.isEnabled && hasFile);

    // In the other modes size, position and margin are dimmed but keep showing their stored
    // values, so going back to Manual brings them back unchanged.
    const bool manual = s.scaleMode == WatermarkScaleMode::manual;
    m_trim->setChecked(s.trimsEdges);
    showInMenu(m_blend, s.blendMode);
    showInMenu(m_imageScale, s.scaleMode);
    m_imageSize->setSteppedValue(s.sizePercent);
    m_imageSizeRow->setValue(percentText(s.sizePercent));
    m_imageSizeRow->setEnabled(manual);
    m_imageOpacity->setSteppedValue(s.opacity);
    m_imageOpacityRow->setValue(SettingsFormat::percent(s.opacity));
    m_imagePosition->setCurrentIndex(positionIndex(s.position));
    m_imagePositionRow->setEnabled(manual);
    m_imageMargin->setSteppedValue(s.marginPercent);
    m_imageMarginRow->setValue(percentText(s.marginPercent));
    m_imageMarginRow->setEnabled(manual);
    // The hints depend on the blend mode and trimming as well as on the image.
    refreshImageNote();
}

// Throws away the old lines and builds new ones from the status and the settings, so no line can
// linger from an earlier state or language.
void WatermarkSettingsSection::refreshImageNote() {
    // takeAt only detaches an item and leaves both it and its widget to the caller. The widget
    // must go first, since it is reached through the item. An empty layout returns null, which
    // ends the loop.
    while (QLayoutItem* item = m_imageNoteLines->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const ImageWatermarkStatus& status = m_imageController.status();
    const ImageWatermarkSettings& s = m_imageController.settings();
    const bool ru = m_language == AppLanguage::russian;
    const QString info = QStringLiteral("info.circle.fill");
    switch (status.kind) {
    case ImageWatermarkStatus::Kind::noImage:
        break;
    case ImageWatermarkStatus::Kind::failed:
        // A failure that carries no error adds no line, and the note is then hidden.
        if (status.error) {
            m_imageNoteLines->addWidget(
                noteRow(ru ? status.error->russianMessage() : status.error->englishMessage(),
                        QStringLiteral("exclamationmark.triangle.fill"), ChromeColors::orange()));
        }
        break;
    case ImageWatermarkStatus::Kind::ready:
        // With normal blending an opaque picture covers the video with its whole rectangle.
        // Multiply makes a white background disappear and Screen a black one, so the hint is
        // dropped as soon as another mode is chosen.
        if (!status.hasTransparency && s.blendMode == OverlayBlendMode::normal) {
            m_imageNoteLines->addWidget(
                noteRow(ru ? QStringLiteral("Нет прозрачности — попробуйте Multiply или Screen")
                           : QStringLiteral("No transparency — try Multiply or Screen"),
                        info, std::nullopt));
        }
        // Shown only while trimming is asked for but not possible. Both hints can appear together,
        // in this order.
        if (!status.canTrim && s.trimsEdges) {
            m_imageNoteLines->addWidget(
                noteRow(ru ? QStringLiteral("Фон неоднородный — поля оставлены как есть")
                           : QStringLiteral("Background is not uniform — edges kept as they are"),
                        info, std::nullopt));
        }
        break;
    }
    // With no line added the whole stack is hidden, so no empty row remains.
    m_imageNote->setVisible(m_imageNoteLines->count() > 0);
}

// Shows the controller's text settings in the controls. It also runs while the user is typing, so
// it must not disturb the editor.
void WatermarkSettingsSection::refreshText() {
    const TextWatermarkSettings& s = m_textController.settings();
    const bool ru = m_language == AppLanguage::russian;
    m_textEnabled->setChecked(s.isEnabled);
    // Set only when it differs, so that typing keeps its cursor and selection.
    if (typedText(*m_textEditor) != s.text) {
        // setPlainText would otherwise emit textChanged, and its handler would write to the
        // settings in the middle of this refresh.
        const QSignalBlocker block(m_textEditor);
        m_textEditor->setPlainText(s.text);
        // New plain text puts the cursor at the start; moved to the end, it lets typing carry on
        // after the text.
        m_textEditor->moveCursor(QTextCursor::End);
    }
    const QString& resolved = m_textController.resolvedText();
    m_resolved->setText(resolved);
    // The footnote appears only if substitution changed something: "Hello" resolves to itself and
    // hides it, while a replaced "{date}" shows it.
    m_resolved->setVisible(resolved != s.text);
    // The editor is not part of this group, so the text can be written before the watermark is
    // switched on.
    m_textParameters->setEnabled(s.isEnabled);

    QString fontLabel;
    // Three cases: no source is the system font, an installed font is shown by its PostScript
    // name, and what remains is a font from a file.
    if (!s.fontSource) {
        fontLabel = ru ? QStringLiteral("Системный") : QStringLiteral("System");
    } else if (const OverlayFontSource::System* system = s.fontSource->asSystem()) {
        fontLabel = system->postScriptName;
    } else {
        fontLabel = QStringLiteral("File");
    }
    m_fontName->setText(fontLabel);
    m_fontReset->setVisible(s.fontSource.has_value());
    showInMenu(m_weight, s.weight);
    showInMenu(m_textScale, s.scaleMode);
    // As for the picture, size, position and margin can be changed in Manual alone; the other
    // controls do not depend on the mode.
    const bool manual = s.scaleMode == TextWatermarkScaleMode::manual;
    m_textSize->setSteppedValue(s.sizePercent);
    m_textSizeRow->setValue(percentText(s.sizePercent));
    m_textSizeRow->setEnabled(manual);
    m_textColor->setColor(s.color.toColor());
    m_outline->setChecked(s.hasOutline);
    // Dims the colour and width without changing them, so switching the outline on again finds the
    // old values.
    m_outlineRows->setEnabled(s.hasOutline);
    m_outlineColor->setColor(s.outlineColor.toColor());
    m_outlineWidth->setSteppedValue(s.outlineWidth);
    // One decimal is enough for the slider's steps of 0.5.
    m_outlineWidthRow->setValue(SettingsFormat::decimal(s.outlineWidth, 1));
    m_textOpacity->setSteppedValue(s.opacity);
    m_textOpacityRow->setValue(SettingsFormat::percent(s.opacity));
    m_textPosition->setCurrentIndex(positionIndex(s.position));
    m_textPositionRow->setEnabled(manual);
    m_textMargin->setSteppedValue(s.marginPercent);
    m_textMarginRow->setValue(percentText(s.marginPercent));
    m_textMarginRow->setEnabled(manual);
}
