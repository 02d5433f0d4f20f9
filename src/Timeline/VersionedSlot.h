#pragma once

#include <QUuid>
#include <concepts>
#include <optional>
#include <utility>
#include <vector>

// A slot that holds versions in a list, names one of them active and perhaps another for A/B
// compare: a slot of the timeline, and a planned slot of the import planner. What both keep
// the same way is kept here once; what each decides for itself (which version a removal or a
// new choice leaves active or compared) stays with the slot.
template <typename Slot>
concept VersionedSlot = requires(Slot& slot) {
    { slot.versions.front().id } -> std::convertible_to<QUuid>;
    { slot.activeVersionID } -> std::convertible_to<QUuid>;
    { slot.compareVersionID } -> std::convertible_to<std::optional<QUuid>>;
};

namespace VersionedSlots {

// Null when no version has the id.
template <VersionedSlot Slot>
auto find(Slot& slot, const QUuid& id) -> decltype(&slot.versions.front()) {
    for (auto& version : slot.versions) {
        if (version.id == id) {
            return &version;
        }
    }
    return nullptr;
}

// The version named active, else the first; null without versions.
template <VersionedSlot Slot>
auto active(const Slot& slot) -> decltype(&slot.versions.front()) {
    if (const auto* named = find(slot, slot.activeVersionID)) {
        return named;
    }
    return slot.versions.empty() ? nullptr : &slot.versions.front();
}

template <VersionedSlot Slot>
std::vector<QUuid> idsInOrder(const Slot& slot) {
    std::vector<QUuid> ids;
    ids.reserve(slot.versions.size());
    for (const auto& version : slot.versions) {
        ids.push_back(version.id);
    }
    return ids;
}

// Appends the version and makes it active. Gives the id of the version it replaced as active
// when that one is listed, for the slot to arm for compare as it sees fit.
template <VersionedSlot Slot, typename Version>
std::optional<QUuid> appendActive(Slot& slot, Version version) {
    const QUuid previous = slot.activeVersionID;
    slot.activeVersionID = version.id;
    slot.versions.push_back(std::move(version));
    if (find(slot, previous) == nullptr) {
        return std::nullopt;
    }
    return previous;
}

// Takes the version with the id out of the list, leaving the pointers to be repaired; none
// when no version has it.
template <VersionedSlot Slot>
auto take(Slot& slot, const QUuid& id)
    -> std::optional<std::decay_t<decltype(slot.versions.front())>> {
    for (auto version = slot.versions.begin(); version != slot.versions.end(); ++version) {
        if (version->id == id) {
            auto taken = std::move(*version);
            slot.versions.erase(version);
            return taken;
        }
    }
    return std::nullopt;
}

// Which version an active id that names none gives way to.
enum class ActiveFallback { first, last };

// An active id that names no version names the fallback (with versions); a compare id that
// names the active version or none is cleared.
template <VersionedSlot Slot>
void repairPointers(Slot& slot, ActiveFallback fallback) {
    if (!slot.versions.empty() && find(slot, slot.activeVersionID) == nullptr) {
        slot.activeVersionID =
            fallback == ActiveFallback::first ? slot.versions.front().id : slot.versions.back().id;
    }
    if (slot.compareVersionID && (*slot.compareVersionID == slot.activeVersionID ||
                                  find(slot, *slot.compareVersionID) == nullptr)) {
        slot.compareVersionID.reset();
    }
}

} // namespace VersionedSlots
