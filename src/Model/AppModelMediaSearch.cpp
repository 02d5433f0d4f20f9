/*
 * Finds movies in a chosen folder for versions that have no media info, and relinks those the
 * caller accepts. searchForMissingMedia copies the versions, searches on a worker and publishes
 * the candidates on completion; nothing in the timeline changes at that stage.
 * applyMediaSearchCandidates then writes new bookmarks and paths into the versions, empties the
 * published list and sends the versions back through inspection, which reads their media info.
 */
#include "Model/AppModel.h"

#include "Diagnostics/LogLine.h"
#include "Media/MovieAsset.h"
#include "Model/PanelsAndAlerts.h"
#include "Platform/DeliverWhenFinished.h"
#include "Platform/ParallelWorkPool.h"
#include "Platform/UuidText.h"
#include "Project/MediaFolderSearch.h"

#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- missing media

std::vector<PictureVersion> AppModel::versionsWithMissingMedia() const {
    // A version counts as missing when it has no media info, so one whose inspection is still
    // running or has failed is included. Copies are returned, which the search can carry to its
    // worker.
    std::vector<PictureVersion> missing;
    for (const PictureSlot& slot : m_timelineEditor->timeline().items) {
        for (const PictureVersion& version : slot.versions) {
            if (!version.mediaInfo) {
                missing.push_back(version);
            }
        }
    }
    return missing;
}

void AppModel::setMediaSearchCandidates(const std::vector<MediaSearchCandidate>& candidates) {
    publish(m_mediaSearchCandidates, candidates, &AppModel::mediaSearchCandidatesChanged);
}

void AppModel::locateMediaFolder(AppLanguage language) {
    // A panel closed without a choice starts no search and leaves the published candidates as they
    // were.
    if (const std::optional<QString> folder =
            m_panels.runMediaFolderPanel(ProjectFilePanel::forMediaFolder(language))) {
        searchForMissingMedia(*folder);
    }
}

void AppModel::searchForMissingMedia(const QString& folder) {
    // Collected before the worker starts, since the timeline belongs to the model.
    const std::vector<PictureVersion> missing = versionsWithMissingMedia();
    // Listing a large folder and reading the found movies' durations take time: both run on a
    // worker, one movie after another, and the result is published once, complete. The worker
    // touches nothing of the model.
    auto search = QtConcurrent::run(ParallelWorkPool::pool(), [missing, folder] {
        std::vector<MediaSearchCandidate> candidates;
        for (const MediaFolderSearch::Match& match : MediaFolderSearch::matches(missing, folder)) {
            MediaSearchCandidate candidate;
            candidate.versionID = match.version.id;
            candidate.displayName = match.version.displayName;
            candidate.url = match.url;
            candidate.storedDurationSeconds = match.version.storedDurationSeconds;
            // A movie that does not open, or whose duration is not a finite number above zero,
            // remains a candidate; its found duration is simply left unset.
            if (auto asset = MovieAsset::open(match.url)) {
                const double seconds = asset->duration().seconds();
                if (std::isfinite(seconds) && seconds > 0) {
                    candidate.foundDurationSeconds = seconds;
                }
            }
            candidates.push_back(std::move(candidate));
        }
        return candidates;
    });
    // The count of missing versions is captured at the start, so the log sets the finds against
    // what was searched for, even if the timeline has changed since.
    deliverWhenFinished(std::move(search), this,
                        [this, folder, missingCount = missing.size()](
                            const std::vector<MediaSearchCandidate>& candidates) {
                            setMediaSearchCandidates(candidates);
                            const auto mismatched =
                                std::count_if(candidates.begin(), candidates.end(),
                                              [](const MediaSearchCandidate& c) {
                                                  return c.hasDurationMismatch();
                                              });
                            log([&] {
                                return LogLine("media search")
                                    .field("folder", folder)
                                    .field("missing", missingCount)
                                    .field("found", candidates.size())
                                    .field("mismatched", mismatched);
                            });
                        });
}

// Relinks in two passes: first every candidate's bookmark, name and path are written, then, after
// a single run of the hub, the versions are inspected.
void AppModel::applyMediaSearchCandidates(const std::vector<MediaSearchCandidate>& candidates) {
    for (const MediaSearchCandidate& candidate : candidates) {
        const auto bookmark =
            SecurityScopedVideoStore::makeBookmark(candidate.url, m_bookmarkCalls);
        // Without a bookmark the version keeps its old data, and the remaining candidates are
        // still handled. It is inspected again below like the others.
        if (!bookmark) {
            log([&] {
                return LogLine("media search bookmark failed").field("path", candidate.url);
            });
            continue;
        }
        m_timelineEditor->editTimeline([&](VideoTimeline& timeline) {
            timeline.updateVersion(candidate.versionID, [&](PictureVersion& version) {
                version.bookmark = bookmark->data;
                version.bookmarkUsesSecurityScope = bookmark->usesSecurityScope;
                version.displayName = QFileInfo(candidate.url).fileName();
                version.lastKnownPath = candidate.url;
            });
        });
        log([&] {
            return LogLine("media search applied")
                .field("version", uuidText(candidate.versionID))
                .field("path", candidate.url);
        });
    }
    // The list given may be the published one itself, which is emptied next.
    std::vector<QUuid> relinked;
    // The IDs are copied out because candidates must not be read once the published list has been
    // emptied.
    relinked.reserve(candidates.size());
    for (const MediaSearchCandidate& candidate : candidates) {
        relinked.push_back(candidate.versionID);
    }
    setMediaSearchCandidates({});
    // Relinking changes the project, so unlike the drain of inspection results this marks it as
    // changed.
    m_timelineEditor->timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/true);
    for (const QUuid& versionID : relinked) {
        // The new request outdates an inspection of the old file that may still be under way, so
        // its late result cannot overwrite the new one.
        inspect(versionID);
    }
}
