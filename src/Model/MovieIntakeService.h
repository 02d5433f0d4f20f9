#pragma once

#include "Media/MediaInfo.h"
#include "Model/ModelLog.h"
#include "Model/PublishedValue.h"
#include "Model/ReplacementDurationNote.h"
#include "Model/VideoOpenPanel.h"
#include "Platform/AppLanguage.h"
#include "Platform/FileBookmark.h"
#include "Platform/MediaTime.h"
#include "Project/MediaSearchCandidate.h"
#include "Timeline/VideoTimeline.h"

#include <QHash>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

class OpenProjectState;
class PanelsAndAlerts;
class SecurityScopedVideoStore;
class TimelineEditorService;

// Movies coming in: the panels and drops that add them as slots or versions, the inspection
// that finds each version's movie and reads its timing, and the search for movies that went
// missing.
//
// Main thread only; movies are read on workers and their results come back here in batches.
class MovieIntakeService : public QObject {
    Q_OBJECT
public:
    // The reason shown for any movie that cannot be added or read.
    static inline const QString unsupportedMediaReason =
        QStringLiteral("Unsupported codec or media format");

    // What adding and reading movies takes from and gives to the rest of the work.
    struct Links {
        // The UI language as stored now ("AppLanguage"), for work that outlives a panel.
        std::function<AppLanguage()> currentLanguage;
        // The start-timecode field's text, the start of a first slot.
        std::function<const QString&()> videoStartTCText;
    };

    // Every part given must outlive the service.
    MovieIntakeService(TimelineEditorService& timelineEditor, const OpenProjectState& openProject,
                       SecurityScopedVideoStore& videoStore, PanelsAndAlerts& panels,
                       FileBookmark::Calls bookmarkCalls, ModelLog log, QObject* parent = nullptr);
    ~MovieIntakeService() override;

    void setLinks(Links links) { m_links = std::move(links); }
    // What was read of movies follows the versions the timeline editor adds, replaces and
    // removes, and is forgotten when the timeline is cleared. The owner calls it once, where it
    // wires the services, after whatever must hear of a clearing first.
    void followTimelineEditor();

    // At least one media inspection is pending.
    bool isInspectingMedia() const { return m_isInspectingMedia; }
    // Files found by name for versions without a picture, waiting for the user's choice.
    const std::vector<MediaSearchCandidate>& mediaSearchCandidates() const {
        return m_mediaSearchCandidates;
    }

    // --- inspection ---
    // Finds the version's movie, opens access to it and reads its timing off the main
    // thread; the newest inspection of a version wins.
    void inspect(const QUuid& versionID);
    void inspectAll(const std::vector<QUuid>& versionIDs);
    void refreshInspectionFlag();
    std::optional<ReplacementDurationNote> replacementDurationNote(const QUuid& forSlot) const;
    // Takes a version off the books: its file access, inspections and the duration of the
    // picture it followed.
    void forgetVersion(const QUuid& versionID);
    // What was read of every movie is forgotten: inspections, pending and duration records.
    void forgetInspections();
    // The slot's note of a changed picture duration goes.
    void forgetReplacementDurationNote(const QUuid& slotID) {
        m_replacementDurationNotes.remove(slotID);
    }
    // A new version follows a picture of this duration (none: that one was unknown); once it
    // is read, a clear change of duration is noted for its slot.
    void noteReplacementDuration(const QUuid& versionID, std::optional<MediaTime> previous) {
        m_pendingReplacementDurations.insert(versionID, previous);
    }

    // --- missing media ---
    // Every version without picture information, in timeline order.
    std::vector<PictureVersion> versionsWithMissingMedia() const;
    // The folder panel; the chosen folder is searched.
    void locateMediaFolder(AppLanguage language);
    // Finds files named like the versions without a picture below the folder and publishes
    // them with their durations once all are read.
    void searchForMissingMedia(const QString& folder);
    // Relinks the versions to the files the user confirmed and inspects them again.
    void applyMediaSearchCandidates(const std::vector<MediaSearchCandidate>& candidates);
    // The sheet's cancel.
    void setMediaSearchCandidates(const std::vector<MediaSearchCandidate>& candidates);

    // --- adding movies and versions ---
    static VideoOpenPanel videoOpenPanel(AppLanguage language, bool allowsMultipleSelection);
    // The movie panel; the chosen files go to openVideos.
    void chooseVideo(AppLanguage language);
    // Files dropped or chosen: one file onto an empty timeline becomes a slot; anything else
    // goes to the import planner.
    void openVideos(const QStringList& paths, AppLanguage language);
    // One new slot per movie file, in the file manager's order, at the timeline's end: the first
    // onto an empty timeline starts at the start-timecode field, later ones wait to be placed
    // once read. openVideos gives it one file onto an empty timeline; a caller that builds a
    // timeline of several slots at once without the import planner gives it more.
    void appendVideos(QStringList paths);
    // One file: a new version of the slot; several: the import planner aimed at the slot.
    void addPictureVersions(const QUuid& toSlot, const QStringList& from, AppLanguage language);
    void addPictureVersion(const QUuid& toSlot, const QString& from);
    // The movie panel for versions of the focused slot; nothing without one.
    void chooseVersionForPictureSlot(AppLanguage language);
    // The panel for one file that becomes a new version of the slot.
    void chooseFileForSlot(const QUuid& slotID, AppLanguage language);
    // The panel for one file that replaces the version's file.
    void chooseFileForVersion(const QUuid& versionID, AppLanguage language);
    // The movie at `from` becomes a new version in place of the one with versionID, with its
    // label, and is read.
    void replaceVersion(const QUuid& versionID, const QString& from);
    // The version for a movie file, or none after showing or logging why not.
    std::optional<PictureVersion> makeVersion(const QString& path,
                                              const std::optional<QString>& label);

signals:
    void isInspectingMediaChanged(bool inspecting);
    void mediaSearchCandidatesChanged(const std::vector<MediaSearchCandidate>& candidates);
    // Batches and files that join a timeline with slots are for the import planner.
    void importPlannerRequested(const QStringList& paths, const std::optional<QUuid>& slotID,
                                AppLanguage language);
    // A movie was refused: the picture area shows the reason for a while.
    void unsupportedVideoFound(const std::optional<QString>& reason);
    // The inspection flag was brought up to date; it was `wasInspecting` before.
    void inspectionFlagRefreshed(bool isInspecting, bool wasInspecting);

private:
    // Records one result: the version's picture information, the pending set, the duration
    // note and, once nothing is pending, the automatic placements, all within the drain's one
    // edit of the timeline.
    void finishInspection(VideoTimeline& timeline, const QUuid& versionID,
                          const std::optional<MediaInfo>& info);
    void launchInspections();
    void launchInspection(const QUuid& versionID, uint64_t generation);
    void scheduleInspectionDrain();
    void drainFinishedInspections();
    void noteReplacementDurationIfNeeded(const QUuid& versionID,
                                         const std::optional<MediaInfo>& info);
    void chooseVideoFile(AppLanguage language, std::function<void(const QString& path)> then);

    TimelineEditorService& m_timelineEditor;
    const OpenProjectState& m_openProject;
    SecurityScopedVideoStore& m_videoStore;
    PanelsAndAlerts& m_panels;
    FileBookmark::Calls m_bookmarkCalls;
    ModelLog m_log;
    Links m_links;

    bool m_isInspectingMedia = false;
    std::vector<MediaSearchCandidate> m_mediaSearchCandidates;
    // Per version, the newest inspection started; a result of an older one is dropped.
    QHash<QUuid, uint64_t> m_inspectionGenerations;
    QSet<QUuid> m_pendingInspections;
    // Per new version, the duration of the picture it follows (none: that one was unknown).
    QHash<QUuid, std::optional<MediaTime>> m_pendingReplacementDurations;
    QHash<QUuid, ReplacementDurationNote> m_replacementDurationNotes;
    // Inspection results waiting for the main thread, in the order they finished.
    struct FinishedInspection {
        QUuid versionID;
        uint64_t generation = 0;
        // The movie's file name; empty when it could not be found.
        QString file;
        std::optional<MediaInfo> mediaInfo;
        // The movie could not be read (not: could not be found).
        bool failed = false;
    };
    std::vector<FinishedInspection> m_finishedInspections;
    void logInspectionResult(const FinishedInspection& finished);
    bool m_isInspectionDrainScheduled = false;
    // Inspections asked for whose files are still to be found and read, in order.
    struct InspectionLaunch {
        QUuid versionID;
        uint64_t generation = 0;
    };
    std::vector<InspectionLaunch> m_inspectionLaunches;
    bool m_isInspectionLaunchScheduled = false;
    static constexpr std::chrono::milliseconds inspectionDrainBudget{4};
};
