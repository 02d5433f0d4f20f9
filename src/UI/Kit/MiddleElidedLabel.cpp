#include "UI/Kit/MiddleElidedLabel.h"

#include <QFontMetrics>

MiddleElidedLabel::MiddleElidedLabel(QWidget* parent)
    : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(false);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
}

void MiddleElidedLabel::setFullText(const QString& text) {
    if (text == m_fullText && !this->text().isEmpty()) {
        return;
    }
    m_fullText = text;
    updateGeometry();
    updateShownText();
}

QSize MiddleElidedLabel::minimumSizeHint() const {
    return {0, QLabel::minimumSizeHint().height()};
}

QSize MiddleElidedLabel::sizeHint() const {
    const QFontMetrics metrics(font());
    const QMargins margins = contentsMargins();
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
