/*
 * Shows one planned slot and passes the gestures made on it to the table through Calls. The
 * constructor only builds the empty parts; setInputs fills them from the given slot and the shared
 * table state, and makes the version rows afresh. Drag events go through a short-lived
 * ImportPlannerPocketDropDelegate that changes the shared drag state or the plan, after which
 * onDragStateChanged lets the table show both. Painting reads the drag state directly.
 */
#include "UI/ImportPlanner/ImportPlannerPocket.h"

#include "Import/ImportPlanModel.h"
#include "UI/ImportPlanner/ImportPlannerLabels.h"
#include "UI/ImportPlanner/ImportPlannerPocketDropDelegate.h"
#include "UI/ImportPlanner/ImportPlannerSlotHead.h"
#include "UI/ImportPlanner/ImportPlannerVersionRow.h"
#include "UI/Kit/DragStartGesture.h"
#include "UI/SlotParts/SlotPocket.h"
#include "UI/SlotParts/SlotPocketBackground.h"
#include "UI/SlotParts/SlotVersionRail.h"

#include <QDragEnterEvent>
#include <QLabel>
#include <QMimeData>
#include <QPainter>
#include <QVBoxLayout>
#include <utility>

ImportPlannerPocket::ImportPlannerPocket(ImportPlanModel& model, AppLanguage language,
                                         ImportPlannerTableState& state, const QUuid& slotID,
                                         Calls calls, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_language(language)
    , m_state(state)
    , m_slotID(slotID)
    , m_calls(std::move(calls)) {
    setAcceptDrops(true);
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    m_head = new ImportPlannerSlotHead(model, language, this);
    // The head reports a bare click; the pocket adds the id of its slot.
    m_head->onToggleDisclosure = [this] { m_calls.onToggleDisclosure(m_slotID); };
    // A click on the head chooses the whole slot; a drag from it carries the whole slot.
    new DragStartGesture(
        *m_head, {.startDrag = [this] { m_calls.onDragStart(SlotDragPayload::slot(m_slotID)); },
                  .click = [this](bool extending) { m_calls.onSelect(m_slotID, extending); }});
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

// Rules out the cases without a prompt first, then chooses by what is dragged. A slot over itself
// and a version over the slot it is already in get no prompt, although the pocket may still be the
// marked target.
std::optional<QString> ImportPlannerPocket::dropPrompt(const ImportPlanSlot& slot,
                                                       const SlotListDragState& dragState,
                                                       const ImportPlanModel& model,
                                                       AppLanguage language) {
    if (dragState.dropTargetID != slot.id || !dragState.drag) {
        return std::nullopt;
    }
    const SlotDragPayload& drag = *dragState.drag;
    if (drag.isSlot()) {
        if (drag.id == slot.id) {
            return std::nullopt;
        }
        // The dragged slot may no longer be in the model, and a slot already on the timeline gets
        // no merge prompt.
        const ImportPlanSlot* dragged = model.slot(drag.id);
        if (dragged == nullptr || !dragged->isNew()) {
            return std::nullopt;
        }
        return language == AppLanguage::russian ? QStringLiteral("↳  объединить слоты")
                                                : QStringLiteral("↳  merge the two slots");
    }
    if (model.slotID(drag.id) == slot.id) {
        return std::nullopt;
    }
    // The prompt is given the count the slot would have after the drop: two versions in it now
    // give 3.
    return SlotPocket::dropVersionPrompt(static_cast<int>(slot.versions.size()) + 1, language);
}

bool ImportPlannerPocket::showsVersionRows(const ImportPlanSlot& slot) {
    // A new slot with one version shows the file's name in its head, so a row would only repeat
    // it. One version in a new slot gives false, one in an existing slot gives true, and an
    // existing slot without versions gives false.
    return slot.versions.size() >= 2 || (!slot.isNew() && !slot.versions.empty());
}

void ImportPlannerPocket::setInputs(Inputs inputs) {
    const ImportPlannerTableState& state = m_state;
    const ImportPlanSlot& slot = inputs.slot;
    const bool rows = showsVersionRows(slot);
    const bool collapsed = state.collapsedSlotIDs.contains(slot.id);
    // The head is told that there are rows even while they are collapsed, because its disclosure
    // button must stay visible to open them again.
    m_head->setInputs(
        {slot, state.selection.contains(slot.id), collapsed, rows, inputs.isOverlapping});

    const std::optional<QString> prompt = dropPrompt(slot, state.dragState, m_model, m_language);
    m_prompt->setText(prompt.value_or(QString()));
    m_prompt->setVisible(prompt.has_value());

    // Rows are not reused but thrown away and made again from the slot. Their deletion is deferred
    // because this call may be the result of a click or drag handled by one of them; hiding them
    // stops them from showing until then.
    while (QLayoutItem* item = m_versionLayout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    m_versions->setVisible(rows && !collapsed);
    if (rows && !collapsed) {
        // An empty optional equals no payload, so without a drag the comparison below is false for
        // each row.
        const std::optional<SlotDragPayload>& drag = state.dragState.drag;
        for (const ImportPlanRow& row : slot.versions) {
            auto* view = new ImportPlannerVersionRow(m_model, m_language,
                                                     {row, slot, state.selection.contains(row.id),
                                                      drag == SlotDragPayload::version(row.id)},
                                                     m_versions);
            // The handlers outlive this call, whereas row refers into inputs, which is destroyed
            // at its end; hence a copy of the id.
            const QUuid rowID = row.id;
            new DragStartGesture(
                *view,
                {.startDrag = [this,
                               rowID] { m_calls.onDragStart(SlotDragPayload::version(rowID)); },
                 .click = [this, rowID](bool extending) { m_calls.onSelect(rowID, extending); }});
            m_versionLayout->addWidget(view);
        }
    }
    update();
}

// Goes through the layout and not through the children of m_versions, since rows waiting for
// deletion are still children but have already been taken out of the layout.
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
    const SlotListDragState& drag = m_state.dragState;
    // A target mark alone does not count: without a running drag the pocket is painted as usual.
    return drag.dropTargetID == m_slotID && drag.drag.has_value();
}

bool ImportPlannerPocket::isGhost() const {
    return m_state.dragState.drag == SlotDragPayload::slot(m_slotID);
}

void ImportPlannerPocket::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const SlotPocketBackground background{isDropTarget(), isGhost()};
    background.paint(painter, QRectF(rect()));
    const QList<ImportPlannerVersionRow*> rows = versionRows();
    // isHidden tells whether the rows were hidden explicitly, as setInputs does for a collapsed
    // slot, and does not depend on whether the window itself is on screen.
    if (!m_versions->isHidden() && !rows.empty()) {
        const QRect area = m_versions->geometry();
        const QRect last = rows.back()->geometry();
        // The last row's geometry is relative to m_versions, so its centre serves as the rail's
        // height from the top of the area. A last row at y 40 that is 21 high has its centre at
        // 50, and the rail is 51 high, ending in the middle of that row.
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
    if (m_calls.isPlannedMove(*event->mimeData())) {
        ImportPlannerPocketDropDelegate(m_slotID, m_state.dragState, m_model).dropEntered();
        m_calls.onDragStateChanged();
    }
    // Acceptance here only keeps the move events coming; dragMoveEvent decides whether a drop is
    // possible.
    event->acceptProposedAction();
}

void ImportPlannerPocket::dragMoveEvent(QDragMoveEvent* event) {
    const bool own = m_calls.isPlannedMove(*event->mimeData());
    const SlotDropProposal proposal =
        own ? ImportPlannerPocketDropDelegate(m_slotID, m_state.dragState, m_model).dropUpdated()
            : SlotDropProposal::cancel;
    if (proposal == SlotDropProposal::move) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
}

void ImportPlannerPocket::dragLeaveEvent(QDragLeaveEvent*) {
    // A leave event carries no mime data, so there is no test for a planned move; dropExited
    // clears the mark only if it is this pocket's.
    ImportPlannerPocketDropDelegate(m_slotID, m_state.dragState, m_model).dropExited();
    m_calls.onDragStateChanged();
}

void ImportPlannerPocket::dropEvent(QDropEvent* event) {
    if (!m_calls.isPlannedMove(*event->mimeData())) {
        event->ignore();
        return;
    }
    // The drop may change the plan, and the table may then retire this pocket; what the end of
    // the drop needs is taken first.
    const std::function<void()> dragStateChanged = m_calls.onDragStateChanged;
    const bool taken =
        ImportPlannerPocketDropDelegate(m_slotID, m_state.dragState, m_model).performDrop();
    if (taken) {
        event->setDropAction(Qt::MoveAction);
        event->accept();
    } else {
        event->ignore();
    }
    // Also called after a refused drop, because performDrop clears the drag state in that case
    // too. It comes last, once the event has its answer, and uses the local copy, so no member is
    // read after the drop.
    dragStateChanged();
}
