#include "Import/ImportPlanModel.h"

#include "Import/ImportPlanner.h"
#include "Playback/VideoFileSupport.h"

#include <algorithm>
#include <utility>

namespace {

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
    version.id = row.id;
    version.bookmarkUsesSecurityScope = false;
    version.displayName = row.fileName();
    version.lastKnownPath = row.path();
    if (row.inspection.kind == ImportPlanRow::Inspection::Kind::ready) {
        version.mediaInfo = row.inspection.mediaInfo;
    }
    return version;
}

QString existingTitle(const PictureSlot& slot) {
    // A name the user cleared to nothing is still the user's choice.
    if (slot.name) {
        return *slot.name;
    }
    if (const PictureVersion* active = slot.activeVersion()) {
        return active->displayName;
    }
    return QStringLiteral("Video");
}

} // namespace

ImportPlanModel::MakeBookmark ImportPlanModel::defaultMakeBookmark() {
    return [](const QUrl& url) {
        return SecurityScopedVideoStore::makeBookmark(url.isLocalFile() ? url.toLocalFile()
                                                                        : url.path());
    };
}

ImportPlanModel::ImportPlanModel(const QList<QUrl>& urls, VideoTimeline timeline, QObject* host,
                                 std::shared_ptr<ImportFileAccessHolding> access,
                                 std::optional<SMPTETimecode> incomingTimecode,
                                 ImportSchemeKind schemeKind, QString gridStart, QString gridStep,
                                 std::optional<QUuid> defaultSlotID, MakeBookmark makeBookmark,
                                 QObject* parent)
    : QObject(parent)
    , m_gridStartText(std::move(gridStart))
    , m_gridStepText(std::move(gridStep))
    , m_snapshot(std::move(timeline))
    , m_host(host)
    , m_access(std::move(access))
    , m_makeBookmark(std::move(makeBookmark))
    , m_incomingTimecode(std::move(incomingTimecode)) {
    m_schemeKind = schemeKind == ImportSchemeKind::fromCurrentTC && !m_incomingTimecode
                       ? ImportSchemeKind::hourGrid
                       : schemeKind;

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

    std::vector<ImportPlanRow> rows;
    rows.reserve(static_cast<size_t>(urls.size()));
    for (const QUrl& url : urls) {
        ImportPlanRow row;
        row.id = QUuid::createUuid();
        row.url = url;
        row.inspection = VideoFileSupport::isMovieFile(url)
                             ? ImportPlanRow::Inspection::pending()
                             : ImportPlanRow::Inspection::notAVideo();
        row.episodeNumber = ImportPlanner::episodeNumber(url.fileName());
        rows.push_back(std::move(row));
    }

    const bool targetsSlot = defaultSlotID && m_snapshot.index(*defaultSlotID).has_value();
    std::vector<ImportPlanSlot> planned;
    if (!targetsSlot) {
        planned = ImportPlanner::groupIntoSlots(rows);
        for (const ImportPlanSlot& slot : planned) {
            if (slot.versions.size() >= 2) {
                m_groupedAtOpening.emplace(slot.id, slot.versionIDsInOrder());
            }
        }
    }
    for (size_t p = 0; p < m_snapshot.items.size(); ++p) {
        const PictureSlot& timelineSlot = m_snapshot.items[p];
        ImportPlanSlot slot;
        slot.id = timelineSlot.id;
        slot.kind = ImportPlanSlot::Kind::existing(timelineSlot.id);
        if (targetsSlot && timelineSlot.id == *defaultSlotID) {
            // Only the first slot with the id takes the files, so no row sits in two slots.
            slot.versions = ImportPlanner::naturallyOrdered(std::exchange(rows, {}));
        }
        slot.activeVersionID =
            slot.versions.empty() ? QUuid::createUuid() : slot.versions.back().id;
        slot.startTimecode = timelineSlot.startTimecode;
        slot.isChecked = std::ranges::any_of(slot.versions, &ImportPlanRow::isImportable);
        slot.existingTitle = existingTitle(timelineSlot);
        slot.existingNumber = static_cast<int>(p + 1);
        slot.normalizeVersionPointers();
        planned.push_back(std::move(slot));
    }
    markDuplicates(planned);
    m_slots = std::move(planned);

    for (const ImportPlanRow& row : allRows()) {
        if (row.isImportable()) {
            m_access->beginAccess(row.url, row.id);
        }
    }
    replace();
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
    publishSchemeKind(kind);
    replace();
}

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
    m_incomingTimecode = timecode;
    if (m_schemeKind != ImportSchemeKind::fromCurrentTC) {
        return;
    }
    if (!m_incomingTimecode) {
        publishSchemeKind(ImportSchemeKind::hourGrid);
        replace(ApplyMarks::keep);
        return;
    }
    if (changed) {
        replace(ApplyMarks::keep);
    }
}

void ImportPlanModel::setInspection(const ImportPlanRow::Inspection& inspection,
                                    const QUuid& rowID) {
    std::vector<ImportPlanSlot> slotList = m_slots;
    for (size_t s = 0; s < slotList.size(); ++s) {
        ImportPlanSlot& slot = slotList[s];
        const auto row = std::ranges::find_if(
            slot.versions, [&](const ImportPlanRow& candidate) { return candidate.id == rowID; });
        if (row == slot.versions.end()) {
            continue;
        }
        row->inspection = inspection;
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
                own.activeVersionID = removed->id;
                own.versions.push_back(*std::move(removed));
                own.isChecked = false;
                own.normalizeVersionPointers();
                const size_t at = lastNewSlotIndex(slotList, s);
                slotList.insert(slotList.begin() + static_cast<ptrdiff_t>(at), std::move(own));
            }
        }
        m_slots = std::move(slotList);
        replace();
        return;
    }
}

// ---- re-placement -----------------------------------------------------------------------

size_t ImportPlanModel::lastNewSlotIndex(const std::vector<ImportPlanSlot>& slotList,
                                         size_t after) {
    size_t q = after + 1;
    while (q < slotList.size() && slotList[q].isNew() && slotList[q].versions.size() == 1) {
        ++q;
    }
    return std::min(q, slotList.size());
}

void ImportPlanModel::markDuplicates(std::vector<ImportPlanSlot>& slotList) const {
    for (ImportPlanSlot& slot : slotList) {
        for (ImportPlanRow& row : slot.versions) {
            row.duplicateOfSlotID.reset();
            row.duplicateOfSlotNumber.reset();
            const auto match = m_snapshotSlotOfPath.constFind(row.path());
            if (match == m_snapshotSlotOfPath.cend()) {
                continue;
            }
            const QUuid slotID = m_snapshot.items[*match].id;
            row.duplicateOfSlotID = slotID;
            row.duplicateOfSlotNumber = static_cast<int>(m_snapshotIndexOfSlot.value(slotID) + 1);
        }
    }
}

void ImportPlanModel::replace(ApplyMarks marks) {
    std::vector<ImportPlanSlot> slotList = m_slots;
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

    const FrameRate& rate = m_snapshot.frameRate;
    const auto start = SMPTETimecode::parse(m_gridStartText, rate);
    const auto step = SMPTETimecode::parse(m_gridStepText, rate);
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
    if (marks == ApplyMarks::clear) {
        publishApplyFailure(std::nullopt);
    }
    publishSlots(std::move(slotList));
}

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
    std::ranges::copy_if(m_slots, std::back_inserter(result), takesPartInImport);
    return result;
}

int ImportPlanModel::newSlotCount() const {
    return static_cast<int>(std::ranges::count_if(checkedSlots(), &ImportPlanSlot::isNew));
}

int ImportPlanModel::newVersionCount() const {
    int count = 0;
    for (const ImportPlanSlot& slot : checkedSlots()) {
        if (!slot.isNew()) {
            count += static_cast<int>(
                std::ranges::count_if(slot.versions, &ImportPlanRow::isImportable));
        }
    }
    return count;
}

std::vector<ImportPlanSlot> ImportPlanModel::slotsAwaitingTimecode() const {
    std::vector<ImportPlanSlot> result;
    for (const ImportPlanSlot& slot : checkedSlots()) {
        // A start that does not read at the timeline's rate ("12:34" half typed) is no start:
        // applied, the slot would never play.
        if (slot.isNew() && (!slot.startTimecode ||
                             !SMPTETimecode::parse(*slot.startTimecode, m_snapshot.frameRate))) {
            result.push_back(slot);
        }
    }
    return result;
}

std::vector<ImportPlanSlot> ImportPlanModel::automaticallyGroupedSlots() const {
    std::vector<ImportPlanSlot> result;
    for (const ImportPlanSlot& slot : m_slots) {
        const auto grouped = m_groupedAtOpening.find(slot.id);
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
        if (slot.isNew() && slot.isChecked && slot.canBeChecked()) {
            ids.insert(slot.id);
        }
    }
    return ids;
}

VideoTimeline ImportPlanModel::previewTimeline() const {
    VideoTimeline preview = m_snapshot;
    for (const ImportPlanSlot& slot : m_slots) {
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
