#include "Model/AppModel.h"

#include "Diagnostics/LogLine.h"
#include "Model/ImportPlannerWindowService.h"
#include "Navigator/PictureNavigatorPlayhead.h"
#include "Platform/UuidText.h"
#include "Playback/PlaybackSyncController.h"
#include "Timeline/TimelineResolver.h"

#include <QFileInfo>
#include <QPointer>
#include <QUuid>

#include <algorithm>

// ---------------------------------------------------------------- the timeline hub

void AppModel::setMediaInfo(const std::optional<MediaInfo>& info) {
    publish(m_mediaInfo, info, &AppModel::mediaInfoChanged);
}

std::optional<QUuid> AppModel::focusedSlotID() const {
    if (m_activeSlotID) {
        return m_activeSlotID;
    }
    if (m_timeline.items.empty()) {
        return std::nullopt;
    }
    return m_timeline.items.front().id;
}

QString AppModel::slotLabel(const PictureSlot& slot) {
    if (slot.name) {
        return *slot.name;
    }
    if (const PictureVersion* active = slot.activeVersion()) {
        return active->displayName;
    }
    return QStringLiteral("Video");
}

void AppModel::timelineDidChange(bool persist, bool marksProjectChanged) {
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
    // Versions that left the timeline give up their file access. This runs after every
    // inspection, so on a long timeline it looks the identities up in a hash, never in an
    // ordered set built afresh each time.
    if (!m_videoStore.accessedURLs().empty()) {
        const std::vector<QUuid> ids = m_timeline.allVersionIDs();
        const QSet<QUuid> onTimeline(ids.begin(), ids.end());
        std::vector<QUuid> gone;
        for (const auto& [versionID, url] : m_videoStore.accessedURLs()) {
            if (!onTimeline.contains(versionID)) {
                gone.push_back(versionID);
            }
        }
        for (const QUuid& versionID : gone) {
            m_videoStore.endAccess(versionID);
        }
    }
    reportDetachedActiveVersions();
    syncStartTimecodeText();
    refreshOverlaySubstitutions();
    if (persist) {
        persistTimeline(marksProjectChanged);
    }
    configurePlaybackSync();
    refreshCompareLane();
    refreshWaveformTimeline();
    m_mainWindow->applyWindowSizingIfFirstItemChanged();
    refreshInspectionFlag();
    // A playhead not made yet takes the rate when it is.
    if (m_pictureNavigatorPlayhead) {
        m_pictureNavigatorPlayhead->setFrameRate(m_timeline.frameRate);
    }
}

void AppModel::adoptTimelineFrameRateIfNeeded() {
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
    const QString label = slotLabel(*source);
    editTimeline([&](VideoTimeline& timeline) {
        timeline.frameRate = rate;
        timeline.isFrameRateEstablished = true;
    });
    log([&] {
        return LogLine("timeline frame rate adopted")
            .field("fps", rate.description())
            .field("from", label);
    });
    // An open plan installs into this timeline: its new slots follow the rate it now has.
    if (m_importPlannerWindow != nullptr) {
        if (ImportPlanModel* plan = m_importPlannerWindow->plan()) {
            plan->timelineFrameRateChanged();
        }
    }
}

void AppModel::reportDetachedActiveVersions() {
    for (const PictureSlot& slot : m_timeline.items) {
        if (slot.versions.empty()) {
            continue;
        }
        const bool attached = std::any_of(
            slot.versions.begin(), slot.versions.end(),
            [&](const PictureVersion& version) { return version.id == slot.activeVersionID; });
        if (!attached) {
            log([&] {
                return LogLine("slot active version detached")
                    .field("slot", uuidText(slot.id))
                    .field("active", uuidText(slot.activeVersionID))
                    .field("versions", slot.versions.size())
                    .words(QStringLiteral("— showing the first version"));
            });
        }
    }
}

void AppModel::syncStartTimecodeText() {
    if (const PictureSlot* focused = focusedSlot()) {
        setVideoStartTCText(focused->startTimecode);
    }
}

void AppModel::refreshOverlaySubstitutions() {
    std::optional<QString> filename;
    if (m_mediaInfo) {
        // Only the last extension goes; a name that is all extension (".mov") stays whole.
        const QString name = QFileInfo(m_mediaInfo->url).fileName();
        const qsizetype dot = name.lastIndexOf(u'.');
        filename = dot > 0 ? name.left(dot) : name;
    }
    m_textWatermarkController->updateSubstitutionContext(
        OverlayTextSubstitution::Context::current(std::move(filename)));
}

void AppModel::persistTimeline(bool marksProjectChanged) {
    if (!m_projectDocument->isProjectOpen()) {
        // Encoding a long timeline costs milliseconds; what inspection fills in is not stored,
        // so a timeline whose stored form did not change is not encoded again.
        VideoTimeline stored = m_timeline;
        for (PictureSlot& slot : stored.items) {
            slot.awaitsAutomaticPlacement = false;
            for (PictureVersion& version : slot.versions) {
                version.mediaInfo.reset();
            }
        }
        if (stored != m_lastStoredTimeline) {
            m_lastStoredTimeline = stored;
            storeTimeline(std::move(stored));
        }
    } else if (marksProjectChanged) {
        m_projectDocument->noteProjectChanged();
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
    if (!m_projectDocument->isProjectOpen()) {
        const QString& start = m_timeline.items.front().startTimecode;
        if (SMPTETimecode::parse(start, m_timeline.frameRate)) {
            (void)m_defaults.set(QStringLiteral("VideoStartTimecode"), start);
        }
    } else if (marksProjectChanged) {
        m_projectDocument->noteProjectChanged();
    }
    UserDefaults& videoDefaults = m_videoStore.defaults();
    (void)videoDefaults.set(SecurityScopedVideoStore::legacyBookmarkKey, active->bookmark);
    (void)videoDefaults.set(SecurityScopedVideoStore::legacyUsesSecurityScopeKey,
                            active->bookmarkUsesSecurityScope);
}

void AppModel::storeTimeline(VideoTimeline stored) {
    if (!m_storesTimelineInBackground) {
        // A store still running in the background must not land after this one.
        m_timelineStoreWriter.waitForDone();
        m_settingsStore.setVideoTimeline(stored);
        return;
    }
    // What inspection changes (refreshed bookmarks, names, a rate adopted) is stored off the
    // main thread: encoding and writing a long timeline takes longer than a frame. The writer
    // runs one store at a time, in order.
    UserDefaults* defaults = &m_defaults;
    m_timelineStoreWriter.start([defaults, stored = std::move(stored)] {
        AppSettingsStore(*defaults).setVideoTimeline(stored, UserDefaults::FileWrite::now);
    });
}

void AppModel::refreshCompareLane() {
    const PictureSlot* focused = focusedSlot();
    const PictureVersion* active = focused ? focused->activeVersion() : nullptr;
    const PictureVersion* compare = focused ? focused->compareVersion() : nullptr;
    if (!active || !compare || !compare->mediaInfo) {
        m_playerEngine->releaseCompare();
        return;
    }
    // Armed as it stands, the compare lane already follows the active lane; arming it again
    // at every timeline change would seek it again each time (dozens of times while a long
    // timeline's movies are read).
    if (m_playerEngine->isCompareArmed(compare->id, compare->mediaInfo->url, focused->id,
                                       active->id)) {
        return;
    }
    m_playerEngine->armCompare(compare->id, compare->mediaInfo->url, focused->id, active->id,
                               m_playerEngine->playerCurrentTime());
}

void AppModel::refreshWaveformCompareCandidate() {
    const PictureSlot* focused = focusedSlot();
    const PictureVersion* compare = focused ? focused->compareVersion() : nullptr;
    m_waveformController->setCompareVersion(compare ? std::optional<QUuid>(compare->id)
                                                    : std::nullopt,
                                            compare ? compare->mediaInfo : std::nullopt);
}

void AppModel::refreshWaveformTimeline() {
    refreshWaveformCompareCandidate();
    m_waveformController->updateTimeline(m_resolvedTimeline, m_timeline.items);
}

void AppModel::noteActiveSlotChanged(const QUuid& slotID) {
    setActiveSlotID(slotID);
    const PictureSlot* slot = slotWithID(slotID);
    const PictureVersion* active = slot ? slot->activeVersion() : nullptr;
    setMediaInfo(active ? active->mediaInfo : std::nullopt);
    refreshOverlaySubstitutions();
    m_waveformController->setActiveSlot(slotID);
    syncStartTimecodeText();
    updateVideoSurfaceState(std::nullopt);
    refreshCompareLane();
    refreshWaveformCompareCandidate();
    if (m_timeline.items.size() > 1 && slot) {
        const uint64_t generation = ++m_activeSlotMessageGeneration;
        publish(m_activeSlotMessage, std::optional<QString>(slotLabel(*slot)),
                &AppModel::activeSlotMessageChanged);
        const QPointer<AppModel> model(this);
        m_scheduler->schedule(activeSlotMessageDuration, [model, generation] {
            if (model && model->m_activeSlotMessageGeneration == generation) {
                model->publish(model->m_activeSlotMessage, std::optional<QString>(),
                               &AppModel::activeSlotMessageChanged);
            }
        });
    }
}

// ---------------------------------------------------------------- sync configuration

void AppModel::configurePlaybackSync() {
    std::optional<QString> error;
    if (const PictureSlot* focused = focusedSlot()) {
        const auto parsed = SMPTETimecode::parse(focused->startTimecode, m_timeline.frameRate);
        if (!parsed) {
            error = parsed.error().errorDescription();
        }
    }
    publish(m_videoStartTCError, error, &AppModel::videoStartTCErrorChanged);

    if (m_timeline.items.empty()) {
        playbackSyncController().disable(QStringLiteral("timeline empty"));
    } else {
        QHash<QUuid, QString> sources;
        for (const PictureSlot& slot : m_timeline.items) {
            const PictureVersion* active = slot.activeVersion();
            if (active && active->mediaInfo) {
                sources.insert(slot.id, active->mediaInfo->url);
            }
        }
        // Most changes leave the DAW's last display on the picture it already shows, or is
        // being sought to: another slot read or moved, a rename. Following then goes on as it
        // is; configuring afresh would seek that picture again at every change, dozens of times
        // while a long timeline's movies are read at start-up.
        PlaybackSyncController& sync = playbackSyncController();
        const auto display = SMPTETimecode::parse(m_timecode, m_resolvedTimeline.frameRate());
        const std::optional<HUIPositionEvent>& latest = sync.latestEvent();
        const bool kept = display && latest && latest->timecode == *display &&
                          sync.adoptKeepingPosition(m_resolvedTimeline, sources);
        if (!kept) {
            sync.configure(m_resolvedTimeline, sources);
            // Configuring forgets the DAW's position; handing it back at once puts the picture
            // where the DAW stands under the new timeline without waiting for the next message.
            handleCurrentTimecode(m_now());
        }
    }
    updateVideoSurfaceState(std::nullopt);
}

void AppModel::setVideoStartTC(const QString& text) {
    setVideoStartTCText(SMPTETimecode::maskedInput(text));
    if (const auto focused = focusedSlotID()) {
        setStartTimecode(m_videoStartTCText, *focused);
    } else {
        configurePlaybackSync();
    }
}

bool AppModel::canSetVideoStartToCurrentTC() const {
    return !m_timeline.items.empty() &&
           SMPTETimecode::parse(m_timecode, m_timeline.frameRate).has_value();
}

void AppModel::setVideoStartToCurrentTC() {
    if (m_timeline.items.empty()) {
        return;
    }
    const auto parsed = SMPTETimecode::parse(m_timecode, m_timeline.frameRate);
    if (!parsed) {
        return;
    }
    setVideoStartTC(parsed->description());
}
