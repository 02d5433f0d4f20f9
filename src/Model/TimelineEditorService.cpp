/*
 * Holds the timeline of picture slots with their versions and carries edits to it out to playback,
 * waveforms, overlays and storage. An edit is a callback run on the live timeline through edit or
 * editUnlessRefused; timelineChanged follows, and then settle adopts a frame rate if none is set,
 * resolves the timeline, drops identities that no longer exist and emits timelineChangeSettled.
 * The Persistence value travels with that last signal, and persistTimeline turns it into a store
 * or a changed project. The refresh methods read the focused slot, which is the active one or else
 * the first, so they need the active slot and the media info to be up to date.
 */
#include "Model/TimelineEditorService.h"

#include "Diagnostics/LogLine.h"
#include "Media/SecurityScopedVideoStore.h"
#include "Model/AppSettingsStore.h"
#include "Model/OpenProjectState.h"
#include "Model/PlaybackService.h"
#include "Overlay/TextWatermarkController.h"
#include "Platform/UserDefaults.h"
#include "Platform/UuidText.h"
#include "Project/ProjectSession.h"
#include "Timecode/SMPTETimecode.h"
#include "Timeline/TimelineResolver.h"
#include "Waveform/WaveformFeatureController.h"

#include <QFileInfo>
#include <QPointer>
#include <QSet>
#include <QUuid>

#include <algorithm>
#include <set>

TimelineEditorService::TimelineEditorService(Parts parts,
                                             std::shared_ptr<OneShotScheduler> scheduler,
                                             HostClock::NowFunction now, ModelLog log,
                                             QObject* parent)
    : QObject(parent)
    , m_parts(parts)
    , m_scheduler(std::move(scheduler))
    , m_now(std::move(now))
    , m_log(log) {
    // With a single thread the queued stores run in the order they were started, so an older
    // timeline cannot overwrite a newer one.
    m_timelineStoreWriter.setMaxThreadCount(1);
}

TimelineEditorService::~TimelineEditorService() = default;

// Blocks the calling thread until the queued background stores have been written. storeTimeline
// calls it before a direct store, so a long write in the background is waited for there.
void TimelineEditorService::finishTimelineStores() {
    m_timelineStoreWriter.waitForDone();
}

// The callback works on the live timeline, so code inside it that reads m_timeline sees its own
// changes, while m_resolvedTimeline and the media info still describe the state before. Whether
// anything changed is not checked: the signals, the settling and the persistence follow even when
// the callback finds no slot to change. Callers that want silence for a change without effect
// return before calling this.
void TimelineEditorService::edit(const std::function<void(VideoTimeline&)>& change,
                                 Persistence persistence) {
    change(m_timeline);
    emit timelineChanged(m_timeline);
    settle(persistence);
}

// A callback that returns false ends the edit with no signal, no settling and no store. Nothing is
// rolled back, so the callback must refuse before it has changed the timeline.
bool TimelineEditorService::editUnlessRefused(const std::function<bool(VideoTimeline&)>& change,
                                              Persistence persistence) {
    if (!change(m_timeline)) {
        return false;
    }
    emit timelineChanged(m_timeline);
    settle(persistence);
    return true;
}

// Announces the change without settling it. Until a later edit settles, the resolved timeline, the
// active and selected slots and the media info still belong to the earlier timeline, and no
// persistence is requested.
void TimelineEditorService::editAheadOfItsHub(const std::function<void(VideoTimeline&)>& change) {
    change(m_timeline);
    emit timelineChanged(m_timeline);
}

void TimelineEditorService::fillSession(ProjectSession& session) const {
    session.timeline = m_timeline;
}

// Replaces the whole timeline with the session's. persistTimeline returns at once for notStored,
// so taking over a session neither writes the timeline nor marks the project as changed there. The
// active and selected slots survive only if the new timeline contains their identities; settle
// clears them otherwise.
void TimelineEditorService::adopt(const ProjectSession& session) {
    edit([&](VideoTimeline& timeline) { timeline = session.timeline; }, Persistence::notStored);
}

void TimelineEditorService::setActiveSlotID(const std::optional<QUuid>& slotID) {
    PublishedValue::set(*this, m_activeSlotID, slotID, &TimelineEditorService::activeSlotIDChanged);
}

void TimelineEditorService::setSelectedSlotID(const std::optional<QUuid>& slotID) {
    PublishedValue::set(*this, m_selectedSlotID, slotID,
                        &TimelineEditorService::selectedSlotIDChanged);
}

// The pointer leads into the live items, so it must not be kept across an edit that adds, removes
// or reorders slots. Methods that need the identity afterwards copy it first. An unknown identity
// gives nullptr.
const PictureSlot* TimelineEditorService::slotWithID(const QUuid& slotID) const {
    const auto index = m_timeline.index(slotID);
    return index ? &m_timeline.items[*index] : nullptr;
}

const PictureSlot* TimelineEditorService::focusedSlot() const {
    const auto id = focusedSlotID();
    return id ? slotWithID(*id) : nullptr;
}

void TimelineEditorService::setMediaInfo(const std::optional<MediaInfo>& info) {
    PublishedValue::set(*this, m_mediaInfo, info, &TimelineEditorService::mediaInfoChanged);
}

// Without an active slot the focus falls to the first one, and only an empty timeline has none.
// The active identity is returned without a lookup, so between a removal and the next settling it
// can name a slot that is gone; focusedSlot then gives nullptr.
std::optional<QUuid> TimelineEditorService::focusedSlotID() const {
    if (m_activeSlotID) {
        return m_activeSlotID;
    }
    if (m_timeline.items.empty()) {
        return std::nullopt;
    }
    return m_timeline.items.front().id;
}

// The order matters. The frame rate comes first because the resolver reads the timeline that
// carries it. Stale identities are dropped before the focused slot is looked up: with a removed
// slot still active the lookup would find nothing and the media info would be cleared, although
// the focus should pass to the first slot. timelineChangeSettled goes out last, so its listeners
// find all of this state renewed.
void TimelineEditorService::settle(Persistence persistence) {
    adoptTimelineFrameRateIfNeeded();
    m_resolvedTimeline = TimelineResolver::resolve(m_timeline);
    emit resolvedTimelineChanged(m_resolvedTimeline);
    if (m_activeSlotID && !m_timeline.index(*m_activeSlotID)) {
        setActiveSlotID(std::nullopt);
    }
    if (m_selectedSlotID && !m_timeline.index(*m_selectedSlotID)) {
        setSelectedSlotID(std::nullopt);
    }
    const PictureSlot* focused = focusedSlot();
    const PictureVersion* active = focused ? focused->activeVersion() : nullptr;
    setMediaInfo(active ? active->mediaInfo : std::nullopt);
    emit timelineChangeSettled(m_timeline.frameRate, persistence);
}

// Ends the file access of versions that are still held open although their identity has left the
// timeline, whichever edit took them out.
void TimelineEditorService::endAccessOfVersionsGone() {
    // This runs after every inspection, so on a long timeline it looks the identities up in a
    // hash, never in an ordered set built afresh each time.
    if (m_parts.videoStore.accessedURLs().empty()) {
        return;
    }
    const std::vector<QUuid> ids = m_timeline.allVersionIDs();
    const QSet<QUuid> onTimeline(ids.begin(), ids.end());
    // The identities are gathered first and access is ended in a second loop, so the walk over
    // accessedURLs does not depend on what endAccess does to that collection.
    std::vector<QUuid> gone;
    for (const auto& [versionID, url] : m_parts.videoStore.accessedURLs()) {
        if (!onTimeline.contains(versionID)) {
            gone.push_back(versionID);
        }
    }
    for (const QUuid& versionID : gone) {
        m_parts.videoStore.endAccess(versionID);
    }
}

// The rate is taken once, from the first slot in item order whose active version has media info.
// If slot 1 is not yet inspected, slot 2 runs at 25 fps and slot 3 at 24, the timeline becomes 25
// fps; slot 1 turning out to be 24 later changes nothing, because the established flag is set.
void TimelineEditorService::adoptTimelineFrameRateIfNeeded() {
    if (m_timeline.isFrameRateEstablished) {
        return;
    }
    const auto source =
        std::find_if(m_timeline.items.begin(), m_timeline.items.end(), [](const PictureSlot& slot) {
            const PictureVersion* active = slot.activeVersion();
            return active && active->mediaInfo;
        });
    if (source == m_timeline.items.end()) {
        return;
    }
    const FrameRate rate = source->activeVersion()->mediaInfo->frameRate;
    const QString label = source->title();
    m_timeline.frameRate = rate;
    m_timeline.isFrameRateEstablished = true;
    // The edit has already sent timelineChanged with the former rate. This second one carries the
    // adopted rate, and it goes out before settle resolves the timeline.
    emit timelineChanged(m_timeline);
    m_log([&] {
        return LogLine("timeline frame rate adopted")
            .field("fps", rate.description())
            .field("from", label);
    });
    // An open plan installs into this timeline: its new slots follow the rate it now has.
    emit timelineFrameRateAdopted();
}

// Only logs: a slot whose activeVersionID matches none of its versions keeps that identity. Slots
// without versions are skipped, since there is nothing the identity could match.
void TimelineEditorService::reportDetachedActiveVersions() {
    for (const PictureSlot& slot : m_timeline.items) {
        if (slot.versions.empty()) {
            continue;
        }
        const bool attached = std::any_of(
            slot.versions.begin(), slot.versions.end(),
            [&](const PictureVersion& version) { return version.id == slot.activeVersionID; });
        if (!attached) {
            m_log([&] {
                return LogLine("slot active version detached")
                    .field("slot", uuidText(slot.id))
                    .field("active", uuidText(slot.activeVersionID))
                    .field("versions", slot.versions.size())
                    .words(QStringLiteral("— showing the first version"));
            });
        }
    }
}

// Emits nothing when the timeline has no slot in focus, so listeners are not told of an empty
// text.
void TimelineEditorService::syncStartTimecodeText() {
    if (const PictureSlot* focused = focusedSlot()) {
        emit focusedStartTimecodeShown(focused->startTimecode);
    }
}

void TimelineEditorService::refreshOverlaySubstitutions() {
    std::optional<QString> filename;
    if (m_mediaInfo) {
        // Only the last extension goes; a name that is all extension (".mov") stays whole.
        const QString name = QFileInfo(m_mediaInfo->url).fileName();
        // For "clip.v2.mov" the last dot is at 7, which leaves "clip.v2". A name without a dot
        // gives -1 and is kept whole. Without media info the filename stays unset instead of
        // becoming an empty text.
        const qsizetype dot = name.lastIndexOf(u'.');
        filename = dot > 0 ? name.left(dot) : name;
    }
    m_parts.textWatermarkController.updateSubstitutionContext(
        OverlayTextSubstitution::Context::current(std::move(filename)));
}

// Must follow the settling of an edit, since it stores m_timeline as it stands. With no project
// open the timeline goes to the settings; with one open it is not written there, and the project
// is told of the change instead.
void TimelineEditorService::persistTimeline(Persistence persistence) {
    if (persistence == Persistence::notStored) {
        return;
    }
    // Only the value stored marks the project as changed and writes at once. What remains after
    // notStored is written in the background and leaves an open project unmarked, so that filling
    // in details about movies does not count as an edit by the user.
    const bool marksProjectChanged = persistence == Persistence::stored;
    const TimelineStore store =
        persistence == Persistence::stored ? TimelineStore::now : TimelineStore::inBackground;
    if (!m_parts.openProject.isProjectOpen()) {
        // Encoding a long timeline costs milliseconds; what inspection fills in is not stored,
        // so a timeline whose stored form did not change is not encoded again.
        VideoTimeline stored = m_timeline;
        for (PictureSlot& slot : stored.items) {
            slot.awaitsAutomaticPlacement = false;
            for (PictureVersion& version : slot.versions) {
                version.mediaInfo.reset();
            }
        }
        // Both sides of this comparison are stripped copies. Comparing m_timeline itself would
        // report a difference as soon as a version received its media info, and a store would
        // follow each inspection.
        if (stored != m_lastStoredTimeline) {
            m_lastStoredTimeline = stored;
            storeTimeline(std::move(stored), store);
        }
    } else if (marksProjectChanged) {
        m_parts.openProject.noteProjectChanged();
    }
    // The settings of the single-video versions keep following a one-slot timeline, so that
    // going back to such a version still finds the movie.
    if (m_timeline.items.size() != 1) {
        return;
    }
    const PictureVersion* active = m_timeline.items.front().activeVersion();
    if (!active) {
        return;
    }
    if (!m_parts.openProject.isProjectOpen()) {
        const QString& start = m_timeline.items.front().startTimecode;
        // setStartTimecode keeps whatever the mask returns, so the slot may hold text that is not
        // a full timecode at this rate. Such text is not written, and the last valid value stays
        // in the settings.
        if (SMPTETimecode::parse(start, m_timeline.frameRate)) {
            (void)m_parts.defaults.set(QStringLiteral("VideoStartTimecode"), start);
        }
    } else if (marksProjectChanged) {
        m_parts.openProject.noteProjectChanged();
    }
    // These two values are written together because the flag tells how the bookmark beside it is
    // to be used. Unlike the start timecode above, they are written while a project is open as
    // well.
    UserDefaults& videoDefaults = m_parts.videoStore.defaults();
    (void)videoDefaults.set(SecurityScopedVideoStore::legacyBookmarkKey, active->bookmark);
    (void)videoDefaults.set(SecurityScopedVideoStore::legacyUsesSecurityScopeKey,
                            active->bookmarkUsesSecurityScope);
}

void TimelineEditorService::storeTimeline(VideoTimeline stored, TimelineStore store) {
    if (store == TimelineStore::now) {
        // A store still running in the background must not land after this one.
        finishTimelineStores();
        m_parts.settingsStore.setVideoTimeline(stored);
        return;
    }
    // What inspection changes (refreshed bookmarks, names, a rate adopted) is stored off the
    // main thread: encoding and writing a long timeline takes longer than a frame. The writer
    // runs one store at a time, in order.
    UserDefaults* defaults = &m_parts.defaults;
    // The task owns its copy of the timeline and builds its own AppSettingsStore, so it touches
    // neither m_timeline nor the settings store used on the main thread. It holds only the address
    // of the defaults, which therefore must outlive the queued stores.
    m_timelineStoreWriter.start([defaults, stored = std::move(stored)] {
        AppSettingsStore(*defaults).setVideoTimeline(stored, UserDefaults::FileWrite::now);
    });
}

// Brings the second playback lane in line with the focused slot. The lane needs the movie's URL
// and frame rate, which come from the media info, so it is released while the compare version has
// not been inspected, just as when there is no compare version or no active one.
void TimelineEditorService::refreshCompareLane() {
    const PictureSlot* focused = focusedSlot();
    const PictureVersion* active = focused ? focused->activeVersion() : nullptr;
    const PictureVersion* compare = focused ? focused->compareVersion() : nullptr;
    if (!active || !compare || !compare->mediaInfo) {
        m_parts.playback.releaseCompare();
        return;
    }
    // Armed as it stands at every timeline change, the lane is not sought again each time
    // (dozens of times while a long timeline's movies are read).
    m_parts.playback.armCompare(compare->id, compare->mediaInfo->url, focused->id, active->id,
                                compare->mediaInfo->frameRate);
}

// In contrast to the playback lane, the waveform controller is given the identity of the compare
// version even while its media info is absent.
void TimelineEditorService::refreshWaveformCompareCandidate() {
    const PictureSlot* focused = focusedSlot();
    const PictureVersion* compare = focused ? focused->compareVersion() : nullptr;
    m_parts.waveformController.setCompareVersion(compare ? std::optional<QUuid>(compare->id)
                                                         : std::nullopt,
                                                 compare ? compare->mediaInfo : std::nullopt);
}

// Passes the resolved timeline and the slots side by side, so it belongs after settling. After
// editAheadOfItsHub alone the two would describe different states.
void TimelineEditorService::refreshWaveformTimeline() {
    refreshWaveformCompareCandidate();
    m_parts.waveformController.updateTimeline(m_resolvedTimeline, m_timeline.items);
}

// Moves the focus without editing the timeline, so nothing is settled or stored. The active slot
// and the media info are set first because the steps after them read both: the overlay text uses
// the file name in m_mediaInfo, and the start timecode and the compare lane go by focusedSlot. An
// identity that is not on the timeline clears the media info and shows no message.
void TimelineEditorService::noteActiveSlotChanged(const QUuid& slotID) {
    setActiveSlotID(slotID);
    const PictureSlot* slot = slotWithID(slotID);
    const PictureVersion* active = slot ? slot->activeVersion() : nullptr;
    setMediaInfo(active ? active->mediaInfo : std::nullopt);
    refreshOverlaySubstitutions();
    m_parts.waveformController.setActiveSlot(slotID);
    syncStartTimecodeText();
    emit activeSlotEntered(slotID);
    refreshCompareLane();
    refreshWaveformCompareCandidate();
    if (m_timeline.items.size() > 1 && slot) {
        // Each message takes a new number, and its timer clears the text only if that number is
        // still current. If slot A takes 1 and slot B takes 2 before A's time is up, A's timer
        // finds 2 and leaves B's title showing; B's own timer removes it.
        const uint64_t generation = ++m_activeSlotMessageGeneration;
        PublishedValue::set(*this, m_activeSlotMessage, std::optional<QString>(slot->title()),
                            &TimelineEditorService::activeSlotMessageChanged);
        // The scheduled call can come after the service has been destroyed. The QPointer is null
        // by then, so the call does nothing.
        const QPointer<TimelineEditorService> service(this);
        m_scheduler->schedule(activeSlotMessageDuration, [service, generation] {
            if (service && service->m_activeSlotMessageGeneration == generation) {
                PublishedValue::set(*service, service->m_activeSlotMessage,
                                    std::optional<QString>(),
                                    &TimelineEditorService::activeSlotMessageChanged);
            }
        });
    }
}

// ---------------------------------------------------------------- slot edits

void TimelineEditorService::setStartTimecode(const QString& text, const QUuid& forSlot) {
    const QString masked = SMPTETimecode::maskedInput(text);
    edit(
        [&](VideoTimeline& timeline) {
            if (const auto index = timeline.index(forSlot)) {
                PictureSlot& slot = timeline.items[*index];
                slot.startTimecode = masked;
                // A timecode set here counts as chosen by hand, so the slot stops being marked as
                // automatically placed. Dragging a slot ends here too, through moveSlot.
                slot.isStartTimecodeAutomatic = false;
            }
            // Sends the masked text back, so the field shows what the slot now holds and not what
            // was typed. Slots out of focus leave the field alone.
            if (focusedSlotID() == forSlot) {
                emit focusedStartTimecodeShown(masked);
            }
        },
        Persistence::stored);
}

// Selecting the slot that is already selected clears the selection, so a second click works as a
// toggle. An empty identity clears it as well.
void TimelineEditorService::selectSlot(const std::optional<QUuid>& slotID) {
    if (slotID && slotID == m_selectedSlotID) {
        setSelectedSlotID(std::nullopt);
    } else {
        setSelectedSlotID(slotID);
    }
}

void TimelineEditorService::moveSlot(const PictureNavigatorDragSession& session) {
    // A drag without a finished request leaves the timeline untouched and stores nothing.
    const std::optional<PictureNavigatorDragRequest> request = session.finishedRequest();
    if (!request) {
        return;
    }
    m_log([&] {
        return LogLine("navigator slot moved")
            .field("id", uuidText(request->slotID))
            .field("start_tc", request->startTimecode);
    });
    setStartTimecode(request->startTimecode, request->slotID);
}

void TimelineEditorService::setSlotEnabled(bool enabled, const QUuid& forSlot) {
    edit(
        [&](VideoTimeline& timeline) {
            if (const auto index = timeline.index(forSlot)) {
                timeline.items[*index].isEnabled = enabled;
            }
            m_log([&] {
                return LogLine("timeline slot")
                    .field("enabled", enabled ? "true" : "false")
                    .field("id", uuidText(forSlot));
            });
        },
        Persistence::stored);
}

void TimelineEditorService::removeSlot(const QUuid& slotID) {
    // The version identities are read from the slot, so versionRemoved has to go out before the
    // edit erases it. Listeners still find the slot on the timeline at this moment.
    if (const PictureSlot* slot = slotWithID(slotID)) {
        for (const QUuid& versionID : slot->versionIDsInOrder()) {
            emit versionRemoved(versionID);
        }
    }
    edit(
        [&](VideoTimeline& timeline) {
            timeline.remove(slotID);
            // settle would clear the active slot too, but only later. Clearing it here means that
            // listeners to slotPictureGone no longer see the removed slot as active.
            if (m_activeSlotID == slotID) {
                setActiveSlotID(std::nullopt);
            }
            emit slotPictureGone(slotID);
            m_log([&] {
                return LogLine("timeline slot removed")
                    .field("id", uuidText(slotID))
                    .field("slots", timeline.items.size());
            });
        },
        Persistence::stored);
}

void TimelineEditorService::duplicateSlot(const QUuid& slotID) {
    if (!m_timeline.index(slotID)) {
        return;
    }
    std::optional<QUuid> copyID;
    const bool duplicated = editUnlessRefused(
        [&](VideoTimeline& timeline) {
            // The timeline may refuse to make a copy; the empty identity then ends the edit
            // without a signal or a store.
            copyID = timeline.duplicate(slotID, timeline.frameRate);
            if (!copyID) {
                return false;
            }
            m_log([&] {
                return LogLine("timeline slot duplicated")
                    .field("id", uuidText(slotID))
                    .field("copy", uuidText(*copyID));
            });
            return true;
        },
        Persistence::stored);
    if (!duplicated) {
        return;
    }
    // versionAdded is sent after the edit has settled, so listeners can already find the copy and
    // its versions on the timeline. The copy is looked up afresh because the edit changed the
    // items.
    if (const PictureSlot* copy = slotWithID(*copyID)) {
        for (const QUuid& versionID : copy->versionIDsInOrder()) {
            emit versionAdded(versionID);
        }
    }
}

// toOffset counts positions in the order before the move. With A B C D, offset 0 moving to 3 gives
// before = B C, moved = A and after = D, hence B C A D. The moved slots keep their order among
// themselves, whatever the order of fromOffsets; repeated offsets count once, and offsets outside
// the timeline match no slot.
void TimelineEditorService::moveSlots(const std::vector<int>& fromOffsets, int toOffset) {
    const int count = static_cast<int>(m_timeline.items.size());
    const std::set<int> moving(fromOffsets.begin(), fromOffsets.end());
    edit(
        [&](VideoTimeline& timeline) {
            std::vector<PictureSlot> moved;
            std::vector<PictureSlot> before;
            std::vector<PictureSlot> after;
            for (int i = 0; i < count; ++i) {
                PictureSlot& slot = timeline.items[static_cast<size_t>(i)];
                if (moving.contains(i)) {
                    moved.push_back(std::move(slot));
                } else if (i < toOffset) {
                    before.push_back(std::move(slot));
                } else {
                    after.push_back(std::move(slot));
                }
            }
            // The loop has moved the contents out of the slots, so the emptied ones are dropped
            // before the three parts are put back in sequence.
            timeline.items.clear();
            for (auto* part : {&before, &moved, &after}) {
                std::move(part->begin(), part->end(), std::back_inserter(timeline.items));
            }
            m_log([&] {
                return LogLine("timeline reordered").field("slots", timeline.items.size());
            });
        },
        Persistence::stored);
}

void TimelineEditorService::clearTimeline() {
    // Announced while the slots are still there, for listeners that need them. File access is also
    // ended before the edit, because the version identities can no longer be read once the items
    // are cleared.
    emit timelineClearing();
    for (const QUuid& versionID : m_timeline.allVersionIDs()) {
        m_parts.videoStore.endAccess(versionID);
    }
    edit(
        [&](VideoTimeline& timeline) {
            // Only the items are cleared here; the frame rate and its established flag are not
            // touched. The selected slot is left to settle, which finds it missing and resets it.
            timeline.items.clear();
            setActiveSlotID(std::nullopt);
            emit timelineEmptied();
            m_parts.playback.unload();
            m_log([] { return QStringLiteral("timeline cleared"); });
        },
        Persistence::stored);
}

void TimelineEditorService::setSlotName(const std::optional<QString>& name, const QUuid& forSlot) {
    std::optional<QString> trimmed;
    // A name of nothing but spaces counts as no name, the same as an empty optional.
    if (name && !name->trimmed().isEmpty()) {
        trimmed = name->trimmed();
    }
    const PictureSlot* slot = slotWithID(forSlot);
    // An unchanged name ends here, so it causes no store and does not mark the project as changed.
    // With the name "Intro" in place, entering " Intro " is trimmed to the same text and returns.
    if (slot ? slot->name == trimmed : !trimmed) {
        return;
    }
    edit(
        [&](VideoTimeline& timeline) {
            if (const auto index = timeline.index(forSlot)) {
                timeline.items[*index].name = trimmed;
            }
            m_log([&] {
                return LogLine("slot renamed")
                    .field("id", uuidText(forSlot))
                    .field("name", trimmed.value_or(QStringLiteral("(file name)")));
            });
        },
        Persistence::stored);
}

// ---------------------------------------------------------------- version edits

QString TimelineEditorService::compareSwitchOriginText(CompareSwitchOrigin origin) {
    // These words go into the log and into the watch on compare switches. The switch has no
    // default case, so a compiler can warn when a new origin is not handled; the return after it
    // serves a value that matches none of the cases.
    switch (origin) {
    case CompareSwitchOrigin::menu:
        return QStringLiteral("menu");
    case CompareSwitchOrigin::hudButton:
        return QStringLiteral("hud_button");
    case CompareSwitchOrigin::slotList:
        return QStringLiteral("slot_list");
    case CompareSwitchOrigin::versionList:
        return QStringLiteral("version_list");
    case CompareSwitchOrigin::debugCommand:
        return QStringLiteral("debug_command");
    }
    return QStringLiteral("menu");
}

void TimelineEditorService::replaceVersion(const QUuid& versionID, PictureVersion replacement) {
    const PictureSlot* slot = m_timeline.slot(versionID);
    if (!slot) {
        return;
    }
    // What is needed later is copied now: the replacement is moved into the timeline, and the slot
    // pointer should not be relied on after the edit.
    const QUuid slotID = slot->id;
    const QUuid newID = replacement.id;
    const QString file = replacement.displayName;
    const bool wasReplaced = editUnlessRefused(
        [&](VideoTimeline& timeline) {
            const std::optional<PictureVersion> replaced =
                timeline.replaceVersion(versionID, std::move(replacement));
            if (!replaced) {
                return false;
            }
            emit versionRemoved(versionID);
            emit slotPictureGone(slotID);
            // Passes the duration of the version that was replaced, not that of the new one. It is
            // empty if the old version had never been inspected.
            emit versionReplaced(
                newID, replaced->mediaInfo ? std::optional<MediaTime>(replaced->mediaInfo->duration)
                                           : std::nullopt);
            m_log([&] {
                return LogLine("slot version replaced")
                    .field("slot", uuidText(slotID))
                    .field("version", uuidText(newID))
                    .field("replaced", uuidText(versionID))
                    .field("file", file);
            });
            return true;
        },
        Persistence::stored);
    if (!wasReplaced) {
        return;
    }
    emit versionAdded(newID);
}

// True as soon as the focused slot has a compare version. The playback lane may still be released
// then, since refreshCompareLane also waits for the media info.
bool TimelineEditorService::isCompareArmedInPictureSlot() const {
    const PictureSlot* focused = focusedSlot();
    return focused && focused->compareVersion();
}

void TimelineEditorService::toggleCompareInFocusedSlot(CompareSwitchOrigin origin) {
    if (const std::optional<QUuid> focused = focusedSlotID()) {
        toggleCompare(*focused, origin);
    }
}

void TimelineEditorService::setActiveVersion(const QUuid& versionID, const QUuid& inSlot) {
    const PictureSlot* slot = slotWithID(inSlot);
    if (!slot) {
        return;
    }
    const PictureVersion* active = slot->activeVersion();
    if (active && active->id == versionID) {
        return;
    }
    // Choosing the compare version exchanges the two roles instead of only replacing the active
    // one. This way toggleCompare can switch to a movie that playback has already loaded.
    if (const PictureVersion* compare = slot->compareVersion();
        compare && compare->id == versionID) {
        toggleCompare(inSlot, CompareSwitchOrigin::versionList);
        return;
    }
    if (!slot->version(versionID)) {
        return;
    }
    // The lookup is known to succeed because slotWithID found the slot above, and the timeline has
    // not changed since.
    const size_t index = *m_timeline.index(inSlot);
    edit(
        [&](VideoTimeline& timeline) {
            timeline.items[index].setActiveVersion(versionID);
            m_log([&] {
                return LogLine("slot active version set")
                    .field("slot", uuidText(inSlot))
                    .field("version", uuidText(versionID));
            });
        },
        Persistence::stored);
}

void TimelineEditorService::toggleCompare(const QUuid& inSlot, CompareSwitchOrigin origin) {
    const PictureSlot* slot = slotWithID(inSlot);
    if (!slot || !slot->compareVersion()) {
        return;
    }
    // The lanes are exchanged before the timeline changes, so the picture switches at once
    // to the movie that is already loaded.
    const bool layerSwap = focusedSlotID() == inSlot && m_parts.playback.swapWithCompare();
    edit(
        [&](VideoTimeline& timeline) {
            timeline.toggleCompare(inSlot);
            // slotWithID reads m_timeline, the same object the callback is changing, so the log
            // names the versions in their roles after the switch.
            const PictureSlot* switched = slotWithID(inSlot);
            const QString originText = compareSwitchOriginText(origin);
            m_log([&] {
                const PictureVersion* active = switched->activeVersion();
                const PictureVersion* compare = switched->compareVersion();
                return LogLine("slot compare switched")
                    .field("slot", uuidText(inSlot))
                    .field("origin", originText)
                    .field("active", active ? uuidText(active->id) : QStringLiteral("none"))
                    .field("compare", compare ? uuidText(compare->id) : QStringLiteral("none"))
                    .field("layer_swap", layerSwap ? "true" : "false");
            });
            // The watch is given each switch with its origin and the time from the injected clock.
            // When it returns a text, that is logged as a line of its own.
            if (const std::optional<QString> burst =
                    m_compareSwitchWatch.record(originText, m_now())) {
                m_log([&] { return *burst; });
            }
        },
        Persistence::stored);
}

void TimelineEditorService::setCompareVersion(const std::optional<QUuid>& versionID,
                                              const QUuid& inSlot) {
    const auto index = m_timeline.index(inSlot);
    if (!index) {
        return;
    }
    if (m_timeline.items[*index].compareVersionID == versionID) {
        return;
    }
    edit(
        [&](VideoTimeline& timeline) {
            timeline.items[*index].setCompareVersion(versionID);
            // The log reads the identity back from the slot, so it shows what the slot holds after
            // the call and not what was asked for.
            const std::optional<QUuid>& compare = timeline.items[*index].compareVersionID;
            m_log([&] {
                return LogLine("slot compare version set")
                    .field("slot", uuidText(inSlot))
                    .field("version", compare ? uuidText(*compare) : QStringLiteral("none"));
            });
        },
        Persistence::stored);
}

bool TimelineEditorService::moveVersion(const QUuid& versionID, const QUuid& toSlot) {
    // A refused move changes nothing.
    return editUnlessRefused(
        [&](VideoTimeline& timeline) {
            const VideoTimeline::MoveResult result = timeline.moveVersion(versionID, toSlot);
            if (!result.moved) {
                return false;
            }
            // Taking the last version out of a slot can remove the slot as well. The active and
            // selected identities are cleared before slotPictureGone, so its listeners do not meet
            // the vanished slot in either role.
            if (result.removedSlotID) {
                if (m_activeSlotID == result.removedSlotID) {
                    setActiveSlotID(std::nullopt);
                }
                if (m_selectedSlotID == result.removedSlotID) {
                    setSelectedSlotID(std::nullopt);
                }
                emit slotPictureGone(*result.removedSlotID);
            }
            m_log([&] {
                return LogLine("slot version moved")
                    .field("version", uuidText(versionID))
                    .field("to_slot", uuidText(toSlot))
                    .field("emptied", result.removedSlotID ? uuidText(*result.removedSlotID)
                                                           : QStringLiteral("none"))
                    .field("slots", timeline.items.size());
            });
            return true;
        },
        Persistence::stored);
}

bool TimelineEditorService::mergeSlot(const QUuid& sourceSlotID, const QUuid& into) {
    // A slot cannot be merged into itself, and both slots must exist before anything is moved.
    if (sourceSlotID == into || !slotWithID(into)) {
        return false;
    }
    const PictureSlot* source = slotWithID(sourceSlotID);
    if (!source || source->versions.empty()) {
        return false;
    }
    // The identities are copied because each move takes a version out of the source slot, which
    // may disappear along the way; the source pointer is not used after this. All moves share one
    // edit, so listeners see one change and one store is requested.
    const std::vector<QUuid> versions = source->versionIDsInOrder();
    return editUnlessRefused(
        [&](VideoTimeline& timeline) {
            bool anyMoved = false;
            for (const QUuid& versionID : versions) {
                // The move stands to the left of the ||. The other way round, the first success
                // would keep the remaining versions from being moved.
                anyMoved = timeline.moveVersion(versionID, into).moved || anyMoved;
            }
            if (!anyMoved) {
                return false;
            }
            if (m_activeSlotID == sourceSlotID) {
                setActiveSlotID(std::nullopt);
            }
            if (m_selectedSlotID == sourceSlotID) {
                setSelectedSlotID(std::nullopt);
            }
            emit slotPictureGone(sourceSlotID);
            m_log([&] {
                return LogLine("slots merged")
                    .field("source", uuidText(sourceSlotID))
                    .field("into", uuidText(into))
                    .field("slots", timeline.items.size());
            });
            return true;
        },
        Persistence::stored);
}

bool TimelineEditorService::extractVersion(const QUuid& versionID) {
    // A refused extraction changes nothing.
    return editUnlessRefused(
        [&](VideoTimeline& timeline) {
            // The version goes into a slot of its own, whose identity is returned. An empty result
            // is a refusal.
            const std::optional<QUuid> newSlotID = timeline.extractVersion(versionID);
            if (!newSlotID) {
                return false;
            }
            m_log([&] {
                const PictureSlot* slot = slotWithID(*newSlotID);
                return LogLine("slot version extracted")
                    .field("version", uuidText(versionID))
                    .field("new_slot", uuidText(*newSlotID))
                    .field("start_tc", slot ? slot->startTimecode : QString())
                    .field("slots", timeline.items.size());
            });
            return true;
        },
        Persistence::stored);
}

void TimelineEditorService::removeVersion(const QUuid& versionID) {
    const PictureSlot* slot = m_timeline.slot(versionID);
    if (!slot) {
        return;
    }
    const QUuid slotID = slot->id;
    // The count is tested first, so the only version of a slot never reaches the edit; removeSlot
    // is the way to take that one away together with its slot.
    const bool removed =
        slot->versions.size() >= 2 && editUnlessRefused(
                                          [&](VideoTimeline& timeline) {
                                              if (!timeline.removeVersion(versionID)) {
                                                  return false;
                                              }
                                              // Here the version has already left the timeline
                                              // when the signal goes out, whereas removeSlot sends
                                              // it beforehand.
                                              emit versionRemoved(versionID);
                                              m_log([&] {
                                                  return LogLine("slot version removed")
                                                      .field("slot", uuidText(slotID))
                                                      .field("version", uuidText(versionID));
                                              });
                                              return true;
                                          },
                                          Persistence::stored);
    if (!removed) {
        m_log([&] {
            return LogLine("slot version removal refused")
                .field("slot", uuidText(slotID))
                .field("version", uuidText(versionID))
                .words(QStringLiteral("— the last one"));
        });
    }
}

void TimelineEditorService::setVersionLabel(const std::optional<QString>& label,
                                            const QUuid& forVersion) {
    std::optional<QString> trimmed;
    if (label && !label->trimmed().isEmpty()) {
        trimmed = label->trimmed();
    }
    // An unknown version ends here, before edit would send signals and request a store for
    // nothing.
    if (!m_timeline.slot(forVersion)) {
        return;
    }
    edit(
        [&](VideoTimeline& timeline) {
            timeline.updateVersion(forVersion, [&](PictureVersion& v) { v.label = trimmed; });
            m_log([&] {
                return LogLine("slot version labelled")
                    .field("version", uuidText(forVersion))
                    .field("label", trimmed.value_or(QStringLiteral("(file name)")));
            });
        },
        Persistence::stored);
}
