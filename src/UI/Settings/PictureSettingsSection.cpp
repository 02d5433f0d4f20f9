/*
 * Shows three picture adjustments as sliders with value texts and forwards each slider step to the
 * settings service. The way back is separate: the service's pictureAdjustmentsChanged signal runs
 * refresh(), which sets the sliders, the texts and the Reset button from the service's values.
 * Reset and changes made elsewhere therefore reach the panel by the same path as a drag.
 */
#include "UI/Settings/PictureSettingsSection.h"

#include "Model/SettingsService.h"
#include "UI/Kit/SteppedSlider.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingsFormat.h"
#include "UI/Settings/SettingsMetrics.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// Fine enough that a drag reads as continuous: a thousandth is well below a visible change.
constexpr double sliderResolution = 0.001;

} // namespace

// The language is read here once and not kept, so the texts stay as built and another language
// takes a new panel. The settings service is held by reference and must outlive the panel.
PictureSettingsSection::PictureSettingsSection(SettingsService& settings, AppLanguage language,
                                               QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_title(new QLabel)
    , m_reset(new QPushButton)
    , m_brightness(new SteppedSlider(PictureAdjustments::minimumBrightness,
                                     PictureAdjustments::maximumBrightness, sliderResolution))
    , m_brightnessRow(new SettingRow(QString(), m_brightness))
    , m_contrast(new SteppedSlider(PictureAdjustments::minimumContrast,
                                   PictureAdjustments::maximumContrast, sliderResolution))
    , m_contrastRow(new SettingRow(QString(), m_contrast))
    , m_saturation(new SteppedSlider(PictureAdjustments::minimumSaturation,
                                     PictureAdjustments::maximumSaturation, sliderResolution))
    , m_saturationRow(new SettingRow(QString(), m_saturation)) {
    const bool ru = language == AppLanguage::russian;
    setFixedWidth(panelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    auto* header = new QHBoxLayout;
    m_title->setText(ru ? QStringLiteral("Настройки изображения")
                        : QStringLiteral("Picture Controls"));
    m_title->setFont(SettingsMetrics::sectionTitleFont());
    m_title->setWordWrap(true);
    m_reset->setText(ru ? QStringLiteral("Сбросить") : QStringLiteral("Reset"));
    // Stretch 1 gives the title all the spare width, so Reset keeps its own size at the trailing
    // edge and a long title wraps beside it.
    header->addWidget(m_title, 1, Qt::AlignBaseline);
    header->addSpacing(8);
    header->addWidget(m_reset, 0, Qt::AlignBaseline);
    layout->addLayout(header);

    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    m_brightnessRow->setTitle(ru ? QStringLiteral("Яркость") : QStringLiteral("Brightness"));
    m_contrastRow->setTitle(ru ? QStringLiteral("Контрастность") : QStringLiteral("Contrast"));
    m_saturationRow->setTitle(ru ? QStringLiteral("Насыщенность") : QStringLiteral("Saturation"));
    layout->addWidget(m_brightnessRow);
    layout->addWidget(m_contrastRow);
    layout->addWidget(m_saturationRow);

    connect(m_reset, &QPushButton::clicked, &m_settings, &SettingsService::resetPictureAdjustments);
    // Each slider hands over its own value and passes none for the other two, so a drag does not
    // write back values it merely shows.
    connect(m_brightness, &SteppedSlider::valueStepped, this, [this](double value) {
        m_settings.updatePictureAdjustments(value, std::nullopt, std::nullopt);
    });
    connect(m_contrast, &SteppedSlider::valueStepped, this, [this](double value) {
        m_settings.updatePictureAdjustments(std::nullopt, value, std::nullopt);
    });
    connect(m_saturation, &SteppedSlider::valueStepped, this, [this](double value) {
        m_settings.updatePictureAdjustments(std::nullopt, std::nullopt, value);
    });
    connect(&m_settings, &SettingsService::pictureAdjustmentsChanged, this,
            &PictureSettingsSection::refresh);
    // The signal reports later changes only, so the starting values are fetched by hand.
    refresh();
}

void PictureSettingsSection::refresh() {
    const PictureAdjustments& adjustments = m_settings.pictureAdjustments();
    m_brightness->setSteppedValue(adjustments.brightness);
    // Only the text is doubled: a brightness of 0.25 is set on the slider as 0.25 but goes to
    // signedPercent() as 0.5. Contrast and saturation are passed to percent() unscaled.
    m_brightnessRow->setValue(SettingsFormat::signedPercent(2 * adjustments.brightness));
    m_contrast->setSteppedValue(adjustments.contrast);
    m_contrastRow->setValue(SettingsFormat::percent(adjustments.contrast));
    m_saturation->setSteppedValue(adjustments.saturation);
    m_saturationRow->setValue(SettingsFormat::percent(adjustments.saturation));
    m_reset->setEnabled(!adjustments.isIdentity());
}
