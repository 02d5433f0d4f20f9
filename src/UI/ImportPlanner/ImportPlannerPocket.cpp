#include "UI/ImportPlanner/ImportPlannerPocket.h"

#include "Import/ImportPlanModel.h"
#include "UI/ImportPlanner/ImportPlannerLabels.h"
#include "UI/ImportPlanner/ImportPlannerPocketDropDelegate.h"
#include "UI/ImportPlanner/ImportPlannerSlotHead.h"
#include "UI/ImportPlanner/ImportPlannerTable.h"
#include "UI/ImportPlanner/ImportPlannerVersionRow.h"
#include "UI/SlotParts/SlotPocket.h"
#include "UI/SlotParts/SlotPocketBackground.h"
#include "UI/SlotParts/SlotVersionRail.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>

ImportPlannerPocket::ImportPlannerPocket(ImportPlannerTable& table, const QUuid& slotID,
                                         QWidget* parent)
    : QWidget(parent)
    , m_table(table)
    , m_slotID(slotID) {
    setAcceptDrops(true);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_head = new ImportPlannerSlotHead(table.model(), table.language(), this);
    m_head->onSelect = [this](bool extending) { m_table.selectID(m_slotID, extending); };
    m_head->onToggleDisclosure = [this] { m_table.toggleCollapsed(m_slotID); };
    m_head->onDragStart = [this] { beginDrag(SlotDragPayload::slot(m_slotID)); };
    stack->addWidget(m_head);
    m_prompt =
        ImportPlannerLabels::make(QString(), 10, QFont::Medium, SlotPocket::accent(), false, this);
    m_prompt->setContentsMargins(12, 0, 12, 6);
    stack->addWidget(m_prompt);
    m_versions = new QWidget(this);
    m_versionLayout = new QVBoxLayout(m_versions);
    m_versionLayout->setContentsMargins(0, 0, 0, 6);
    m_versionLayout->setSpacing(0);
    stack->addWidget(m_versions);
}

void ImportPlannerPocket::setInputs(Inputs inputs) {
    const ImportPlannerTable::State& state = m_table.state();
    const ImportPlanSlot& slot = inputs.slot;
    const bool rows = ImportPlannerTable::showsVersionRows(slot);
    const bool collapsed = state.collapsedSlotIDs.contains(slot.id);
    m_head->setInputs(
        {slot, state.selection.contains(slot.id), collapsed, rows, inputs.isOverlapping});

    const std::optional<QString> prompt =
        ImportPlannerTable::dropPrompt(slot, state.dragState, m_table.model(), m_table.language());
    m_prompt->setText(prompt.value_or(QString()));
    m_prompt->setVisible(prompt.has_value());

    while (QLayoutItem* item = m_versionLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_versions->setVisible(rows && !collapsed);
    if (rows && !collapsed) {
        const std::optional<SlotDragPayload>& drag = state.dragState.drag;
        for (const ImportPlanRow& row : slot.versions) {
            auto* view = new ImportPlannerVersionRow(m_table.model(), m_table.language(),
                                                     {row, slot, state.selection.contains(row.id),
                                                      drag == SlotDragPayload::version(row.id)},
                                                     m_versions);
            const QUuid rowID = row.id;
            view->onSelect = [this, rowID](bool extending) { m_table.selectID(rowID, extending); };
            view->onDragStart = [this, rowID] { beginDrag(SlotDragPayload::version(rowID)); };
            m_versionLayout->addWidget(view);
        }
    }
    update();
}

void ImportPlannerPocket::beginDrag(const SlotDragPayload& payload) {
    // The drag runs its own event loop, in which the plan may change and the rows that began it
    // be remade; it starts once the row's mouse handler has returned.
    ImportPlannerTable* table = &m_table;
    QMetaObject::invokeMethod(
        table, [table, payload] { table->startDrag(payload); }, Qt::QueuedConnection);
}

QList<ImportPlannerVersionRow*> ImportPlannerPocket::versionRows() const {
    QList<ImportPlannerVersionRow*> rows;
    for (int i = 0; i < m_versionLayout->count(); ++i) {
        if (auto* row =
                qobject_cast<ImportPlannerVersionRow*>(m_versionLayout->itemAt(i)->widget())) {
            rows << row;
        }
    }
    return rows;
}

bool ImportPlannerPocket::isDropTarget() const {
    const SlotListDragState& drag = m_table.state().dragState;
    return drag.dropTargetID == m_slotID && drag.drag.has_value();
}

bool ImportPlannerPocket::isGhost() const {
    return m_table.state().dragState.drag == SlotDragPayload::slot(m_slotID);
}

void ImportPlannerPocket::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SlotPocketBackground background{isDropTarget(), isGhost()};
    background.paint(painter, QRectF(rect()));
    const QList<ImportPlannerVersionRow*> rows = versionRows();
    if (!m_versions->isHidden() && !rows.empty()) {
        const QRect area = m_versions->geometry();
        const QRect last = rows.back()->geometry();
        SlotVersionRail::paint(
            painter, QRectF(area.left(), area.top(), area.width(), last.center().y() + 1));
    }
}

void ImportPlannerPocket::dragEnterEvent(QDragEnterEvent* event) {
    if (!event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // Anything from elsewhere is shown the pocket's refusal: it carries no planned move.
    if (m_table.isOwnDrag(*event->mimeData())) {
        ImportPlannerPocketDropDelegate(m_slotID, m_table.state().dragState, m_table.model())
            .dropEntered();
        m_table.rebuild();
    }
    event->acceptProposedAction();
}

void ImportPlannerPocket::dragMoveEvent(QDragMoveEvent* event) {
    const bool own = m_table.isOwnDrag(*event->mimeData());
    const SlotDropProposal proposal =
        own ? ImportPlannerPocketDropDelegate(m_slotID, m_table.state().dragState, m_table.model())
                  .dropUpdated()
            : SlotDropProposal::cancel;
    if (proposal == SlotDropProposal::move) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ImportPlannerPocket::dragLeaveEvent(QDragLeaveEvent*) {
    ImportPlannerPocketDropDelegate(m_slotID, m_table.state().dragState, m_table.model())
        .dropExited();
    m_table.rebuild();
}

void ImportPlannerPocket::dropEvent(QDropEvent* event) {
    if (!m_table.isOwnDrag(*event->mimeData())) {
        event->ignore();
        return;
    }
    ImportPlannerTable& table = m_table;
    const bool taken =
        ImportPlannerPocketDropDelegate(m_slotID, table.state().dragState, table.model())
            .performDrop();
    if (taken) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    table.rebuild();
}
