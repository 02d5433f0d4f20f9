#pragma once

#include "Media/MediaInfo.h"
#include "Timecode/FrameRate.h"

#include <QString>
#include <QUrl>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <vector>

// One file of an import batch: what inspection has learned of it, the episode its name
// carries, whether the timeline already holds the very same file, and why applying it failed.
struct ImportPlanRow {
    // What inspection has found out so far. Only a ready file carries media information.
    struct Inspection {
        enum class Kind { ready, pending, notAVideo, unreadable };

        Kind kind = Kind::pending;
        std::optional<MediaInfo> mediaInfo;
        bool hasAudio = false;

        static Inspection ready(MediaInfo info, bool hasAudio) {
            return {Kind::ready, std::move(info), hasAudio};
        }
        static Inspection pending() { return {Kind::pending, std::nullopt, false}; }
        static Inspection notAVideo() { return {Kind::notAVideo, std::nullopt, false}; }
        static Inspection unreadable() { return {Kind::unreadable, std::nullopt, false}; }

        // Ready and pending files are imported; a file still being inspected counts.
        bool isImportable() const { return kind == Kind::ready || kind == Kind::pending; }

        bool operator==(const Inspection&) const = default;
    };

    // A warning shown beside a file; only the kind that names one carries a payload.
    struct Notice {
        enum class Kind { frameRateMismatch, alreadyInSlot, noAudio, variableFrameRate, shortFile };

        Kind kind = Kind::noAudio;
        // The file's own rate, for frameRateMismatch.
        std::optional<FrameRate> frameRate;
        // 1-based, for alreadyInSlot.
        std::optional<int> slotNumber;

        static Notice frameRateMismatch(const FrameRate& rate) {
            return {Kind::frameRateMismatch, rate, std::nullopt};
        }
        static Notice alreadyInSlot(int slotNumber) {
            return {Kind::alreadyInSlot, std::nullopt, slotNumber};
        }
        static Notice noAudio() { return {Kind::noAudio, std::nullopt, std::nullopt}; }
        static Notice variableFrameRate() {
            return {Kind::variableFrameRate, std::nullopt, std::nullopt};
        }
        static Notice shortFile() { return {Kind::shortFile, std::nullopt, std::nullopt}; }

        bool operator==(const Notice&) const = default;
    };

    // Why a slot of one single file cannot be imported.
    enum class Block { notAVideo, unreadable };

    QUuid id;
    // A file URL as it was dropped or chosen; anything else is never imported.
    QUrl url;
    Inspection inspection;
    std::optional<int64_t> episodeNumber;
    std::optional<QUuid> duplicateOfSlotID;
    // 1-based position of that slot in the timeline the plan was opened on.
    std::optional<int> duplicateOfSlotNumber;
    std::optional<QString> applyError;

    bool isImportable() const { return inspection.isImportable(); }
    // The URL's path: the local path of a file URL.
    QString path() const;
    // The last component of the path, extension included.
    QString fileName() const;

    // A ready file's length in seconds; none while unknown or not finite.
    std::optional<double> durationSeconds() const;
    // In a fixed order: already in a slot, no audio, variable frame rate, another rate than
    // the timeline's, shorter than ten seconds.
    std::vector<Notice> notices(const FrameRate& timelineFrameRate) const;

    bool operator==(const ImportPlanRow&) const = default;
};
