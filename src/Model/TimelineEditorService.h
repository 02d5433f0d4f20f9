#pragma once

#include "Diagnostics/CompareSwitchWatch.h"
#include "Media/MediaInfo.h"
#include "Model/ModelLog.h"
#include "Model/PublishedValue.h"
#include "Navigator/PictureNavigatorDrag.h"
#include "Platform/HostClock.h"
#include "Platform/MediaTime.h"
#include "Platform/OneShotScheduler.h"
#include "Timeline/ResolvedTimeline.h"
#include "Timeline/VideoTimeline.h"

#include <QObject>
#include <QString>
#include <QThreadPool>
#include <QUuid>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class AppSettingsStore;
class OpenProjectState;
class PlaybackService;
struct ProjectSession;
class SecurityScopedVideoStore;
class TextWatermarkController;
class UserDefaults;
class WaveformFeatureController;

// The timeline and its edits: slots and their versions, the A/B compare, which slot is active
// and which selected, and the hub every change ends in, which brings everything that follows
// the timeline up to date in a fixed order.
//
// Main thread only; stores of the timeline that finished inspections cause are written by a
// worker of its own, one at a time, in order.
class TimelineEditorService : public QObject {
    Q_OBJECT
public:
    // Where an A/B switch came from, as the log line names it.
    enum class CompareSwitchOrigin { menu, hudButton, slotList, versionList, debugCommand };
    static QString compareSwitchOriginText(CompareSwitchOrigin origin);

    // How long the name of an entered slot stays up.
    static constexpr std::chrono::milliseconds activeSlotMessageDuration{2500};

    // The components this service drives, all owned by the model and outliving the service.
    struct Parts {
        UserDefaults& defaults;
        AppSettingsStore& settingsStore;
        SecurityScopedVideoStore& videoStore;
        PlaybackService& playback;
        WaveformFeatureController& waveformController;
        TextWatermarkController& textWatermarkController;
        // Whether the timeline goes to the user defaults or marks the open project.
        OpenProjectState& openProject;
    };

    TimelineEditorService(Parts parts, std::shared_ptr<OneShotScheduler> scheduler,
                          HostClock::NowFunction now, ModelLog log, QObject* parent = nullptr);
    // Waits for a store in flight.
    ~TimelineEditorService() override;

    // Returns once every store of the timeline written in the background has landed: the user
    // defaults then hold the timeline as it stands.
    void finishTimelineStores();

    // --- published state ---
    const VideoTimeline& timeline() const { return m_timeline; }
    const ResolvedTimeline& resolvedTimeline() const { return m_resolvedTimeline; }
    // The slot under the DAW's playhead, as the sync controller reports it.
    const std::optional<QUuid>& activeSlotID() const { return m_activeSlotID; }
    // The slot selected in the slot list or the navigator.
    const std::optional<QUuid>& selectedSlotID() const { return m_selectedSlotID; }
    // The name of the slot just entered, shown briefly over the picture.
    const std::optional<QString>& activeSlotMessage() const { return m_activeSlotMessage; }
    // The picture information of the focused slot's active version.
    const std::optional<MediaInfo>& mediaInfo() const { return m_mediaInfo; }

    // The slot the start-timecode field, the version and compare commands act on: the active
    // slot, else the first slot, else none. The active slot is given without checking that
    // it still exists.
    std::optional<QUuid> focusedSlotID() const;
    const PictureSlot* focusedSlot() const;
    const PictureSlot* slotWithID(const QUuid& slotID) const;

    // --- the timeline hub ---
    // How an edit of the timeline is kept once it is followed.
    enum class Persistence {
        // A timeline restored from the last run or adopted from a project: neither stored nor
        // marking the project.
        notStored,
        // What reading movies filled in: stored in the user defaults off the main thread, never
        // marking the open project.
        storedInBackground,
        // The user's edit: stored in the user defaults, or marking the open project changed.
        stored,
    };
    // Every change of the timeline goes through here, so that views hear of each one and
    // everything that follows the timeline is brought up to date once: the change, told to the
    // views, then the hub, which brings the timeline's own state up to date (its rate, the
    // resolution, the active and selected slot, the focused picture) and hands over through
    // `timelineChangeSettled` to what follows the timeline, in the fixed order its owner keeps.
    void edit(const std::function<void(VideoTimeline&)>& change, Persistence persistence);
    // An edit that may be refused: a change that returns false left the timeline as it was, and
    // nothing is told or followed. Returns what the change returned.
    bool editUnlessRefused(const std::function<bool(VideoTimeline&)>& change,
                           Persistence persistence);
    // A change told at once and followed by the hub of the edit that completes it: a movie's
    // place and name refreshed as its reading starts, kept once its reading is done.
    void editAheadOfItsHub(const std::function<void(VideoTimeline&)>& change);
    // --- the project's part ---
    // A project's session takes the timeline as it stands.
    void fillSession(ProjectSession& session) const;
    // A project's timeline replaces the live one: an edit that is neither stored nor marks the
    // project.
    void adopt(const ProjectSession& session);

    // The sync controller reports that the DAW's playhead entered another slot.
    void noteActiveSlotChanged(const QUuid& slotID);
    void setActiveSlotID(const std::optional<QUuid>& slotID);
    // --- what follows a timeline change, each step called in the hub's fixed order ---
    // Versions that left the timeline give up their file access.
    void endAccessOfVersionsGone();
    // Slots whose active version is none of theirs are logged.
    void reportDetachedActiveVersions();
    // The start-timecode field shows the focused slot's start.
    void syncStartTimecodeText();
    // Hands the text watermark the movie on screen (its file name without the extension) and
    // today's date in the system's locale.
    void refreshOverlaySubstitutions();
    // Stores the timeline in the user defaults while no project is open, or marks the open
    // project changed, as the edit's persistence says.
    void persistTimeline(Persistence persistence);
    // The compare lane holds the focused slot's compare version; the waveform follows the
    // resolved timeline.
    void refreshCompareLane();
    void refreshWaveformTimeline();

    // --- slot edits ---
    // Stores the masked text as the slot's start, even while it is not a valid timecode.
    void setStartTimecode(const QString& text, const QUuid& forSlot);
    // Selecting the selected slot again deselects it.
    void selectSlot(const std::optional<QUuid>& slotID);
    // A finished card drag of the navigator.
    void moveSlot(const PictureNavigatorDragSession& session);
    void setSlotEnabled(bool enabled, const QUuid& forSlot);
    void removeSlot(const QUuid& slotID);
    void duplicateSlot(const QUuid& slotID);
    // The list move of list views: the destination is an offset in the list before the move.
    void moveSlots(const std::vector<int>& fromOffsets, int toOffset);
    void clearTimeline();
    // Blank or none clears the name (the file name shows instead).
    void setSlotName(const std::optional<QString>& name, const QUuid& forSlot);

    // --- version and compare edits ---
    // The version takes the place of the one with versionID, keeping its place in the slot.
    void replaceVersion(const QUuid& versionID, PictureVersion replacement);
    // The focused slot has a compare version to switch to.
    bool isCompareArmedInPictureSlot() const;
    // Choosing the compare version is an A/B switch.
    void setActiveVersion(const QUuid& versionID, const QUuid& inSlot);
    // The A/B switch; for the focused slot the player's lanes are exchanged first.
    void toggleCompare(const QUuid& inSlot, CompareSwitchOrigin origin);
    // The A/B switch of the menu, the control bar and the debug command: the focused slot's,
    // nothing without a focused slot.
    void toggleCompareInFocusedSlot(CompareSwitchOrigin origin);
    void setCompareVersion(const std::optional<QUuid>& versionID, const QUuid& inSlot);
    bool moveVersion(const QUuid& versionID, const QUuid& toSlot);
    bool mergeSlot(const QUuid& sourceSlotID, const QUuid& into);
    bool extractVersion(const QUuid& versionID);
    // Never removes a slot's last version.
    void removeVersion(const QUuid& versionID);
    void setVersionLabel(const std::optional<QString>& label, const QUuid& forVersion);

signals:
    void timelineChanged(const VideoTimeline& timeline);
    void resolvedTimelineChanged(const ResolvedTimeline& resolved);
    void activeSlotIDChanged(const std::optional<QUuid>& slotID);
    void selectedSlotIDChanged(const std::optional<QUuid>& slotID);
    void activeSlotMessageChanged(const std::optional<QString>& message);
    void mediaInfoChanged(const std::optional<MediaInfo>& info);
    // The timeline's own state follows the change (rate, resolution, slots, focused picture):
    // the owner brings what follows the timeline up to date, in a fixed order, before the
    // change returns.
    void timelineChangeSettled(const FrameRate& rate,
                               TimelineEditorService::Persistence persistence);
    // An untimed timeline took the rate of its first read movie: an open plan's new slots follow.
    void timelineFrameRateAdopted();
    // The start-timecode field shows the focused slot's start.
    void focusedStartTimecodeShown(const QString& text);
    // The DAW's playhead entered this slot, and the focused picture is now its active version.
    void activeSlotEntered(const QUuid& slotID);
    // The timeline is about to be cleared: a plan open over it would bring its slots back, and
    // what was read of its movies is forgotten.
    void timelineClearing();
    // The timeline was emptied: the next first picture sizes the window again.
    void timelineEmptied();
    // What was read of movies follows the timeline's versions. A version new to the timeline
    // is to be read; a version that left it is off the books; a slot that went, or whose
    // version was replaced, has no note of a changed picture duration any more; a version
    // that replaced one follows a picture of this duration (none: that one was unknown).
    void versionAdded(const QUuid& versionID);
    void versionRemoved(const QUuid& versionID);
    void slotPictureGone(const QUuid& slotID);
    void versionReplaced(const QUuid& versionID, std::optional<MediaTime> previousDuration);

private:
    void setSelectedSlotID(const std::optional<QUuid>& slotID);
    void setMediaInfo(const std::optional<MediaInfo>& info);

    // How a store of the timeline in the user defaults is written.
    enum class TimelineStore { now, inBackground };

    // The hub: the timeline's own state, then what follows it.
    void settle(Persistence persistence);
    void adoptTimelineFrameRateIfNeeded();
    void storeTimeline(VideoTimeline stored, TimelineStore store);
    // The focused slot's compare version, so that its audio is analysed before A and B switch.
    void refreshWaveformCompareCandidate();

    Parts m_parts;
    std::shared_ptr<OneShotScheduler> m_scheduler;
    HostClock::NowFunction m_now;
    ModelLog m_log;

    VideoTimeline m_timeline;
    ResolvedTimeline m_resolvedTimeline = ResolvedTimeline::empty();
    std::optional<QUuid> m_activeSlotID;
    std::optional<QUuid> m_selectedSlotID;
    std::optional<QString> m_activeSlotMessage;
    std::optional<MediaInfo> m_mediaInfo;
    // A delayed reset acts only while no newer message was shown.
    uint64_t m_activeSlotMessageGeneration = 0;
    CompareSwitchWatch m_compareSwitchWatch;
    // The timeline as last stored in the user defaults, in its stored form.
    std::optional<VideoTimeline> m_lastStoredTimeline;

    // Stores of the timeline that finished inspections cause, one at a time, in order. The
    // last member: it waits for a store in flight before the rest of the service goes.
    QThreadPool m_timelineStoreWriter;
};
