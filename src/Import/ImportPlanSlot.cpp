/*
 * Keeps a slot's files and its active and compare ids consistent. Searching, appending and
 * removing are left to VersionedSlots, which works on the slot itself, and each change made here
 * ends in normalizeVersionPointers. Code that edits the versions directly has to call it as well.
 */
#include "Import/ImportPlanSlot.h"

#include "Timeline/VersionedSlot.h"

#include <algorithm>

ImportPlanSlot ImportPlanSlot::make(std::vector<ImportPlanRow> rows, Kind kind) {
    ImportPlanSlot slot;
    slot.id = QUuid::createUuid();
    slot.kind = kind;
    // The id and the tick are read from the rows before they are moved into the slot below.
    slot.activeVersionID = rows.empty() ? QUuid::createUuid() : rows.back().id;
    slot.isChecked = std::ranges::any_of(rows, &ImportPlanRow::isImportable);
    slot.versions = std::move(rows);
    slot.normalizeVersionPointers();
    return slot;
}

const ImportPlanRow* ImportPlanSlot::activeVersion() const {
    return VersionedSlots::active(*this);
}

bool ImportPlanSlot::canBeChecked() const {
    return isNew() && std::ranges::any_of(versions, &ImportPlanRow::isImportable);
}

bool ImportPlanSlot::isInspecting() const {
    return std::ranges::any_of(versions, [](const ImportPlanRow& row) {
        return row.inspection.kind == ImportPlanRow::Inspection::Kind::pending;
    });
}

std::optional<ImportPlanRow::Block> ImportPlanSlot::block() const {
    // A slot with several files reports no block, even when none of them can be read.
    if (versions.size() != 1) {
        return std::nullopt;
    }
    switch (versions.front().inspection.kind) {
    case ImportPlanRow::Inspection::Kind::notAVideo:
        return ImportPlanRow::Block::notAVideo;
    case ImportPlanRow::Inspection::Kind::unreadable:
        return ImportPlanRow::Block::unreadable;
    case ImportPlanRow::Inspection::Kind::ready:
    case ImportPlanRow::Inspection::Kind::pending:
        break;
    }
    return std::nullopt;
}

void ImportPlanSlot::setActiveVersion(const QUuid& id) {
    // Choosing the file that is already active must stop here, or it would also become its own
    // compare file.
    if (VersionedSlots::find(*this, id) == nullptr || id == activeVersionID) {
        return;
    }
    compareVersionID = activeVersionID;
    activeVersionID = id;
    normalizeVersionPointers();
}

void ImportPlanSlot::append(ImportPlanRow row) {
    // Without a replaced id the compare id stays as it was, and the normalizing below settles it.
    if (const std::optional<QUuid> replaced = VersionedSlots::appendActive(*this, std::move(row))) {
        compareVersionID = replaced;
    }
    normalizeVersionPointers();
}

std::optional<ImportPlanRow> ImportPlanSlot::removeVersion(const QUuid& id) {
    std::optional<ImportPlanRow> removed = VersionedSlots::take(*this, id);
    if (removed) {
        normalizeVersionPointers();
    }
    return removed;
}

// Repairs ids that no longer fit, then picks a compare file if there is none. With files A, B and
// C, active C is compared with B, and active A with C.
void ImportPlanSlot::normalizeVersionPointers() {
    // The last file, not the first: a slot's newest file is the one the user meant to play.
    VersionedSlots::repairPointers(*this, VersionedSlots::ActiveFallback::last);
    // A compare file that survived the repair is kept, so a choice made earlier is not overwritten
    // by the neighbour.
    if (compareVersionID || versions.size() < 2) {
        return;
    }
    const auto active = std::ranges::find_if(
        versions, [&](const ImportPlanRow& row) { return row.id == activeVersionID; });
    if (active == versions.end()) {
        return;
    }
    // The neighbour before the active file; the first file wraps round to the last.
    const ImportPlanRow& candidate = active == versions.begin() ? versions.back() : *(active - 1);
    // Rows sharing one id could make the neighbour look like the active file; then no compare file
    // is set.
    if (candidate.id != activeVersionID) {
        compareVersionID = candidate.id;
    }
}

std::vector<QUuid> ImportPlanSlot::versionIDsInOrder() const {
    return VersionedSlots::idsInOrder(*this);
}
