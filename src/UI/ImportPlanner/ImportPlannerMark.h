#pragma once

#include <QString>

// One mark under a planned slot's title or a planned file's name: a short text and its tone.
struct ImportPlannerMark {
    enum class Tone { secondary, red, orange };
    QString text;
    Tone tone = Tone::secondary;
    bool isMedium = false;

    bool operator==(const ImportPlannerMark&) const = default;
};
