/*
 * Carries out edits to the timeline's slots: start timecode, selection, on and off, name, order,
 * copying and removal. Apart from selection, a change is made inside editTimeline and followed by
 * timelineDidChange, which is told to persist the timeline and mark the project as changed. State
 * kept outside the timeline, such as the active slot, access to video files and notes on
 * replacement durations, is tidied here too. IDs needed for that have to be read while the slots
 * still exist.
 */
#include "Model/AppModel.h"

#include "Diagnostics/LogLine.h"
#include "Platform/UuidText.h"

#include <QUuid>

#include <algorithm>
#include <set>

// ---------------------------------------------------------------- slot edits

void AppModel::setStartTimecode(const QString& text, const QUuid& forSlot) {
    // The masked text goes both to the slot and to the start timecode text shown for the focused
    // slot, so the two can't differ. Clearing isStartTimecodeAutomatic marks the start as set
    // explicitly rather than worked out.
    const QString masked = SMPTETimecode::maskedInput(text);
    if (const auto index = m_timeline.index(forSlot)) {
        editTimeline([&](VideoTimeline& timeline) {
            PictureSlot& slot = timeline.items[*index];
            slot.startTimecode = masked;
            slot.isStartTimecodeAutomatic = false;
        });
    }
    if (focusedSlotID() == forSlot) {
        setVideoStartTCText(masked);
    }
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

// Selecting the slot that is already selected clears the selection, and so does passing no slot.
void AppModel::selectSlot(const std::optional<QUuid>& slotID) {
    if (slotID && slotID == m_selectedSlotID) {
        setSelectedSlotID(std::nullopt);
    } else {
        setSelectedSlotID(slotID);
    }
}

// A drag changes the slot's start timecode, not its place in the list; moveSlots does the latter.
// A session without a finished request changes nothing.
void AppModel::moveSlot(const PictureNavigatorDragSession& session) {
    const std::optional<PictureNavigatorDragRequest> request = session.finishedRequest();
    if (!request) {
        return;
    }
    log([&] {
        return LogLine("navigator slot moved")
            .field("id", uuidText(request->slotID))
            .field("start_tc", request->startTimecode);
    });
    setStartTimecode(request->startTimecode, request->slotID);
}

void AppModel::setSlotEnabled(bool enabled, const QUuid& forSlot) {
    if (const auto index = m_timeline.index(forSlot)) {
        editTimeline([&](VideoTimeline& timeline) { timeline.items[*index].isEnabled = enabled; });
    }
    log([&] {
        return LogLine("timeline slot")
            .field("enabled", enabled ? "true" : "false")
            .field("id", uuidText(forSlot));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

void AppModel::removeSlot(const QUuid& slotID) {
    // The versions are forgotten first because their IDs are read from the slot, which is gone
    // after the edit below.
    if (const PictureSlot* slot = slotWithID(slotID)) {
        for (const QUuid& versionID : slot->versionIDsInOrder()) {
            forgetVersion(versionID);
        }
    }
    editTimeline([&](VideoTimeline& timeline) { timeline.remove(slotID); });
    if (m_activeSlotID == slotID) {
        setActiveSlotID(std::nullopt);
    }
    m_replacementDurationNotes.remove(slotID);
    log([&] {
        return LogLine("timeline slot removed")
            .field("id", uuidText(slotID))
            .field("slots", m_timeline.items.size());
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

void AppModel::duplicateSlot(const QUuid& slotID) {
    if (!m_timeline.index(slotID)) {
        return;
    }
    // The edit fills this in before editTimeline returns. It stays empty if the timeline made no
    // copy, and then nothing is logged or marked.
    std::optional<QUuid> copyID;
    editTimeline(
        [&](VideoTimeline& timeline) { copyID = timeline.duplicate(slotID, timeline.frameRate); });
    if (!copyID) {
        return;
    }
    log([&] {
        return LogLine("timeline slot duplicated")
            .field("id", uuidText(slotID))
            .field("copy", uuidText(*copyID));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    // The copy is looked up by its ID once the change has been announced, and its versions are
    // then inspected one by one.
    if (const PictureSlot* copy = slotWithID(*copyID)) {
        for (const QUuid& versionID : copy->versionIDsInOrder()) {
            inspect(versionID);
        }
    }
}

// toOffset counts positions in the list as it was before the move. With A B C D, moving offset 0
// to 3 puts B and C before the target and D after it, giving B C A D. The set drops repeated
// offsets, and moved slots keep their timeline order whatever order the offsets came in. Offsets
// outside the list match no slot.
void AppModel::moveSlots(const std::vector<int>& fromOffsets, int toOffset) {
    const int count = static_cast<int>(m_timeline.items.size());
    const std::set<int> moving(fromOffsets.begin(), fromOffsets.end());
    editTimeline([&](VideoTimeline& timeline) {
        std::vector<PictureSlot> moved;
        std::vector<PictureSlot> before;
        std::vector<PictureSlot> after;
        for (int i = 0; i < count; ++i) {
            PictureSlot& slot = timeline.items[static_cast<size_t>(i)];
            if (moving.contains(i)) {
                moved.push_back(std::move(slot));
            } else if (i < toOffset) {
                before.push_back(std::move(slot));
            } else {
                after.push_back(std::move(slot));
            }
        }
        // The slots left here have been moved from, so they are cleared before the three parts are
        // put back in order.
        timeline.items.clear();
        for (auto* part : {&before, &moved, &after}) {
            std::move(part->begin(), part->end(), std::back_inserter(timeline.items));
        }
    });
    log([&] { return LogLine("timeline reordered").field("slots", m_timeline.items.size()); });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

void AppModel::clearTimeline() {
    // A plan open over the timeline being cleared would bring its slots back.
    finishOpenImportPlan();
    // The version IDs come from the slots, so access has to end before the items are cleared;
    // afterwards nothing here would name them.
    for (const QUuid& versionID : m_timeline.allVersionIDs()) {
        m_videoStore.endAccess(versionID);
    }
    m_inspectionGenerations.clear();
    m_pendingInspections.clear();
    m_pendingReplacementDurations.clear();
    m_replacementDurationNotes.clear();
    editTimeline([](VideoTimeline& timeline) { timeline.items.clear(); });
    setActiveSlotID(std::nullopt);
    // The next first picture sizes the window again.
    m_mainWindow->forgetWindowSizing();
    m_playerEngine->unload();
    log([] { return QStringLiteral("timeline cleared"); });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

// A blank name counts as no name, and the log then shows "(file name)" in its place.
void AppModel::setSlotName(const std::optional<QString>& name, const QUuid& forSlot) {
    std::optional<QString> trimmed;
    if (name && !name->trimmed().isEmpty()) {
        trimmed = name->trimmed();
    }
    const PictureSlot* slot = slotWithID(forSlot);
    // Compared after trimming: " Scene 4 " given to a slot already named "Scene 4" changes nothing
    // and doesn't mark the project. When no slot has this ID, a blank name counts as unchanged.
    if (slot ? slot->name == trimmed : !trimmed) {
        return;
    }
    if (const auto index = m_timeline.index(forSlot)) {
        editTimeline([&](VideoTimeline& timeline) { timeline.items[*index].name = trimmed; });
    }
    log([&] {
        return LogLine("slot renamed")
            .field("id", uuidText(forSlot))
            .field("name", trimmed.value_or(QStringLiteral("(file name)")));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}
