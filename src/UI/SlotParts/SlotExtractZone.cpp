/*
 * Shows a one-line prompt in a painted zone and passes drags on to the callbacks it was built
 * with, deciding nothing about them itself. Its lit flag drives both the label's colour and the
 * painted frame, so setLit changes them together. Each callback must be set, since calling an
 * empty std::function throws.
 */
#include "UI/SlotParts/SlotExtractZone.h"

#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/DarkPanelPalette.h"
#include "UI/SlotParts/SlotPocket.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <utility>

SlotExtractZone::SlotExtractZone(AppLanguage language, Drops drops, QWidget* parent)
    : QWidget(parent)
    , m_drops(std::move(drops)) {
    setAcceptDrops(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    m_label = new QLabel(textIn(language, "＋  Drop a version here — it becomes a slot of its own",
                                "＋  Вынуть версию сюда — станет отдельным слотом"),
                         this);
    QFont font = m_label->font();
    font.setPointSizeF(11);
    font.setWeight(QFont::Normal);
    m_label->setFont(font);
    m_label->setTextFormat(Qt::PlainText);
    m_label->setWordWrap(false);
    row->addWidget(m_label);
    row->addStretch(1);
    // Gives the label its first colour; it must come after m_label is created, because setLit
    // dereferences it.
    setLit(false);
}

void SlotExtractZone::setLit(bool lit) {
    m_isLit = lit;
    QColor unlit = DarkPanelPalette::secondary();
    // Scales the palette's own alpha instead of replacing it: an alpha of 0.5 would become 0.35.
    unlit.setAlphaF(unlit.alphaF() * 0.7f);
    ChromeColors::setTextColor(*m_label, lit ? SlotPocket::accent() : unlit);
    update();
}

void SlotExtractZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    SlotPocket::paintExtractZone(painter, rect(), m_isLit);
}

void SlotExtractZone::dragEnterEvent(QDragEnterEvent* event) {
    m_drops.onEnter(*event);
}

void SlotExtractZone::dragMoveEvent(QDragMoveEvent* event) {
    m_drops.onMove(*event, *this);
}

void SlotExtractZone::dragLeaveEvent(QDragLeaveEvent*) {
    m_drops.onLeave();
}

void SlotExtractZone::dropEvent(QDropEvent* event) {
    m_drops.onDrop(*event);
}
