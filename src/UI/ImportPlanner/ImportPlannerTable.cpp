/*
 * Lays the plan out as a scrolling list of pockets and feeds clicks and drags back into it.
 * Everything shown is derived in rebuild() from the model and the shared state object, which holds
 * the selection, the collapsed slots and the running drag. Edits of the plan come back through
 * planSlotsChanged; changes to the shared state send no such signal, so the methods that make them
 * call rebuild() themselves. A drag is recorded in the state before it starts, is judged by the
 * extract zone's handlers while it runs, and is cleared when it ends.
 */
#include "UI/ImportPlanner/ImportPlannerTable.h"

#include "Import/ImportPlanModel.h"
#include "Timeline/TimelineResolver.h"
#include "UI/ImportPlanner/ImportPlannerLabels.h"
#include "UI/ImportPlanner/ImportPlannerPocket.h"
#include "UI/ImportPlanner/ImportPlannerSlotHead.h"
#include "UI/SlotParts/SlotExtractDropDelegate.h"
#include "UI/SlotParts/SlotExtractZone.h"

#include <QCheckBox>
#include <QDrag>
#include <QDragEnterEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

QFrame* divider(QWidget* parent) {
    auto* line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Plain);
    return line;
}

} // namespace

// The model and the state are kept by reference and must outlive the table. The first rebuild()
// comes last because it uses the header's box, the scroll area's content, the list, the zone and
// the divider.
ImportPlannerTable::ImportPlannerTable(ImportPlanModel& model, AppLanguage language, State& state,
                                       QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_language(language)
    , m_state(state) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    stack->setSpacing(0);
    buildHeader();
    stack->addWidget(m_header);
    stack->addWidget(divider(this));

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setMinimumHeight(150);
    // Its rows' controls are the stops, and it scrolls to the one with the focus; the area itself
    // would be a stop that shows nothing.
    m_scroll->setFocusPolicy(Qt::NoFocus);
    auto* content = new QWidget(m_scroll);
    m_list = new QVBoxLayout(content);
    m_list->setContentsMargins(10, 10, 10, 10);
    m_list->setSpacing(8);
    m_zone = new SlotExtractZone(language,
                                 {[this](QDragEnterEvent& event) { zoneDragEnter(event); },
                                  [this](QDragMoveEvent& event, QWidget&) { zoneDragMove(event); },
                                  [this] { zoneDragLeave(); },
                                  [this](QDropEvent& event) { zoneDrop(event); }},
                                 content);
    m_divider = divider(content);
    m_scroll->setWidget(content);
    stack->addWidget(m_scroll, 1);

    connect(&m_model, &ImportPlanModel::planSlotsChanged, this, &ImportPlannerTable::rebuild);
    rebuild();
}

const QUuid& ImportPlannerTable::extractZone() {
    // Created on the first call and constant afterwards, so the id written as a drop target still
    // compares equal in a later rebuild.
    static const QUuid zone = QUuid::createUuid();
    return zone;
}

void ImportPlannerTable::buildHeader() {
    const bool russian = m_language == AppLanguage::russian;
    m_header = new QWidget(this);
    auto* row = new QHBoxLayout(m_header);
    row->setContentsMargins(22, 7, 22, 7);
    row->setSpacing(8);
    m_headerCheck = new QCheckBox(m_header);
    m_headerCheck->setFixedWidth(ImportPlannerSlotHead::checkWidth);
    // The explicit rebuild sets the box again from the plan. If ticking it leaves no new slot
    // ticked, the box falls back to unticked instead of showing a state the plan does not have.
    connect(m_headerCheck, &QCheckBox::toggled, this, [this](bool on) {
        m_model.setAllChecked(on);
        rebuild();
    });
    row->addWidget(m_headerCheck);
    const auto title = [this](const QString& text) {
        return ImportPlannerLabels::make(text, 10, QFont::DemiBold,
                                         ImportPlannerLabels::secondary(), false, m_header);
    };
    auto* disclosure = new QWidget(m_header);
    disclosure->setFixedWidth(ImportPlannerSlotHead::disclosureWidth);
    row->addWidget(disclosure);
    QLabel* slot = title(russian ? QStringLiteral("Слот") : QStringLiteral("Slot"));
    // With its own text width ignored, this column takes whatever the fixed ones leave, and a
    // narrow window can shrink it.
    slot->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(slot, 1);
    QLabel* start = title(QStringLiteral("Start TC"));
    start->setFixedWidth(ImportPlannerSlotHead::startWidth);
    row->addWidget(start);
    QLabel* duration = title(russian ? QStringLiteral("Длит.") : QStringLiteral("Duration"));
    duration->setFixedWidth(ImportPlannerSlotHead::durationWidth);
    duration->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row->addWidget(duration);
}

void ImportPlannerTable::select(std::set<QUuid>& selection, const QUuid& id, bool extending) {
    if (extending) {
        // erase() returns how many ids it removed, so 0 means the id was not selected and has to
        // be added.
        if (!selection.erase(id)) {
            selection.insert(id);
        }
        return;
    }
    // With A and B selected, a plain click on A leaves only A; a second click on A then leaves
    // nothing.
    if (selection.size() == 1 && selection.contains(id)) {
        selection.clear();
    } else {
        selection = {id};
    }
}

bool ImportPlannerTable::canExtractDraggedVersion(const SlotListDragState& dragState,
                                                  const ImportPlanModel& model) {
    if (!dragState.drag || !dragState.drag->isVersion()) {
        return false;
    }
    // The dragged id is looked up in the present plan, because the plan may change while the drag
    // runs; an id without a slot is refused.
    const std::optional<QUuid> slotID = model.slotID(dragState.drag->id);
    if (!slotID) {
        return false;
    }
    const ImportPlanSlot* slot = model.slot(*slotID);
    return slot != nullptr && slot->versions.size() > 1;
}

bool ImportPlannerTable::isOverlapping(const ImportPlanSlot& slot,
                                       const ResolvedTimeline& preview) {
    QUuid lookup;
    if (slot.isNew()) {
        if (!slot.isChecked || !slot.canBeChecked()) {
            return false;
        }
        lookup = slot.id;
    } else {
        // One row that is ready or still pending is enough for an existing slot to count; with
        // rows of other kinds only, or none, it is reported as not overlapping.
        const bool receives = std::ranges::any_of(slot.versions, [](const ImportPlanRow& row) {
            return row.inspection.kind == ImportPlanRow::Inspection::Kind::ready ||
                   row.inspection.kind == ImportPlanRow::Inspection::Kind::pending;
        });
        if (!receives) {
            return false;
        }
        // A new slot is looked up in the preview by its own id, an existing one by the timeline
        // slot it refers to. The dereference relies on every slot that is not new carrying that
        // id.
        lookup = *slot.kind.slotID;
    }
    return !preview.diagnostics(lookup).overlappingItemIDs.empty();
}

void ImportPlannerTable::rebuild() {
    // A call arriving during a rebuild is dropped, not queued. A nested pass would empty the list
    // and take pockets out of the hash while the outer one is still placing them.
    if (m_isRebuilding) {
        return;
    }
    m_isRebuilding = true;
    const std::vector<ImportPlanSlot> newSlots = m_model.newSlots();
    const std::vector<ImportPlanSlot> timelineSlots = m_model.timelineSlots();
    // One resolution serves every pocket of this rebuild: the plan cannot change meanwhile.
    const ResolvedTimeline preview = TimelineResolver::resolve(m_model.previewTimeline());

    {
        // Without the blocker, setChecked() would emit toggled and run setAllChecked(): with one
        // of three new slots ticked the box turns on, and that would tick the other two.
        const QSignalBlocker blocker(m_headerCheck);
        m_headerCheck->setChecked(
            std::ranges::any_of(newSlots, [](const ImportPlanSlot& s) { return s.isChecked; }));
    }

    // Deleting a layout item frees only the item. The pockets, the zone and the divider remain
    // children of the content widget and are added again below.
    while (QLayoutItem* item = m_list->takeAt(0)) {
        delete item;
    }
    QHash<QUuid, QPointer<ImportPlannerPocket>> kept;
    QWidget* content = m_scroll->widget();
    const auto place = [&](const ImportPlanSlot& slot) {
        // A pocket whose slot is still planned is reused, so its widgets survive the rebuild.
        // Taking it out of the hash leaves behind only the pockets whose slots are gone, which the
        // loop at the end removes.
        QPointer<ImportPlannerPocket> pocket = m_pockets.take(slot.id);
        if (!pocket) {
            pocket = new ImportPlannerPocket(m_model, m_language, m_state, slot.id, pocketCalls(),
                                             content);
        }
        pocket->setInputs({slot, isOverlapping(slot, preview)});
        m_list->addWidget(pocket);
        pocket->show();
        kept.insert(slot.id, pocket);
    };
    for (const ImportPlanSlot& slot : newSlots) {
        place(slot);
    }
    m_list->addWidget(m_zone);
    // The zone lights up only when it is the current target and the dragged file could really
    // leave its slot.
    m_zone->setLit(m_state.dragState.dropTargetID == extractZone() &&
                   canExtractDraggedVersion(m_state.dragState, m_model));
    m_divider->setVisible(!timelineSlots.empty());
    // The divider enters the layout only together with timeline slots; showsTimelineSection()
    // reads its answer from that.
    if (!timelineSlots.empty()) {
        m_list->addSpacing(3);
        m_list->addWidget(m_divider);
        m_list->addSpacing(3);
        for (const ImportPlanSlot& slot : timelineSlots) {
            place(slot);
        }
    }
    // The stretch takes up spare height, so a short list stays at the top.
    m_list->addStretch(1);
    for (const QPointer<ImportPlannerPocket>& gone : std::as_const(m_pockets)) {
        if (gone) {
            // The pocket may be the one whose handler led to this rebuild, so it is deleted later
            // from the event loop. It is hidden at once because it no longer has a place in the
            // layout.
            gone->hide();
            gone->deleteLater();
        }
    }
    m_pockets = kept;
    m_isRebuilding = false;
}

ImportPlannerPocket* ImportPlannerTable::pocket(const QUuid& slotID) const {
    return m_pockets.value(slotID).data();
}

QList<ImportPlannerPocket*> ImportPlannerTable::pockets() const {
    // The order is read from the layout because the hash has none. The cast drops the zone and the
    // divider, and spacers have no widget at all.
    QList<ImportPlannerPocket*> result;
    for (int i = 0; i < m_list->count(); ++i) {
        if (auto* pocket = qobject_cast<ImportPlannerPocket*>(m_list->itemAt(i)->widget())) {
            result << pocket;
        }
    }
    return result;
}

bool ImportPlannerTable::showsTimelineSection() const {
    return m_list->indexOf(m_divider) >= 0;
}

void ImportPlannerTable::selectID(const QUuid& id, bool extending) {
    select(m_state.selection, id, extending);
    // The rows are brought up to date before the signal, so listeners find the table matching the
    // new selection.
    rebuild();
    emit selectionChanged();
}

void ImportPlannerTable::toggleCollapsed(const QUuid& slotID) {
    if (!m_state.collapsedSlotIDs.erase(slotID)) {
        m_state.collapsedSlotIDs.insert(slotID);
    }
    rebuild();
}

void ImportPlannerTable::startDrag(const SlotDragPayload& payload) {
    m_state.dragState.drag = payload;
    m_state.dragState.dropTargetID.reset();
    rebuild();
    auto* drag = new QDrag(this);
    drag->setMimeData(dragData(payload));
    // exec() returns only when the drag has ended, so the zone's enter, move and drop handlers run
    // inside this call and find the drag state set.
    drag->exec(Qt::MoveAction, Qt::MoveAction);
    // A drag released anywhere else leaves no drop to clear the state.
    m_state.dragState.clear();
    rebuild();
}

QMimeData* ImportPlannerTable::dragData(const SlotDragPayload& payload) const {
    return payload.mimeData(m_token);
}

bool ImportPlannerTable::isOwnDrag(const QMimeData& data) const {
    // The token is created per table, so a drag from another planner table counts as foreign too.
    return SlotDragPayload::sourceListToken(data) == m_token;
}

ImportPlannerPocket::Calls ImportPlannerTable::pocketCalls() {
    return {[this](const QUuid& id, bool extending) { selectID(id, extending); },
            [this](const QUuid& slotID) { toggleCollapsed(slotID); },
            [this](const SlotDragPayload& payload) {
                // The drag runs its own event loop, in which the plan may change and the rows
                // that began it be remade; it starts once the row's mouse handler has returned.
                QMetaObject::invokeMethod(
                    this, [this, payload] { startDrag(payload); }, Qt::QueuedConnection);
            },
            [this](const QMimeData& data) { return isOwnDrag(data); }, [this] { rebuild(); }};
}

// A delegate is made for each event and then discarded; what has to last from entering to dropping
// is kept in the shared drag state.
SlotExtractDropDelegate ImportPlannerTable::extractZoneDrops() {
    return {extractZone(), m_state.dragState, [this](const QUuid& versionID) {
                m_model.splitVersion(versionID);
                return true;
            }};
}

void ImportPlannerTable::zoneDragEnter(QDragEnterEvent& event) {
    if (!event.mimeData()->hasText()) {
        event.ignore();
        return;
    }
    if (isOwnDrag(*event.mimeData())) {
        extractZoneDrops().dropEntered();
        rebuild();
    }
    // Qt sends no move events to a widget that refuses the enter, so any text is accepted here and
    // zoneDragMove() decides whether it may be dropped.
    event.acceptProposedAction();
}

void ImportPlannerTable::zoneDragMove(QDragMoveEvent& event) {
    if (isOwnDrag(*event.mimeData()) &&
        extractZoneDrops().dropUpdated() == SlotDropProposal::move) {
        // startDrag() offers only a move, so the action is set explicitly instead of relying on
        // the proposed one.
        event.setDropAction(Qt::MoveAction);
        event.accept();
    } else {
        event.ignore();
    }
}

void ImportPlannerTable::zoneDragLeave() {
    // A leave event carries no data to tell whose drag it was, so this runs for foreign drags as
    // well.
    extractZoneDrops().dropExited();
    rebuild();
}

void ImportPlannerTable::zoneDrop(QDropEvent& event) {
    if (!isOwnDrag(*event.mimeData())) {
        event.ignore();
        return;
    }
    if (extractZoneDrops().performDrop()) {
        event.setDropAction(Qt::MoveAction);
        event.accept();
    } else {
        event.ignore();
    }
    // This also runs after a refused drop, when no change of the plan would bring the zone's light
    // up to date.
    rebuild();
}
