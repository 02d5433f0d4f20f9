#include "UI/SlotList/TimelineRowDropDelegate.h"

#include "Timeline/VideoTimeline.h"
#include "UI/SlotList/SlotListModel.h"
#include "UI/SlotParts/SlotListDragState.h"

TimelineRowDropDelegate::TimelineRowDropDelegate(QUuid targetID, SlotListDragState& state,
                                                 SlotListModel& model, InsideTest isInsideThePocket,
                                                 LanguageReader language)
    : m_targetID(targetID)
    , m_state(state)
    , m_model(model)
    , m_isInsideThePocket(std::move(isInsideThePocket))
    , m_language(std::move(language)) {}

void TimelineRowDropDelegate::dropEntered() {
    // Files from outside never mark a pocket.
    if (!m_state.drag) {
        return;
    }
    m_state.dropTargetID = m_targetID;
    if (!m_state.drag->isSlot() || m_state.drag->id == m_targetID) {
        return;
    }
    // The dragged slot takes the target's place at once: after it moving down, before it
    // moving up.
    const VideoTimeline& timeline = m_model.timeline();
    const std::optional<size_t> from = timeline.index(m_state.drag->id);
    const std::optional<size_t> to = timeline.index(m_targetID);
    if (!from || !to) {
        return;
    }
    const int destination = static_cast<int>(*from < *to ? *to + 1 : *to);
    m_model.moveSlots({static_cast<int>(*from)}, destination);
}

SlotDropProposal TimelineRowDropDelegate::dropUpdated(double y) {
    if (m_state.dropTargetID == m_targetID) {
        m_state.isPointerInsideTargetPocket = m_isInsideThePocket(y);
    }
    return m_state.drag ? SlotDropProposal::move : SlotDropProposal::copy;
}

void TimelineRowDropDelegate::dropExited() {
    // A mark that another pocket or the extract zone has taken meanwhile stays.
    if (m_state.dropTargetID == m_targetID) {
        m_state.dropTargetID.reset();
        m_state.isPointerInsideTargetPocket = false;
    }
}

bool TimelineRowDropDelegate::performDrop(double y, const QList<QUrl>& fileURLs) {
    if (m_state.drag) {
        const SlotDragPayload payload = *m_state.drag;
        bool result = true;
        if (payload.isSlot()) {
            // The band is judged again at the moment of release; outside it the reorder has
            // already happened while hovering.
            if (payload.id != m_targetID && m_isInsideThePocket(y)) {
                result = m_model.mergeSlot(payload.id, m_targetID);
            }
        } else {
            result = m_model.moveVersion(payload.id, m_targetID);
        }
        m_state.drag.reset();
        m_state.dropTargetID.reset();
        m_state.isPointerInsideTargetPocket = false;
        return result;
    }
    if (fileURLs.isEmpty()) {
        return false;
    }
    QStringList paths;
    for (const QUrl& url : fileURLs) {
        if (url.isLocalFile()) {
            paths << url.toLocalFile();
        }
    }
    // Accepted even when no file could be read from the drop; nothing happens then.
    if (!paths.isEmpty()) {
        m_model.addPictureVersions(m_targetID, paths, m_language());
    }
    return true;
}
