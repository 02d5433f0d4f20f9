/*
 * Keeps a slot's list of versions in step with the two ids that point into it, the active and the
 * compare one, and reads and writes the slot as JSON. An edit changes the list or the ids first
 * and calls normalizeVersionPointers() last, since the repair has to judge the ids against the
 * finished list. Lookup, repair and lettering are passed on to helpers that take the slot itself.
 * Decoding accepts two layouts and ends in the same repair.
 */
#include "Timeline/PictureSlot.h"

#include "Platform/JsonDecodeError.h"
#include "Platform/JsonFields.h"
#include "Timeline/VersionedSlot.h"

#include <nlohmann/json.hpp>
#include <utility>

const char* const PictureSlot::emptyVersionsError = "A slot must hold at least one version.";

PictureSlot PictureSlot::make(std::optional<QUuid> id, std::optional<QString> name,
                              QString startTimecode, bool isEnabled, bool isStartTimecodeAutomatic,
                              bool awaitsAutomaticPlacement, std::vector<PictureVersion> versions,
                              std::optional<QUuid> activeVersionID,
                              std::optional<QUuid> compareVersionID) {
    PictureSlot slot;
    slot.id = id.value_or(QUuid::createUuid());
    slot.name = std::move(name);
    slot.startTimecode = std::move(startTimecode);
    slot.isEnabled = isEnabled;
    slot.isStartTimecodeAutomatic = isStartTimecodeAutomatic;
    slot.awaitsAutomaticPlacement = awaitsAutomaticPlacement;
    slot.versions = std::move(versions);
    if (activeVersionID) {
        slot.activeVersionID = *activeVersionID;
    } else if (!slot.versions.empty()) {
        // Read from slot.versions because the parameter has already been moved from.
        slot.activeVersionID = slot.versions.front().id;
    } else {
        slot.activeVersionID = QUuid::createUuid();
    }
    slot.compareVersionID = compareVersionID;
    slot.normalizeVersionPointers();
    return slot;
}

const PictureVersion* PictureSlot::activeVersion() const {
    return VersionedSlots::active(*this);
}

QString PictureSlot::title() const {
    if (name) {
        return *name;
    }
    if (const PictureVersion* active = activeVersion()) {
        return active->displayName;
    }
    return QStringLiteral("Video");
}

const PictureVersion* PictureSlot::compareVersion() const {
    return compareVersionID ? VersionedSlots::find(*this, *compareVersionID) : nullptr;
}

const PictureVersion* PictureSlot::version(const QUuid& id) const {
    return VersionedSlots::find(*this, id);
}

PictureVersion* PictureSlot::findVersion(const QUuid& id) {
    return VersionedSlots::find(*this, id);
}

// The fallback applies to an active id that names no version. A caller that wants another version
// to take over must set activeVersionID before calling this.
void PictureSlot::normalizeVersionPointers() {
    VersionedSlots::repairPointers(*this, VersionedSlots::ActiveFallback::first);
}

void PictureSlot::addVersion(PictureVersion version) {
    // With A active and no compare version, adding B leaves B active and A armed. Adding C then
    // makes C active while A stays armed, because a compare id is already set.
    const std::optional<QUuid> replaced = VersionedSlots::appendActive(*this, std::move(version));
    // A new cut arms the cut it replaces for comparison, unless a compare version was chosen.
    if (!compareVersionID && replaced) {
        compareVersionID = replaced;
    }
    normalizeVersionPointers();
}

bool PictureSlot::removeVersion(const QUuid& id) {
    // The size test has to stay first: take() changes the list, and the short circuit keeps it
    // from running on the only version left.
    if (versions.size() < 2 || !VersionedSlots::take(*this, id)) {
        return false;
    }
    // A removed active version gives way to the first; a removed compare version is cleared.
    normalizeVersionPointers();
    return true;
}

void PictureSlot::setActiveVersion(const QUuid& id) {
    // An unknown id leaves both roles as they are; storing it would make the repair fall back to
    // the first version.
    if (findVersion(id) == nullptr || id == activeVersionID) {
        return;
    }
    // Has to run before activeVersionID is overwritten. With A active and B compared, choosing B
    // gives B active and A compared. In the other order both ids would name B, and the repair
    // would clear the compare version.
    if (compareVersionID && *compareVersionID == id) {
        compareVersionID = activeVersionID;
    }
    activeVersionID = id;
    normalizeVersionPointers();
}

std::optional<PictureVersion> PictureSlot::replaceVersion(const QUuid& id, PictureVersion with) {
    PictureVersion* found = findVersion(id);
    if (found == nullptr) {
        return std::nullopt;
    }
    // Moved out before its place is overwritten, both to return it and to keep the old id. The
    // tests below use replaced.id rather than id, because id is a reference and may refer to the
    // version being overwritten.
    PictureVersion replaced = std::move(*found);
    const QUuid newID = with.id;
    *found = std::move(with);
    // Without this step the active id would name no version and the repair would activate the
    // first one. With versions A and B and B active, replacing B by C must leave C active.
    if (replaced.id == activeVersionID) {
        activeVersionID = newID;
    }
    if (compareVersionID && *compareVersionID == replaced.id) {
        compareVersionID = newID;
    }
    normalizeVersionPointers();
    return replaced;
}

// Stores the id unchecked and leaves it to the repair to clear one that cannot stand.
void PictureSlot::setCompareVersion(std::optional<QUuid> id) {
    compareVersionID = id;
    normalizeVersionPointers();
}

std::vector<QUuid> PictureSlot::versionIDsInOrder() const {
    return VersionedSlots::idsInOrder(*this);
}

std::optional<VersionLetterPair> PictureSlot::versionLetterPair() const {
    // The leading :: selects the free function; without it the name would resolve to this member.
    // The same holds for versionLetter() below.
    return ::versionLetterPair(*this);
}

std::optional<VersionLetter> PictureSlot::versionLetter(const QUuid& of) const {
    return ::versionLetter(*this, of);
}

// An unset name or compare id leaves its key out instead of writing null. The date form is only
// passed on to the versions, as the slot has no date of its own.
nlohmann::json PictureSlot::toJson(JsonDateForm dateForm) const {
    nlohmann::json object = nlohmann::json::object();
    object["id"] = JsonFields::uuid(id);
    if (name) {
        object["name"] = JsonFields::text(*name);
    }
    object["startTimecode"] = JsonFields::text(startTimecode);
    object["isEnabled"] = isEnabled;
    object["isStartTimecodeAutomatic"] = isStartTimecodeAutomatic;
    nlohmann::json versionArray = nlohmann::json::array();
    for (const auto& version : versions) {
        versionArray.push_back(version.toJson(dateForm));
    }
    object["versions"] = std::move(versionArray);
    object["activeVersionID"] = JsonFields::uuid(activeVersionID);
    if (compareVersionID) {
        object["compareVersionID"] = JsonFields::uuid(*compareVersionID);
    }
    return object;
}

PictureSlot PictureSlot::fromJson(const nlohmann::json& object, JsonDateForm dateForm) {
    if (!object.is_object()) {
        throw JsonDecodeError("a slot is not an object");
    }
    PictureSlot slot;
    slot.id = JsonFields::required<QUuid>(object, "id");
    slot.startTimecode = JsonFields::required<QString>(object, "startTimecode");
    slot.isEnabled = JsonFields::required<bool>(object, "isEnabled");
    // A slot without this key reads as one whose start was not chosen by the program.
    slot.isStartTimecodeAutomatic =
        JsonFields::optional<bool>(object, "isStartTimecodeAutomatic").value_or(false);
    slot.name = JsonFields::optional<QString>(object, "name");

    // The iterator is kept because a missing key and an empty list part ways below: missing
    // selects the single-video form, while null or an empty array is an error.
    const auto versionsValue = object.find("versions");
    if (versionsValue != object.end() && !versionsValue->is_null()) {
        if (!versionsValue->is_array()) {
            throw JsonDecodeError("\"versions\" is not an array");
        }
        for (const auto& element : *versionsValue) {
            slot.versions.push_back(PictureVersion::fromJson(element, dateForm));
        }
    }
    if (!slot.versions.empty()) {
        // A missing active id, or one that names no listed version, is not an error; the first
        // version takes its place. The compare id is taken as read and left to the repair at the
        // end.
        const auto activeID = JsonFields::optional<QUuid>(object, "activeVersionID");
        const bool activeIsListed = activeID && slot.findVersion(*activeID) != nullptr;
        slot.activeVersionID = activeIsListed ? *activeID : slot.versions.front().id;
        slot.compareVersionID = JsonFields::optional<QUuid>(object, "compareVersionID");
    } else if (versionsValue != object.end()) {
        throw JsonDecodeError(emptyVersionsError);
    } else {
        // The single-video form kept the movie's bookmark on the slot itself.
        PictureVersion version;
        // The single-video form is read without a version id, so one is drawn on each decode;
        // decoding the same object twice gives different version ids.
        version.id = QUuid::createUuid();
        version.bookmark = JsonFields::required<QByteArray>(object, "bookmark");
        version.bookmarkUsesSecurityScope =
            JsonFields::required<bool>(object, "bookmarkUsesSecurityScope");
        version.displayName = JsonFields::required<QString>(object, "displayName");
        version.lastKnownPath = JsonFields::optional<QString>(object, "lastKnownPath");
        // Taken before the version is moved into the list.
        slot.activeVersionID = version.id;
        slot.versions.push_back(std::move(version));
    }
    slot.awaitsAutomaticPlacement = false;
    slot.normalizeVersionPointers();
    return slot;
}
