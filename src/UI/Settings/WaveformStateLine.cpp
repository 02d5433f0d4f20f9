/*
 * Turns the controller's analysis state into a short text and a dot colour. refresh() runs on
 * construction, on each stateChanged and on a language change; it asks line() what to show and
 * then either hides the widget or updates the label and the dot. line() and progressText() work
 * from their arguments alone, so they can be called without a widget.
 */
#include "UI/Settings/WaveformStateLine.h"

#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/StatusDot.h"
#include "UI/Settings/SettingsMetrics.h"
#include "Waveform/WaveformFeatureController.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {} // namespace

WaveformStateLine::WaveformStateLine(const WaveformFeatureController& controller,
                                     AppLanguage language, QWidget* parent)
    : QWidget(parent)
    , m_controller(controller)
    , m_language(language)
    , m_dot(new StatusDot(6))
    , m_text(new QLabel) {
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(5);
    m_text->setFont(SettingsMetrics::footnoteFont());
    m_text->setWordWrap(true);
    // A failure reason is shown as it comes from the state; plain text keeps characters such as
    // "<" from being read as markup.
    m_text->setTextFormat(Qt::PlainText);
    SettingsMetrics::useSecondaryColor(*m_text);
    // The dot sits level with the middle of the first line of text, however many lines follow.
    auto* dotBox = new QWidget;
    auto* dotLayout = new QVBoxLayout(dotBox);
    // The 6 is the size given to StatusDot, so the two must change together. A font 14 pixels high
    // gives an offset of 4; the lower bound of 0 keeps a very small font from producing a negative
    // margin.
    const int offset = std::max(0, (QFontMetrics(m_text->font()).height() - 6) / 2);
    dotLayout->setContentsMargins(0, offset, 0, 0);
    dotLayout->addWidget(m_dot);
    // The stretch takes up the height left over when the text wraps, which holds the dot at the
    // top.
    dotLayout->addStretch(1);
    layout->addWidget(dotBox);
    layout->addWidget(m_text, 1);
    connect(&m_controller, &WaveformFeatureController::stateChanged, this,
            &WaveformStateLine::refresh);
    refresh();
}

void WaveformStateLine::setLanguage(AppLanguage language) {
    m_language = language;
    refresh();
}

// The fraction is not clamped, so 1.2 would read as 120 percent.
QString WaveformStateLine::progressText(std::optional<double> progress, AppLanguage language) {
    QString text =
        language == AppLanguage::russian ? QStringLiteral("Анализ…") : QStringLiteral("Analyzing…");
    if (progress && std::isfinite(*progress)) {
        // Halves away from zero: 0.425 reads 43 %.
        const double percent = std::round(*progress * 100.0);
        text += u' ' + QString::number(percent, 'f', 0) + u'%';
    }
    return text;
}

// The caller passes the secondary colour, which is used only while analyzing; the other kinds have
// fixed colours.
std::optional<WaveformStateLine::Line> WaveformStateLine::line(const WaveformAnalysisState& state,
                                                               AppLanguage language,
                                                               const QColor& secondary) {
    const bool ru = language == AppLanguage::russian;
    switch (state.kind()) {
    case WaveformAnalysisState::Kind::analyzing:
        return Line{progressText(state.progress(), language), secondary};
    case WaveformAnalysisState::Kind::failed:
        // The state's own reason wins and is not translated; the general sentence appears only
        // when there is no reason.
        return Line{state.reason().value_or(ru ? QStringLiteral("Не удалось проанализировать волну")
                                               : QStringLiteral("Waveform analysis failed")),
                    ChromeColors::orange()};
    case WaveformAnalysisState::Kind::disabled:
        return std::nullopt;
    case WaveformAnalysisState::Kind::noAudio:
        return Line{ru ? QStringLiteral("Нет аудиодорожки") : QStringLiteral("No audio track"),
                    ChromeColors::orange()};
    case WaveformAnalysisState::Kind::ready:
        return Line{ru ? QStringLiteral("Готово") : QStringLiteral("Ready"), ChromeColors::green()};
    }
    // Reached only by a kind that has no case above; it is then treated like the disabled state
    // and shows nothing.
    return std::nullopt;
}

void WaveformStateLine::refresh() {
    const std::optional<Line> shown =
        line(m_controller.state(), m_language, m_text->palette().color(QPalette::WindowText));
    // When the line hides, the label and m_dotColor keep their last values, so dotColor()
    // describes the state only while the line is shown.
    setVisible(shown.has_value());
    if (!shown) {
        return;
    }
    m_text->setText(shown->text);
    m_dotColor = shown->color;
    m_dot->setColor(m_dotColor);
}
