/*
 * Gives the slot list's rows what they read of their list and sends their events back through
 * stored callbacks. The services, the drag state and the collapsed set are held as references, so
 * a row reads their present values on each call, while the language is a copy made at
 * construction. The callbacks are invoked without a test for emptiness, so each must be set when
 * the context is made: calling an empty std::function throws.
 */
#include "UI/SlotList/SlotListRowContext.h"

#include <utility>

// The drag state and the collapsed set stay the caller's and must outlive this context.
SlotListRowContext::SlotListRowContext(TimelineEditorService& timelineEditor,
                                       MovieIntakeService& movieIntake, AppLanguage language,
                                       const SlotListDragState& dragState,
                                       const QSet<QUuid>& collapsedSlotIDs, Calls calls)
    : m_timelineEditor(timelineEditor)
    , m_movieIntake(movieIntake)
    , m_language(language)
    , m_dragState(dragState)
    , m_collapsedSlotIDs(collapsedSlotIDs)
    , m_calls(std::move(calls)) {}

TimelineEditorService& SlotListRowContext::timelineEditor() const {
    return m_timelineEditor;
}

MovieIntakeService& SlotListRowContext::movieIntake() const {
    return m_movieIntake;
}

AppLanguage SlotListRowContext::language() const {
    return m_language;
}

const SlotListDragState& SlotListRowContext::dragState() const {
    return m_dragState;
}

const QSet<QUuid>& SlotListRowContext::collapsedSlotIDs() const {
    return m_collapsedSlotIDs;
}

// Const covers the context alone: the callback may still change the list, so rows can do their
// work through a const reference.
void SlotListRowContext::toggleCollapsed(const QUuid& slotID) const {
    m_calls.toggleCollapsed(slotID);
}

void SlotListRowContext::renameSlot(const QUuid& slotID) const {
    m_calls.renameSlot(slotID);
}

void SlotListRowContext::renameVersion(const QUuid& versionID) const {
    m_calls.renameVersion(versionID);
}

void SlotListRowContext::runDrag(const SlotDragPayload& payload) const {
    m_calls.runDrag(payload);
}

void SlotListRowContext::retire(QWidget* widget) const {
    m_calls.retire(widget);
}

void SlotListRowContext::notePocketHeight(const QUuid& slotID, double height) const {
    m_calls.notePocketHeight(slotID, height);
}

void SlotListRowContext::pocketDragEnter(const QUuid& slotID, QDragEnterEvent& event) const {
    m_calls.pocketDragEnter(slotID, event);
}

void SlotListRowContext::pocketDragMove(const QUuid& slotID, QDragMoveEvent& event,
                                        QWidget& pocket) const {
    m_calls.pocketDragMove(slotID, event, pocket);
}

void SlotListRowContext::pocketDragLeave(const QUuid& slotID) const {
    m_calls.pocketDragLeave(slotID);
}

void SlotListRowContext::pocketDrop(const QUuid& slotID, QDropEvent& event) const {
    m_calls.pocketDrop(slotID, event);
}
