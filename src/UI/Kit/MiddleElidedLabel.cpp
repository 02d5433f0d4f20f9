/*
 * Keeps the full text apart from the shortened one QLabel shows. Size hints are measured from the
 * full text, and each resize elides it again to the width granted.
 */
#include "UI/Kit/MiddleElidedLabel.h"

#include <QFontMetrics>
#include <algorithm>

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void MiddleElidedLabel::setFullText(const QString& text) {
    // While nothing is shown, the same text still goes through, so that it is elided afresh.
    if (text == m_fullText && !this->text().isEmpty()) {
        return;
    }
    m_fullText = text;
    updateGeometry();
    updateShownText();
}

void MiddleElidedLabel::setWholeUpTo(int pixels) {
    m_wholeUpTo = std::max(0, pixels);
    updateGeometry();
}

QSize MiddleElidedLabel::minimumSizeHint() const {
    // With a full width of 200 and m_wholeUpTo at 120 the minimum is 120; a text only 80 wide asks
    // for 80.
    return {std::min(m_wholeUpTo, sizeHint().width()), QLabel::minimumSizeHint().height()};
}

QSize MiddleElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
    // Measuring the shown text instead would keep a shortened label from asking for its room back.
    return {metrics.horizontalAdvance(m_fullText) + margins.left() + margins.right() + 1,
            QLabel::sizeHint().height()};
}

void MiddleElidedLabel::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    updateShownText();
}

void MiddleElidedLabel::updateShownText() {
    const int room = contentsRect().width();
    setText(QFontMetrics(font()).elidedText(m_fullText, Qt::ElideMiddle, std::max(room, 0)));
}
