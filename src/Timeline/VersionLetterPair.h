#pragma once

#include <QUuid>

// The active and compare version of a slot, ordered by their place in its version list: the
// one listed first is "A", the other "B", whichever of them plays.
struct VersionLetterPair {
    QUuid a;
    QUuid b;

    bool operator==(const VersionLetterPair&) const = default;
};
