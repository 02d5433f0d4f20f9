#include "Model/AppModel.h"

#include "Playback/PlaybackSyncController.h"

#include <QHash>
#include <QUuid>

// ---------------------------------------------------------------- sync configuration

void AppModel::configurePlaybackSync() {
    std::optional<QString> error;
    if (const PictureSlot* focused = m_timelineEditor->focusedSlot()) {
        const auto parsed =
            SMPTETimecode::parse(focused->startTimecode, m_timelineEditor->timeline().frameRate);
        if (!parsed) {
            error = parsed.error().errorDescription();
        }
    }
    publish(m_videoStartTCError, error, &AppModel::videoStartTCErrorChanged);

    if (m_timelineEditor->timeline().items.empty()) {
        playbackSyncController().disable(QStringLiteral("timeline empty"));
    } else {
        QHash<QUuid, QString> sources;
        for (const PictureSlot& slot : m_timelineEditor->timeline().items) {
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
        const auto display =
            SMPTETimecode::parse(m_timecode, m_timelineEditor->resolvedTimeline().frameRate());
        const std::optional<HUIPositionEvent>& latest = sync.latestEvent();
        const bool kept = display && latest && latest->timecode == *display &&
                          sync.adoptKeepingPosition(m_timelineEditor->resolvedTimeline(), sources);
        if (!kept) {
            sync.configure(m_timelineEditor->resolvedTimeline(), sources);
            // Configuring forgets the DAW's position; handing it back at once puts the picture
            // where the DAW stands under the new timeline without waiting for the next message.
            handleCurrentTimecode(m_now());
        }
    }
    updateVideoSurfaceState(std::nullopt);
}

void AppModel::setVideoStartTC(const QString& text) {
    setVideoStartTCText(SMPTETimecode::maskedInput(text));
    if (const auto focused = m_timelineEditor->focusedSlotID()) {
        m_timelineEditor->setStartTimecode(m_videoStartTCText, *focused);
    } else {
        configurePlaybackSync();
    }
}

bool AppModel::canSetVideoStartToCurrentTC() const {
    return !m_timelineEditor->timeline().items.empty() &&
           SMPTETimecode::parse(m_timecode, m_timelineEditor->timeline().frameRate).has_value();
}

void AppModel::setVideoStartToCurrentTC() {
    if (m_timelineEditor->timeline().items.empty()) {
        return;
    }
    const auto parsed = SMPTETimecode::parse(m_timecode, m_timelineEditor->timeline().frameRate);
    if (!parsed) {
        return;
    }
    setVideoStartTC(parsed->description());
}
