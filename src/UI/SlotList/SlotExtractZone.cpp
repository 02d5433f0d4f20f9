/*
 * Shows the drop zone and hands its drag events to the slot list. The zone makes no decisions
 * about a drag: the list's zone methods receive the events, and setLit() switches the look of both
 * the label and the painted background.
 */
#include "UI/SlotList/SlotExtractZone.h"

#include "UI/Kit/ChromeColors.h"
#include "UI/SlotList/VideoTimelineListView.h"
#include "UI/SlotParts/SlotPocket.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>

// The language is read from the list once, here, and the label is not rewritten afterwards. The
// list is held by reference and must outlive the zone.
SlotExtractZone::SlotExtractZone(VideoTimelineListView& list, QWidget* parent)
    : QWidget(parent)
    , m_list(list) {
    // Without this Qt would not deliver the drag and drop events handled below.
    setAcceptDrops(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    const bool russian = list.language() == AppLanguage::russian;
    m_label = new QLabel(
        russian ? QStringLiteral("＋  Вынуть версию сюда — станет отдельным слотом")
                : QStringLiteral("＋  Drop a version here — it becomes a slot of its own"),
        this);
    QFont font = m_label->font();
    font.setPointSizeF(11);
    m_label->setFont(font);
    row->addWidget(m_label);
    row->addStretch(1);
    setLit(false);
}

// The unlit text scales the secondary colour's own alpha, so 0.5 becomes 0.35. update() is needed
// because paintEvent() reads m_isLit.
void SlotExtractZone::setLit(bool lit) {
    m_isLit = lit;
    QColor text = ChromeColors::secondary();
    text.setAlphaF(text.alphaF() * 0.7f);
    ChromeColors::setTextColor(*m_label, lit ? SlotPocket::accent() : text);
    update();
}

void SlotExtractZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    SlotPocket::paintExtractZone(painter, rect(), m_isLit);
}

void SlotExtractZone::dragEnterEvent(QDragEnterEvent* event) {
    m_list.zoneDragEnter(*event);
}

void SlotExtractZone::dragMoveEvent(QDragMoveEvent* event) {
    m_list.zoneDragMove(*event, *this);
}

void SlotExtractZone::dragLeaveEvent(QDragLeaveEvent*) {
    m_list.zoneDragLeave();
}

void SlotExtractZone::dropEvent(QDropEvent* event) {
    m_list.zoneDrop(*event);
}
