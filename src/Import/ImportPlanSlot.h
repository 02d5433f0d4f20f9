#pragma once

#include "Import/ImportPlanRow.h"
#include "Timeline/VersionLetterSource.h"

#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

// One slot of an import plan: a slot the import creates, or a slot of the timeline that
// receives further versions. Its files are its versions, one active and perhaps one compared.
//
// After every operation: with files, the active id names one of them; the compare id is none
// or names another file; with two or more files a compare file is set.
struct ImportPlanSlot {
    struct Kind {
        // None for a slot the import creates; the timeline slot's id for an existing one.
        std::optional<QUuid> slotID;

        static Kind newSlot() { return {}; }
        static Kind existing(const QUuid& slotID) { return {slotID}; }
        bool isNew() const { return !slotID.has_value(); }

        bool operator==(const Kind&) const = default;
    };

    QUuid id;
    Kind kind;
    // For an existing slot only the files the import adds.
    std::vector<ImportPlanRow> versions;
    QUuid activeVersionID;
    std::optional<QUuid> compareVersionID;
    // "HH:MM:SS:FF" as typed or placed.
    std::optional<QString> startTimecode;
    // Whether a new slot takes part in the import; the import ignores it for existing slots.
    bool isChecked = false;
    std::optional<QString> existingTitle;
    // 1-based position in the timeline's slots.
    std::optional<int> existingNumber;

    // A new slot of the rows, the last one active, ticked when any of them can be imported.
    static ImportPlanSlot make(std::vector<ImportPlanRow> rows, Kind kind = Kind::newSlot());

    bool isNew() const { return kind.isNew(); }
    // The file named active, else the first; null without files.
    const ImportPlanRow* activeVersion() const;
    // Only a new slot with an importable file can be ticked.
    bool canBeChecked() const;
    bool isInspecting() const;
    // Why a slot of one single file cannot be imported.
    std::optional<ImportPlanRow::Block> block() const;

    // The active file becomes the compare file.
    void setActiveVersion(const QUuid& id);
    // The file becomes active and the one it replaces the compare file.
    void append(ImportPlanRow row);
    std::optional<ImportPlanRow> removeVersion(const QUuid& id);
    void normalizeVersionPointers();

    std::vector<QUuid> versionIDsInOrder() const;

    bool operator==(const ImportPlanSlot&) const = default;
};

static_assert(VersionLetterSource<ImportPlanSlot>);
