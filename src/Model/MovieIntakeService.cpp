/*
 * Brings movie files into the timeline and reads their media information in portions between turns
 * of the event loop. Chosen paths become slots or versions through edits of the timeline editor,
 * or are handed to the import planner by a signal. A version then passes two queues: launches,
 * which find its file and start a reader, and finished results, which are drained together into
 * one edit. A generation number per version lets both queues drop outdated work, and the set of
 * pending versions holds back automatic placement until it is empty. Missing movies are searched
 * for on a worker, relinked by an edit and inspected again.
 */
#include "Model/MovieIntakeService.h"

#include "Diagnostics/LogLine.h"
#include "Media/MediaInspector.h"
#include "Media/MovieAsset.h"
#include "Model/OpenProjectState.h"
#include "Model/PanelsAndAlerts.h"
#include "Model/TimelineEditorService.h"
#include "Platform/DeliverWhenFinished.h"
#include "Platform/FileNameOrder.h"
#include "Platform/NumberText.h"
#include "Platform/ParallelWorkPool.h"
#include "Platform/UuidText.h"
#include "Playback/VideoFileSupport.h"
#include "Project/MediaFolderSearch.h"
#include "Project/MediaPathResolution.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <cmath>

// Connects nothing yet: until followTimelineEditor() has run, versions added, removed or replaced
// through the editor are not noticed here. The editor must outlive this service.
MovieIntakeService::MovieIntakeService(TimelineEditorService& timelineEditor,
                                       const OpenProjectState& openProject,
                                       SecurityScopedVideoStore& videoStore,
                                       PanelsAndAlerts& panels, FileBookmark::Calls bookmarkCalls,
                                       ModelLog log, QObject* parent)
    : QObject(parent)
    , m_timelineEditor(timelineEditor)
    , m_openProject(openProject)
    , m_videoStore(videoStore)
    , m_panels(panels)
    , m_bookmarkCalls(std::move(bookmarkCalls))
    , m_log(log) {}

MovieIntakeService::~MovieIntakeService() = default;

// To be called once, as plain connect() calls would double every reaction if repeated. The
// connections end with either object.
void MovieIntakeService::followTimelineEditor() {
    connect(&m_timelineEditor, &TimelineEditorService::timelineClearing, this,
            &MovieIntakeService::forgetInspections);
    connect(&m_timelineEditor, &TimelineEditorService::versionAdded, this,
            &MovieIntakeService::inspect);
    connect(&m_timelineEditor, &TimelineEditorService::versionRemoved, this,
            &MovieIntakeService::forgetVersion);
    connect(&m_timelineEditor, &TimelineEditorService::slotPictureGone, this,
            &MovieIntakeService::forgetReplacementDurationNote);
    connect(&m_timelineEditor, &TimelineEditorService::versionReplaced, this,
            &MovieIntakeService::noteReplacementDuration);
}

// ---------------------------------------------------------------- inspection

void MovieIntakeService::refreshInspectionFlag() {
    const bool wasInspecting = m_isInspectingMedia;
    // Pending work alone does not raise the flag: while the editor already has media information
    // to show, reading other movies in the background does not count as inspecting.
    m_isInspectingMedia = !m_pendingInspections.isEmpty() && !m_timelineEditor.mediaInfo();
    if (m_isInspectingMedia != wasInspecting) {
        emit isInspectingMediaChanged(m_isInspectingMedia);
    }
    // Sent on every refresh with the new and the previous value, whereas isInspectingMediaChanged
    // comes only when the two differ.
    emit inspectionFlagRefreshed(m_isInspectingMedia, wasInspecting);
}

std::optional<ReplacementDurationNote>
MovieIntakeService::replacementDurationNote(const QUuid& forSlot) const {
    // The note is returned as a copy, so the caller holds nothing that a later change of the hash
    // could invalidate. A slot without a note gives nullopt.
    const auto found = m_replacementDurationNotes.constFind(forSlot);
    if (found == m_replacementDurationNotes.constEnd()) {
        return std::nullopt;
    }
    return *found;
}

void MovieIntakeService::inspect(const QUuid& versionID) {
    inspectAll({versionID});
}

void MovieIntakeService::inspectAll(const std::vector<QUuid>& versionIDs) {
    // Every version counts as pending at once, so that no automatic placement is settled
    // before the last of them has been read; finding the files and starting the readers is
    // spread over turns of the event loop when there are many.
    for (const QUuid& versionID : versionIDs) {
        // An ID the timeline does not hold would get no result, and so would stay pending and
        // block automatic placement.
        if (!m_timelineEditor.timeline().slot(versionID)) {
            continue;
        }
        // value() gives 0 for an unknown version, so the first inspection is number 1. Asked again
        // before that one is done, the version moves to 2, and whatever still carries 1 is
        // dropped.
        const uint64_t generation = m_inspectionGenerations.value(versionID) + 1;
        m_inspectionGenerations.insert(versionID, generation);
        m_pendingInspections.insert(versionID);
        m_inspectionLaunches.push_back({versionID, generation});
    }
    refreshInspectionFlag();
    // The first portion starts within this call; only what exceeds the time budget waits for later
    // turns.
    launchInspections();
}

void MovieIntakeService::launchInspections() {
    m_isInspectionLaunchScheduled = false;
    QElapsedTimer elapsed;
    elapsed.start();
    size_t taken = 0;
    for (; taken < m_inspectionLaunches.size(); ++taken) {
        // The first entry is taken whatever the clock says, so each turn makes progress. With 300
        // launches and the budget spent after 40, those 40 leave the queue and 260 wait for the
        // next turn.
        if (taken > 0 &&
            std::chrono::nanoseconds(elapsed.nsecsElapsed()) >= inspectionDrainBudget) {
            break;
        }
        // Copied out of the queue, so that no reference into the vector is held while
        // launchInspection() runs.
        const auto [versionID, generation] = m_inspectionLaunches[taken];
        // Removed, or inspected again, since it was asked for.
        if (m_inspectionGenerations.value(versionID) == generation) {
            launchInspection(versionID, generation);
        }
    }
    // Outdated entries were counted in taken as well, so they leave the queue together with the
    // launched ones.
    m_inspectionLaunches.erase(m_inspectionLaunches.begin(),
                               m_inspectionLaunches.begin() + static_cast<std::ptrdiff_t>(taken));
    if (!m_inspectionLaunches.empty() && !m_isInspectionLaunchScheduled) {
        m_isInspectionLaunchScheduled = true;
        // Queued rather than called, so that other events get their turn between two portions.
        QMetaObject::invokeMethod(this, &MovieIntakeService::launchInspections,
                                  Qt::QueuedConnection);
    }
}

void MovieIntakeService::launchInspection(const QUuid& versionID, uint64_t generation) {
    const PictureSlot* slot = m_timelineEditor.timeline().slot(versionID);
    if (!slot) {
        return;
    }
    const PictureVersion* version = slot->version(versionID);
    if (!version) {
        return;
    }

    // The project file is passed along so that a movie can also be found relative to the project.
    const MediaPathResolution::Outcome outcome =
        MediaPathResolution::locate(*version, m_openProject.projectFile(), m_bookmarkCalls);
    if (outcome.kind == MediaPathResolution::Outcome::Kind::notFound) {
        m_log([&] {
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
    // Access begins before the reader opens the file and is kept under the version's ID;
    // forgetVersion() ends it by the same ID.
    m_videoStore.beginAccess(versionID, path, version->bookmarkUsesSecurityScope);
    // A bookmark refreshed while locating the file is taken over. One newly made for a file found
    // relative to the project replaces it, and if making that fails the refreshed one, if any,
    // remains.
    std::optional<SecurityScopedVideoStore::Bookmark> newBookmark = outcome.refreshed;
    if (outcome.kind == MediaPathResolution::Outcome::Kind::relativeToProject) {
        // The file was found beside the project: its bookmark follows it from now on.
        if (auto made = SecurityScopedVideoStore::makeBookmark(path, m_bookmarkCalls)) {
            newBookmark = *made;
        }
    }
    // Kept once the movie is read: the hub of that edit follows this one too.
    m_timelineEditor.editAheadOfItsHub([&](VideoTimeline& timeline) {
        timeline.updateVersion(versionID, [&](PictureVersion& v) {
            // Without a new bookmark the stored one stays. Name and path are written in either
            // case, because the file may have been found under another name or in another folder.
            if (newBookmark) {
                v.bookmark = newBookmark->data;
                v.bookmarkUsesSecurityScope = newBookmark->usesSecurityScope;
            }
            v.displayName = QFileInfo(path).fileName();
            v.lastKnownPath = path;
        });
    });

    // The reader may finish after the service is gone, so the callback holds a QPointer and checks
    // it before touching the queue.
    const QPointer<MovieIntakeService> service(this);
    MediaInspector::inspect(
        path, this, [service, versionID, generation, path](MediaInspector::Result result) {
            // Only queued here: the result is taken, logged and applied by the drain, within
            // its time budget.
            if (!service) {
                return;
            }
            // A failed read is queued with no media information and failed set. That differs from
            // a file that was not found, which is queued with failed false and so raises no notice
            // of an unsupported video.
            service->m_finishedInspections.push_back(
                {versionID, generation, QFileInfo(path).fileName(),
                 result ? std::optional<MediaInfo>(*result) : std::nullopt, !result});
            service->scheduleInspectionDrain();
        });
}

void MovieIntakeService::logInspectionResult(const FinishedInspection& finished) {
    if (finished.failed) {
        m_log([&] { return LogLine("media inspection failed").field("file", finished.file); });
        return;
    }
    // Neither failed nor read means the file was not found, which launchInspection() has already
    // logged.
    if (!finished.mediaInfo) {
        return;
    }
    const MediaInfo& info = *finished.mediaInfo;
    m_log([&] {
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

void MovieIntakeService::scheduleInspectionDrain() {
    // However many results arrive before the drain runs, one queued call takes them all.
    if (m_isInspectionDrainScheduled) {
        return;
    }
    m_isInspectionDrainScheduled = true;
    QMetaObject::invokeMethod(this, &MovieIntakeService::drainFinishedInspections,
                              Qt::QueuedConnection);
}

void MovieIntakeService::drainFinishedInspections() {
    // Cleared before the work, so that scheduleInspectionDrain() can queue another turn for what
    // this one leaves behind.
    m_isInspectionDrainScheduled = false;
    // Hundreds of movies read at once finish faster than the main thread can take them one by
    // one: the results of a turn are taken together, within a time budget that keeps the
    // picture and the DAW's messages flowing, and the hub runs once for all of them.
    QElapsedTimer elapsed;
    elapsed.start();
    bool failed = false;
    const bool applied = m_timelineEditor.editUnlessRefused(
        [&](VideoTimeline& timeline) {
            bool anyApplied = false;
            size_t taken = 0;
            for (; taken < m_finishedInspections.size(); ++taken) {
                // The budget counts only once a result has been applied, so a run of outdated
                // results cannot use up a turn without any progress. With results 1 and 2
                // outdated, result 3 is still applied even if the time is already over.
                if (anyApplied &&
                    std::chrono::nanoseconds(elapsed.nsecsElapsed()) >= inspectionDrainBudget) {
                    break;
                }
                const FinishedInspection& finished = m_finishedInspections[taken];
                // Inspected again or removed since: the number was raised, or its entry is gone
                // and reads as 0, which no inspection is given. The result is dropped without a
                // log line.
                if (m_inspectionGenerations.value(finished.versionID) != finished.generation) {
                    continue;
                }
                logInspectionResult(finished);
                finishInspection(timeline, finished.versionID, finished.mediaInfo);
                anyApplied = true;
                // Collected over the whole turn, so that several unreadable movies raise one
                // notice instead of one each.
                failed = failed || finished.failed;
            }
            m_finishedInspections.erase(m_finishedInspections.begin(),
                                        m_finishedInspections.begin() +
                                            static_cast<std::ptrdiff_t>(taken));
            // The next drain is a queued call, so it starts in a later turn and never nests inside
            // this edit.
            if (!m_finishedInspections.empty()) {
                scheduleInspectionDrain();
            }
            if (anyApplied) {
                // Once per turn is enough, since the pending set is now in its state after the
                // whole batch.
                refreshInspectionFlag();
            }
            // False when every result was outdated and the timeline was left untouched.
            return anyApplied;
        },
        TimelineEditorService::Persistence::storedInBackground);
    // After the hub, whose fresh evaluation of the surface would otherwise replace the notice
    // before anyone saw it.
    if (applied && failed) {
        emit unsupportedVideoFound(unsupportedMediaReason);
    }
}

void MovieIntakeService::finishInspection(VideoTimeline& timeline, const QUuid& versionID,
                                          const std::optional<MediaInfo>& info) {
    // Assigned even when empty: a movie that could not be found or read loses the information it
    // had, and versionsWithMissingMedia() then lists it.
    timeline.updateVersion(versionID, [&](PictureVersion& v) { v.mediaInfo = info; });
    m_pendingInspections.remove(versionID);
    noteReplacementDurationIfNeeded(versionID, info);
    // Automatic start times are settled by the last pending version only. With three movies added
    // together, the first two results leave the set non-empty and place nothing; the third settles
    // the waiting slots in one go. A movie that failed also counts as done, so it does not hold up
    // the others.
    if (m_pendingInspections.isEmpty()) {
        for (const QUuid& slotID : timeline.settlePendingPlacements()) {
            const auto index = timeline.index(slotID);
            // The index is looked up again for the log; a slot that is not found is logged with a
            // question mark.
            const PictureSlot* slot = index ? &timeline.items[*index] : nullptr;
            m_log([&] {
                return LogLine("timeline slot placed automatically")
                    .field("id", uuidText(slotID))
                    .field("start_TC", slot ? slot->startTimecode : QStringLiteral("?"));
            });
        }
    }
}

void MovieIntakeService::noteReplacementDurationIfNeeded(const QUuid& versionID,
                                                         const std::optional<MediaInfo>& info) {
    // Only versions that took the place of another picture have an entry here; for others there is
    // nothing to compare.
    const auto found = m_pendingReplacementDurations.find(versionID);
    if (found == m_pendingReplacementDurations.end()) {
        return;
    }
    // Copied before the erase, which invalidates the iterator. The entry is used up even when no
    // note follows, so a later inspection of the same version does not compare again.
    const std::optional<MediaTime> previous = found.value();
    m_pendingReplacementDurations.erase(found);
    const PictureSlot* slot = m_timelineEditor.timeline().slot(versionID);
    if (!previous || !info || !slot) {
        return;
    }
    // Positive when the new movie is longer: 95.5 s in place of 90 s gives 5.5, and the reverse
    // gives -5.5.
    const double delta = info->duration.seconds() - previous->seconds();
    // A difference of exactly the threshold still counts as equal, and an unusable duration that
    // makes the difference infinite or NaN leaves no note.
    if (!std::isfinite(delta) || std::fabs(delta) <= ReplacementDurationNote::thresholdSeconds) {
        return;
    }
    m_replacementDurationNotes.insert(slot->id, ReplacementDurationNote{delta});
    m_log([&] {
        return LogLine("slot picture duration changed")
            .field("slot", uuidText(slot->id))
            .field("version", uuidText(versionID))
            .field("delta_s", NumberText::fixed(delta, 3));
    });
}

void MovieIntakeService::forgetVersion(const QUuid& versionID) {
    m_videoStore.endAccess(versionID);
    // With the entry gone the lookup gives 0, which matches no launch or result, so work still
    // queued for the removed version is skipped.
    m_inspectionGenerations.remove(versionID);
    m_pendingInspections.remove(versionID);
    m_pendingReplacementDurations.remove(versionID);
}

void MovieIntakeService::forgetInspections() {
    m_inspectionGenerations.clear();
    m_pendingInspections.clear();
    m_pendingReplacementDurations.clear();
    // The notes go as well, unlike in forgetVersion(): they are kept by slot, not by version, and
    // slotPictureGone clears them one at a time.
    m_replacementDurationNotes.clear();
}

// ---------------------------------------------------------------- adding movies

VideoOpenPanel MovieIntakeService::videoOpenPanel(AppLanguage language,
                                                  bool allowsMultipleSelection) {
    return VideoOpenPanel::make(language, allowsMultipleSelection);
}

void MovieIntakeService::chooseVideo(AppLanguage language) {
    const QPointer<MovieIntakeService> service(this);
    m_panels.beginVideoOpenPanel(
        videoOpenPanel(language, true), [service](const QStringList& paths) {
            if (!service) {
                return;
            }
            // Handled in a later turn of the event loop, after the panel's callback has returned.
            // The service is checked again there, as it may be gone by then.
            QMetaObject::invokeMethod(
                service.data(),
                [service, paths] {
                    if (service) {
                        // The language is asked for when the paths are handled, not when the panel
                        // was opened.
                        service->openVideos(paths, service->m_links.currentLanguage());
                    }
                },
                Qt::QueuedConnection);
        });
}

void MovieIntakeService::openVideos(const QStringList& paths, AppLanguage language) {
    // One movie for an empty timeline is added directly. One movie for a timeline with slots, or
    // two and more for any timeline, goes to the import planner. An empty list reaches
    // appendVideos(), which adds nothing.
    if (paths.size() >= 2 || (paths.size() == 1 && !m_timelineEditor.timeline().items.empty())) {
        emit importPlannerRequested(paths, std::nullopt, language);
        return;
    }
    appendVideos(paths);
}

void MovieIntakeService::appendVideos(QStringList paths) {
    // The order of the names, not of the selection, decides the order of the new slots.
    FileNameOrder::sort(paths);
    std::vector<QUuid> added;
    const bool appended = m_timelineEditor.editUnlessRefused(
        [&](VideoTimeline& timeline) {
            for (const QString& path : paths) {
                if (!VideoFileSupport::isMovieFilePath(path)) {
                    m_log([&] {
                        return LogLine("media rejected")
                            .field("path", path)
                            .field("reason", "unsupported file extension");
                    });
                    emit unsupportedVideoFound(unsupportedMediaReason);
                    // A path that is refused here, or gets no bookmark below, is skipped alone;
                    // the remaining movies are still added.
                    continue;
                }
                const auto bookmark = SecurityScopedVideoStore::makeBookmark(path, m_bookmarkCalls);
                if (!bookmark) {
                    m_log([&] { return LogLine("bookmark creation failed").field("path", path); });
                    continue;
                }
                // Asked anew for each movie, because the slots added by this loop count too. Of
                // three movies for an empty timeline, the first takes the start-timecode field's
                // text as a fixed start; the second and third get a default start marked as
                // automatic and wait for placement until the inspections are done.
                const bool joinsOthers = !timeline.items.empty();
                const QString start =
                    joinsOthers
                        ? timeline.defaultStartTimecodeForNewSlot(m_links.videoStartTCText())
                        : m_links.videoStartTCText();
                const PictureVersion version =
                    PictureVersion::forMovieFile(path, bookmark->data, bookmark->usesSecurityScope);
                PictureSlot slot =
                    PictureSlot::make(std::nullopt, std::nullopt, start, true,
                                      /*isStartTimecodeAutomatic=*/joinsOthers,
                                      /*awaitsAutomaticPlacement=*/joinsOthers, {version});
                // ID and versions are read before the slot is moved into the timeline, after which
                // it must not be used.
                const QUuid slotID = slot.id;
                for (const PictureVersion& v : slot.versions) {
                    added.push_back(v.id);
                }
                timeline.items.push_back(std::move(slot));
                m_log([&] {
                    return LogLine("timeline slot added")
                        .field("id", uuidText(slotID))
                        .field("file", version.displayName)
                        .field("start_TC", start)
                        .field("slots", timeline.items.size());
                });
            }
            return !added.empty();
        },
        TimelineEditorService::Persistence::stored);
    if (appended) {
        // All new versions are handed over in one call, so they are pending together and none is
        // placed before the last has been read.
        inspectAll(added);
    }
}

void MovieIntakeService::addPictureVersions(const QUuid& toSlot, const QStringList& from,
                                            AppLanguage language) {
    // Several movies for one slot go to the import planner with the slot named; a single one is
    // added at once, and an empty list does nothing.
    if (from.size() >= 2) {
        emit importPlannerRequested(from, toSlot, language);
    } else if (from.size() == 1) {
        addPictureVersion(toSlot, from.front());
    }
}

void MovieIntakeService::addPictureVersion(const QUuid& toSlot, const QString& from) {
    const PictureSlot* slot = m_timelineEditor.slotWithID(toSlot);
    if (!slot) {
        return;
    }
    std::optional<PictureVersion> version = makeVersion(from, std::nullopt);
    if (!version) {
        return;
    }
    const PictureVersion* previous = slot->activeVersion();
    std::optional<MediaTime> previousDuration;
    const bool previousKnown = previous && previous->mediaInfo;
    // The duration is copied out now, because previous points into the slot that the edit is about
    // to change. A picture that was never read gives nothing to compare with.
    if (previousKnown) {
        previousDuration = previous->mediaInfo->duration;
    }
    // ID and name are kept aside, because the version itself is moved into the timeline below.
    const QUuid versionID = version->id;
    const QString file = version->displayName;
    const bool added = m_timelineEditor.editUnlessRefused(
        [&](VideoTimeline& timeline) {
            // When the version is not accepted, the slot's existing note and the pending durations
            // stay as they were.
            if (!timeline.addVersion(*std::move(version), toSlot)) {
                return false;
            }
            // The old note compared pictures that are no longer the latest change; a new one may
            // follow when this movie has been read.
            m_replacementDurationNotes.remove(toSlot);
            if (previousKnown) {
                m_pendingReplacementDurations.insert(versionID, previousDuration);
            }
            // Looked up again, since the pointer taken before the edit is not relied on once the
            // slot has changed.
            const PictureSlot* changed = m_timelineEditor.slotWithID(toSlot);
            m_log([&] {
                const PictureVersion* compare = changed->compareVersion();
                return LogLine("slot version added")
                    .field("slot", uuidText(toSlot))
                    .field("version", uuidText(versionID))
                    .field("file", file)
                    .field("versions", changed->versions.size())
                    .field("compare", compare ? uuidText(compare->id) : QStringLiteral("none"));
            });
            return true;
        },
        TimelineEditorService::Persistence::stored);
    if (added) {
        // Comes after the edit has stored the previous duration, which
        // noteReplacementDurationIfNeeded() looks for when the result arrives.
        inspect(versionID);
    }
}

std::optional<PictureVersion> MovieIntakeService::makeVersion(const QString& path,
                                                              const std::optional<QString>& label) {
    // The two failures differ for the user: an unsupported file extension raises the notice, a
    // failed bookmark is only logged. The caller gets nullopt for both and changes nothing.
    if (!VideoFileSupport::isMovieFilePath(path)) {
        emit unsupportedVideoFound(unsupportedMediaReason);
        return std::nullopt;
    }
    const auto bookmark = SecurityScopedVideoStore::makeBookmark(path, m_bookmarkCalls);
    if (!bookmark) {
        m_log([&] { return LogLine("bookmark creation failed").field("path", path); });
        return std::nullopt;
    }
    PictureVersion version =
        PictureVersion::forMovieFile(path, bookmark->data, bookmark->usesSecurityScope);
    version.label = label;
    version.importedAt = QDateTime::currentDateTimeUtc();
    return version;
}

void MovieIntakeService::chooseVersionForPictureSlot(AppLanguage language) {
    // Without a focused slot there is no target for a version, so no panel is opened.
    if (!m_timelineEditor.focusedSlotID()) {
        return;
    }
    const QPointer<MovieIntakeService> service(this);
    m_panels.beginVideoOpenPanel(
        videoOpenPanel(language, true), [service, language](const QStringList& paths) {
            if (!service) {
                return;
            }
            QMetaObject::invokeMethod(
                service.data(),
                [service, paths, language] {
                    // The focus may have moved while the panel was open.
                    const auto focused =
                        service ? service->m_timelineEditor.focusedSlotID() : std::nullopt;
                    if (focused && !paths.isEmpty()) {
                        service->addPictureVersions(*focused, paths, language);
                    }
                },
                Qt::QueuedConnection);
        });
}

void MovieIntakeService::chooseVideoFile(AppLanguage language,
                                         std::function<void(const QString& path)> then) {
    const QPointer<MovieIntakeService> service(this);
    m_panels.beginVideoOpenPanel(videoOpenPanel(language, false),
                                 [service, then = std::move(then)](const QStringList& paths) {
                                     // An empty list, as from a panel closed without a choice,
                                     // never reaches then.
                                     if (!service || paths.isEmpty()) {
                                         return;
                                     }
                                     QMetaObject::invokeMethod(
                                         service.data(),
                                         [service, then, path = paths.front()] {
                                             // then runs only while the service is alive. That is
                                             // what lets chooseFileForSlot() and
                                             // chooseFileForVersion() capture a plain this.
                                             if (service) {
                                                 then(path);
                                             }
                                         },
                                         Qt::QueuedConnection);
                                 });
}

void MovieIntakeService::chooseFileForSlot(const QUuid& slotID, AppLanguage language) {
    chooseVideoFile(language,
                    [this, slotID](const QString& path) { addPictureVersion(slotID, path); });
}

void MovieIntakeService::chooseFileForVersion(const QUuid& versionID, AppLanguage language) {
    chooseVideoFile(language,
                    [this, versionID](const QString& path) { replaceVersion(versionID, path); });
}

void MovieIntakeService::replaceVersion(const QUuid& versionID, const QString& from) {
    // Looked up when the file has been chosen, as the version may have been removed while the
    // panel was open; then nothing happens.
    const PictureSlot* slot = m_timelineEditor.timeline().slot(versionID);
    if (!slot) {
        return;
    }
    const PictureVersion* old = slot->version(versionID);
    if (!old) {
        return;
    }
    // The new version takes over the old one's label. It is read before replaceVersion() runs,
    // while old still points at a living version.
    if (std::optional<PictureVersion> replacement = makeVersion(from, old->label)) {
        m_timelineEditor.replaceVersion(versionID, *std::move(replacement));
    }
}

// ---------------------------------------------------------------- missing media

std::vector<PictureVersion> MovieIntakeService::versionsWithMissingMedia() const {
    // A version counts as missing while it has no media information, whether its file was not
    // found, could not be read or is still being read. Copies are returned, so the list can go to
    // a worker.
    std::vector<PictureVersion> missing;
    for (const PictureSlot& slot : m_timelineEditor.timeline().items) {
        for (const PictureVersion& version : slot.versions) {
            if (!version.mediaInfo) {
                missing.push_back(version);
            }
        }
    }
    return missing;
}

void MovieIntakeService::setMediaSearchCandidates(
    const std::vector<MediaSearchCandidate>& candidates) {
    PublishedValue::set(*this, m_mediaSearchCandidates, candidates,
                        &MovieIntakeService::mediaSearchCandidatesChanged);
}

void MovieIntakeService::locateMediaFolder(AppLanguage language) {
    // No folder chosen means no search, and the candidates published before stay.
    if (const std::optional<QString> folder =
            m_panels.runMediaFolderPanel(ProjectFilePanel::forMediaFolder(language))) {
        searchForMissingMedia(*folder);
    }
}

void MovieIntakeService::searchForMissingMedia(const QString& folder) {
    // Taken on the main thread and copied into the worker's lambda, so later timeline edits do not
    // affect the running search.
    const std::vector<PictureVersion> missing = versionsWithMissingMedia();
    // Listing a large folder and reading the found movies' durations take time: both run on a
    // worker, one movie after another, and the result is published once, complete. The worker
    // touches nothing of the service.
    auto search = QtConcurrent::run(ParallelWorkPool::pool(), [missing, folder] {
        std::vector<MediaSearchCandidate> candidates;
        for (const MediaFolderSearch::Match& match : MediaFolderSearch::matches(missing, folder)) {
            MediaSearchCandidate candidate;
            candidate.versionID = match.version.id;
            candidate.displayName = match.version.displayName;
            candidate.url = match.url;
            candidate.storedDurationSeconds = match.version.storedDurationSeconds;
            // A match that cannot be opened, or whose duration is not a finite number above 0,
            // stays a candidate; it just carries no found duration.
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
    // The result is handed back to this service when the worker is done; only then are the
    // candidates published, through setMediaSearchCandidates().
    deliverWhenFinished(std::move(search), this,
                        [this, folder, missingCount = missing.size()](
                            const std::vector<MediaSearchCandidate>& candidates) {
                            // Replaces the previous list as a whole, also with an empty one when
                            // nothing was found.
                            setMediaSearchCandidates(candidates);
                            const auto mismatched =
                                std::count_if(candidates.begin(), candidates.end(),
                                              [](const MediaSearchCandidate& c) {
                                                  return c.hasDurationMismatch();
                                              });
                            m_log([&] {
                                return LogLine("media search")
                                    .field("folder", folder)
                                    .field("missing", missingCount)
                                    .field("found", candidates.size())
                                    .field("mismatched", mismatched);
                            });
                        });
}

void MovieIntakeService::applyMediaSearchCandidates(
    const std::vector<MediaSearchCandidate>& candidates) {
    std::vector<QUuid> relinked;
    m_timelineEditor.edit(
        [&](VideoTimeline& timeline) {
            for (const MediaSearchCandidate& candidate : candidates) {
                const auto bookmark =
                    SecurityScopedVideoStore::makeBookmark(candidate.url, m_bookmarkCalls);
                // A candidate without a bookmark is left as it was in the timeline, while the
                // others are still relinked.
                if (!bookmark) {
                    m_log([&] {
                        return LogLine("media search bookmark failed").field("path", candidate.url);
                    });
                    continue;
                }
                // Only the reference to the file changes here. The version keeps its ID, and its
                // media information is filled in by the inspection that follows.
                timeline.updateVersion(candidate.versionID, [&](PictureVersion& version) {
                    version.bookmark = bookmark->data;
                    version.bookmarkUsesSecurityScope = bookmark->usesSecurityScope;
                    version.displayName = QFileInfo(candidate.url).fileName();
                    version.lastKnownPath = candidate.url;
                });
                m_log([&] {
                    return LogLine("media search applied")
                        .field("version", uuidText(candidate.versionID))
                        .field("path", candidate.url);
                });
            }
            // The list given may be the published one itself, which is emptied next.
            relinked.reserve(candidates.size());
            for (const MediaSearchCandidate& candidate : candidates) {
                relinked.push_back(candidate.versionID);
            }
            setMediaSearchCandidates({});
        },
        TimelineEditorService::Persistence::stored);
    // Inspected only after the edit, because launchInspection() finds the file through the
    // bookmark and path just stored in the timeline.
    for (const QUuid& versionID : relinked) {
        inspect(versionID);
    }
}
