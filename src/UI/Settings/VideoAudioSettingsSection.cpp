/*
 * Builds a fixed-width panel with a master switch above the mute, scrub and volume rows. Each
 * control sends its one new value to the settings service, and refresh() fills the whole panel
 * again when the service emits videoAudioSettingsChanged. The language is read once, in the
 * constructor, so the texts stay as they are for the panel's lifetime.
 */
#include "UI/Settings/VideoAudioSettingsSection.h"

#include "Model/SettingsService.h"
#include "UI/Kit/SteppedSlider.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsFormat.h"
#include "UI/Settings/SettingsMetrics.h"

#include <QFrame>
#include <QLabel>
#include <QVBoxLayout>

namespace {

// Fine enough that a drag reads as continuous.
constexpr double audioSliderResolution = 0.001;

} // namespace

// The volume slider runs from 0 to 1 in steps of 0.001, so a full drag covers a thousand steps,
// each able to send an update.
VideoAudioSettingsSection::VideoAudioSettingsSection(SettingsService& settings,
                                                     AppLanguage language, QWidget* parent)
    : QWidget(parent)
    , m_settings(settings)
    , m_title(new QLabel)
    , m_enabled(new SettingToggle(QString()))
    , m_rows(new QWidget)
    , m_mute(new SettingToggle(QString()))
    , m_scrub(new SettingToggle(QString()))
    , m_volume(new SteppedSlider(0, 1, audioSliderResolution))
    , m_volumeRow(new SettingRow(QString(), m_volume)) {
    const bool ru = language == AppLanguage::russian;
    setFixedWidth(panelWidth);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(16, 16, 16, 16);
    layout->setSpacing(12);

    m_title->setText(ru ? QStringLiteral("Звук видео") : QStringLiteral("Video Audio"));
    m_title->setFont(SettingsMetrics::sectionTitleFont());
    // The panel's width is fixed, so a title too long for it has to wrap onto another line.
    m_title->setWordWrap(true);
    layout->addWidget(m_title);
    auto* divider = new QFrame;
    divider->setFrameShape(QFrame::HLine);
    divider->setFrameShadow(QFrame::Sunken);
    layout->addWidget(divider);

    m_enabled->setTitle(ru ? QStringLiteral("Включить звук видео")
                           : QStringLiteral("Enable video audio"));
    m_mute->setTitle(ru ? QStringLiteral("Без звука") : QStringLiteral("Mute"));
    m_scrub->setTitle(ru ? QStringLiteral("Звук при скраббинге")
                         : QStringLiteral("Audio during scrub"));
    m_scrub->setFootnote(
        ru ? QStringLiteral("Разрешить короткое прослушивание при перемещении по таймлайну "
                            "DAW")
           : QStringLiteral("Allow short audio previews while positioning the DAW's timeline"));
    m_volumeRow->setTitle(ru ? QStringLiteral("Громкость") : QStringLiteral("Volume"));
    layout->addWidget(m_enabled);
    // These rows sit in their own container, apart from the master switch, so that they can be
    // disabled as a group.
    auto* rows = new QVBoxLayout(m_rows);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(12);
    rows->addWidget(m_mute);
    rows->addWidget(m_scrub);
    rows->addWidget(m_volumeRow);
    layout->addWidget(m_rows);

    // The arguments are, in order, enabled, muted, volume and scrub. Each handler fills in its own
    // and passes nullopt for the three it has no value for.
    connect(m_enabled, &SettingToggle::toggled, this, [this](bool on) {
        m_settings.updateVideoAudioSettings(on, std::nullopt, std::nullopt, std::nullopt);
    });
    connect(m_mute, &SettingToggle::toggled, this, [this](bool on) {
        m_settings.updateVideoAudioSettings(std::nullopt, on, std::nullopt, std::nullopt);
    });
    // Scrub is the last argument although its row comes before the volume's; the order of the call
    // is not that of the panel.
    connect(m_scrub, &SettingToggle::toggled, this, [this](bool on) {
        m_settings.updateVideoAudioSettings(std::nullopt, std::nullopt, std::nullopt, on);
    });
    connect(m_volume, &SteppedSlider::valueStepped, this, [this](double volume) {
        m_settings.updateVideoAudioSettings(std::nullopt, std::nullopt, volume, std::nullopt);
    });
    connect(&m_settings, &SettingsService::videoAudioSettingsChanged, this,
            &VideoAudioSettingsSection::refresh);
    // The signal covers later changes only, so the first values are read here.
    refresh();
}

void VideoAudioSettingsSection::refresh() {
    const VideoAudioSettings& settings = m_settings.videoAudioSettings();
    m_enabled->setChecked(settings.isEnabled);
    // The rows are disabled with the master switch off, yet the lines below still fill them, so
    // their stored values stay visible.
    m_rows->setEnabled(settings.isEnabled);
    m_mute->setChecked(settings.isMuted);
    m_scrub->setChecked(settings.playsDuringScrub);
    // Slider and text both come from the stored fraction: the slider takes it as it is, the row
    // shows it as a percentage.
    m_volume->setSteppedValue(settings.volume);
    m_volumeRow->setValue(SettingsFormat::percent(settings.volume));
}
