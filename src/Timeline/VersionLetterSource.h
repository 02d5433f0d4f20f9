#pragma once

#include "Timeline/VersionLetter.h"
#include "Timeline/VersionLetterPair.h"

#include <QUuid>
#include <algorithm>
#include <concepts>
#include <optional>
#include <vector>

// Anything with an active version, an optional compare version and an ordered list of
// versions: a timeline slot, and a planned slot of the import planner. The letters follow
// list order, not roles, so switching A/B swaps which lettered version plays while each keeps
// its letter.
template <typename Source>
concept VersionLetterSource = requires(const Source& source) {
    { source.activeVersionID } -> std::convertible_to<QUuid>;
    { source.compareVersionID } -> std::convertible_to<std::optional<QUuid>>;
    { source.versionIDsInOrder() } -> std::convertible_to<std::vector<QUuid>>;
};

// None when no compare version is set, it equals the active one, or either is not listed.
template <VersionLetterSource Source>
std::optional<VersionLetterPair> versionLetterPair(const Source& source) {
    const QUuid activeID = source.activeVersionID;
    const std::optional<QUuid> compareID = source.compareVersionID;
    if (!compareID || *compareID == activeID) {
        return std::nullopt;
    }
    const std::vector<QUuid> ids = source.versionIDsInOrder();
    const auto active = std::find(ids.begin(), ids.end(), activeID);
    const auto compare = std::find(ids.begin(), ids.end(), *compareID);
    if (active == ids.end() || compare == ids.end()) {
        return std::nullopt;
    }
    if (active < compare) {
        return VersionLetterPair{activeID, *compareID};
    }
    return VersionLetterPair{*compareID, activeID};
}

// Without a pair only the active version has a letter, "A".
template <VersionLetterSource Source>
std::optional<VersionLetter> versionLetter(const Source& source, const QUuid& of) {
    if (const auto pair = versionLetterPair(source)) {
        if (of == pair->a) {
            return VersionLetter::a;
        }
        if (of == pair->b) {
            return VersionLetter::b;
        }
        return std::nullopt;
    }
    if (of == QUuid(source.activeVersionID)) {
        return VersionLetter::a;
    }
    return std::nullopt;
}
