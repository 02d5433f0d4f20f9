#pragma once

#include "Import/ImportPlanRow.h"
#include "Import/ImportSchemeKind.h"
#include "Platform/AppLanguage.h"

#include <QString>
#include <cstdint>
#include <optional>

// Every user text of the import plan, in English and Russian. Russian counts agree with their
// noun by the last two digits of the number's absolute value.
struct ImportPlanWording {
    ImportPlanWording() = delete;

    // "Import Video — 3 files" (always plural in English).
    static QString windowTitle(int64_t fileCount, AppLanguage language);
    // "Add 2 slots and 3 versions"; "Add" alone when both are 0.
    static QString confirmation(int64_t slotCount, int64_t versions, AppLanguage language);
    // "Slot 3".
    static QString slotTitle(int64_t number, AppLanguage language);
    // "Slot 03 · Intro"; the name only when it has text.
    static QString existingSlotTitle(int64_t number, const std::optional<QString>& name,
                                     AppLanguage language);
    static QString schemeName(ImportSchemeKind kind, AppLanguage language);
    // "4 files stacked as versions into 2 slots".
    static QString groupedAsVersions(int64_t slotCount, int64_t files, AppLanguage language);
    // "2 versions".
    static QString versionCount(int64_t count, AppLanguage language);
    static QString episode(int64_t number, AppLanguage language);
    static QString block(ImportPlanRow::Block block, AppLanguage language);
    static QString notice(const ImportPlanRow::Notice& notice, AppLanguage language);
    static QString applyFailed(const QString& reason, AppLanguage language);
    // "3 slots have no Start TC — type one."
    static QString missingStartTimecode(int64_t slotCount, AppLanguage language);
};
