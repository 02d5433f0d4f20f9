#pragma once

#include "Timecode/FrameRate.h"
#include "Timeline/JsonDateForm.h"
#include "Timeline/PictureSlot.h"
#include "Timeline/PictureVersion.h"

#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

// The picture timeline: slots in list order at one frame rate. The list order is the order on
// screen and decides which slot plays where slots overlap (the earlier one).
//
// Edits never fail: one that cannot apply changes nothing and says so through its result.
// Every lookup by id acts on the first match, slots in list order, then versions in order.
struct VideoTimeline {
    struct MoveResult {
        bool moved = false;
        std::optional<QUuid> removedSlotID;
        bool operator==(const MoveResult&) const = default;
    };

    // The slots in list order (Qt reserves the word "slots").
    std::vector<PictureSlot> items;
    FrameRate frameRate = FrameRate::fps25();
    // False while frameRate is only a placeholder, until a movie's rate is adopted.
    bool isFrameRateEstablished = false;

    // Lookups.
    std::optional<size_t> index(const QUuid& of) const;
    const PictureSlot* slot(const QUuid& containingVersion) const;
    std::vector<QUuid> allVersionIDs() const;

    // Version and slot edits.
    void remove(const QUuid& id);
    bool removeVersion(const QUuid& id);
    std::optional<PictureVersion> replaceVersion(const QUuid& id, PictureVersion with);
    std::optional<QUuid> addVersion(PictureVersion version, const QUuid& toSlot);
    // Swaps active and compare; no repair of the pointers runs, so a second toggle restores.
    bool toggleCompare(const QUuid& inSlot);
    // The moved version becomes active in the target; a source left empty is removed.
    MoveResult moveVersion(const QUuid& id, const QUuid& toSlot);
    // Gives a version of its own slot on the hour grid after everything on the timeline,
    // inserted after its old slot. Gives the new slot's id.
    std::optional<QUuid> extractVersion(const QUuid& id);
    // A copy with fresh ids for the slot and every version, starting where the source ends
    // (or on top of it, waiting for placement, while its length is unknown).
    std::optional<QUuid> duplicate(const QUuid& id, const FrameRate& timelineFrameRate);
    // Applies the change to the first version with the id; the id itself must stay.
    void updateVersion(const QUuid& id, const std::function<void(PictureVersion&)>& change);

    // While the rate is a placeholder, takes the rate of the first slot's active movie that
    // has been inspected. True when the rate was adopted.
    bool adoptFrameRateFromMedia();

    // Automatic placement. All frames are at frameRate; a slot whose start does not parse
    // takes no part.
    //
    // The largest end of any slot with a known start; a slot of unknown length occupies its
    // first frame.
    std::optional<int64_t> occupiedThroughFrame() const;
    // The timecode where the latest-ending slot of known length ends, else the fallback.
    QString defaultStartTimecodeForNewSlot(const QString& fallback) const;
    // Moves every slot that waits for placement to the running end of the slots before it
    // and clears the waiting flag everywhere. Gives the ids whose start changed, in order.
    std::vector<QUuid> settlePendingPlacements();
    // The first point start + k × step (k ≥ 0) at or after the occupied end.
    static int64_t gridFrame(int64_t startFrames, int64_t stepFrames,
                             std::optional<int64_t> occupiedThroughFrame);
    // Start + the movie's frames at the rate, when the start parses and the active version
    // has been inspected and lasts at least one frame.
    static std::optional<int64_t> endFrameExclusive(const PictureSlot& slot,
                                                    const FrameRate& frameRate);

    nlohmann::json toJson(JsonDateForm dateForm) const;
    // Throws JsonDecodeError (see PictureSlot::fromJson).
    static VideoTimeline fromJson(const nlohmann::json& object, JsonDateForm dateForm);

    bool operator==(const VideoTimeline&) const = default;

private:
    PictureSlot* findSlot(const QUuid& id);
    PictureSlot* findSlotContaining(const QUuid& versionID);
    static std::optional<QString> timecodeAfter(const PictureSlot& slot,
                                                const FrameRate& frameRate);
};
