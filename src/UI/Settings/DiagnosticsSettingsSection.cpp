/*
 * Builds the Diagnostics tab from three sections and keeps it in step with the services it is
 * given. Clicks go straight to a service, and the widgets are refreshed from the services' change
 * signals, so the services hold the state and the view holds only its language. Each update method
 * reads the current service values afresh instead of taking them from the signal. The live panel
 * is refreshed only while logging is on, and its texts pass through one setter that drops equal
 * ones.
 */
#include "UI/Settings/DiagnosticsSettingsSection.h"

#include "Model/DawInputService.h"
#include "Model/MainWindowService.h"
#include "Model/SettingsService.h"
#include "Model/TimelineEditorService.h"
#include "Platform/NumberText.h"
#include "UI/Settings/SettingRow.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/SettingsMetrics.h"
#include "UI/Settings/SettingsSection.h"

#include <QFontDatabase>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The panel's plate: a rounded rectangle of the text colour at 6 %.
class LivePanel : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // Read from the palette at each paint, so a changed theme needs no stored colour to be
        // refreshed.
        QColor fill = palette().color(QPalette::WindowText);
        fill.setAlphaF(0.06F);
        QPainterPath plate;
        plate.addRoundedRect(QRectF(rect()), 7, 7);
        painter.fillPath(plate, fill);
    }
};

} // namespace

// The Services struct is copied, but its members are references, so the four services must outlive
// their use here. Members are built in the order of their declaration in the class: each button
// must stay declared before the row that takes it. Titles start empty and are filled by
// updateTexts at the end.
DiagnosticsSettingsSection::DiagnosticsSettingsSection(Services services, AppLanguage language,
                                                       QWidget* parent)
    : QWidget(parent)
    , m_services(services)
    , m_language(language)
    , m_diagnostics(new SettingsSection(QString(), this))
    , m_playback(new SettingsSection(QString(), this))
    , m_logFile(new SettingsSection(QString(), this))
    , m_logging(new SettingToggle(QString()))
    , m_panel(new LivePanel)
    , m_freeRun(new QPushButton)
    , m_freeRunRow(new SettingRow(QString(), m_freeRun))
    , m_reveal(new QPushButton)
    , m_revealRow(new SettingRow(QString(), m_reveal)) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(m_diagnostics);
    layout->addWidget(m_playback);
    layout->addWidget(m_logFile);
    m_diagnostics->addRow(m_logging);
    m_diagnostics->addRow(m_panel);
    m_playback->addRow(m_freeRunRow);
    m_logFile->addRow(m_revealRow);
    m_freeRun->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    m_reveal->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);

    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(11);
    auto* lines = new QGridLayout(m_panel);
    lines->setContentsMargins(9, 9, 9, 9);
    lines->setVerticalSpacing(4);
    lines->setHorizontalSpacing(8);
    // The value column takes all the spare width, so the names keep to the left and the values
    // reach the far edge.
    lines->setColumnStretch(1, 1);
    // Index i ties a name to its value on one grid row: 0 is HUI, 1 the state, 2 the drift.
    // updateTexts and updateLive rely on the same numbers.
    for (size_t i = 0; i < m_labels.size(); ++i) {
        m_labels[i] = new QLabel(m_panel);
        m_values[i] = new QLabel(m_panel);
        for (QLabel* label : {m_labels[i], m_values[i]}) {
            label->setFont(mono);
            label->setWordWrap(true);
            // Without this QLabel guesses the format and could read a text with markup in it as
            // rich text.
            label->setTextFormat(Qt::PlainText);
        }
        SettingsMetrics::useSecondaryColor(*m_labels[i]);
        m_values[i]->setAlignment(Qt::AlignTrailing | Qt::AlignTop);
        lines->addWidget(m_labels[i], static_cast<int>(i), 0, Qt::AlignTop);
        lines->addWidget(m_values[i], static_cast<int>(i), 1);
    }

    connect(m_logging, &SettingToggle::toggled, &m_services.settings,
            &SettingsService::setDebugLoggingEnabled);
    connect(m_freeRun, &QPushButton::clicked, &m_services.dawInput,
            &DawInputService::toggleFreeRun);
    connect(m_reveal, &QPushButton::clicked, &m_services.mainWindow,
            &MainWindowService::revealDiagnosticsLog);
    connect(&m_services.settings, &SettingsService::debugLoggingEnabledChanged, this,
            &DiagnosticsSettingsSection::updateLogging);
    // Three signals share one slot: it rewrites all three lines, and setLiveText skips those that
    // did not change.
    connect(&m_services.dawInput, &DawInputService::huiConnectionStateChanged, this,
            &DiagnosticsSettingsSection::updateLive);
    connect(&m_services.dawInput, &DawInputService::syncStateTextChanged, this,
            &DiagnosticsSettingsSection::updateLive);
    connect(&m_services.dawInput, &DawInputService::syncDriftFramesChanged, this,
            &DiagnosticsSettingsSection::updateLive);
    connect(&m_services.dawInput, &DawInputService::isFreeRunningChanged, this,
            &DiagnosticsSettingsSection::updateFreeRun);
    // The button can be pressed only with a movie loaded, so a change of media matters as much as
    // one of the running state.
    connect(&m_services.timelineEditor, &TimelineEditorService::mediaInfoChanged, this,
            &DiagnosticsSettingsSection::updateFreeRun);

    // The signals report later changes only, so the starting state is read here. updateTexts also
    // covers the free run button; updateLogging adds the switch and the panel's visibility.
    updateTexts();
    updateLogging();
}

// A missing drift and a drift of zero stay distinct: no value gives the dash, while 0.0 is still
// formatted as a number. A drift of 1.5 gives "+1.50 fr".
QString DiagnosticsSettingsSection::driftText(std::optional<double> driftFrames) {
    if (!driftFrames) {
        return QStringLiteral("—");
    }
    return NumberText::signedFixed(*driftFrames, 2) + QStringLiteral(" fr");
}

void DiagnosticsSettingsSection::setLanguage(AppLanguage language) {
    if (language == m_language) {
        return;
    }
    m_language = language;
    updateTexts();
}

void DiagnosticsSettingsSection::updateTexts() {
    const bool ru = m_language == AppLanguage::russian;
    m_diagnostics->setTitle(ru ? QStringLiteral("Диагностика") : QStringLiteral("Diagnostics"));
    m_logging->setTitle(ru ? QStringLiteral("Диагностический лог")
                           : QStringLiteral("Debug logging"));
    m_logging->setFootnote(
        ru ? QStringLiteral("Пишет события синхронизации и MIDI в файл. По умолчанию выключен: "
                            "он стоит немного на каждом кадре.")
           : QStringLiteral("Writes sync and MIDI events to a file. Off by default: it costs a "
                            "little on every frame."));
    m_playback->setTitle(ru ? QStringLiteral("Воспроизведение без DAW")
                            : QStringLiteral("Playback without the DAW"));
    m_freeRunRow->setTitle(ru ? QStringLiteral("Свободный ход") : QStringLiteral("Free run"));
    m_freeRunRow->setFootnote(
        ru ? QStringLiteral("Проигрывает с текущего таймкода без MIDI — чтобы проверить картинку "
                            "на машине без DAW.")
           : QStringLiteral("Plays from the current timecode with no MIDI, to check the picture "
                            "on a machine without the DAW."));
    m_logFile->setTitle(ru ? QStringLiteral("Файл лога") : QStringLiteral("Log file"));
    m_revealRow->setTitle(ru ? QStringLiteral("Диагностический лог")
                             : QStringLiteral("Diagnostics log"));
    m_reveal->setText(ru ? QStringLiteral("Показать в файловом менеджере")
                         : QStringLiteral("Reveal in File Manager"));
    // The names use the counting setter too. The first call sets all three; a later switch of
    // language sets only "State" and "Drift" again, since "HUI" reads the same in both.
    setLiveText(m_labels[0], QStringLiteral("HUI"));
    setLiveText(m_labels[1], ru ? QStringLiteral("Состояние") : QStringLiteral("State"));
    setLiveText(m_labels[2], ru ? QStringLiteral("Рассинхрон") : QStringLiteral("Drift"));
    // The live values and the button's text are in the interface language as well, so both are
    // written again.
    updateLive();
    updateFreeRun();
}

void DiagnosticsSettingsSection::updateLogging() {
    m_logging->setChecked(m_services.settings.debugLoggingEnabled());
    m_panel->setVisible(m_services.settings.debugLoggingEnabled());
    // Signals that came while logging was off were ignored, so the panel is brought up to date as
    // it appears.
    updateLive();
}

void DiagnosticsSettingsSection::updateLive() {
    // The hidden panel keeps its old texts; updateLogging calls this again once logging is turned
    // on.
    if (!m_services.settings.debugLoggingEnabled()) {
        return;
    }
    const bool ru = m_language == AppLanguage::russian;
    // Any state other than connected reads as "No Time Display".
    setLiveText(
        m_values[0],
        m_services.dawInput.huiConnectionState() == HUIConnectionState::connected
            ? (ru ? QStringLiteral("Подключено") : QStringLiteral("Connected"))
            : (ru ? QStringLiteral("Нет Time Display") : QStringLiteral("No Time Display")));
    // Translated at display time, so a switch of language only has to run this method again.
    setLiveText(m_values[1], localizedSyncState(m_language, m_services.dawInput.syncStateText()));
    setLiveText(m_values[2], driftText(m_services.dawInput.syncDriftFrames()));
}

void DiagnosticsSettingsSection::updateFreeRun() {
    const bool ru = m_language == AppLanguage::russian;
    // The text names what the next click does, not the present state: while running it offers to
    // stop.
    m_freeRun->setText(
        m_services.dawInput.isFreeRunning()
            ? (ru ? QStringLiteral("Остановить свободный ход") : QStringLiteral("Stop free run"))
            : (ru ? QStringLiteral("Запустить свободный ход") : QStringLiteral("Start free run")));
    m_freeRun->setEnabled(m_services.timelineEditor.mediaInfo().has_value());
}

// The counter rises only when a text really changes, so repeating the same drift leaves it where
// it was.
void DiagnosticsSettingsSection::setLiveText(QLabel* label, const QString& text) {
    // The drift arrives with every measurement; an unchanged text lays nothing out again.
    if (label->text() == text) {
        return;
    }
    label->setText(text);
    ++m_liveTextUpdates;
}
