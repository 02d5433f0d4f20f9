#pragma once

#include "Timecode/FrameRate.h"
#include "Timeline/VideoTimeline.h"

#include <QByteArray>
#include <QString>
#include <optional>

// Early versions showed one movie, remembered as a bookmark with a start timecode. This turns
// that selection into a timeline of one slot with one version, so an upgrade finds the same
// movie at the same place.
struct TimelineMigration {
    struct LegacySelection {
        QByteArray bookmark;
        bool bookmarkUsesSecurityScope = false;
        // As stored; not validated here (the resolver reports a bad one).
        QString startTimecode;
        std::optional<QString> displayName;

        bool operator==(const LegacySelection&) const = default;
    };

    TimelineMigration() = delete;

    // None without a selection. The rate is a placeholder: the timeline does not count it as
    // established, so the first inspected movie's rate replaces it.
    static std::optional<VideoTimeline> migrate(const std::optional<LegacySelection>& selection,
                                                const FrameRate& placeholderFrameRate);
};
