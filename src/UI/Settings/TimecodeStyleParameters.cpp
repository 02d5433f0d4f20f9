/*
 * Assembles one block of rows per overlay style from a few add functions, each of which builds a
 * control and registers how to fill and title it. A control's handler wraps the new value in a
 * small edit and passes it to write(), which hands it to the settings service. On the controller's
 * settingsChanged, refresh() runs the stored readers over one copy of the settings, and that is
 * how a row gets its value. A language change runs the stored titlers and then the readers again.
 * A field accessor, a plain function from the settings to one member, serves both directions, so a
 * row reads and writes the same field.
 */
#include "UI/Settings/TimecodeStyleParameters.h"

#include "Model/SettingsService.h"
#include "Overlay/TimecodeOverlayController.h"
#include "UI/Kit/ColorWell.h"
#include "UI/Kit/SettingFileName.h"
#include "UI/Kit/SteppedSlider.h"
#include "UI/Settings/OverlayFontPicker.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsFormat.h"
#include "UI/Settings/SettingsMetrics.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QVBoxLayout>

namespace {

// Both texts arrive as narrow strings and are decoded as UTF-8, which the Cyrillic ones need.
QString pick(bool russian, const char* english, const char* russianText) {
    return QString::fromUtf8(russian ? russianText : english);
}

// The order here is the order of the menu's items. A weight missing from the table could be
// neither chosen nor shown as current.
constexpr std::array<std::pair<BurnInWeight, const char*>, 5> burnInWeights{{
    {BurnInWeight::ultraLight, "Ultra Light"},
    {BurnInWeight::light, "Light"},
    {BurnInWeight::regular, "Regular"},
    {BurnInWeight::medium, "Medium"},
    {BurnInWeight::bold, "Bold"},
}};

constexpr std::array<std::pair<OverlayFontWeight, const char*>, 4> fontWeights{{
    {OverlayFontWeight::regular, "Regular"},
    {OverlayFontWeight::semibold, "Semibold"},
    {OverlayFontWeight::bold, "Bold"},
    {OverlayFontWeight::black, "Black"},
}};

} // namespace

// The two choosers report differently: the panel calls back with each font, possibly long after
// this call, while the file chooser returns its answer directly.
TimecodeStyleParameters::FontChoosers TimecodeStyleParameters::FontChoosers::dialogs() {
    return {
        [](const std::optional<OverlayFontSource>& current,
           std::function<void(const OverlayFontSource&)> onChange) {
            OverlayFontPicker::presentSystemFontPanel(current, std::move(onChange));
        },
        [](const QString& message) { return OverlayFontPicker::chooseFontFile(message); },
    };
}

// The order of the add calls is the order of the rows within a block. The accessor lambdas capture
// nothing, which is what lets them convert to the plain function pointers that Field stands for; a
// capturing lambda would not compile here.
TimecodeStyleParameters::TimecodeStyleParameters(SettingsService& settings,
                                                 TimecodeOverlayController& controller,
                                                 AppLanguage language, FontChoosers choosers,
                                                 QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_controller(controller)
    , m_language(language)
    , m_choosers(std::move(choosers)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    QVBoxLayout* classic = makeBlock(TimecodeOverlayStyle::classic);
    addToggle(classic, "classic.isInverted", "Invert", "Инверсия",
              [](TimecodeOverlaySettings& s) -> bool& { return s.classic.isInverted; });
    addToggle(classic, "classic.showsPlate", "Plate", "Подложка",
              [](TimecodeOverlaySettings& s) -> bool& { return s.classic.showsPlate; });

    QVBoxLayout* mono = makeBlock(TimecodeOverlayStyle::mono);
    addColor(mono, "mono.textColor", "Text color", "Цвет цифр",
             [](TimecodeOverlaySettings& s) -> RGBAColor& { return s.mono.textColor; });
    addToggle(mono, "mono.hasOutline", "Outline", "Обводка",
              [](TimecodeOverlaySettings& s) -> bool& { return s.mono.hasOutline; });
    // The two outline rows get a container of their own so that they can be disabled together
    // while the rest of the block stays usable.
    auto* outline = new QWidget;
    outline->setObjectName(QStringLiteral("mono.outlineRows"));
    auto* outlineRows = new QVBoxLayout(outline);
    outlineRows->setContentsMargins(0, 0, 0, 0);
    outlineRows->setSpacing(12);
    mono->addWidget(outline);
    addColor(outlineRows, "mono.outlineColor", "Outline color", "Цвет обводки",
             [](TimecodeOverlaySettings& s) -> RGBAColor& { return s.mono.outlineColor; });
    // The last number is the count of decimals shown. It has to fit the step: 0.5 needs one place,
    // while the steps of 0.05 and 0.01 below need two, or neighbouring values would read the same.
    addSlider(outlineRows, "mono.outlineWidth", "Outline width", "Толщина обводки", 0, 5, 0.5, 1,
              [](TimecodeOverlaySettings& s) -> double& { return s.mono.outlineWidth; });
    // A reader need not belong to a single control. This one makes the outline rows follow the
    // outline switch; with the outline off they are disabled but still filled by their own
    // readers.
    m_readers.push_back(
        [outline](TimecodeOverlaySettings& s) { outline->setEnabled(s.mono.hasOutline); });

    QVBoxLayout* led = makeBlock(TimecodeOverlayStyle::led);
    addColor(led, "led.indicatorColor", "Indicator color", "Цвет индикатора",
             [](TimecodeOverlaySettings& s) -> RGBAColor& { return s.led.indicatorColor; });
    addSlider(led, "led.glow", "Glow", "Свечение", 0, 2, 0.05, 2,
              [](TimecodeOverlaySettings& s) -> double& { return s.led.glow; });
    addSlider(led, "led.ghostOpacity", "Unlit segments", "Погасшие сегменты", 0, 0.3, 0.01, 2,
              [](TimecodeOverlaySettings& s) -> double& { return s.led.ghostOpacity; });
    addToggle(led, "led.isSlanted", "Slanted digits", "Наклон цифр",
              [](TimecodeOverlaySettings& s) -> bool& { return s.led.isSlanted; });

    QVBoxLayout* burnIn = makeBlock(TimecodeOverlayStyle::burnIn);
    // The unary plus turns the lambda into a function pointer before the call. addMenu() is a
    // template that deduces Enum from this argument too, and deduction does not look through a
    // lambda's conversion, so without the plus the call would not compile.
    addMenu(
        burnIn, "burnIn.weight", "Line weight", "Толщина линий", burnInWeights,
        +[](TimecodeOverlaySettings& s) -> BurnInWeight& { return s.burnIn.weight; });
    addSlider(burnIn, "burnIn.intensity", "Burn intensity", "Яркость выжигания", 0.3, 1.6, 0.05, 2,
              [](TimecodeOverlaySettings& s) -> double& { return s.burnIn.intensity; });
    addSlider(burnIn, "burnIn.warmth", "Halo warmth", "Теплота ореола", 0, 1.5, 0.05, 2,
              [](TimecodeOverlaySettings& s) -> double& { return s.burnIn.warmth; });

    QVBoxLayout* nixie = makeBlock(TimecodeOverlayStyle::nixie);
    addColor(nixie, "nixie.dischargeColor", "Discharge color", "Цвет разряда",
             [](TimecodeOverlaySettings& s) -> RGBAColor& { return s.nixie.dischargeColor; });
    addSlider(nixie, "nixie.glow", "Glow", "Свечение", 0, 2, 0.05, 2,
              [](TimecodeOverlaySettings& s) -> double& { return s.nixie.glow; });
    addSlider(nixie, "nixie.filamentThickness", "Filament thickness", "Толщина нити", 0.5, 1.8,
              0.05, 2,
              [](TimecodeOverlaySettings& s) -> double& { return s.nixie.filamentThickness; });
    addToggle(nixie, "nixie.showsCathodes", "Unlit cathodes", "Негорящие катоды",
              [](TimecodeOverlaySettings& s) -> bool& { return s.nixie.showsCathodes; });
    addToggle(nixie, "nixie.showsMesh", "Mesh", "Сетка",
              [](TimecodeOverlaySettings& s) -> bool& { return s.nixie.showsMesh; });
    addToggle(nixie, "nixie.showsTubes", "Tubes", "Колбы",
              [](TimecodeOverlaySettings& s) -> bool& { return s.nixie.showsTubes; });
    addToggle(nixie, "nixie.showsDepth", "Digit depth", "Разная глубина",
              [](TimecodeOverlaySettings& s) -> bool& { return s.nixie.showsDepth; });

    QVBoxLayout* custom = makeBlock(TimecodeOverlayStyle::custom);
    addFontSource(custom);
    addMenu(
        custom, "custom.weight", "Weight", "Насыщенность", fontWeights,
        +[](TimecodeOverlaySettings& s) -> OverlayFontWeight& { return s.custom.weight; });
    addColor(custom, "custom.textColor", "Text color", "Цвет цифр",
             [](TimecodeOverlaySettings& s) -> RGBAColor& { return s.custom.textColor; });
    addColor(custom, "custom.strokeColor", "Outline color", "Цвет обводки",
             [](TimecodeOverlaySettings& s) -> RGBAColor& { return s.custom.strokeColor; });
    addSlider(custom, "custom.strokeWidth", "Outline width", "Толщина обводки", 0, 5, 0.5, 1,
              [](TimecodeOverlaySettings& s) -> double& { return s.custom.strokeWidth; });
    addSlider(custom, "custom.glow", "Glow", "Свечение", 0, 2, 0.05, 2,
              [](TimecodeOverlaySettings& s) -> double& { return s.custom.glow; });
    addToggle(custom, "custom.hasShadow", "Shadow", "Тень",
              [](TimecodeOverlaySettings& s) -> bool& { return s.custom.hasShadow; });

    // The map yields the blocks in the order of the enum's values. That order is not visible,
    // because one block at most is shown at a time.
    for (const auto& [style, block] : m_blocks) {
        layout->addWidget(block);
    }
    // Hidden widgets take no room in a layout, so the form is as tall as the current block needs.
    // Readers of hidden blocks still run, so a block is up to date when its style is chosen.
    m_readers.push_back([this](TimecodeOverlaySettings& s) {
        for (const auto& [style, block] : m_blocks) {
            block->setVisible(style == s.style);
        }
    });

    connect(&m_controller, &TimecodeOverlayController::settingsChanged, this,
            &TimecodeStyleParameters::refresh);
    // These come after all the add calls because they walk the lists of titlers and readers that
    // those calls fill.
    updateTexts();
    refresh();
}

void TimecodeStyleParameters::setLanguage(AppLanguage language) {
    if (language == m_language) {
        return;
    }
    // The language must be stored before updateTexts(), which reads it from the member, as does
    // the reader for the font's name.
    m_language = language;
    updateTexts();
}

// Creates the empty block for a style and returns its layout for the add functions to fill. Call
// it once per style: a second call would replace the block in m_blocks, and the first would never
// be laid out or hidden.
QVBoxLayout* TimecodeStyleParameters::makeBlock(TimecodeOverlayStyle style) {
    auto* block = new QWidget(this);
    block->setObjectName(TimecodeOverlayStyles::texts.text(style));
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(12);
    m_blocks[style] = block;
    return layout;
}

// The model for the other add functions: a handler that writes the field, a reader that shows it
// and a titler that names it. The titler keeps the english and russian pointers rather than
// copies, so pass string literals or other text that outlives the form.
void TimecodeStyleParameters::addToggle(QVBoxLayout* block, const char* name, const char* english,
                                        const char* russian, Field<bool> field) {
    auto* toggle = new SettingToggle(QString());
    toggle->setObjectName(QString::fromUtf8(name));
    block->addWidget(toggle);
    connect(toggle, &SettingToggle::toggled, this, [this, field](bool on) {
        // The edit captures the accessor and the new value by copy, so it depends on neither the
        // toggle nor this call's locals.
        write([field, on](TimecodeOverlaySettings& s) { field(s) = on; });
    });
    // The toggle is captured as a raw pointer. It is a child of the form through its block, so it
    // lives until the form's own destruction.
    m_readers.push_back(
        [toggle, field](TimecodeOverlaySettings& s) { toggle->setChecked(field(s)); });
    m_titlers.push_back(
        [toggle, english, russian](bool ru) { toggle->setTitle(pick(ru, english, russian)); });
}

// The object name goes to the row, not to the color well inside it, so a lookup by name finds the
// SettingRow.
void TimecodeStyleParameters::addColor(QVBoxLayout* block, const char* name, const char* english,
                                       const char* russian, Field<RGBAColor> field) {
    auto* well = new ColorWell;
    auto* row = new SettingRow(QString(), well);
    row->setObjectName(QString::fromUtf8(name));
    block->addWidget(row);
    connect(well, &ColorWell::colorPicked, this, [this, field](const QColor& color) {
        // The conversion happens once, before the edit is made; the reader below converts the
        // other way, from the stored RGBAColor to the well's QColor.
        const RGBAColor picked = RGBAColor::fromColor(color);
        write([field, picked](TimecodeOverlaySettings& s) { field(s) = picked; });
    });
    m_readers.push_back(
        [well, field](TimecodeOverlaySettings& s) { well->setColor(field(s).toColor()); });
    m_titlers.push_back(
        [row, english, russian](bool ru) { row->setTitle(pick(ru, english, russian)); });
}

// The range and step belong to the slider, while places affects only the text beside it and not
// the value written.
void TimecodeStyleParameters::addSlider(QVBoxLayout* block, const char* name, const char* english,
                                        const char* russian, double minimum, double maximum,
                                        double step, int places, Field<double> field) {
    auto* slider = new SteppedSlider(minimum, maximum, step);
    auto* row = new SettingRow(QString(), slider);
    row->setObjectName(QString::fromUtf8(name));
    block->addWidget(row);
    connect(slider, &SteppedSlider::valueStepped, this, [this, field](double value) {
        write([field, value](TimecodeOverlaySettings& s) { field(s) = value; });
    });
    // Slider and text are filled from the same field in one reader, so a step's new number appears
    // once the settings come back from the controller.
    m_readers.push_back([slider, row, field, places](TimecodeOverlaySettings& s) {
        slider->setSteppedValue(field(s));
        row->setValue(SettingsFormat::decimal(field(s), places));
    });
    m_titlers.push_back(
        [row, english, russian](bool ru) { row->setTitle(pick(ru, english, russian)); });
}

// Enum and Count are deduced from the table and the accessor, so a table of one enum cannot be
// paired with a field of another.
template <class Enum, size_t Count>
void TimecodeStyleParameters::addMenu(QVBoxLayout* block, const char* name, const char* english,
                                      const char* russian,
                                      const std::array<std::pair<Enum, const char*>, Count>& items,
                                      Field<Enum> field) {
    auto* menu = new QComboBox;
    // The names are the same in both languages.
    for (const auto& [value, title] : items) {
        // The item's data is the enum's own number, not its place in the table: in the line weight
        // menu index 3 comes back as medium whatever number that enumerator has.
        menu->addItem(QString::fromUtf8(title), static_cast<int>(value));
    }
    auto* row = new SettingRow(QString(), menu);
    row->setObjectName(QString::fromUtf8(name));
    block->addWidget(row);
    // activated reports the user's choices only, so filling the menu from the reader does not
    // cause a write.
    connect(menu, &QComboBox::activated, this, [this, menu, field](int index) {
        const auto value = static_cast<Enum>(menu->itemData(index).toInt());
        write([field, value](TimecodeOverlaySettings& s) { field(s) = value; });
    });
    m_readers.push_back([menu, field](TimecodeOverlaySettings& s) {
        // Silences currentIndexChanged while the stored value is selected. If findData() finds no
        // match it returns -1, which leaves the menu with nothing selected.
        const QSignalBlocker block(menu);
        menu->setCurrentIndex(menu->findData(static_cast<int>(field(s))));
    });
    m_titlers.push_back(
        [row, english, russian](bool ru) { row->setTitle(pick(ru, english, russian)); });
}

// Unlike the other rows this one has several controls for one optional field, so they are kept as
// members for the reader, the titler and the public getters to reach.
void TimecodeStyleParameters::addFontSource(QVBoxLayout* block) {
    auto* controls = new QWidget;
    auto* stack = new QVBoxLayout(controls);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(4);
    m_fontName = new SettingFileName(QString(), SettingsMetrics::labelFont());
    stack->addWidget(m_fontName);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(6);
    m_systemFont = new QPushButton;
    m_fontFile = new QPushButton;
    m_fontReset = new QPushButton;
    buttons->addWidget(m_systemFont);
    buttons->addWidget(m_fontFile);
    buttons->addWidget(m_fontReset);
    buttons->addStretch(1);
    stack->addLayout(buttons);
    auto* row = new SettingRow(QString(), controls);
    row->setObjectName(QStringLiteral("custom.fontSource"));
    block->addWidget(row);

    connect(m_systemFont, &QPushButton::clicked, this, [this] {
        // The dialog stays open and reports every face picked in it; it may outlive this form.
        QPointer<TimecodeStyleParameters> self(this);
        // The current source is passed so the panel can start from it, and it is empty when no
        // font has been chosen.
        m_choosers.presentSystemFontPanel(
            m_controller.settings().custom.fontSource, [self](const OverlayFontSource& font) {
                // A QPointer turns null when its object is destroyed, so a font picked after the
                // form has gone is dropped. Capturing this instead would leave a dangling pointer.
                if (self) {
                    self->write([font](TimecodeOverlaySettings& s) { s.custom.fontSource = font; });
                }
            });
    });
    connect(m_fontFile, &QPushButton::clicked, this, &TimecodeStyleParameters::chooseFontFile);
    // An empty source is how the settings express the default font, so resetting the optional is
    // the whole operation; the reader then shows "System" and hides this button.
    connect(m_fontReset, &QPushButton::clicked, this,
            [this] { write([](TimecodeOverlaySettings& s) { s.custom.fontSource.reset(); }); });
    m_readers.push_back([this](TimecodeOverlaySettings& s) {
        const bool ru = m_language == AppLanguage::russian;
        const std::optional<OverlayFontSource>& source = s.custom.fontSource;
        QString name;
        // Three cases: no source shows the default's name in the form's language, a system font
        // shows its PostScript name, and a remaining source shows the word "File".
        if (!source) {
            name = ru ? QStringLiteral("Системный") : QStringLiteral("System");
        } else if (const OverlayFontSource::System* system = source->asSystem()) {
            name = system->postScriptName;
        } else {
            name = QStringLiteral("File");
        }
        m_fontName->setText(name);
        // The button is offered only while there is a chosen font to discard.
        m_fontReset->setVisible(source.has_value());
    });
    m_titlers.push_back([this, row](bool ru) {
        row->setTitle(ru ? QStringLiteral("Шрифт") : QStringLiteral("Font"));
        m_systemFont->setText(ru ? QStringLiteral("Системный шрифт…")
                                 : QStringLiteral("System font…"));
        m_fontFile->setText(ru ? QStringLiteral("Файл…") : QStringLiteral("File…"));
        m_fontReset->setText(ru ? QStringLiteral("Сбросить") : QStringLiteral("Reset"));
    });
}

void TimecodeStyleParameters::chooseFontFile() {
    const QString message =
        m_language == AppLanguage::russian
            ? QStringLiteral("Выберите файл шрифта для стиля Custom")
            : QStringLiteral("Choose a font file for the Custom timecode style");
    // The chooser answers before this call returns, so no guard on the form's lifetime is used
    // here, unlike with the font panel.
    const std::optional<OverlayFontSource> chosen = m_choosers.chooseFontFile(message);
    if (!chosen) {
        return;
    }
    // The edit refers to the local chosen instead of copying it, so it must be applied before
    // write() returns and must not be kept for later.
    write([&](TimecodeOverlaySettings& s) { s.custom.fontSource = *chosen; });
}

// The one way out for this form's changes. An edit touches a single field of the settings it is
// given, leaving the other fields and styles alone. No control is updated here; that happens in
// refresh().
void TimecodeStyleParameters::write(const Edit& edit) {
    m_settings.updateTimecodeOverlaySettings(edit);
}

void TimecodeStyleParameters::refresh() {
    // The accessors return non-const references, so the readers need settings they could modify.
    // The copy provides that without exposing the controller's own, and gives all the readers the
    // same snapshot.
    TimecodeOverlaySettings settings = m_controller.settings();
    for (const auto& read : m_readers) {
        read(settings);
    }
}

void TimecodeStyleParameters::updateTexts() {
    const bool ru = m_language == AppLanguage::russian;
    for (const auto& title : m_titlers) {
        title(ru);
    }
    // The font's name "System" is in the form's language.
    refresh();
}
