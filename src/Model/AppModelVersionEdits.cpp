/*
 * Carries out the edits a user can make to the versions inside picture slots, and switches between
 * a slot's active and compare version. An edit first checks its identities, then changes
 * m_timeline, logs, and finishes in timelineDidChange, which resolves the timeline again, persists
 * it and reconfigures playback. A refused edit returns before that last step, so nothing is stored
 * for it. Most changes go through editTimeline; moving and extracting work in place and emit
 * timelineChanged themselves. Pointers into the timeline are not relied on across an edit:
 * identities are copied beforehand or the slot is looked up again.
 */
#include "Model/AppModel.h"

#include "Diagnostics/LogLine.h"
#include "Platform/UuidText.h"

#include <QUuid>

#include <algorithm>

// ---------------------------------------------------------------- version edits

QString AppModel::compareSwitchOriginText(CompareSwitchOrigin origin) {
    // These texts appear in the log and are also what toggleCompare passes to the switch watch, so
    // changing one affects both.
    switch (origin) {
    case CompareSwitchOrigin::menu:
        return QStringLiteral("menu");
    case CompareSwitchOrigin::hudButton:
        return QStringLiteral("hud_button");
    case CompareSwitchOrigin::slotList:
        return QStringLiteral("slot_list");
    case CompareSwitchOrigin::versionList:
        return QStringLiteral("version_list");
    case CompareSwitchOrigin::debugCommand:
        return QStringLiteral("debug_command");
    }
    // Reached only for a value that no case names. Leaving out a default label lets compilers warn
    // about an enumerator without a case.
    return QStringLiteral("menu");
}

// Puts a version made from another file in the place of an existing one, carrying over its label.
// The replacement has its own identity, so state kept under the old one is dropped and the new one
// is inspected.
void AppModel::replaceVersion(const QUuid& versionID, const QString& from) {
    const PictureSlot* slot = m_timeline.slot(versionID);
    if (!slot) {
        return;
    }
    const auto old = std::find_if(slot->versions.begin(), slot->versions.end(),
                                  [&](const PictureVersion& v) { return v.id == versionID; });
    if (old == slot->versions.end()) {
        return;
    }
    const QUuid slotID = slot->id;
    // Made before the timeline is touched, so a file that yields no version leaves everything as
    // it was.
    std::optional<PictureVersion> replacement = makeVersion(from, old->label);
    if (!replacement) {
        return;
    }
    // Copied now because the replacement is moved into the timeline below, while the log and the
    // inspection still need these values.
    const QUuid newID = replacement->id;
    const QString file = replacement->displayName;
    std::optional<PictureVersion> replaced;
    editTimeline([&](VideoTimeline& timeline) {
        replaced = timeline.replaceVersion(versionID, *std::move(replacement));
    });
    if (!replaced) {
        return;
    }
    forgetVersion(versionID);
    // A note about an earlier replacement in this slot no longer applies. The old duration is
    // saved under the new identity, because the old version has left the timeline. If the old
    // version had no media info, the entry exists but holds no duration, which differs from having
    // no entry.
    m_replacementDurationNotes.remove(slotID);
    m_pendingReplacementDurations.insert(
        newID, replaced->mediaInfo ? std::optional<MediaTime>(replaced->mediaInfo->duration)
                                   : std::nullopt);
    log([&] {
        return LogLine("slot version replaced")
            .field("slot", uuidText(slotID))
            .field("version", uuidText(newID))
            .field("replaced", uuidText(versionID))
            .field("file", file);
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    // Comes last, when the new version is on the timeline and its pending duration is recorded.
    inspect(newID);
}

// Tells whether the focused slot has a compare version, not whether the player has it loaded:
// refreshCompareLane also needs that version's media info before it arms the lane.
bool AppModel::isCompareArmedInPictureSlot() const {
    const PictureSlot* focused = focusedSlot();
    return focused && focused->compareVersion();
}

// Has three outcomes. In a slot with A active, B as compare and C besides, choosing A does
// nothing, choosing B exchanges A and B through toggleCompare, and choosing C makes a plain change
// of the active version. An identity the slot does not hold is ignored.
void AppModel::setActiveVersion(const QUuid& versionID, const QUuid& inSlot) {
    const PictureSlot* slot = slotWithID(inSlot);
    if (!slot) {
        return;
    }
    const PictureVersion* active = slot->activeVersion();
    if (active && active->id == versionID) {
        return;
    }
    // Taking the toggle path lets the player swap to the compare movie it already has, which a
    // plain change of the active version would not attempt.
    if (const PictureVersion* compare = slot->compareVersion();
        compare && compare->id == versionID) {
        toggleCompare(inSlot, CompareSwitchOrigin::versionList);
        return;
    }
    const auto known = std::find_if(slot->versions.begin(), slot->versions.end(),
                                    [&](const PictureVersion& v) { return v.id == versionID; });
    if (known == slot->versions.end()) {
        return;
    }
    // The dereference relies on slotWithID having just found this slot in the same timeline.
    const size_t index = *m_timeline.index(inSlot);
    editTimeline(
        [&](VideoTimeline& timeline) { timeline.items[index].setActiveVersion(versionID); });
    log([&] {
        return LogLine("slot active version set")
            .field("slot", uuidText(inSlot))
            .field("version", uuidText(versionID));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

// Exchanges the active and compare versions of a slot; without a compare version nothing happens.
// The player's lanes are swapped only for the focused slot, but the timeline is changed either
// way.
void AppModel::toggleCompare(const QUuid& inSlot, CompareSwitchOrigin origin) {
    const PictureSlot* slot = slotWithID(inSlot);
    if (!slot || !slot->compareVersion()) {
        return;
    }
    // The lanes are exchanged before the timeline changes, so the picture switches at once
    // to the movie that is already loaded.
    const bool layerSwap = focusedSlotID() == inSlot && m_playerEngine->swapWithCompare();
    editTimeline([&](VideoTimeline& timeline) { timeline.toggleCompare(inSlot); });
    // Looked up afresh, since the edit may have invalidated the earlier pointer. The log lambda
    // uses it unchecked, which relies on the toggle leaving the slot on the timeline.
    const PictureSlot* switched = slotWithID(inSlot);
    const QString originText = compareSwitchOriginText(origin);
    log([&] {
        const PictureVersion* active = switched->activeVersion();
        const PictureVersion* compare = switched->compareVersion();
        return LogLine("slot compare switched")
            .field("slot", uuidText(inSlot))
            .field("origin", originText)
            .field("active", active ? uuidText(active->id) : QStringLiteral("none"))
            .field("compare", compare ? uuidText(compare->id) : QStringLiteral("none"))
            .field("layer_swap", layerSwap ? "true" : "false");
    });
    // The watch is told of every completed switch and returns a finished log line only when it has
    // something to report.
    if (const std::optional<QString> burst = m_compareSwitchWatch.record(originText, m_now())) {
        log([&] { return *burst; });
    }
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

// Chooses the version to compare against; an empty identity clears the choice.
void AppModel::setCompareVersion(const std::optional<QUuid>& versionID, const QUuid& inSlot) {
    const auto index = m_timeline.index(inSlot);
    if (!index) {
        return;
    }
    // Two empty optionals compare equal, so clearing a slot that has no compare version also ends
    // here, without a store or a log line.
    if (m_timeline.items[*index].compareVersionID == versionID) {
        return;
    }
    editTimeline(
        [&](VideoTimeline& timeline) { timeline.items[*index].setCompareVersion(versionID); });
    // Read back from the timeline, so the log shows what the slot now holds, not what was asked
    // for.
    const std::optional<QUuid>& compare = m_timeline.items[*index].compareVersionID;
    log([&] {
        return LogLine("slot compare version set")
            .field("slot", uuidText(inSlot))
            .field("version", compare ? uuidText(*compare) : QStringLiteral("none"));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

bool AppModel::moveVersion(const QUuid& versionID, const QUuid& toSlot) {
    // A refused move changes nothing, so the timeline is edited in place and announced only
    // when the version moved.
    const VideoTimeline::MoveResult result = m_timeline.moveVersion(versionID, toSlot);
    if (!result.moved) {
        return false;
    }
    // The in-place change bypassed editTimeline, so the signal has to be sent here.
    emit timelineChanged(m_timeline);
    // A move can empty the source slot and remove it. References to it are cleared before the
    // general update; with no active slot, focusedSlotID falls back to the first slot on the
    // timeline.
    if (result.removedSlotID) {
        if (m_activeSlotID == result.removedSlotID) {
            setActiveSlotID(std::nullopt);
        }
        if (m_selectedSlotID == result.removedSlotID) {
            setSelectedSlotID(std::nullopt);
        }
        m_replacementDurationNotes.remove(*result.removedSlotID);
    }
    log([&] {
        return LogLine("slot version moved")
            .field("version", uuidText(versionID))
            .field("to_slot", uuidText(toSlot))
            .field("emptied",
                   result.removedSlotID ? uuidText(*result.removedSlotID) : QStringLiteral("none"))
            .field("slots", m_timeline.items.size());
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    return true;
}

// Moves the source slot's versions into the other slot one at a time. Merging a slot into itself,
// an unknown slot or an empty source is refused.
bool AppModel::mergeSlot(const QUuid& sourceSlotID, const QUuid& into) {
    if (sourceSlotID == into || !slotWithID(into)) {
        return false;
    }
    const PictureSlot* source = slotWithID(sourceSlotID);
    if (!source || source->versions.empty()) {
        return false;
    }
    // The identities are copied first, because each move takes a version out of the slot that
    // source points to and may remove that slot.
    const std::vector<QUuid> versions = source->versionIDsInOrder();
    bool anyMoved = false;
    for (const QUuid& versionID : versions) {
        VideoTimeline::MoveResult result;
        editTimeline(
            [&](VideoTimeline& timeline) { result = timeline.moveVersion(versionID, into); });
        // One refused move does not undo the others. If two of three versions move, the merge
        // still counts as done and returns true; it returns false only when none moved.
        anyMoved = anyMoved || result.moved;
    }
    if (!anyMoved) {
        return false;
    }
    if (m_activeSlotID == sourceSlotID) {
        setActiveSlotID(std::nullopt);
    }
    if (m_selectedSlotID == sourceSlotID) {
        setSelectedSlotID(std::nullopt);
    }
    m_replacementDurationNotes.remove(sourceSlotID);
    log([&] {
        return LogLine("slots merged")
            .field("source", uuidText(sourceSlotID))
            .field("into", uuidText(into))
            .field("slots", m_timeline.items.size());
    });
    // Called once after the loop, so merging three versions resolves the timeline and configures
    // playback once, not three times.
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    return true;
}

// Gives a version a slot of its own and returns whether that happened. The timeline chooses the
// new slot's identity, which the log then uses to look up its start timecode.
bool AppModel::extractVersion(const QUuid& versionID) {
    // A refused extraction changes nothing.
    const std::optional<QUuid> newSlotID = m_timeline.extractVersion(versionID);
    if (!newSlotID) {
        return false;
    }
    emit timelineChanged(m_timeline);
    log([&] {
        const PictureSlot* slot = slotWithID(*newSlotID);
        return LogLine("slot version extracted")
            .field("version", uuidText(versionID))
            .field("new_slot", uuidText(*newSlotID))
            .field("start_tc", slot ? slot->startTimecode : QString())
            .field("slots", m_timeline.items.size());
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    return true;
}

// Removes a version but never the last one of a slot. With two versions one can go; with one, the
// request is logged as refused. An identity not on the timeline returns silently.
void AppModel::removeVersion(const QUuid& versionID) {
    const PictureSlot* slot = m_timeline.slot(versionID);
    if (!slot) {
        return;
    }
    const QUuid slotID = slot->id;
    bool removed = false;
    if (slot->versions.size() >= 2) {
        editTimeline([&](VideoTimeline& timeline) { removed = timeline.removeVersion(versionID); });
    }
    if (!removed) {
        log([&] {
            return LogLine("slot version removal refused")
                .field("slot", uuidText(slotID))
                .field("version", uuidText(versionID))
                .words(QStringLiteral("— the last one"));
        });
        return;
    }
    // Besides the general per-version state, a duration that replaceVersion left waiting under
    // this identity must go, as its version no longer exists.
    forgetVersion(versionID);
    m_pendingReplacementDurations.remove(versionID);
    log([&] {
        return LogLine("slot version removed")
            .field("slot", uuidText(slotID))
            .field("version", uuidText(versionID));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}

// Surrounding white space is cut, and a label with nothing left counts as none: "  v2 " becomes
// "v2", while three spaces clear the label. Setting the label a version already has is not
// filtered out and still runs the full timeline update.
void AppModel::setVersionLabel(const std::optional<QString>& label, const QUuid& forVersion) {
    std::optional<QString> trimmed;
    if (label && !label->trimmed().isEmpty()) {
        trimmed = label->trimmed();
    }
    if (!m_timeline.slot(forVersion)) {
        return;
    }
    editTimeline([&](VideoTimeline& timeline) {
        timeline.updateVersion(forVersion, [&](PictureVersion& v) { v.label = trimmed; });
    });
    log([&] {
        return LogLine("slot version labelled")
            .field("version", uuidText(forVersion))
            .field("label", trimmed.value_or(QStringLiteral("(file name)")));
    });
    timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
}
