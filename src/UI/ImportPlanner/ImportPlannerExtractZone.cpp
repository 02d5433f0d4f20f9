/*
 * Turns Qt's drag events into calls on a short-lived ImportPlannerExtractDropDelegate and shows
 * the result. The drag state and the model are reached through the table, so a new delegate can
 * serve each event. Entering with the table's own drag, leaving and dropping it end in a rebuild
 * of the table; refresh reads the state back to choose the label's colour and the painted look.
 */
#include "UI/ImportPlanner/ImportPlannerExtractZone.h"

#include "UI/ImportPlanner/ImportPlannerExtractDropDelegate.h"
#include "UI/ImportPlanner/ImportPlannerLabels.h"
#include "UI/ImportPlanner/ImportPlannerTable.h"
#include "UI/SlotParts/SlotPocket.h"

#include <QDragEnterEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QPainterPath>

ImportPlannerExtractZone::ImportPlannerExtractZone(ImportPlannerTable& table, QWidget* parent)
    : QWidget(parent)
    , m_table(table) {
    setAcceptDrops(true);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(12, 9, 12, 9);
    const bool russian = table.language() == AppLanguage::russian;
    m_label = ImportPlannerLabels::make(
        russian ? QStringLiteral("＋  Вынуть версию сюда — станет отдельным слотом")
                : QStringLiteral("＋  Drop a version here — it becomes a slot of its own"),
        11, QFont::Normal, ImportPlannerLabels::secondary(), false, this);
    row->addWidget(m_label);
    row->addStretch(1);
    refresh();
}

void ImportPlannerExtractZone::refresh() {
    const SlotListDragState& drag = m_table.state().dragState;
    // Being the drop target is not enough to light the zone: the table must also find that the
    // dragged version can be extracted.
    m_isActive = drag.dropTargetID == ImportPlannerTable::extractZone() &&
                 ImportPlannerTable::canExtractDraggedVersion(drag, m_table.model());
    ImportPlannerLabels::setColor(
        *m_label, m_isActive ? SlotPocket::accent()
                             : ImportPlannerLabels::faded(ImportPlannerLabels::secondary(), 0.7));
    update();
}

void ImportPlannerExtractZone::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    SlotPocket::paintExtractZone(painter, rect(), m_isActive);
}

void ImportPlannerExtractZone::dragEnterEvent(QDragEnterEvent* event) {
    // Refusing the enter event ends the matter for this drag: Qt sends no moves or drop here until
    // it enters again.
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    if (m_table.isOwnDrag(*event->mimeData())) {
        ImportPlannerExtractDropDelegate(ImportPlannerTable::extractZone(),
                                         m_table.state().dragState, m_table.model())
            .dropEntered();
        m_table.rebuild();
    }
    // Accepted even for a drag from elsewhere, so that move events keep coming; dragMoveEvent is
    // where such a drag is refused.
    event->acceptProposedAction();
}

void ImportPlannerExtractZone::dragMoveEvent(QDragMoveEvent* event) {
    const bool own = m_table.isOwnDrag(*event->mimeData());
    if (own && ImportPlannerExtractDropDelegate(ImportPlannerTable::extractZone(),
                                                m_table.state().dragState, m_table.model())
                       .dropUpdated() == SlotDropProposal::move) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ImportPlannerExtractZone::dragLeaveEvent(QDragLeaveEvent*) {
    // A leave event has no mime data to test, so this runs for foreign drags too; dropExited
    // clears nothing but the zone's own mark.
    ImportPlannerExtractDropDelegate(ImportPlannerTable::extractZone(), m_table.state().dragState,
                                     m_table.model())
        .dropExited();
    m_table.rebuild();
}

void ImportPlannerExtractZone::dropEvent(QDropEvent* event) {
    if (!m_table.isOwnDrag(*event->mimeData())) {
        event->ignore();
        return;
    }
    // The lines after the drop reach the table through this local and touch no member of the zone,
    // so they hold even if the split leads to the zone being replaced.
    ImportPlannerTable& table = m_table;
    const bool taken = ImportPlannerExtractDropDelegate(ImportPlannerTable::extractZone(),
                                                        table.state().dragState, table.model())
                           .performDrop();
    if (taken) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    // Needed after a refused drop as well, since performDrop has cleared the drag state either
    // way.
    table.rebuild();
}
