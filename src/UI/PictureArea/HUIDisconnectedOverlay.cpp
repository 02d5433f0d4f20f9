/*
 * Builds a notice from a small painted dot and two labels on a plate, and rewrites the labels when
 * asked. The title depends on the language alone; the second line also depends on whether MIDI
 * ports exist. Both are set together in updateTexts, which the constructor, a change of the port
 * flag and outside callers all go through, so they agree on the language.
 */
#include "UI/PictureArea/HUIDisconnectedOverlay.h"

#include "UI/Kit/MaterialPanel.h"
#include "UI/Kit/SurfaceTextStyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

namespace {

// A child widget rather than part of the plate's painting, so the row layout can centre it beside
// the two lines.
class Dot : public QWidget {
public:
    explicit Dot(QWidget* parent)
        : QWidget(parent) {
        setFixedSize(HUIDisconnectedOverlay::dotDiameter, HUIDisconnectedOverlay::dotDiameter);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(HUIDisconnectedOverlay::dotColor());
        // The floating-point rectangle spans the widget's full 7 by 7 points, giving a circle that
        // touches each edge.
        painter.drawEllipse(QRectF(rect()));
    }
};

} // namespace

QColor HUIDisconnectedOverlay::dotColor() {
    return QColor(255, 159, 10);
}

HUIDisconnectedOverlay::HUIDisconnectedOverlay(std::function<AppLanguage()> language,
                                               QWidget* parent)
    : QWidget(parent)
    , m_language(std::move(language)) {
    // This covers the child widgets too, so clicks on the plate also reach what lies beneath.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // The stretch takes all spare height above the plate and so pushes it to the bottom edge.
    column->addStretch(1);

    m_plate = new MaterialPanel(plateRadius, this);
    // Fixed in both directions, the plate keeps to the size its contents ask for instead of
    // filling the area's width.
    m_plate->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    auto* row = new QHBoxLayout(m_plate);
    row->setContentsMargins(horizontalPadding, verticalPadding, horizontalPadding, verticalPadding);
    row->setSpacing(8);
    row->addWidget(new Dot(m_plate), 0, Qt::AlignVCenter);

    auto* lines = new QVBoxLayout();
    lines->setSpacing(1);
    m_title = new QLabel(m_plate);
    SurfaceTextStyle::apply(*m_title, SurfaceTextStyle::font(10, QFont::DemiBold),
                            SurfaceTextStyle::primary());
    m_detail = new QLabel(m_plate);
    SurfaceTextStyle::apply(*m_detail, SurfaceTextStyle::font(9), SurfaceTextStyle::secondary());
    lines->addWidget(m_title, 0, Qt::AlignLeft);
    lines->addWidget(m_detail, 0, Qt::AlignLeft);
    row->addLayout(lines);

    column->addWidget(m_plate, 0, Qt::AlignHCenter);
    updateTexts();
}

void HUIDisconnectedOverlay::updateTexts() {
    const bool russian = m_language() == AppLanguage::russian;
    m_title->setText(russian ? QStringLiteral("HUI отключён") : QStringLiteral("HUI Disconnected"));
    // Ports are assumed present until setHasMidiPorts says otherwise, so a new overlay starts with
    // the waiting text.
    if (!m_hasMidiPorts) {
        m_detail->setText(russian ? QStringLiteral("Нет портов MIDI: запустите JACK или "
                                                   "загрузите секвенсор ALSA и перезапустите Orsan")
                                  : QStringLiteral("No MIDI ports: start JACK or load the ALSA "
                                                   "sequencer, then start Orsan again"));
    } else {
        m_detail->setText(russian ? QStringLiteral("Ожидание DAW")
                                  : QStringLiteral("Waiting for the DAW"));
    }
}

void HUIDisconnectedOverlay::setHasMidiPorts(bool hasPorts) {
    // Only a real change rewrites the texts, so repeated reports of the same state cost nothing. A
    // change of language alone does not pass here and needs updateTexts.
    if (hasPorts != m_hasMidiPorts) {
        m_hasMidiPorts = hasPorts;
        updateTexts();
    }
}

QString HUIDisconnectedOverlay::title() const {
    return m_title->text();
}

QString HUIDisconnectedOverlay::detail() const {
    return m_detail->text();
}
