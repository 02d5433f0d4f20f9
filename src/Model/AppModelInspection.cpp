/*
 * Reads the movies behind the timeline's picture versions in slices of event loop time, and
 * rebuilds a timeline that was kept outside a project. Versions enter through inspectAll, which
 * numbers each request and marks it pending; launchInspections finds the files and starts the
 * readers, and results gather in m_finishedInspections until drainFinishedInspections writes them
 * to the timeline. A launch or result whose number no longer matches m_inspectionGenerations is
 * dropped, so a newer request overtakes an older one. Notices on the video surface are guarded the
 * same way by a second counter, m_transientStateGeneration.
 */
#include "Model/AppModel.h"

#include "Diagnostics/LogLine.h"
#include "Media/MediaInspector.h"
#include "Platform/NumberText.h"
#include "Platform/UuidText.h"
#include "Project/MediaPathResolution.h"
#include "Timeline/TimelineMigration.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>

#include <algorithm>
#include <cmath>

// ---------------------------------------------------------------- inspection and restore

void AppModel::refreshInspectionFlag() {
    // The flag is up while something is pending and the editor has no media info to show. Raising
    // it moves the transient generation on, so the timer of an earlier notice cannot replace the
    // loading state. The surface is evaluated afresh when the flag falls from true to false; a
    // flag that was down and stays down leaves the surface alone.
    const bool wasInspecting = m_isInspectingMedia;
    m_isInspectingMedia = !m_pendingInspections.isEmpty() && !m_timelineEditor->mediaInfo();
    if (m_isInspectingMedia != wasInspecting) {
        emit isInspectingMediaChanged(m_isInspectingMedia);
    }
    if (m_isInspectingMedia) {
        ++m_transientStateGeneration;
        publish(m_videoSurfaceState, VideoSurfaceState::loading(),
                &AppModel::videoSurfaceStateChanged);
    } else if (wasInspecting) {
        updateVideoSurfaceState(std::nullopt);
    }
}

// The notice stands for unsupportedVideoDuration, after which the surface is evaluated afresh. The
// timer acts only if the generation it captured is still current: if the notice took number 4 and
// a loading state then took 5, the timer of 4 does nothing.
void AppModel::showUnsupportedVideo(const std::optional<QString>& reason) {
    const uint64_t generation = ++m_transientStateGeneration;
    publish(m_videoSurfaceState, VideoSurfaceState::unsupported(reason),
            &AppModel::videoSurfaceStateChanged);
    const QPointer<AppModel> model(this);
    m_scheduler->schedule(unsupportedVideoDuration, [model, generation] {
        if (model && model->m_transientStateGeneration == generation) {
            model->updateVideoSurfaceState(std::nullopt);
        }
    });
}

std::optional<ReplacementDurationNote>
AppModel::replacementDurationNote(const QUuid& forSlot) const {
    const auto found = m_replacementDurationNotes.constFind(forSlot);
    if (found == m_replacementDurationNotes.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void AppModel::inspect(const QUuid& versionID) {
    inspectAll({versionID});
}

// Versions that have no slot in the timeline are passed over, so a new timeline must be in place
// before its versions are handed in.
void AppModel::inspectAll(const std::vector<QUuid>& versionIDs) {
    // Every version counts as pending at once, so that no automatic placement is settled
    // before the last of them has been read; finding the files and starting the readers is
    // spread over turns of the event loop when there are many.
    for (const QUuid& versionID : versionIDs) {
        if (!m_timelineEditor->timeline().slot(versionID)) {
            continue;
        }
        // A first request gets number 1, because a missing entry reads as 0. A repeated request
        // gets 2, and the launch or result still carrying 1 is then skipped when its turn comes.
        const uint64_t generation = m_inspectionGenerations.value(versionID) + 1;
        m_inspectionGenerations.insert(versionID, generation);
        m_pendingInspections.insert(versionID);
        m_inspectionLaunches.push_back({versionID, generation});
    }
    refreshInspectionFlag();
    launchInspections();
}

// Called directly by inspectAll for the first slice, then through the event loop until the list is
// empty.
void AppModel::launchInspections() {
    m_isInspectionLaunchScheduled = false;
    QElapsedTimer elapsed;
    elapsed.start();
    size_t taken = 0;
    for (; taken < m_inspectionLaunches.size(); ++taken) {
        // The budget is not looked at before the first entry, so every turn with waiting entries
        // takes at least one, however long it lasts.
        if (taken > 0 &&
            std::chrono::nanoseconds(elapsed.nsecsElapsed()) >= inspectionDrainBudget) {
            break;
        }
        const auto [versionID, generation] = m_inspectionLaunches[taken];
        // Removed, or inspected again, since it was asked for.
        if (m_inspectionGenerations.value(versionID) == generation) {
            launchInspection(versionID, generation);
        }
    }
    // Entries that were skipped as outdated count as taken too, and leave the list together with
    // the launched ones.
    m_inspectionLaunches.erase(m_inspectionLaunches.begin(),
                               m_inspectionLaunches.begin() + static_cast<std::ptrdiff_t>(taken));
    if (!m_inspectionLaunches.empty() && !m_isInspectionLaunchScheduled) {
        m_isInspectionLaunchScheduled = true;
        QMetaObject::invokeMethod(this, &AppModel::launchInspections, Qt::QueuedConnection);
    }
}

// Finds the version's file, opens access to it, records where it was found and starts the reader.
// A missing file takes the same way back as a read one, because the version would otherwise stay
// pending and hold up the automatic placements.
void AppModel::launchInspection(const QUuid& versionID, uint64_t generation) {
    const PictureSlot* slot = m_timelineEditor->timeline().slot(versionID);
    if (!slot) {
        return;
    }
    const auto version = std::find_if(slot->versions.begin(), slot->versions.end(),
                                      [&](const PictureVersion& v) { return v.id == versionID; });
    if (version == slot->versions.end()) {
        return;
    }

    // A project that has no file yet gives the search no folder to start from.
    const std::optional<ProjectDocument>& document = m_projectDocument->document();
    const std::optional<QString> projectFile = document ? document->url : std::nullopt;
    const MediaPathResolution::Outcome outcome =
        MediaPathResolution::locate(*version, projectFile, m_bookmarkCalls);
    if (outcome.kind == MediaPathResolution::Outcome::Kind::notFound) {
        log([&] {
            return LogLine("slot picture unavailable")
                .field("slot", uuidText(slot->id))
                .field("version", uuidText(versionID))
                .field("name", version->displayName)
                .field("last_path", version->lastKnownPath.value_or(QStringLiteral("unknown")));
        });
        // Finished like a read movie, through the queue, so that a project whose movies are all
        // missing does not run the hub once per version while it opens.
        m_finishedInspections.push_back({versionID, generation, QString(), std::nullopt, false});
        scheduleInspectionDrain();
        return;
    }

    const QString path = outcome.url;
    m_videoStore.beginAccess(versionID, path, version->bookmarkUsesSecurityScope);
    // A bookmark refreshed while locating is kept unless a new one is made below; if neither
    // exists, the version keeps the bookmark it has.
    std::optional<SecurityScopedVideoStore::Bookmark> newBookmark = outcome.refreshed;
    if (outcome.kind == MediaPathResolution::Outcome::Kind::relativeToProject) {
        // The file was found beside the project: its bookmark follows it from now on.
        if (auto made = SecurityScopedVideoStore::makeBookmark(path, m_bookmarkCalls)) {
            newBookmark = *made;
        }
    }
    // This edit may move what slot and version point to, so neither is used after it.
    m_timelineEditor->editTimeline([&](VideoTimeline& timeline) {
        timeline.updateVersion(versionID, [&](PictureVersion& v) {
            if (newBookmark) {
                v.bookmark = newBookmark->data;
                v.bookmarkUsesSecurityScope = newBookmark->usesSecurityScope;
            }
            v.displayName = QFileInfo(path).fileName();
            v.lastKnownPath = path;
        });
    });

    const QPointer<AppModel> model(this);
    // The callback can arrive after the model is gone, hence the guarded pointer. An empty result
    // is queued as failed, which sets it apart from a missing file, queued above without that
    // mark.
    MediaInspector::inspect(
        path, this, [model, versionID, generation, path](MediaInspector::Result result) {
            // Only queued here: the result is taken, logged and applied by the drain, within
            // its time budget.
            if (!model) {
                return;
            }
            model->m_finishedInspections.push_back(
                {versionID, generation, QFileInfo(path).fileName(),
                 result ? std::optional<MediaInfo>(*result) : std::nullopt, !result});
            model->scheduleInspectionDrain();
        });
}

// Three cases are told apart: a movie that could not be read, a missing file, which
// launchInspection has already logged and which stays silent here, and a movie with media info.
void AppModel::logInspectionResult(const FinishedInspection& finished) {
    if (finished.failed) {
        log([&] { return LogLine("media inspection failed").field("file", finished.file); });
        return;
    }
    if (!finished.mediaInfo) {
        return;
    }
    const MediaInfo& info = *finished.mediaInfo;
    log([&] {
        return LogLine("media inspection")
            .field("file", finished.file)
            .field("fps", info.frameRate.description())
            .field("nominal", NumberText::shortestDecimal(info.nominalFrameRate))
            .field("duration", info.duration.text())
            .field("timescale", info.trackTimeScale)
            .field("resolution", QString::number(info.width) + QStringLiteral(" × ") +
                                     QString::number(info.height))
            .field("codec", info.codec.value_or(QStringLiteral("unknown")))
            .field("reliability", MediaInfo::text(info.timingReliability));
    });
}

// Results that arrive before the queued drain has run share that one call.
void AppModel::scheduleInspectionDrain() {
    if (m_isInspectionDrainScheduled) {
        return;
    }
    m_isInspectionDrainScheduled = true;
    QMetaObject::invokeMethod(this, &AppModel::drainFinishedInspections, Qt::QueuedConnection);
}

void AppModel::drainFinishedInspections() {
    // Lowered before the work, so that a result arriving from now on can ask for another drain.
    m_isInspectionDrainScheduled = false;
    // Hundreds of movies read at once finish faster than the main thread can take them one by
    // one: the results of a turn are taken together, within a time budget that keeps the
    // picture and the DAW's messages flowing, and the hub runs once for all of them.
    QElapsedTimer elapsed;
    elapsed.start();
    bool applied = false;
    bool failed = false;
    size_t taken = 0;
    for (; taken < m_finishedInspections.size(); ++taken) {
        // Outdated results do not count against the budget: it is checked once something has been
        // applied. With 300 results and time for 40, the first 40 are erased below and the other
        // 260 wait for the next turn.
        if (applied && std::chrono::nanoseconds(elapsed.nsecsElapsed()) >= inspectionDrainBudget) {
            break;
        }
        const FinishedInspection& finished = m_finishedInspections[taken];
        if (m_inspectionGenerations.value(finished.versionID) != finished.generation) {
            continue;
        }
        logInspectionResult(finished);
        finishInspection(finished.versionID, finished.mediaInfo);
        applied = true;
        failed = failed || finished.failed;
    }
    m_finishedInspections.erase(m_finishedInspections.begin(),
                                m_finishedInspections.begin() + static_cast<std::ptrdiff_t>(taken));
    if (!m_finishedInspections.empty()) {
        scheduleInspectionDrain();
    }
    // If every result taken was outdated, the timeline is unchanged and the hub need not run.
    if (!applied) {
        return;
    }
    // finishInspection stores media info without announcing it, so one announcement here covers
    // the whole batch. The flag is refreshed before the hub runs. The result is persisted, yet
    // does not mark the project as changed.
    m_timelineEditor->announceTimelineChanged();
    refreshInspectionFlag();
    m_timelineEditor->timelineDidChange(/*persist=*/true, /*marksProjectChanged=*/false,
                                        TimelineEditorService::TimelineStore::inBackground);
    // After the hub, whose fresh evaluation of the surface would otherwise replace the notice
    // before anyone saw it.
    if (failed) {
        showUnsupportedVideo(unsupportedMediaReason);
    }
}

// Stores the media info, or clears it when there is none, and takes the version off the pending
// set. The caller has to announce the change.
void AppModel::finishInspection(const QUuid& versionID, const std::optional<MediaInfo>& info) {
    m_timelineEditor->editTimelineUnannounced([&](VideoTimeline& timeline) {
        timeline.updateVersion(versionID, [&](PictureVersion& v) { v.mediaInfo = info; });
    });
    m_pendingInspections.remove(versionID);
    noteReplacementDurationIfNeeded(versionID, info);
    // Placements are settled when the last pending version is done, whether or not its file could
    // be read. With three versions pending, the first two results leave the placements open and
    // the third settles them.
    if (m_pendingInspections.isEmpty()) {
        std::vector<QUuid> placed;
        m_timelineEditor->editTimeline(
            [&](VideoTimeline& timeline) { placed = timeline.settlePendingPlacements(); });
        for (const QUuid& slotID : placed) {
            const PictureSlot* slot = m_timelineEditor->slotWithID(slotID);
            log([&] {
                return LogLine("timeline slot placed automatically")
                    .field("id", uuidText(slotID))
                    .field("start_TC", slot ? slot->startTimecode : QStringLiteral("?"));
            });
        }
    }
}

// Compares a replaced movie's duration with its successor's. The waiting entry is used up by the
// first result, even if no note comes of it because a duration or the slot is missing.
void AppModel::noteReplacementDurationIfNeeded(const QUuid& versionID,
                                               const std::optional<MediaInfo>& info) {
    const auto found = m_pendingReplacementDurations.find(versionID);
    if (found == m_pendingReplacementDurations.end()) {
        return;
    }
    // Copied out first, since erasing the entry invalidates the iterator.
    const std::optional<MediaTime> previous = found.value();
    m_pendingReplacementDurations.erase(found);
    const PictureSlot* slot = m_timelineEditor->timeline().slot(versionID);
    if (!previous || !info || !slot) {
        return;
    }
    // Positive when the new movie is longer: 60.0 s replaced by 62.5 s gives 2.5. A difference
    // exactly at the threshold makes no note.
    const double delta = info->duration.seconds() - previous->seconds();
    if (!std::isfinite(delta) || std::fabs(delta) <= ReplacementDurationNote::thresholdSeconds) {
        return;
    }
    // Filed under the slot's ID and not the version's, as replacementDurationNote looks it up by
    // slot.
    m_replacementDurationNotes.insert(slot->id, ReplacementDurationNote{delta});
    log([&] {
        return LogLine("slot picture duration changed")
            .field("slot", uuidText(slot->id))
            .field("version", uuidText(versionID))
            .field("delta_s", NumberText::fixed(delta, 3));
    });
}

// With its entry gone the version's generation reads as 0, which no request carries, so a queued
// launch or result for it no longer matches.
void AppModel::forgetVersion(const QUuid& versionID) {
    m_videoStore.endAccess(versionID);
    m_inspectionGenerations.remove(versionID);
    m_pendingInspections.remove(versionID);
}

// Unlike forgetVersion, this leaves the access opened for the files as it is.
void AppModel::forgetInspections() {
    m_inspectionGenerations.clear();
    m_pendingInspections.clear();
    m_pendingReplacementDurations.clear();
    m_replacementDurationNotes.clear();
}

// The timeline is put in place first, because inspectAll skips versions it cannot find there. It
// is not persisted again at this point; that happens once inspection results are drained.
void AppModel::restoreTimeline() {
    std::optional<VideoTimeline> restored = restoredUnnamedTimeline();
    if (!restored) {
        return;
    }
    m_timelineEditor->editTimeline(
        [&](VideoTimeline& timeline) { timeline = *std::move(restored); });
    m_timelineEditor->timelineDidChange(/*persist=*/false, /*marksProjectChanged=*/true);
    inspectAll(m_timelineEditor->timeline().allVersionIDs());
}

// A stored timeline wins over the older single bookmark. The result is empty if neither exists or
// the migration yields nothing.
std::optional<VideoTimeline> AppModel::restoredUnnamedTimeline() {
    if (std::optional<VideoTimeline> stored = m_settingsStore.videoTimeline()) {
        log([&] {
            return LogLine("timeline restored")
                .field("slots", stored->items.size())
                .field("fps", stored->frameRate.description());
        });
        return stored;
    }
    const std::optional<SecurityScopedVideoStore::Bookmark> legacy = m_videoStore.legacyBookmark();
    if (!legacy) {
        return std::nullopt;
    }
    const QString start = m_defaults.stringValue(QStringLiteral("VideoStartTimecode"))
                              .value_or(defaultVideoStartTimecode);
    std::optional<QString> name;
    // The bookmark is resolved here just for the file's name; if that fails, the migration goes
    // ahead without one.
    if (const auto resolved = SecurityScopedVideoStore::resolve(*legacy, m_bookmarkCalls)) {
        name = QFileInfo(resolved->url).fileName();
    }
    std::optional<VideoTimeline> migrated = TimelineMigration::migrate(
        TimelineMigration::LegacySelection{legacy->data, legacy->usesSecurityScope, start, name},
        m_timelineEditor->timeline().frameRate);
    if (migrated) {
        log([&] {
            return LogLine("timeline migrated from 0.5.x bookmark").field("start_TC", start);
        });
    }
    return migrated;
}
