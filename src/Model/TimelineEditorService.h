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

    // How a store of the timeline in the user defaults is written.
    enum class TimelineStore { now, inBackground };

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
    // Every change of the timeline goes through here, so that views hear of each one.
    void editTimeline(const std::function<void(VideoTimeline&)>& change);
    // A change views hear of later, through announceTimelineChanged(): many inspection results
    // taken together are announced once.
    void editTimelineUnannounced(const std::function<void(VideoTimeline&)>& change);
    void announceTimelineChanged();
    // The one operation every timeline change ends in. `persist` stores the timeline (in the
    // user defaults, or by marking an open project changed when `marksProjectChanged`); then
    // `timelineChangeSettled` hands over to what follows the timeline outside this service, which
    // the owner brings up to date in a fixed order.
    void timelineDidChange(bool persist, bool marksProjectChanged,
                           TimelineStore store = TimelineStore::now);
    // The sync controller reports that the DAW's playhead entered another slot.
    void noteActiveSlotChanged(const QUuid& slotID);
    void setActiveSlotID(const std::optional<QUuid>& slotID);
    // Steps of a timeline change that run after the sync is configured: the compare lane holds
    // the focused slot's compare version; the waveform follows the resolved timeline.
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
    // The timeline's own steps of a change are done (rate, resolution, slots, focused picture,
    // file access, start text, overlay names, store): the owner brings what follows the
    // timeline up to date, in a fixed order, before the change returns.
    void timelineChangeSettled(const FrameRate& rate);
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

    // The steps of the timeline hub.
    void adoptTimelineFrameRateIfNeeded();
    void reportDetachedActiveVersions();
    void syncStartTimecodeText();
    // Hands the text watermark the movie on screen (its file name without the extension) and
    // today's date in the system's locale.
    void refreshOverlaySubstitutions();
    void persistTimeline(bool marksProjectChanged, TimelineStore store);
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
