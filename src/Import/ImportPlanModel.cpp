/*
 * Holds the editable plan behind the import planner and builds the new timeline when the plan is
 * applied. Most edits copy the published slots, change the copy and pass it to replace, which
 * refreshes derived fields, places starts by the current scheme and publishes what differs. Typed
 * and pasted starts skip that step and are published as they are under the manual scheme. The
 * timeline captured at construction feeds the preview and the duplicate marks, while placement and
 * apply ask the host for its present one. Apply hands the host a finished timeline in one call or,
 * on an error, nothing.
 */
#include "Import/ImportPlanModel.h"

#include "Import/ImportPlanner.h"

#include <QDateTime>
#include <algorithm>
#include <utility>

namespace {

// A new slot counts by its tick, but a slot of the timeline ignores isChecked: one importable file
// in it is enough. An unticked timeline slot with one importable file is therefore still imported,
// and an unticked new slot is not.
bool takesPartInImport(const ImportPlanSlot& slot) {
    if (slot.isNew()) {
        return slot.isChecked && slot.canBeChecked();
    }
    return std::ranges::any_of(slot.versions, &ImportPlanRow::isImportable);
}

// The version a planned file would be in the timeline: nothing to save or open, only what the
// preview draws and resolves.
PictureVersion previewVersion(const ImportPlanRow& row) {
    PictureVersion version;
    // The planned file's id is carried over, so a slot's activeVersionID and compareVersionID can
    // be handed to PictureSlot::make without translation.
    version.id = row.id;
    version.bookmarkUsesSecurityScope = false;
    version.displayName = row.fileName();
    version.lastKnownPath = row.path();
    // Media info is taken from a finished inspection only; before that the version is drawn
    // without it.
    if (row.inspection.kind == ImportPlanRow::Inspection::Kind::ready) {
        version.mediaInfo = row.inspection.mediaInfo;
    }
    return version;
}

} // namespace

ImportPlanModel::MakeBookmark ImportPlanModel::defaultMakeBookmark() {
    return [](const QUrl& url) {
        // QUrl::toLocalFile gives an empty string for a URL without the file scheme, so a bare
        // "/a/b.mov" has to go through path() to keep its path.
        return SecurityScopedVideoStore::makeBookmark(url.isLocalFile() ? url.toLocalFile()
                                                                        : url.path());
    };
}

// The access object must be non-null, since holds are begun on it right here. The host may be
// null, in which case the plan can be edited and previewed but apply ends in an error. A host that
// is also a QObject is tracked, so that host() notices its destruction.
ImportPlanModel::ImportPlanModel(ImportPlanOpening opening, VideoTimeline timeline,
                                 ImportPlanTimelineHost* host,
                                 std::shared_ptr<ImportFileAccessHolding> access,
                                 std::optional<SMPTETimecode> incomingTimecode,
                                 ImportSchemeKind schemeKind, QString gridStart, QString gridStep,
                                 MakeBookmark makeBookmark, QObject* parent)
    : QObject(parent)
    , m_gridStartText(std::move(gridStart))
    , m_gridStepText(std::move(gridStep))
    , m_snapshot(std::move(timeline))
    , m_host(host)
    , m_hostObject(dynamic_cast<QObject*>(host))
    , m_hostIsObject(m_hostObject != nullptr)
    , m_access(std::move(access))
    , m_makeBookmark(std::move(makeBookmark))
    , m_incomingTimecode(std::move(incomingTimecode))
    , m_groupedAtOpening(std::move(opening.groupedSlots)) {
    // Without a timecode there is nothing to place from, so that choice falls back to the hour
    // grid, as receiveIncomingTimecode does later. The member is tested because the parameter of
    // nearly the same name has been moved from by now.
    m_schemeKind = schemeKind == ImportSchemeKind::fromCurrentTC && !m_incomingTimecode
                       ? ImportSchemeKind::hourGrid
                       : schemeKind;

    // Both lookups keep the first entry when an id or a path occurs more than once. A file used by
    // items 0 and 2 is thus reported as a duplicate of item 0, which the user sees as slot 1.
    for (size_t i = 0; i < m_snapshot.items.size(); ++i) {
        const PictureSlot& slot = m_snapshot.items[i];
        if (!m_snapshotIndexOfSlot.contains(slot.id)) {
            m_snapshotIndexOfSlot.insert(slot.id, i);
        }
        for (const PictureVersion& version : slot.versions) {
            if (version.lastKnownPath && !m_snapshotSlotOfPath.contains(*version.lastKnownPath)) {
                m_snapshotSlotOfPath.insert(*version.lastKnownPath, i);
            }
        }
    }

    // Needs the path lookup filled by the loop above; run earlier, it would find no duplicates.
    markDuplicates(opening.slotList);
    m_slots = std::move(opening.slotList);

    // One hold is begun for each importable file, keyed by its row id. setInspection gives a hold
    // back under the same id once the file proves unreadable.
    for (const ImportPlanRow& row : allRows()) {
        if (row.isImportable()) {
            m_access->beginAccess(row.url, row.id);
        }
    }
    replace();
}

// An established rate wins outright. Otherwise the timeline's slots are walked in order, then the
// ticked new ones, and the first known rate is returned. If the first slot has no read movie and
// the second's active one runs at 24 fps, the answer is 24 fps and the new slots are not looked
// at. When no rate is known, the placeholder is returned.
FrameRate ImportPlanModel::placementRate(const std::vector<ImportPlanSlot>& slotList) const {
    // The host's timeline may have adopted a rate since the planner opened (a movie of one of
    // its slots was read meanwhile): starts placed at the snapshot's would then overlap or
    // leave gaps once the plan is installed there.
    const ImportPlanTimelineHost* const installer = host();
    const VideoTimeline& base = installer != nullptr ? installer->importPlanTimeline() : m_snapshot;
    if (base.isFrameRateEstablished) {
        return base.frameRate;
    }
    // Without an established rate the timeline's is only a placeholder: the timeline adopts
    // the rate of the first slot whose active movie was read once the plan is applied, and
    // starts placed at the placeholder would name frames that rate does not have, or leave
    // gaps between back-to-back reels. The slots are taken as apply leaves them: the
    // timeline's own, each with its planned files added (the last of them active), then the
    // new ones.
    const auto importableRows = [](const ImportPlanSlot& slot) {
        // The pointers lead into slotList, which stays unchanged for the whole call; a copy of the
        // slot must not be passed in.
        std::vector<const ImportPlanRow*> rows;
        for (const ImportPlanRow& row : slot.versions) {
            if (row.isImportable()) {
                rows.push_back(&row);
            }
        }
        return rows;
    };
    const auto rateOf = [](const ImportPlanRow& row) -> std::optional<FrameRate> {
        if (row.inspection.kind == ImportPlanRow::Inspection::Kind::ready &&
            row.inspection.mediaInfo) {
            return row.inspection.mediaInfo->frameRate;
        }
        return std::nullopt;
    };
    for (const PictureSlot& slot : base.items) {
        const auto planned = std::ranges::find_if(slotList, [&](const ImportPlanSlot& candidate) {
            return !candidate.isNew() && candidate.kind.slotID == slot.id;
        });
        const std::vector<const ImportPlanRow*> added = planned != slotList.end()
                                                            ? importableRows(*planned)
                                                            : std::vector<const ImportPlanRow*>{};
        // Once files are added, the slot's former active movie no longer counts, even if its rate
        // is known and the added file's is not. The search then moves on to the next slot and does
        // not fall back to the old movie.
        if (!added.empty()) {
            if (const auto rate = rateOf(*added.back())) {
                return *rate;
            }
            continue;
        }
        const PictureVersion* active = slot.activeVersion();
        if (active != nullptr && active->mediaInfo) {
            return active->mediaInfo->frameRate;
        }
    }
    for (const ImportPlanSlot& slot : slotList) {
        if (!slot.isNew() || !slot.isChecked || !slot.canBeChecked()) {
            continue;
        }
        const std::vector<const ImportPlanRow*> rows = importableRows(slot);
        const auto active = std::ranges::find_if(
            rows, [&](const ImportPlanRow* row) { return row->id == slot.activeVersionID; });
        // The active file may be one that cannot be imported, and then the first importable one
        // stands in. front() needs a non-empty list, which rests on canBeChecked being false for a
        // slot without importable files.
        const ImportPlanRow* shown = active != rows.end() ? *active : rows.front();
        if (const auto rate = rateOf(*shown)) {
            return *rate;
        }
    }
    return base.frameRate;
}

// Ask here each time and do not use m_host directly: a host that is a QObject reads as null after
// its destruction. One that is not a QObject cannot be tracked and has to outlive this model.
ImportPlanTimelineHost* ImportPlanModel::host() const {
    return m_hostIsObject && m_hostObject.isNull() ? nullptr : m_host;
}

std::vector<ImportPlanRow> ImportPlanModel::allRows() const {
    std::vector<ImportPlanRow> rows;
    for (const ImportPlanSlot& slot : m_slots) {
        rows.insert(rows.end(), slot.versions.begin(), slot.versions.end());
    }
    return rows;
}

// ---- the window's controls --------------------------------------------------------------

void ImportPlanModel::selectScheme(ImportSchemeKind kind) {
    if (kind == ImportSchemeKind::fromCurrentTC && !m_incomingTimecode) {
        return;
    }
    // The scheme has to be set before replace runs, because replace reads m_schemeKind to decide
    // how to place.
    publishSchemeKind(kind);
    replace();
}

// The text is stored and announced even when it does not read as a timecode. replace then leaves
// the starts where they are, so half-typed input does not disturb the plan.
void ImportPlanModel::setGridStartText(const QString& text) {
    if (m_gridStartText != text) {
        m_gridStartText = text;
        emit gridStartTextChanged();
    }
    m_didSetGridStart = true;
    replace();
}

void ImportPlanModel::setGridStepText(const QString& text) {
    if (m_gridStepText != text) {
        m_gridStepText = text;
        emit gridStepTextChanged();
    }
    replace();
}

void ImportPlanModel::receiveIncomingTimecode(const std::optional<SMPTETimecode>& timecode) {
    // The DAW sends its position tens of times a second while it rolls. Only a change that
    // can move a start is worth a re-placement, and none may clear an apply failure.
    const bool changed = timecode != m_incomingTimecode;
    // Whether there is a timecode at all is told under every scheme, once per change: views
    // show whether "From current TC" can be chosen.
    const bool arrivedOrWent = timecode.has_value() != m_incomingTimecode.has_value();
    // Stored under every scheme, so that selectScheme can switch to the current position at once
    // without waiting for the next message.
    m_incomingTimecode = timecode;
    if (m_schemeKind == ImportSchemeKind::fromCurrentTC) {
        // A lost timecode takes its scheme with it. The hour grid is set first so that the
        // re-placement already lays the slots from the grid fields.
        if (!m_incomingTimecode) {
            publishSchemeKind(ImportSchemeKind::hourGrid);
            replace(m_slots, ApplyMarks::keep);
        } else if (changed) {
            replace(m_slots, ApplyMarks::keep);
        }
    }
    // Told last, when scheme and slots have settled, so a handler that reads them sees the state
    // that belongs to the change.
    if (arrivedOrWent) {
        emit hasIncomingTimecodeChanged();
    }
}

void ImportPlanModel::timelineFrameRateChanged() {
    // Only starts move: a failure the user has not read yet stays.
    replace(m_slots, ApplyMarks::keep);
}

void ImportPlanModel::setInspection(const ImportPlanRow::Inspection& inspection,
                                    const QUuid& rowID) {
    // Works on a copy, so views see the new inspection, the changed ticks and the possible split
    // in one publication. A row id that is no longer in the plan changes nothing.
    std::vector<ImportPlanSlot> slotList = m_slots;
    for (size_t s = 0; s < slotList.size(); ++s) {
        ImportPlanSlot& slot = slotList[s];
        const auto row = std::ranges::find_if(
            slot.versions, [&](const ImportPlanRow& candidate) { return candidate.id == rowID; });
        if (row == slot.versions.end()) {
            continue;
        }
        row->inspection = inspection;
        // The hold is given back at once, as the file will not be imported. A file alone in its
        // slot merely loses the tick. From a slot with A and B, an unreadable B moves to an
        // unticked slot behind it, while A stays with the slot's tick as it was.
        if (inspection.kind == ImportPlanRow::Inspection::Kind::unreadable) {
            m_access->endAccess(rowID);
            if (slot.versions.size() < 2) {
                slot.isChecked = false;
            } else if (std::optional<ImportPlanRow> removed = slot.removeVersion(rowID)) {
                // An unreadable file never stays ticked: it leaves for an unticked slot of its
                // own, so the rest of its slot can still be imported.
                ImportPlanSlot own;
                own.id = QUuid::createUuid();
                own.kind = ImportPlanSlot::Kind::newSlot();
                // The id has to be read before the next line moves the row out.
                own.activeVersionID = removed->id;
                own.versions.push_back(*std::move(removed));
                own.isChecked = false;
                own.normalizeVersionPointers();
                const size_t at = lastNewSlotIndex(slotList, s);
                // Inserting can reallocate the list, after which slot and row are dangling. The
                // loop must not go on from here, and the return below sees to that.
                slotList.insert(slotList.begin() + static_cast<ptrdiff_t>(at), std::move(own));
            }
        }
        replace(std::move(slotList));
        return;
    }
}

// ---- re-placement -----------------------------------------------------------------------

size_t ImportPlanModel::lastNewSlotIndex(const std::vector<ImportPlanSlot>& slotList,
                                         size_t after) {
    // Gives the position at which a file split off slot "after" is inserted: behind the run of new
    // single-file slots that follows it, so files split off one after another keep their order.
    // With after = 1, single new slots at 2 and 3 and a two-file slot at 4, the result is 4. For
    // the last slot it is the list's size, which means appending.
    size_t q = after + 1;
    while (q < slotList.size() && slotList[q].isNew() && slotList[q].versions.size() == 1) {
        ++q;
    }
    return std::min(q, slotList.size());
}

void ImportPlanModel::markDuplicates(std::vector<ImportPlanSlot>& slotList) const {
    for (ImportPlanSlot& slot : slotList) {
        for (ImportPlanRow& row : slot.versions) {
            // Old marks go first, so a row without a match does not keep one from an earlier pass.
            row.duplicateOfSlotID.reset();
            row.duplicateOfSlotNumber.reset();
            const auto match = m_snapshotSlotOfPath.constFind(row.path());
            if (match == m_snapshotSlotOfPath.cend()) {
                continue;
            }
            const QUuid slotID = m_snapshot.items[*match].id;
            row.duplicateOfSlotID = slotID;
            // Numbers shown to the user start at 1, so index 2 becomes slot 3. They give the
            // position at opening and do not follow later changes of the host's timeline.
            row.duplicateOfSlotNumber = static_cast<int>(m_snapshotIndexOfSlot.value(slotID) + 1);
        }
    }
}

// The one path by which starts are placed. It tidies each slot's version pointers, restores the
// starts of timeline slots, renews the duplicate marks, finds the rate, places by the scheme and
// publishes. The list comes in by value, so passing m_slots itself is fine even though m_slots is
// overwritten at the end.
void ImportPlanModel::replace(std::vector<ImportPlanSlot> slotList, ApplyMarks marks) {
    for (ImportPlanSlot& slot : slotList) {
        if (marks == ApplyMarks::clear) {
            for (ImportPlanRow& row : slot.versions) {
                row.applyError.reset();
            }
        }
        slot.normalizeVersionPointers();
        if (!slot.isNew()) {
            // Existing slots show the start the timeline had at opening.
            const auto found = m_snapshotIndexOfSlot.constFind(*slot.kind.slotID);
            slot.startTimecode = found == m_snapshotIndexOfSlot.cend()
                                     ? std::nullopt
                                     : std::optional(m_snapshot.items[*found].startTimecode);
        }
    }
    markDuplicates(slotList);

    // Taken from the edited list and not from m_slots: ticking, moving or activating a file can
    // change which movie decides the rate.
    const FrameRate rate = placementRate(slotList);
    const auto start = SMPTETimecode::parse(m_gridStartText, rate);
    const auto step = SMPTETimecode::parse(m_gridStepText, rate);
    // Both fields have to read as timecodes at this rate before anything is placed, whatever the
    // scheme. Otherwise the slots keep the starts they came with.
    if (start && step) {
        switch (m_schemeKind) {
        case ImportSchemeKind::hourGrid:
            slotList = ImportPlanner::placeOnGrid(std::move(slotList), *start, *step, rate);
            break;
        case ImportSchemeKind::fromCurrentTC:
            if (m_incomingTimecode) {
                slotList = ImportPlanner::placeOnGrid(std::move(slotList), *m_incomingTimecode,
                                                      *step, rate);
            }
            break;
        case ImportSchemeKind::backToBack:
            slotList = ImportPlanner::placeBackToBack(std::move(slotList), rate);
            break;
        case ImportSchemeKind::manual:
            break;
        }
    }
    // Cleared before the slots are published, so a handler of planSlotsChanged no longer finds the
    // old failure.
    if (marks == ApplyMarks::clear) {
        publishApplyFailure(std::nullopt);
    }
    publishSlots(std::move(slotList));
}

// Equal lists are dropped here, which lets callers re-place freely: a pass that moves nothing
// emits nothing. The new list is stored before the signal, so handlers read current data. The two
// publishers below follow the same pattern.
void ImportPlanModel::publishSlots(std::vector<ImportPlanSlot> slotList) {
    if (slotList == m_slots) {
        return;
    }
    m_slots = std::move(slotList);
    emit planSlotsChanged();
}

void ImportPlanModel::publishSchemeKind(ImportSchemeKind kind) {
    if (kind == m_schemeKind) {
        return;
    }
    m_schemeKind = kind;
    emit schemeKindChanged();
}

void ImportPlanModel::publishApplyFailure(std::optional<QString> failure) {
    if (failure == m_applyFailure) {
        return;
    }
    m_applyFailure = std::move(failure);
    emit applyFailureChanged();
}

// ---- derived lists ----------------------------------------------------------------------

std::vector<ImportPlanSlot> ImportPlanModel::newSlots() const {
    std::vector<ImportPlanSlot> result;
    std::ranges::copy_if(m_slots, std::back_inserter(result), &ImportPlanSlot::isNew);
    return result;
}

std::vector<ImportPlanSlot> ImportPlanModel::timelineSlots() const {
    std::vector<ImportPlanSlot> result;
    std::ranges::copy_if(m_slots, std::back_inserter(result),
                         [](const ImportPlanSlot& slot) { return !slot.isNew(); });
    return result;
}

std::vector<ImportPlanSlot> ImportPlanModel::checkedSlots() const {
    std::vector<ImportPlanSlot> result;
    // Slots of the timeline get in through their importable files, not through a tick, so the
    // result can hold slots the user never ticked.
    std::ranges::copy_if(m_slots, std::back_inserter(result), takesPartInImport);
    return result;
}

int ImportPlanModel::newSlotCount() const {
    return static_cast<int>(std::ranges::count_if(checkedSlots(), &ImportPlanSlot::isNew));
}

int ImportPlanModel::newVersionCount() const {
    int count = 0;
    // Counts only what is added to slots the timeline already has. A timeline slot with two
    // importable files and an unreadable one, beside a new slot with three files, gives 2.
    for (const ImportPlanSlot& slot : checkedSlots()) {
        if (!slot.isNew()) {
            count += static_cast<int>(
                std::ranges::count_if(slot.versions, &ImportPlanRow::isImportable));
        }
    }
    return count;
}

std::vector<ImportPlanSlot> ImportPlanModel::slotsAwaitingTimecode() const {
    const FrameRate rate = planRate();
    std::vector<ImportPlanSlot> result;
    // Starting from checkedSlots keeps an unticked slot without a start out of the list. That
    // matters because apply refuses the whole plan while this list has entries.
    for (const ImportPlanSlot& slot : checkedSlots()) {
        // A start that does not read at the timeline's rate ("12:34" half typed) is no start:
        // applied, the slot would never play.
        if (slot.isNew() &&
            (!slot.startTimecode || !SMPTETimecode::parse(*slot.startTimecode, rate))) {
            result.push_back(slot);
        }
    }
    return result;
}

std::vector<ImportPlanSlot> ImportPlanModel::automaticallyGroupedSlots() const {
    std::vector<ImportPlanSlot> result;
    for (const ImportPlanSlot& slot : m_slots) {
        const auto grouped = m_groupedAtOpening.find(slot.id);
        // A group is listed only while it holds exactly the files it had at opening, in the same
        // order. Grouped as A, B it drops out when B leaves or C joins, and returns if the old
        // order is restored.
        if (grouped != m_groupedAtOpening.end() && slot.versions.size() >= 2 &&
            slot.versionIDsInOrder() == grouped->second) {
            result.push_back(slot);
        }
    }
    return result;
}

std::set<QUuid> ImportPlanModel::plannedSlotIDs() const {
    std::set<QUuid> ids;
    for (const ImportPlanSlot& slot : m_slots) {
        // No start is asked for here, so the set can name a slot that previewTimeline leaves out
        // until it has one. For those it shows, the ids agree, as previewSlot keeps the slot's id.
        if (slot.isNew() && slot.isChecked && slot.canBeChecked()) {
            ids.insert(slot.id);
        }
    }
    return ids;
}

VideoTimeline ImportPlanModel::previewTimeline() const {
    // Built on the timeline as it was at opening; what the host changed since then does not show.
    VideoTimeline preview = m_snapshot;
    for (const ImportPlanSlot& slot : m_slots) {
        // Some start text is enough here, even half typed. Whether it reads as a timecode is
        // checked by slotsAwaitingTimecode.
        if (slot.isNew() && slot.isChecked && slot.canBeChecked() && slot.startTimecode) {
            if (std::optional<PictureSlot> planned = previewSlot(slot, *slot.startTimecode)) {
                preview.items.push_back(*std::move(planned));
            }
        }
    }
    for (const ImportPlanSlot& slot : m_slots) {
        if (slot.isNew() || !std::ranges::any_of(slot.versions, &ImportPlanRow::isImportable)) {
            continue;
        }
        const auto target = std::ranges::find_if(
            preview.items, [&](const PictureSlot& item) { return item.id == *slot.kind.slotID; });
        const ImportPlanRow* active = slot.activeVersion();
        // Only the file that becomes active shows; another importable file does not stand in.
        if (target == preview.items.end() || active == nullptr || !active->isImportable()) {
            continue;
        }
        target->addVersion(previewVersion(*active));
    }
    return preview;
}

// Rows that cannot be imported are left out, and with none remaining there is no slot to draw. The
// planned slot's id is kept, so the drawn slot can be traced back to the plan.
std::optional<PictureSlot> ImportPlanModel::previewSlot(const ImportPlanSlot& slot,
                                                        const QString& startTimecode) const {
    std::vector<PictureVersion> versions;
    for (const ImportPlanRow& row : slot.versions) {
        if (row.isImportable()) {
            versions.push_back(previewVersion(row));
        }
    }
    if (versions.empty()) {
        return std::nullopt;
    }
    return PictureSlot::make(slot.id, std::nullopt, startTimecode, /*isEnabled=*/true,
                             /*isStartTimecodeAutomatic=*/false,
                             /*awaitsAutomaticPlacement=*/false, std::move(versions),
                             slot.activeVersionID, slot.compareVersionID);
}

// ---- edits ------------------------------------------------------------------------------

namespace {

using SlotList = std::vector<ImportPlanSlot>;

// The iterator belongs to the list passed in and goes stale as soon as slots are inserted into or
// erased from it.
SlotList::iterator findSlot(SlotList& list, const QUuid& id) {
    return std::ranges::find_if(list, [&](const ImportPlanSlot& slot) { return slot.id == id; });
}

SlotList::iterator findSlotHolding(SlotList& list, const QUuid& rowID) {
    return std::ranges::find_if(list, [&](const ImportPlanSlot& slot) {
        return std::ranges::any_of(slot.versions,
                                   [&](const ImportPlanRow& row) { return row.id == rowID; });
    });
}

// Shared by pasting and by the fill from the first slot, so both mean the same slot by "first".
bool takesPartInFill(const ImportPlanSlot& slot) {
    return ImportPlanner::isPlaceable(slot);
}

// A file alone in a new slot of its own, as splitting leaves it.
ImportPlanSlot singleFileSlot(ImportPlanRow row, bool checked) {
    ImportPlanSlot slot;
    // Each call makes a fresh slot id, so an id remembered from before a split no longer finds the
    // slot. The row's own id stays the same.
    slot.id = QUuid::createUuid();
    slot.kind = ImportPlanSlot::Kind::newSlot();
    // Read before the row is moved into the list two lines down.
    slot.activeVersionID = row.id;
    slot.isChecked = checked;
    slot.versions.push_back(std::move(row));
    slot.normalizeVersionPointers();
    return slot;
}

} // namespace

// The pointer leads into m_slots and is good only until the list is next published; do not keep it
// across an edit.
const ImportPlanSlot* ImportPlanModel::slot(const QUuid& with) const {
    const auto found =
        std::ranges::find_if(m_slots, [&](const ImportPlanSlot& slot) { return slot.id == with; });
    return found == m_slots.end() ? nullptr : &*found;
}

std::optional<QUuid> ImportPlanModel::slotID(const QUuid& forVersion) const {
    for (const ImportPlanSlot& slot : m_slots) {
        for (const ImportPlanRow& row : slot.versions) {
            if (row.id == forVersion) {
                return slot.id;
            }
        }
    }
    return std::nullopt;
}

void ImportPlanModel::setChecked(bool checked, const QUuid& slotID) {
    SlotList list = m_slots;
    const auto target = findSlot(list, slotID);
    // A slot that cannot be checked is refused for unticking as well as for ticking.
    if (target == list.end() || !target->canBeChecked()) {
        return;
    }
    target->isChecked = checked;
    replace(std::move(list));
}

void ImportPlanModel::setAllChecked(bool checked) {
    SlotList list = m_slots;
    for (ImportPlanSlot& slot : list) {
        if (slot.canBeChecked()) {
            slot.isChecked = checked;
        }
    }
    replace(std::move(list));
}

void ImportPlanModel::setStartTimecode(const QString& text, const QUuid& slotID) {
    SlotList list = m_slots;
    const auto target = findSlot(list, slotID);
    if (target == list.end() || !target->isNew()) {
        return;
    }
    // Kept as typed, even half typed: the window shows what the user typed, and the slot
    // counts as awaiting a timecode until the text reads as one.
    target->startTimecode = SMPTETimecode::maskedInput(text);
    // Without the switch to manual, the next replace would overwrite the typed start with a placed
    // one.
    publishSchemeKind(ImportSchemeKind::manual);
    publishApplyFailure(std::nullopt);
    publishSlots(std::move(list));
}

void ImportPlanModel::setActiveVersion(const QUuid& versionID) {
    SlotList list = m_slots;
    const auto holder = findSlotHolding(list, versionID);
    if (holder == list.end()) {
        return;
    }
    holder->setActiveVersion(versionID);
    // More than the shown picture can change: with no established rate, the active file of a new
    // slot may decide the rate and with it the starts.
    replace(std::move(list));
}

void ImportPlanModel::moveVersion(const QUuid& versionID, const QUuid& toSlot) {
    SlotList list = m_slots;
    const auto source = findSlotHolding(list, versionID);
    const auto target = findSlot(list, toSlot);
    // Dropping a file on the slot it is already in ends here, so its place among the versions does
    // not change.
    if (source == list.end() || target == list.end() || source == target) {
        return;
    }
    const auto row = std::ranges::find_if(source->versions, [&](const ImportPlanRow& candidate) {
        return candidate.id == versionID;
    });
    if (!row->isImportable()) {
        return;
    }
    // Taking out and appending touch only the slots' own version lists, so both iterators stay
    // valid. dropEmptySlots erases from the outer list and therefore has to come after them.
    std::optional<ImportPlanRow> moved = source->removeVersion(versionID);
    target->append(*std::move(moved));
    dropEmptySlots(list);
    replace(std::move(list));
}

void ImportPlanModel::mergeSlot(const QUuid& source, const QUuid& into) {
    if (source == into) {
        return;
    }
    SlotList list = m_slots;
    const auto from = findSlot(list, source);
    const auto to = findSlot(list, into);
    // Only a new slot can be merged away, but the target may be a slot of the timeline.
    if (from == list.end() || to == list.end() || !from->isNew()) {
        return;
    }
    // The ids are gathered first because removeVersion changes the list being walked. Files that
    // cannot be imported stay behind: merging A, X, B with X unreadable appends A and B in that
    // order, and the source slot lives on with X.
    std::vector<QUuid> importable;
    for (const ImportPlanRow& row : from->versions) {
        if (row.isImportable()) {
            importable.push_back(row.id);
        }
    }
    if (importable.empty()) {
        return;
    }
    for (const QUuid& id : importable) {
        to->append(*from->removeVersion(id));
    }
    dropEmptySlots(list);
    replace(std::move(list));
}

void ImportPlanModel::splitVersion(const QUuid& versionID) {
    SlotList list = m_slots;
    // A file alone in its slot is not found here, since splitting it would only swap one
    // single-file slot for another. Files of a timeline slot can be split off too and then sit in
    // a new slot.
    const auto source = std::ranges::find_if(list, [&](const ImportPlanSlot& slot) {
        return slot.versions.size() >= 2 &&
               std::ranges::any_of(slot.versions,
                                   [&](const ImportPlanRow& row) { return row.id == versionID; });
    });
    if (source == list.end()) {
        return;
    }
    ImportPlanRow row = *source->removeVersion(versionID);
    // Asked before the row is moved away. The new slot is ticked whenever its file can be
    // imported, even if the slot it came from was not.
    const bool importable = row.isImportable();
    const size_t at = lastNewSlotIndex(list, static_cast<size_t>(source - list.begin()));
    list.insert(list.begin() + static_cast<ptrdiff_t>(at),
                singleFileSlot(std::move(row), importable));
    replace(std::move(list));
}

// The set may mix slot ids and row ids. A selected new slot brings in all its importable files, a
// selected row just itself. The target is the first new slot in list order that was selected or
// holds a selected importable row. With slot S (A, B) and row C from a later slot selected, C
// moves and S ends up as A, B, C.
void ImportPlanModel::mergeSelection(const std::set<QUuid>& selection) {
    SlotList list = m_slots;
    std::vector<QUuid> picked;
    std::optional<QUuid> targetID;
    for (const ImportPlanSlot& slot : list) {
        if (slot.isNew() && selection.contains(slot.id)) {
            for (const ImportPlanRow& row : slot.versions) {
                if (row.isImportable()) {
                    picked.push_back(row.id);
                }
            }
            if (!targetID) {
                targetID = slot.id;
            }
            continue;
        }
        for (const ImportPlanRow& row : slot.versions) {
            if (selection.contains(row.id) && row.isImportable()) {
                picked.push_back(row.id);
                if (!targetID && slot.isNew()) {
                    targetID = slot.id;
                }
            }
        }
    }
    // A merge needs at least two files and a new slot to receive them, so rows picked solely from
    // timeline slots do nothing.
    if (picked.size() < 2 || !targetID) {
        return;
    }
    const auto target = findSlot(list, *targetID);
    // Files already in the target are not moved, which keeps their order there; the others follow
    // in the order they were picked.
    std::vector<QUuid> toMove;
    for (const QUuid& id : picked) {
        if (std::ranges::none_of(target->versions,
                                 [&](const ImportPlanRow& row) { return row.id == id; })) {
            toMove.push_back(id);
        }
    }
    std::vector<ImportPlanRow> moving;
    for (const QUuid& id : toMove) {
        for (ImportPlanSlot& slot : list) {
            const auto row = std::ranges::find_if(
                slot.versions, [&](const ImportPlanRow& candidate) { return candidate.id == id; });
            if (row != slot.versions.end()) {
                // Copied out before the erasing below, which would otherwise destroy the rows
                // still to be appended.
                moving.push_back(*row);
                break;
            }
        }
    }
    for (ImportPlanSlot& slot : list) {
        std::erase_if(slot.versions, [&](const ImportPlanRow& row) {
            return std::ranges::find(toMove, row.id) != toMove.end();
        });
        slot.normalizeVersionPointers();
    }
    const auto refound = findSlot(list, *targetID);
    for (ImportPlanRow& row : moving) {
        refound->append(std::move(row));
    }
    // Emptied slots go only now, because erasing them earlier could shift the slot that refound
    // points to.
    dropEmptySlots(list);
    replace(std::move(list));
}

void ImportPlanModel::splitAll() {
    SlotList list;
    for (const ImportPlanSlot& slot : m_slots) {
        if (!slot.isNew()) {
            list.push_back(slot);
            continue;
        }
        for (const ImportPlanRow& row : slot.versions) {
            // Unlike splitVersion, this keeps the slot's choice: a file is ticked only if its slot
            // was ticked and it can be imported. An unticked slot of three files becomes three
            // unticked slots.
            list.push_back(singleFileSlot(row, slot.isChecked && row.isImportable()));
        }
    }
    replace(std::move(list));
}

void ImportPlanModel::dropEmptySlots(std::vector<ImportPlanSlot>& slotList) {
    // Existing slots stand for the timeline's slots and stay, even without files.
    std::erase_if(slotList,
                  [](const ImportPlanSlot& slot) { return slot.isNew() && slot.versions.empty(); });
}

// ---- timecode fills ---------------------------------------------------------------------

std::vector<ImportPlanner::PastedTimecode> ImportPlanModel::pasteTimecodes(const QString& text) {
    // Entries are dealt out in list order to the slots that take part in a fill. Surplus entries
    // change nothing but are still returned, and slots beyond the last entry keep their starts.
    const std::vector<ImportPlanner::PastedTimecode> entries =
        ImportPlanner::parsePastedTimecodes(text, planRate());
    SlotList list = m_slots;
    size_t k = 0;
    for (ImportPlanSlot& slot : list) {
        if (!takesPartInFill(slot)) {
            continue;
        }
        if (k == entries.size()) {
            break;
        }
        // Each entry uses up a slot even when it holds no value. If the second of three is not a
        // value, the second slot keeps its start and the third entry still lands on the third
        // slot.
        const ImportPlanner::PastedTimecode& entry = entries[k++];
        if (entry.kind == ImportPlanner::PastedTimecode::Kind::value) {
            slot.startTimecode = entry.text;
        }
    }
    // Not re-placed: under the user's own placement the pasted starts stay as pasted.
    publishSchemeKind(ImportSchemeKind::manual);
    publishApplyFailure(std::nullopt);
    publishSlots(std::move(list));
    return entries;
}

void ImportPlanModel::fillByStepFromFirstSlot() {
    const auto first = std::ranges::find_if(m_slots, takesPartInFill);
    // The first slot's start becomes the grid's start text, so it has to read as a timecode;
    // otherwise nothing is changed, not even the scheme.
    if (first == m_slots.end() || !first->startTimecode ||
        !SMPTETimecode::parse(*first->startTimecode, planRate())) {
        return;
    }
    // Copied because a handler of the signal below could publish a new list, which would leave
    // first dangling.
    const QString start = *first->startTimecode;
    if (m_gridStartText != start) {
        m_gridStartText = start;
        emit gridStartTextChanged();
    }
    m_didSetGridStart = true;
    publishSchemeKind(ImportSchemeKind::hourGrid);
    replace();
}

void ImportPlanModel::startFromEpisodeNumbers() {
    const std::optional<SMPTETimecode> start = ImportPlanner::episodeGridStart(m_slots, planRate());
    // When the planner finds no start from the episodes, the fields and the scheme stay as they
    // are.
    if (!start) {
        return;
    }
    // The start goes through the text field, as if typed, and replace parses it again. Both fields
    // are set before the single re-placement at the end, so the slots are never placed with the
    // new start and the old step.
    const QString startText = start->description();
    const QString oneHour = QStringLiteral("01:00:00:00");
    if (m_gridStartText != startText) {
        m_gridStartText = startText;
        emit gridStartTextChanged();
    }
    if (m_gridStepText != oneHour) {
        m_gridStepText = oneHour;
        emit gridStepTextChanged();
    }
    m_didSetGridStart = true;
    publishSchemeKind(ImportSchemeKind::hourGrid);
    replace();
}

// ---- applying ---------------------------------------------------------------------------

std::expected<ImportPlanApplication, ImportPlanError> ImportPlanModel::apply() {
    // Placed at the rate of the timeline as it is now: it may have adopted one since the
    // slots were last placed. Nothing moves when it has not.
    replace(m_slots, ApplyMarks::keep);
    // A single ticked new slot without a readable start holds back the whole plan, not just
    // itself.
    if (checkedSlots().empty() || !slotsAwaitingTimecode().empty()) {
        return std::unexpected(
            ImportPlanError::row(QUuid::createUuid(), QStringLiteral("nothing to import")));
    }
    ImportPlanTimelineHost* const installer = host();
    // The plan grows the timeline as it is now, not as it was when the planner opened: slots
    // removed, renamed or moved meanwhile stay so.
    VideoTimeline current = installer != nullptr ? installer->importPlanTimeline() : m_snapshot;
    // Checked for all slots before the first bookmark is made. A timeline slot that has been
    // removed since opening stops the import here, so its files are not silently lost when the
    // target is looked up further down.
    for (const ImportPlanSlot& slot : m_slots) {
        if (slot.isNew() || !takesPartInImport(slot) ||
            std::ranges::any_of(current.items, [&](const PictureSlot& item) {
                return item.id == *slot.kind.slotID;
            })) {
            continue;
        }
        // The error is tied to the slot's first importable file, so that mark has a row to show it
        // on.
        const auto importable = std::ranges::find_if(slot.versions, &ImportPlanRow::isImportable);
        const QString title =
            slot.existingTitle.value_or(QStringLiteral("%1").arg(slot.existingNumber.value_or(0)));
        const ImportPlanError error = ImportPlanError::row(
            importable != slot.versions.end() ? importable->id : QUuid::createUuid(),
            QStringLiteral("the slot \u201C%1\u201D is no longer on the timeline").arg(title));
        mark(error);
        return std::unexpected(error);
    }
    ImportPlanApplication application;
    // Only the items are taken out. The rest of the host's timeline stays in current and is joined
    // with the grown list at the end.
    std::vector<PictureSlot> working = std::move(current.items);
    std::vector<PictureSlot> added;
    for (const ImportPlanSlot& slot : m_slots) {
        if (!takesPartInImport(slot)) {
            continue;
        }
        std::vector<PictureVersion> versions;
        for (const ImportPlanRow& row : slot.versions) {
            if (!row.isImportable()) {
                continue;
            }
            const auto bookmark = m_makeBookmark(row.url);
            // One failed bookmark ends the whole apply. Everything built so far is local and the
            // host has not been called, so its timeline is unchanged and the user can correct the
            // plan and try again.
            if (!bookmark) {
                const ImportPlanError error =
                    ImportPlanError::row(row.id, bookmark.error().description);
                mark(error);
                return std::unexpected(error);
            }
            // Starts from the version the preview draws, so id, name, path and media info agree
            // with what was shown; only the bookmark and the import time are added.
            PictureVersion version = previewVersion(row);
            version.bookmark = bookmark->data;
            version.bookmarkUsesSecurityScope = bookmark->usesSecurityScope;
            version.importedAt = QDateTime::currentDateTimeUtc();
            versions.push_back(std::move(version));
        }
        // The ids are recorded before the versions are moved into their slot below.
        for (const PictureVersion& version : versions) {
            application.addedVersionIDs.push_back(version.id);
            application.versionIDsByRowID.emplace(version.id, version.id);
        }
        if (slot.isNew()) {
            // The start is present here, as slotsAwaitingTimecode has already turned away ticked
            // new slots without one. New slots are kept apart until the loop is done, so that they
            // end up behind the timeline's own.
            added.push_back(
                PictureSlot::make(slot.id, std::nullopt, slot.startTimecode.value_or(QString()),
                                  /*isEnabled=*/true,
                                  /*isStartTimecodeAutomatic=*/false,
                                  /*awaitsAutomaticPlacement=*/false, std::move(versions),
                                  slot.activeVersionID, slot.compareVersionID));
            ++application.newSlotCount;
            continue;
        }
        application.newVersionCount += static_cast<int64_t>(versions.size());
        const auto target = std::ranges::find_if(
            working, [&](const PictureSlot& item) { return item.id == *slot.kind.slotID; });
        // Added in plan order, which placementRate relies on when it takes the last added file as
        // the one that becomes active.
        for (PictureVersion& version : versions) {
            if (target != working.end()) {
                target->addVersion(std::move(version));
            }
        }
    }
    // New slots follow every slot of the timeline, whatever their starts: where slots
    // overlap, the earlier in the list plays.
    std::ranges::move(added, std::back_inserter(working));
    application.timeline = std::move(current);
    application.timeline.items = std::move(working);

    if (installer == nullptr) {
        // Reporting success here would close the planner with nothing imported.
        const ImportPlanError error =
            ImportPlanError::row(QUuid::createUuid(), QStringLiteral("no timeline to import into"));
        mark(error);
        return std::unexpected(error);
    }
    // The only call that changes the host, made once the result is complete. The holds on the
    // files are not released here.
    installer->applyImportPlan(application);
    return application;
}

// Puts the reason on the row with the error's id and publishes it as the plan's failure. An error
// with a fresh id matches no row, so only the general failure appears. Nothing is re-placed, and
// the marks stay until a replace that clears them.
void ImportPlanModel::mark(const ImportPlanError& error) {
    SlotList list = m_slots;
    for (ImportPlanSlot& slot : list) {
        const auto row = std::ranges::find_if(slot.versions, [&](const ImportPlanRow& candidate) {
            return candidate.id == error.id;
        });
        if (row != slot.versions.end()) {
            row->applyError = error.reason;
        }
    }
    publishSlots(std::move(list));
    publishApplyFailure(error.reason);
}
