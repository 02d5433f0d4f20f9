/*
 * Shows at most one status at a time, as a mark beside a short text, and hides the whole widget
 * when there is nothing to say. State comes in two ways: the movie info and the picture output are
 * read live from two services whose signals trigger a refresh, while the waveform state and the
 * sound flag are pushed in through setters and kept here. Both ways end in refresh(), which asks
 * the static lineFor() for the line to show and then sets mark, font, colour, wrapping and
 * visibility to match. The static functions use no widget, so the choice and the wording can be
 * had without one.
 */
#include "UI/MainWindow/HUDStatusLine.h"

#include "Model/TimelineEditorService.h"
#include "Playback/PictureTransitionController.h"
#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/SurfaceTextStyle.h"
#include "UI/Kit/SymbolIcon.h"

#include <QFontMetrics>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QTextLayout>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace {

constexpr int statusTextPixelSize = 10;
constexpr int iconSide = 12;
constexpr int iconSpacing = 6;
// The warning is cut to the width the line can take at most beside its icon.
constexpr int warningTextWidth = HUDStatusLine::maximumLineWidth - iconSide - iconSpacing;

// A small ring with a turning gap: work is under way, for how long is not known.
class Spinner : public QWidget {
public:
    explicit Spinner(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(iconSide, iconSide);
        m_timer.setInterval(80);
        // Twelve steps of 80 ms make one turn in 0.96 s; the modulo keeps the step in 0 to 11.
        connect(&m_timer, &QTimer::timeout, this, [this] {
            m_step = (m_step + 1) % 12;
            update();
        });
    }

protected:
    // The timer runs only while the ring is on screen. Hiding the line around it stops it too,
    // since Qt sends hide events to visible children, and the step is kept, so the ring resumes
    // where it stood.
    void showEvent(QShowEvent*) override { m_timer.start(); }
    void hideEvent(QHideEvent*) override { m_timer.stop(); }
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QPen pen(ChromeColors::secondary(), 1.6);
        pen.setCapStyle(Qt::RoundCap);
        painter.setPen(pen);
        // The 1.6 wide pen reaches 0.8 beyond the path, so an inset of 1.5 keeps the stroke from
        // being clipped at the widget's edge.
        const QRectF ring = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
        // Qt counts arcs in sixteenths of a degree, counter-clockwise.
        painter.drawArc(ring, -m_step * 30 * 16, 270 * 16);
    }

private:
    QTimer m_timer;
    int m_step = 0;
};

// The text in at most two lines of the width: the first as it wraps, the second cut with an
// ellipsis where the rest no longer fits.
QString cutToTwoLines(const QString& text, const QFont& font, int width) {
    QTextLayout layout(text, font);
    layout.beginLayout();
    QTextLine first = layout.createLine();
    if (first.isValid()) {
        // The width decides where this line ends, so it has to be set before the next line is
        // created, which starts from there.
        first.setLineWidth(width);
    }
    QTextLine second = layout.createLine();
    if (second.isValid()) {
        second.setLineWidth(width);
    }
    // A third line is created only to learn whether text is left over after two; its width does
    // not matter.
    const bool hasThirdLine = second.isValid() && layout.createLine().isValid();
    layout.endLayout();
    if (!hasThirdLine) {
        // Text that fits is returned without a break of its own, and the label's word wrap divides
        // it.
        return text;
    }
    const QString firstLine = text.left(second.textStart()).trimmed();
    const QString rest = text.mid(second.textStart());
    // The explicit break holds the first line where it was measured. Everything after it is elided
    // as one single line, so the result never needs a third.
    return firstLine + QLatin1Char('\n') +
           QFontMetrics(font).elidedText(rest, Qt::ElideRight, width);
}

QFont lineFont(QFont::Weight weight) {
    return SurfaceTextStyle::font(statusTextPixelSize, weight);
}

} // namespace

HUDStatusLine::Line HUDStatusLine::lineFor(bool pictureOutputEnabled,
                                           const std::optional<MediaInfo>& mediaInfo,
                                           const WaveformAnalysisState& waveformState,
                                           bool soundUnavailable) {
    if (!pictureOutputEnabled) {
        return Line::pictureOff;
    }
    if (soundUnavailable) {
        return Line::soundUnavailable;
    }
    // Both conditions count: metadata-only timing without a warning text falls through to the
    // analysis check. It also means refresh() can read the warning whenever this line is chosen.
    if (mediaInfo && mediaInfo->timingReliability == MediaInfo::TimingReliability::metadataOnly &&
        mediaInfo->warning) {
        return Line::timingWarning;
    }
    if (mediaInfo && waveformState.isAnalyzing()) {
        return Line::waveformAnalysis;
    }
    return Line::none;
}

QString HUDStatusLine::waveformProgressText(std::optional<double> progress, AppLanguage language) {
    const QString base = language == AppLanguage::russian ? QStringLiteral("Анализ звуковой волны…")
                                                          : QStringLiteral("Analyzing Waveform…");
    if (!progress) {
        return base;
    }
    // A progress of 0.456 becomes 45.6 and shows as 46%.
    const double percent = *progress * 100.0;
    if (!std::isfinite(percent)) {
        return base;
    }
    // std::round takes halves away from zero; adding 0 turns a negative zero into 0.
    const double whole = std::round(percent) + 0.0;
    return base + QLatin1Char(' ') + QString::number(whole, 'f', 0) + QLatin1Char('%');
}

QString HUDStatusLine::pictureOffTitle(AppLanguage language) {
    return language == AppLanguage::russian ? QStringLiteral("Изображение выключено")
                                            : QStringLiteral("Picture Off");
}

QString HUDStatusLine::soundUnavailableText(AppLanguage language) {
    return language == AppLanguage::russian
               ? QStringLiteral("Звук фильма не слышен: звуковой сервер недоступен")
               : QStringLiteral("Movie sound not heard: the sound server is not reachable");
}

HUDStatusLine::HUDStatusLine(TimelineEditorService& timelineEditor,
                             PictureTransitionController& pictureTransition,
                             LanguageGetter language, QWidget* parent)
    : QWidget(parent)
    , m_timelineEditor(timelineEditor)
    , m_pictureTransition(pictureTransition)
    , m_language(std::move(language)) {
    // The widest line is 360: mark 12, gap 6 and text up to 342.
    setMaximumWidth(maximumLineWidth);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(iconSpacing);
    m_icon = new QLabel(this);
    m_icon->setFixedSize(iconSide, iconSide);
    m_spinner = new Spinner(this);
    m_text = new QLabel(this);
    m_text->setTextFormat(Qt::PlainText);
    m_text->setAlignment(Qt::AlignCenter);
    m_text->setMaximumWidth(warningTextWidth);
    // Equal stretches on both sides keep the mark and text centred together.
    row->addStretch(1);
    row->addWidget(m_icon, 0, Qt::AlignVCenter);
    row->addWidget(m_spinner, 0, Qt::AlignVCenter);
    row->addWidget(m_text, 0, Qt::AlignVCenter);
    row->addStretch(1);

    connect(&m_timelineEditor, &TimelineEditorService::mediaInfoChanged, this,
            &HUDStatusLine::refresh);
    connect(&m_pictureTransition, &PictureTransitionController::pictureOutputEnabledChanged, this,
            &HUDStatusLine::refresh);
    // Sets the first state, so the language getter must already be callable and the three child
    // widgets must exist by now.
    refresh();
}

QSize HUDStatusLine::minimumSizeHint() const {
    // At least the line's least width, and as wide as what it says needs.
    QSize hint = QWidget::minimumSizeHint();
    // A layout minimum of 80 gives 120, and one of 400 gives 360.
    hint.setWidth(std::clamp(hint.width(), minimumLineWidth, maximumLineWidth));
    return hint;
}

int HUDStatusLine::steadyWidth(AppLanguage language) {
    // A mark (the red square or the spinner), its gap and the words.
    const int pictureOff =
        QFontMetrics(lineFont(QFont::DemiBold)).horizontalAdvance(pictureOffTitle(language));
    // Measured at 100%, the longest text for progress from 0 to 1, so the width holds for the
    // whole analysis.
    const int analysis = QFontMetrics(lineFont(QFont::Medium))
                             .horizontalAdvance(waveformProgressText(1.0, language));
    // If the wider text takes 150, the result is 12 + 6 + 150 + 1 = 169; with 90 the sum of 109 is
    // raised to 120. The warnings are not measured here.
    return std::clamp(iconSide + iconSpacing + std::max(pictureOff, analysis) + 1, minimumLineWidth,
                      maximumLineWidth);
}

void HUDStatusLine::setWaveformState(const WaveformAnalysisState& state) {
    // An equal state changes nothing on screen, so the fonts, texts and layout are left alone.
    if (state == m_waveformState) {
        return;
    }
    m_waveformState = state;
    refresh();
}

void HUDStatusLine::setSoundUnavailable(bool unavailable) {
    if (unavailable == m_soundUnavailable) {
        return;
    }
    m_soundUnavailable = unavailable;
    refresh();
}

void HUDStatusLine::updateTexts() {
    refresh();
}

QString HUDStatusLine::text() const {
    // The label keeps its last text while the line is hidden, so the line kind decides, not the
    // label.
    return m_line == Line::none ? QString() : m_text->text();
}

// Works out the line afresh from the current state, so it may be called at any time and in any
// order with the setters.
void HUDStatusLine::refresh() {
    const AppLanguage language = m_language();
    m_line = lineFor(m_pictureTransition.pictureOutputEnabled(), m_timelineEditor.mediaInfo(),
                     m_waveformState, m_soundUnavailable);
    QString toolTip;
    switch (m_line) {
    case Line::none:
        m_fullText.clear();
        break;
    case Line::pictureOff:
        m_fullText = pictureOffTitle(language);
        m_icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("rectangle.fill"), iconSide,
                                             ChromeColors::red(), devicePixelRatioF()));
        m_text->setFont(lineFont(QFont::DemiBold));
        ChromeColors::setTextColor(*m_text, ChromeColors::red());
        m_text->setText(m_fullText);
        break;
    case Line::soundUnavailable:
    case Line::timingWarning:
        m_fullText = m_line == Line::soundUnavailable
                         ? soundUnavailableText(language)
                         : localizedWarning(language, *m_timelineEditor.mediaInfo()->warning);
        toolTip = m_fullText;
        m_icon->setPixmap(SymbolIcon::pixmap(QStringLiteral("info.circle.fill"), iconSide,
                                             ChromeColors::secondary(), devicePixelRatioF()));
        // The font must be set before the cut below, which measures with the label's own font.
        m_text->setFont(lineFont(QFont::Medium));
        ChromeColors::setTextColor(*m_text, ChromeColors::secondary());
        m_text->setText(cutToTwoLines(m_fullText, m_text->font(), warningTextWidth));
        // Wide enough to wrap where the cut assumed, and no wider than the text needs.
        m_text->setMinimumWidth(
            std::min(m_text->fontMetrics().horizontalAdvance(m_fullText), warningTextWidth));
        break;
    case Line::waveformAnalysis:
        m_fullText = waveformProgressText(m_waveformState.progress(), language);
        m_text->setFont(lineFont(QFont::Medium));
        ChromeColors::setTextColor(*m_text, ChromeColors::secondary());
        m_text->setText(m_fullText);
        break;
    }
    // Only the warnings may take a second line.
    const bool warns = m_line == Line::timingWarning || m_line == Line::soundUnavailable;
    m_text->setWordWrap(warns);
    if (!warns) {
        // Drops the minimum left by an earlier warning, which would otherwise keep a short text as
        // wide as that warning was.
        m_text->setMinimumWidth(0);
    }
    // Empty except for the two warnings, so a tooltip from an earlier warning is cleared here.
    setToolTip(toolTip);
    m_icon->setVisible(m_line == Line::pictureOff || warns);
    m_spinner->setVisible(m_line == Line::waveformAnalysis);
    setVisible(m_line != Line::none);
}
