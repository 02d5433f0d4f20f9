/*
 * Derives what is shown of a file from its row: path and name from the URL, length and warnings
 * from the inspection result. Media information counts only once the inspection is ready.
 */
#include "Import/ImportPlanRow.h"

#include <cmath>

namespace {

// Files below this length are flagged: too short to be a whole reel or episode.
constexpr double shortFileSeconds = 10.0;

} // namespace

QString ImportPlanRow::path() const {
    // toLocalFile gives an empty string for other schemes, hence the fallback to the URL's path.
    return url.isLocalFile() ? url.toLocalFile() : url.path();
}

QString ImportPlanRow::fileName() const {
    return url.fileName();
}

std::optional<double> ImportPlanRow::durationSeconds() const {
    if (inspection.kind != Inspection::Kind::ready || !inspection.mediaInfo) {
        return std::nullopt;
    }
    const double seconds = inspection.mediaInfo->duration.seconds();
    if (!std::isfinite(seconds)) {
        return std::nullopt;
    }
    return seconds;
}

std::vector<ImportPlanRow::Notice>
ImportPlanRow::notices(const FrameRate& timelineFrameRate) const {
    std::vector<Notice> result;
    // Tested before readiness, so a pending or unreadable file still shows as a duplicate.
    if (duplicateOfSlotNumber) {
        result.push_back(Notice::alreadyInSlot(*duplicateOfSlotNumber));
    }
    if (inspection.kind != Inspection::Kind::ready || !inspection.mediaInfo) {
        return result;
    }
    const MediaInfo& info = *inspection.mediaInfo;
    if (!inspection.hasAudio) {
        result.push_back(Notice::noAudio());
    }
    if (info.timingReliability == MediaInfo::TimingReliability::variableFrameRate) {
        result.push_back(Notice::variableFrameRate());
    }
    if (!(info.frameRate == timelineFrameRate)) {
        result.push_back(Notice::frameRateMismatch(info.frameRate));
    }
    const double seconds = info.duration.seconds();
    // The limit is exclusive: 9.9 seconds is flagged, exactly 10 is not. An infinite or NaN length
    // gives no notice.
    if (std::isfinite(seconds) && seconds < shortFileSeconds) {
        result.push_back(Notice::shortFile());
    }
    return result;
}
