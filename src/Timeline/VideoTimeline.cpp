/*
 * Keeps picture slots in a list and places them in time by turning start timecodes into frames at
 * the timeline's rate and frames back into text. Edits find a slot by its own id or by a version
 * it holds, and leave the work on the version list to that slot. Placement rests on
 * endFrameExclusive, which needs a readable start and an inspected active version; the default
 * start, duplication and settling all build on it. Slots live by value in one vector, so a pointer
 * or reference to one must not be used after a slot is inserted or erased.
 */
#include "Timeline/VideoTimeline.h"

#include "Platform/JsonDecodeError.h"
#include "Platform/JsonFields.h"
#include "Timecode/SMPTETimecode.h"

#include <algorithm>
#include <limits>
#include <nlohmann/json.hpp>

namespace {

// The same text gives a different frame at another rate, so callers must compare frames taken at
// one rate. Empty when the text does not parse.
std::optional<int64_t> startFrame(const PictureSlot& slot, const FrameRate& frameRate) {
    const auto start = SMPTETimecode::parse(slot.startTimecode, frameRate);
    if (!start) {
        return std::nullopt;
    }
    return start->absoluteFrames();
}

// Frames past 99:59:59:FF have no timecode.
std::optional<QString> optionalTimecodeText(int64_t frame, const FrameRate& frameRate) {
    const auto timecode = SMPTETimecode::fromAbsoluteFrames(frame, frameRate);
    if (!timecode) {
        return std::nullopt;
    }
    return timecode->description();
}

// A damaged duration can make a frame count near the 64-bit limit; ends stay at the limit
// instead of wrapping to a negative frame.
int64_t saturatingAdd(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        // Two numbers of opposite sign cannot overflow, so the sign of b alone tells which limit
        // was passed.
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

} // namespace

std::optional<size_t> VideoTimeline::index(const QUuid& of) const {
    for (size_t i = 0; i < items.size(); ++i) {
        if (items[i].id == of) {
            return i;
        }
    }
    return std::nullopt;
}

const PictureSlot* VideoTimeline::slot(const QUuid& containingVersion) const {
    for (const auto& slot : items) {
        for (const auto& version : slot.versions) {
            if (version.id == containingVersion) {
                return &slot;
            }
        }
    }
    return nullptr;
}

// The pointer reaches into items and can be used to edit the slot until the list itself changes.
PictureSlot* VideoTimeline::findSlotContaining(const QUuid& versionID) {
    for (auto& slot : items) {
        if (slot.findVersion(versionID) != nullptr) {
            return &slot;
        }
    }
    return nullptr;
}

PictureSlot* VideoTimeline::findSlot(const QUuid& id) {
    for (auto& slot : items) {
        if (slot.id == id) {
            return &slot;
        }
    }
    return nullptr;
}

std::vector<QUuid> VideoTimeline::allVersionIDs() const {
    std::vector<QUuid> ids;
    for (const auto& slot : items) {
        for (const auto& version : slot.versions) {
            ids.push_back(version.id);
        }
    }
    return ids;
}

// Takes out every slot with the id, with all its versions; an unknown id leaves the list as it
// was.
void VideoTimeline::remove(const QUuid& id) {
    std::erase_if(items, [&](const PictureSlot& slot) { return slot.id == id; });
}

// False when no slot holds the version, and also when the slot itself turns the removal down.
bool VideoTimeline::removeVersion(const QUuid& id) {
    PictureSlot* holder = findSlotContaining(id);
    return holder != nullptr && holder->removeVersion(id);
}

std::optional<PictureVersion> VideoTimeline::replaceVersion(const QUuid& id, PictureVersion with) {
    PictureSlot* holder = findSlotContaining(id);
    if (holder == nullptr) {
        return std::nullopt;
    }
    return holder->replaceVersion(id, std::move(with));
}

std::optional<QUuid> VideoTimeline::addVersion(PictureVersion version, const QUuid& toSlot) {
    PictureSlot* target = findSlot(toSlot);
    if (target == nullptr) {
        return std::nullopt;
    }
    // Read before the move below, which may leave the version's fields emptied.
    const QUuid versionID = version.id;
    target->addVersion(std::move(version));
    return versionID;
}

bool VideoTimeline::toggleCompare(const QUuid& inSlot) {
    PictureSlot* target = findSlot(inSlot);
    if (target == nullptr || !target->compareVersionID) {
        return false;
    }
    // With A active and B compared, this leaves B active and A compared. Compare stays armed,
    // which is what lets the next toggle swap them back.
    std::swap(target->activeVersionID, *target->compareVersionID);
    return true;
}

VideoTimeline::MoveResult VideoTimeline::moveVersion(const QUuid& id, const QUuid& toSlot) {
    const PictureSlot* source = findSlotContaining(id);
    // A move within one slot is refused here, and the target is looked up before anything is taken
    // out, so a missing target cannot cost the version its place.
    if (source == nullptr || source->id == toSlot || findSlot(toSlot) == nullptr) {
        return {};
    }
    // The position serves both to reach the slot for writing and to erase it, since the pointer
    // found above is const.
    const auto sourceIndex = static_cast<size_t>(source - items.data());
    PictureSlot& sourceSlot = items[sourceIndex];
    // Copied first, because both branches below destroy the version held in the source slot.
    PictureVersion version = *sourceSlot.findVersion(id);

    std::optional<QUuid> removedSlotID;
    // A slot with a single version goes as a whole instead of staying behind empty, and its id is
    // reported so that the caller can drop what refers to it.
    if (sourceSlot.versions.size() < 2) {
        removedSlotID = sourceSlot.id;
        items.erase(items.begin() + static_cast<std::ptrdiff_t>(sourceIndex));
    } else {
        sourceSlot.removeVersion(id);
    }

    // Positions may have shifted with the removal.
    PictureSlot* target = findSlot(toSlot);
    if (target == nullptr) {
        return {false, removedSlotID};
    }
    target->addVersion(std::move(version));
    return {true, removedSlotID};
}

std::optional<QUuid> VideoTimeline::extractVersion(const QUuid& id) {
    // A version alone in its slot already has a slot of its own, so slots with fewer than two
    // versions are passed over and the result is empty.
    auto source = std::find_if(items.begin(), items.end(), [&](const PictureSlot& slot) {
        return slot.versions.size() >= 2 &&
               std::any_of(slot.versions.begin(), slot.versions.end(),
                           [&](const PictureVersion& version) { return version.id == id; });
    });
    if (source == items.end()) {
        return std::nullopt;
    }
    PictureVersion version = *source->findVersion(id);

    // Measured before anything moves, so the extracted version still counts in its old slot.
    const int64_t hour = static_cast<int64_t>(frameRate.timecodeBase) * 3600;
    // With a base of 25 the hour is 90000 frames: a timeline occupied through 100000 gives 180000,
    // and one with nothing placed gives 90000.
    const int64_t start = gridFrame(hour, hour, occupiedThroughFrame());
    const auto startText = optionalTimecodeText(start, frameRate);
    // Checked before the removal below, so a start too late for a timecode leaves the version
    // where it was.
    if (!startText) {
        return std::nullopt;
    }

    source->removeVersion(id);
    PictureSlot extracted = PictureSlot::make(std::nullopt, std::nullopt, *startText, true, true,
                                              false, {std::move(version)});
    const QUuid newID = extracted.id;
    // Removing a version left the slot list alone, so the iterator still points at the old slot;
    // this insert ends its use.
    items.insert(source + 1, std::move(extracted));
    return newID;
}

std::optional<QUuid> VideoTimeline::duplicate(const QUuid& id, const FrameRate& timelineFrameRate) {
    const auto sourceIndex = index(id);
    if (!sourceIndex) {
        return std::nullopt;
    }
    const PictureSlot& source = items[*sourceIndex];
    // Empty when the source's end is unknown or too late for a timecode. The copy then takes the
    // source's own start and is marked as waiting for placement.
    const auto startText = timecodeAfter(source, timelineFrameRate);

    std::vector<PictureVersion> copies;
    copies.reserve(source.versions.size());
    std::optional<QUuid> activeCopyID;
    std::optional<QUuid> compareCopyID;
    for (const auto& version : source.versions) {
        PictureVersion copy = version;
        // The active and compare ids of the source name its own versions, so the loop notes which
        // fresh ids stand in for them. With A active and B compared, the copy gets the new ids of
        // A and B in the same roles.
        copy.id = QUuid::createUuid();
        // The project writer refills these for copies it can measure.
        copy.relativePath.reset();
        copy.storedDurationSeconds.reset();
        if (!activeCopyID && version.id == source.activeVersionID) {
            activeCopyID = copy.id;
        }
        if (!compareCopyID && source.compareVersionID && version.id == *source.compareVersionID) {
            compareCopyID = copy.id;
        }
        copies.push_back(std::move(copy));
    }

    PictureSlot copy = PictureSlot::make(
        std::nullopt, source.name, startText.value_or(source.startTimecode), source.isEnabled, true,
        !startText.has_value(), std::move(copies), activeCopyID, compareCopyID);
    const QUuid newID = copy.id;
    // Comes last because inserting may move the slots in memory, which would leave the source
    // reference dangling.
    items.insert(items.begin() + static_cast<std::ptrdiff_t>(*sourceIndex) + 1, std::move(copy));
    return newID;
}

// The callback works on the version inside the list and must not add or remove slots or versions,
// since the id is written back through the same pointer afterwards. An unknown id means the
// callback is not called.
void VideoTimeline::updateVersion(const QUuid& id,
                                  const std::function<void(PictureVersion&)>& change) {
    for (auto& slot : items) {
        if (PictureVersion* version = slot.findVersion(id)) {
            change(*version);
            // The id names the version everywhere else; a change may not give it another.
            version->id = id;
            return;
        }
    }
}

// Slots whose active version is missing or not inspected are skipped, so a later slot can supply
// the rate. Start timecodes keep their text and are read at the new rate from then on.
bool VideoTimeline::adoptFrameRateFromMedia() {
    if (isFrameRateEstablished) {
        return false;
    }
    for (const auto& slot : items) {
        const PictureVersion* active = slot.activeVersion();
        if (active != nullptr && active->mediaInfo) {
            frameRate = active->mediaInfo->frameRate;
            isFrameRateEstablished = true;
            return true;
        }
    }
    return false;
}

std::optional<int64_t> VideoTimeline::occupiedThroughFrame() const {
    std::optional<int64_t> result;
    for (const auto& slot : items) {
        const auto start = startFrame(slot, frameRate);
        if (!start) {
            continue;
        }
        // A slot at frame 90000 with no known length counts as ending at 90001, so its start is
        // not taken for free space.
        const int64_t end = endFrameExclusive(slot, frameRate).value_or(saturatingAdd(*start, 1));
        result = result ? std::max(*result, end) : end;
    }
    return result;
}

// Unlike occupiedThroughFrame, this leaves out slots of unknown length. The fallback also serves
// when the latest end is too late for a timecode.
QString VideoTimeline::defaultStartTimecodeForNewSlot(const QString& fallback) const {
    std::optional<int64_t> latestEnd;
    for (const auto& slot : items) {
        if (const auto end = endFrameExclusive(slot, frameRate)) {
            latestEnd = latestEnd ? std::max(*latestEnd, *end) : *end;
        }
    }
    if (!latestEnd) {
        return fallback;
    }
    return optionalTimecodeText(*latestEnd, frameRate).value_or(fallback);
}

std::vector<QUuid> VideoTimeline::settlePendingPlacements() {
    std::optional<int64_t> cursor;
    std::vector<QUuid> changed;
    for (auto& slot : items) {
        // A start set by hand is kept even if the slot is marked as waiting, and the first slots
        // stay put until some slot before them has a known end.
        if (slot.awaitsAutomaticPlacement && slot.isStartTimecodeAutomatic && cursor) {
            const auto text = optionalTimecodeText(*cursor, frameRate);
            if (text && *text != slot.startTimecode) {
                slot.startTimecode = *text;
                changed.push_back(slot.id);
            }
        }
        slot.awaitsAutomaticPlacement = false;
        // Measured after the start was changed, so waiting slots line up behind each other: after
        // an end at 90100, a waiting slot of 50 frames moves there and the next one goes to 90150.
        // Taking the maximum keeps a short slot inside a longer one from pulling the cursor back.
        if (const auto end = endFrameExclusive(slot, frameRate)) {
            cursor = cursor ? std::max(*cursor, *end) : *end;
        }
    }
    return changed;
}

int64_t VideoTimeline::gridFrame(int64_t startFrames, int64_t stepFrames,
                                 std::optional<int64_t> occupiedThroughFrame) {
    if (!occupiedThroughFrame || stepFrames < 1 || startFrames >= *occupiedThroughFrame) {
        return startFrames;
    }
    // 128-bit so that far-apart values give the far grid point instead of wrapping.
    const __int128 distance = static_cast<__int128>(*occupiedThroughFrame) - startFrames;
    // Division rounded up. From 90000 in steps of 90000, an occupied end of 100000 gives (10000 +
    // 89999) / 90000 = 1 step, so 180000; an end of exactly 180000 also gives 1 step and lands on
    // it.
    const __int128 steps = (distance + stepFrames - 1) / stepFrames;
    const __int128 point = startFrames + steps * stepFrames;
    return point > std::numeric_limits<int64_t>::max() ? std::numeric_limits<int64_t>::max()
                                                       : static_cast<int64_t>(point);
}

// The end is the first free frame: a start of 90000 and 50 frames give 90050, with 90049 the last
// one used. The length is counted at the rate passed in, not at the movie's own.
std::optional<int64_t> VideoTimeline::endFrameExclusive(const PictureSlot& slot,
                                                        const FrameRate& frameRate) {
    const PictureVersion* active = slot.activeVersion();
    if (active == nullptr || !active->mediaInfo) {
        return std::nullopt;
    }
    const auto start = startFrame(slot, frameRate);
    if (!start) {
        return std::nullopt;
    }
    const int64_t frames = frameRate.frameCount(active->mediaInfo->duration);
    if (frames <= 0) {
        return std::nullopt;
    }
    return saturatingAdd(*start, frames);
}

std::optional<QString> VideoTimeline::timecodeAfter(const PictureSlot& slot,
                                                    const FrameRate& frameRate) {
    const auto end = endFrameExclusive(slot, frameRate);
    if (!end) {
        return std::nullopt;
    }
    return optionalTimecodeText(*end, frameRate);
}

nlohmann::json VideoTimeline::toJson(JsonDateForm dateForm) const {
    nlohmann::json itemArray = nlohmann::json::array();
    for (const auto& slot : items) {
        itemArray.push_back(slot.toJson(dateForm));
    }
    nlohmann::json object = nlohmann::json::object();
    object["items"] = std::move(itemArray);
    object["frameRate"] = frameRate;
    object["isFrameRateEstablished"] = isFrameRateEstablished;
    return object;
}

VideoTimeline VideoTimeline::fromJson(const nlohmann::json& object, JsonDateForm dateForm) {
    if (!object.is_object()) {
        throw JsonDecodeError("a timeline is not an object");
    }
    const auto& itemArray = JsonFields::requiredMember(object, "items");
    // Looping over a JSON object would visit its values, so without this check a wrongly shaped
    // member could be read as a list of slots.
    if (!itemArray.is_array()) {
        throw JsonDecodeError("\"items\" is not an array");
    }
    VideoTimeline timeline;
    timeline.items.reserve(itemArray.size());
    for (const auto& item : itemArray) {
        timeline.items.push_back(PictureSlot::fromJson(item, dateForm));
    }
    timeline.frameRate = JsonFields::requiredMember(object, "frameRate").get<FrameRate>();
    // A timeline stored without the flag counts its rate as established, so
    // adoptFrameRateFromMedia will not replace it. This differs from a newly made timeline, where
    // the flag starts as false.
    timeline.isFrameRateEstablished =
        JsonFields::optional<bool>(object, "isFrameRateEstablished").value_or(true);
    return timeline;
}
