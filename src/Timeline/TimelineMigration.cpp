/*
 * Wraps a stored selection in a version with a fresh id, and that version in the only slot of a
 * new timeline.
 */
#include "Timeline/TimelineMigration.h"

std::optional<VideoTimeline>
TimelineMigration::migrate(const std::optional<LegacySelection>& selection,
                           const FrameRate& placeholderFrameRate) {
    if (!selection) {
        return std::nullopt;
    }
    PictureVersion version;
    version.id = QUuid::createUuid();
    version.bookmark = selection->bookmark;
    version.bookmarkUsesSecurityScope = selection->bookmarkUsesSecurityScope;
    version.displayName = selection->displayName.value_or(QStringLiteral("Video"));
    // Copied out first, because the call below both moves the version and needs its id, and the
    // order in which arguments are evaluated is not fixed.
    const QUuid versionID = version.id;

    VideoTimeline timeline;
    timeline.items.push_back(PictureSlot::make(std::nullopt, std::nullopt, selection->startTimecode,
                                               true, false, false, {std::move(version)},
                                               versionID));
    timeline.frameRate = placeholderFrameRate;
    timeline.isFrameRateEstablished = false;
    return timeline;
}
