#pragma once

#include <QString>

struct ImportPlanRow;
struct ImportPlanSlot;
#include <optional>

// The duration texts of the import planner's table.
struct ImportPlannerDuration {
    ImportPlannerDuration() = delete;

    // "—" (an em dash) without a value; otherwise the seconds rounded to whole seconds
    // (halves away from zero) as "H:MM:SS", the hours unpadded and unbounded: 3725.4 gives
    // "1:02:05", 59.5 gives "0:01:00". The planner passes finite durations; a value that is
    // not finite, or too large to count in whole seconds, reads as no value.
    static QString text(std::optional<double> seconds);
    // How much longer ("+") or shorter ("−") a file of the slot is than the slot's active
    // file. None for the active file itself, while either length is unknown, and for less than
    // a second.
    static std::optional<QString> delta(const ImportPlanRow& row, const ImportPlanSlot& slot);
};
