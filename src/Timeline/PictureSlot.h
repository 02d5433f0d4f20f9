#pragma once

#include "Timeline/JsonDateForm.h"
#include "Timeline/PictureVersion.h"
#include "Timeline/VersionLetterSource.h"

#include <QString>
#include <QUuid>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

struct VideoTimeline;

// One slot of the timeline: a movie placed at a start timecode, with one or more versions of
// it. One version is active (it plays); another may be armed for A/B compare.
//
// After every edit and after decoding: the slot holds at least one version, the active id
// names one of them, and the compare id is none or names another one.
struct PictureSlot {
    QUuid id;
    std::optional<QString> name;
    // "HH:MM:SS:FF" at the timeline's rate, kept as typed; a text that does not parse is a
    // slot without a known start.
    QString startTimecode;
    bool isEnabled = true;
    // The program chose the start (an appended file, a duplicate, an extracted version).
    bool isStartTimecodeAutomatic = false;
    // Laid after the other slots before its length was known; not stored.
    bool awaitsAutomaticPlacement = false;
    std::vector<PictureVersion> versions;
    QUuid activeVersionID;
    std::optional<QUuid> compareVersionID;

    // Without an id a fresh one is drawn; without an active id the first version is active
    // (or, with no versions, a fresh id stands in). The pointers are then repaired.
    static PictureSlot make(std::optional<QUuid> id, std::optional<QString> name,
                            QString startTimecode, bool isEnabled, bool isStartTimecodeAutomatic,
                            bool awaitsAutomaticPlacement, std::vector<PictureVersion> versions,
                            std::optional<QUuid> activeVersionID = std::nullopt,
                            std::optional<QUuid> compareVersionID = std::nullopt);

    // The version that plays: the one named active, else the first; null without versions.
    const PictureVersion* activeVersion() const;
    // What the slot is called where it is shown: its name (one cleared to nothing is still the
    // user's choice), else the active version's, else "Video".
    QString title() const;
    // Null when no compare id is set or it names no version.
    const PictureVersion* compareVersion() const;
    bool isCompareArmed() const { return compareVersion() != nullptr; }
    // Null when the slot has no version with the id.
    const PictureVersion* version(const QUuid& id) const;

    // Appends the version and makes it active; the version it replaces becomes the compare
    // version unless one was already chosen.
    void addVersion(PictureVersion version);
    // Never removes the last version. True when a version was removed.
    bool removeVersion(const QUuid& id);
    // Choosing the compare version swaps the two roles.
    void setActiveVersion(const QUuid& id);
    // The new version takes the old one's place and roles; gives the replaced version.
    std::optional<PictureVersion> replaceVersion(const QUuid& id, PictureVersion with);
    // None clears it; an unknown id or the active one ends as no compare version.
    void setCompareVersion(std::optional<QUuid> id);

    std::vector<QUuid> versionIDsInOrder() const;
    std::optional<VersionLetterPair> versionLetterPair() const;
    std::optional<VersionLetter> versionLetter(const QUuid& of) const;

    nlohmann::json toJson(JsonDateForm dateForm) const;
    // Reads both the current form and the older single-video form (bookmark keys on the slot
    // itself). Throws JsonDecodeError; a "versions" key holding null or an empty array fails
    // with the text of emptyVersionsError.
    static PictureSlot fromJson(const nlohmann::json& object, JsonDateForm dateForm);
    static const char* const emptyVersionsError;

    bool operator==(const PictureSlot&) const = default;

private:
    friend struct VideoTimeline;
    friend struct TimelineMigration;

    void normalizeVersionPointers();
    PictureVersion* findVersion(const QUuid& id);
};

static_assert(VersionLetterSource<PictureSlot>);
