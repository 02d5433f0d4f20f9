#include "Playback/VideoPlayerLane.h"

#include "Diagnostics/LogLine.h"
#include "Platform/FlagText.h"
#include "Platform/NumberText.h"
#include "Platform/PictureColorFilter.h"
#include "Playback/PictureAdjustmentProcessor.h"

#include <QPointer>

namespace {

constexpr int32_t kNanosecondsPerSecond = 1'000'000'000;

// Two frames at 25 fps: one frame alone is heard as little more than a click, two let the sound
// at the place be recognised (the onset of a word, a door); far shorter than a stop takes to be
// noticed, so a park never sounds like playback, and a scrub that positions every frame or two
// hears a string of snippets, each cut off by the next.
constexpr MediaTime kScrubPreviewLength(2, 25);

} // namespace

MediaTime VideoPlayerLane::scrubPreviewLength() {
    return kScrubPreviewLength;
}

VideoPlayerLane::VideoPlayerLane(std::unique_ptr<MoviePlayer> player, HostClock::NowFunction now,
                                 QObject* parent)
    : QObject(parent)
    , m_player(std::move(player))
    , m_now(std::move(now))
    , m_pictureProcessor(std::make_shared<PictureAdjustmentProcessor>()) {
    // A new lane is silent until its first audio decision; the volume is left alone
    // until then. The player pauses at the item's end by itself.
    m_player->setMuted(true);
}

VideoPlayerLane::~VideoPlayerLane() {
    dropObservations();
}

void VideoPlayerLane::setDiagnosticLog(DiagnosticLog log) {
    m_diagnosticLog = log;
    m_player->setDiagnosticLog(std::move(log));
}

std::optional<int64_t> VideoPlayerLane::queuedSeekFrame() const {
    if (!m_latestQueuedSeek) {
        return std::nullopt;
    }
    return m_latestQueuedSeek->frame;
}

// ---------------------------------------------------------------- items

void VideoPlayerLane::load(const QString& url, const std::optional<QUuid>& itemID,
                           std::optional<FrameRate> frameRate) {
    invalidateSeeks();
    m_player->pause();
    m_audioPlaybackContext = VideoAudioPlaybackContext::silent;
    applyAudioPipeline();

    // The filter is set before the new item opens, so its very first frame is
    // already drawn with the adjustments.
    if (m_pictureAdjustments.isIdentity()) {
        removePictureFilter();
    } else {
        installPictureFilter();
    }
    m_pendingPlaybackStart.reset();
    m_playingFrom.reset();
    m_player->load(url);
    ++m_itemSerial;
    observeTracks();
    applyAudioPipeline();
    m_itemID = itemID;
    m_url = url;
    m_frameRate = frameRate;
    log([&] { return LogLine("media loaded").field("path", url); });
}

void VideoPlayerLane::unload() {
    invalidateSeeks();
    m_player->pause();
    m_audioPlaybackContext = VideoAudioPlaybackContext::silent;
    applyAudioPipeline();
    m_player->unload();
    ++m_itemSerial;
    dropObservations();
    m_pendingPlaybackStart.reset();
    m_playingFrom.reset();
    removePictureFilter();
    m_itemID.reset();
    m_url.reset();
    m_frameRate.reset();
    if (m_onAudioTracksChanged) {
        m_onAudioTracksChanged(0, false);
    }
}

bool VideoPlayerLane::holds(const std::optional<QUuid>& itemID, const QString& url) const {
    return m_player->hasItem() && m_itemID == itemID && m_url == url;
}

void VideoPlayerLane::dropObservations() {
    QObject::disconnect(m_itemTracksObservation);
    QObject::disconnect(m_itemStatusObservation);
    m_itemTracksObservation = {};
    m_itemStatusObservation = {};
}

void VideoPlayerLane::observeTracks() {
    QObject::disconnect(m_itemTracksObservation);
    // The player lists no tracks until the new item is ready, and load() decides for the
    // empty list right away, so only later reports are of interest.
    const uint64_t serial = m_itemSerial;
    m_itemTracksObservation =
        connect(m_player.get(), &MoviePlayer::tracksChanged, this, [this, serial] {
            if (serial != m_itemSerial || !m_player->hasItem()) {
                return;
            }
            applyAudioTrackState();
        });
}

// ---------------------------------------------------------------- audio rules

void VideoPlayerLane::applyAudioPipeline() {
    applyAudioTrackState();
    m_player->setVolume(static_cast<float>(m_audioSettings.volume));
    const bool settingsPermitSound = m_audioSettings.isEnabled && !m_audioSettings.isMuted;
    bool contextLetsSoundThrough = false;
    switch (m_audioPlaybackContext) {
    case VideoAudioPlaybackContext::silent:
    case VideoAudioPlaybackContext::anchoring:
        contextLetsSoundThrough = false;
        break;
    case VideoAudioPlaybackContext::scrub:
        contextLetsSoundThrough = m_audioSettings.playsDuringScrub;
        break;
    case VideoAudioPlaybackContext::playing:
        contextLetsSoundThrough = true;
        break;
    }
    m_player->setMuted(!(settingsPermitSound && contextLetsSoundThrough));
}

// During the anchor seek the tracks are already on while the player is still muted, so
// sound starts with the picture; a volume of 0 turns the tracks off but leaves the
// player's mute flag to the context.
void VideoPlayerLane::applyAudioTrackState() {
    if (!m_player->hasItem()) {
        if (m_onAudioTracksChanged) {
            m_onAudioTracksChanged(0, false);
        }
        return;
    }
    bool wanted = false;
    switch (m_audioPlaybackContext) {
    case VideoAudioPlaybackContext::silent:
        wanted = false;
        break;
    case VideoAudioPlaybackContext::scrub:
        wanted = m_audioSettings.playsDuringScrub;
        break;
    case VideoAudioPlaybackContext::anchoring:
    case VideoAudioPlaybackContext::playing:
        wanted = true;
        break;
    }
    if (!m_audioSettings.isEnabled || m_audioSettings.isMuted || !(m_audioSettings.volume > 0.0)) {
        wanted = false;
    }
    int count = 0;
    for (const MoviePlayer::Track& track : m_player->tracks()) {
        if (track.mediaType != MoviePlayer::Track::MediaType::audio) {
            continue;
        }
        ++count;
        if (track.isEnabled != wanted) {
            m_player->setTrackEnabled(track.trackID, wanted);
        }
    }
    const bool enabled = count > 0 && wanted;
    if (m_onAudioTracksChanged) {
        m_onAudioTracksChanged(count, enabled);
    }
    log([&] {
        return LogLine("audio tracks")
            .field("count", count)
            .field("enabled", flagText(enabled))
            .field("context", VideoAudioPlaybackContexts::texts.text(m_audioPlaybackContext));
    });
}

void VideoPlayerLane::setAudioSettings(const VideoAudioSettings& settings) {
    m_audioSettings = settings;
    applyAudioPipeline();
}

// ---------------------------------------------------------------- seeks

void VideoPlayerLane::seekExactly(MediaTime to, int64_t frame, bool allowsScrubAudio) {
    if (!m_player->hasItem()) {
        return;
    }
    SeekRequest request{to, frame, {}};
    // Even a request dropped below pauses the player and sets the context: the DAW is
    // positioning either way.
    m_player->pause();
    m_audioPlaybackContext =
        allowsScrubAudio ? VideoAudioPlaybackContext::scrub : VideoAudioPlaybackContext::silent;
    applyAudioPipeline();
    // The sound at the place is heard at once, also for a request the queue drops or keeps
    // waiting for the picture; it takes the place of the snippet before. A seek that lets no
    // sound through turned the tracks off above, which ends that snippet.
    if (allowsScrubAudio && m_audioSettings.playsDuringScrub && m_audioSettings.isEnabled &&
        !m_audioSettings.isMuted && m_audioSettings.volume > 0.0) {
        m_player->previewSound(to, kScrubPreviewLength);
    }

    if (!m_isSeekInFlight) {
        beginSeek(std::move(request));
        return;
    }
    if (m_inFlightFrame == frame) {
        // Back to the frame in flight: what waited was overtaken, and running it after the
        // landing would leave the picture on a frame the DAW has left.
        m_latestQueuedSeek.reset();
        return;
    }
    if (m_latestQueuedSeek && m_latestQueuedSeek->frame == frame) {
        return;
    }
    // The request it replaces is forgotten; its completion is never called.
    m_latestQueuedSeek = std::move(request);
    log([&] { return LogLine("seek queued latest").field("frame", frame); });
}

// A park names frame N of the movie, counted from its first frame at the movie's own rate; where
// the DAW counts at that rate, it stands at the start of N. Where a clock the movie went through
// moved a frame's start off its grid line (a track clock or a millisecond that cannot hold the
// period, the place of a joined reel, a head cut) or the frame came late, the stored start lies a
// fraction after or before the DAW's start of it; at the middle of N stands the frame that covers
// most of it, whatever the rounding. A number the time does not fall in at the movie's rate
// (counted for another movie, the compare lane's other version at another rate) names no frame of
// this movie: the time decides.
MediaTime VideoPlayerLane::pictureTime(MediaTime time, std::optional<int64_t> frame) const {
    if (!frame || !m_frameRate || m_frameRate->numerator < 1 || m_frameRate->denominator < 1 ||
        m_frameRate->frameIndex(time) != frame) {
        return time;
    }
    return MediaTime::add(m_frameRate->timeOfFrame(*frame),
                          MediaTime(m_frameRate->denominator, 2 * m_frameRate->numerator));
}

void VideoPlayerLane::beginSeek(SeekRequest request, bool isAnchor) {
    if (!m_player->hasItem()) {
        return;
    }
    const uint64_t generation = m_lifecycleGeneration;
    const uint64_t startNanoseconds = m_now();
    m_isSeekInFlight = true;
    m_inFlightFrame = request.frame;
    m_inFlightIsAnchor = isAnchor;
    // This seek draws with the values in force.
    m_redrawsAfterLanding = false;
    m_player->pause();
    log([&] {
        return LogLine("seek begin")
            .field("frame", request.frame)
            .field("time", request.time.text())
            .field("seconds", NumberText::fixed(request.time.seconds(), 6));
    });
    const MediaTime time = request.time;
    const int64_t frame = request.frame;
    m_lastFrameAsked = std::pair{time, frame};
    QPointer<VideoPlayerLane> self(this);
    m_player->seekShowing(
        time, pictureTime(time, frame),
        [self, request = std::move(request), generation, startNanoseconds](bool finished) {
            if (self) {
                self->finishSeek(request, generation, startNanoseconds, finished);
            }
        });
}

void VideoPlayerLane::finishSeek(const SeekRequest& request, uint64_t generation,
                                 uint64_t startNanoseconds, bool finished) {
    const uint64_t endNanoseconds = m_now();
    const MediaTime landed = m_player->currentTime();
    const double errorMilliseconds = (landed.seconds() - request.time.seconds()) * 1000.0;
    const double latencyMilliseconds =
        endNanoseconds >= startNanoseconds
            ? static_cast<double>(endNanoseconds - startNanoseconds) / 1'000'000.0
            : 0.0;
    // Written for stale completions too: they show how long cancelled work ran on.
    log([&] {
        return LogLine("seek completion")
            .field("frame", request.frame)
            .field("finished", flagText(finished))
            .field("landed", landed.text())
            .field("error_ms", NumberText::fixed(errorMilliseconds, 4))
            .field("latency_ms", NumberText::fixed(latencyMilliseconds, 2));
    });
    if (generation != m_lifecycleGeneration) {
        return;
    }
    m_isSeekInFlight = false;
    m_inFlightFrame.reset();
    QPointer<VideoPlayerLane> self(this);
    if (m_onSeekCompleted) {
        m_onSeekCompleted(finished, request.frame, latencyMilliseconds);
    }
    if (self && request.completion) {
        request.completion(finished, latencyMilliseconds, landed);
    }
    // The callbacks may have paused the lane or started another seek; only a request
    // still waiting after them runs now, else the landing once more where it was drawn with
    // values changed since.
    if (!self || m_isSeekInFlight) {
        return;
    }
    if (m_latestQueuedSeek) {
        SeekRequest next = std::move(*m_latestQueuedSeek);
        m_latestQueuedSeek.reset();
        beginSeek(std::move(next));
    } else if (m_redrawsAfterLanding) {
        beginSeek(SeekRequest{request.time, request.frame, {}});
    }
}

void VideoPlayerLane::invalidateSeeks() {
    ++m_lifecycleGeneration;
    m_latestQueuedSeek.reset();
    m_redrawsAfterLanding = false;
    m_isSeekInFlight = false;
    m_inFlightFrame.reset();
    if (m_player->hasItem()) {
        m_player->cancelPendingSeeks();
    }
}

void VideoPlayerLane::seekForPlaybackAnchor(MediaTime to, int64_t frame,
                                            SeekCompletion completion) {
    if (!m_player->hasItem()) {
        if (completion) {
            completion(false, 0.0, MediaTime::invalid());
        }
        return;
    }
    invalidateSeeks();
    m_player->pause();
    m_audioPlaybackContext = VideoAudioPlaybackContext::anchoring;
    applyAudioPipeline();
    log([&] { return LogLine("anchor seek requested").field("frame", frame); });
    beginSeek(SeekRequest{to, frame, std::move(completion)}, /*isAnchor=*/true);
}

void VideoPlayerLane::prepareQuietly(MediaTime at, std::optional<int64_t> frame) {
    if (!m_player->hasItem()) {
        return;
    }
    m_player->pause();
    m_audioPlaybackContext = VideoAudioPlaybackContext::silent;
    applyAudioPipeline();
    if (frame) {
        m_lastFrameAsked = std::pair{at, *frame};
    }
    m_player->seekShowing(at, pictureTime(at, frame), [](bool) {});
}

VideoPlayerLane::Position VideoPlayerLane::position() const {
    if (m_player->rate() == 0.0) {
        if (m_latestQueuedSeek) {
            return {m_latestQueuedSeek->time, m_latestQueuedSeek->frame};
        }
        if (m_lastFrameAsked && m_lastFrameAsked->first == m_player->currentTime()) {
            return {m_lastFrameAsked->first, m_lastFrameAsked->second};
        }
    }
    return {m_player->currentTime(), std::nullopt};
}

// ---------------------------------------------------------------- play and pause

void VideoPlayerLane::startPlayback(MediaTime anchorTime, uint64_t anchorHostTimeNanoseconds) {
    if (!m_player->hasItem()) {
        return;
    }
    m_audioPlaybackContext = VideoAudioPlaybackContext::playing;
    applyAudioPipeline();
    const PlaybackStart start{anchorTime, anchorHostTimeNanoseconds};
    if (isPlayingFrom(anchorTime, anchorHostTimeNanoseconds)) {
        // Started again from where it plays (a lane handed over while it played ahead of its
        // item): picking the picture and the sound up anew would only break them off.
        m_pendingPlaybackStart.reset();
        return;
    }
    if (m_player->status() == MoviePlayer::Status::readyToPlay) {
        applyPlaybackStart(start);
        return;
    }
    m_pendingPlaybackStart = start;
    observeStatus();
    log([] { return QStringLiteral("the movie player play deferred reason=item-not-ready"); });
}

bool VideoPlayerLane::isPlayingFrom(MediaTime anchorTime,
                                    uint64_t anchorHostTimeNanoseconds) const {
    // Every pause, seek and load stops the player; only applyPlaybackStart() sets it playing.
    return m_player->hasItem() && m_player->rate() == 1.0 &&
           m_playingFrom == PlaybackStart{anchorTime, anchorHostTimeNanoseconds};
}

void VideoPlayerLane::observeStatus() {
    QObject::disconnect(m_itemStatusObservation);
    const uint64_t serial = m_itemSerial;
    m_itemStatusObservation =
        connect(m_player.get(), &MoviePlayer::statusChanged, this, [this, serial] {
            if (serial != m_itemSerial || !m_player->hasItem() ||
                m_player->status() != MoviePlayer::Status::readyToPlay) {
                return;
            }
            QObject::disconnect(m_itemStatusObservation);
            m_itemStatusObservation = {};
            if (!m_pendingPlaybackStart) {
                return;
            }
            log([] { return QStringLiteral("the movie player deferred play resumed"); });
            applyPlaybackStart(*m_pendingPlaybackStart);
        });
}

// The start keeps the anchor's host time: when the anchor lies in the past (the seek or
// the loading took a while) the player starts at once at the item time that belongs to
// the present moment, so the delay never shifts the picture against the DAW.
void VideoPlayerLane::applyPlaybackStart(PlaybackStart start) {
    m_pendingPlaybackStart.reset();
    m_playingFrom = start;
    const uint64_t now = m_now();
    const uint64_t elapsed =
        now >= start.anchorHostTimeNanoseconds ? now - start.anchorHostTimeNanoseconds : 0;
    const uint64_t hostTime = now - elapsed;
    m_player->setRate(1.0, start.anchorTime, hostTime);
    log([&] {
        return LogLine("the movie player host-clock play")
            .field("rate", "1.0")
            .field("muted", flagText(m_player->isMuted()))
            .field("anchor_item", start.anchorTime.text())
            .field("anchor_host",
                   MediaTime(static_cast<int64_t>(hostTime), kNanosecondsPerSecond).text())
            .field("seek_elapsed_ms",
                   NumberText::fixed(static_cast<double>(elapsed) / 1'000'000.0, 3));
    });
}

void VideoPlayerLane::pauseAndCancelPendingSeeks(const QString& reason) {
    m_pendingPlaybackStart.reset();
    m_player->pause();
    m_audioPlaybackContext = VideoAudioPlaybackContext::silent;
    applyAudioPipeline();
    invalidateSeeks();
    log([&] { return LogLine("the movie player pause").field("reason", reason); });
}

void VideoPlayerLane::silence() {
    invalidateSeeks();
    m_pendingPlaybackStart.reset();
    m_player->pause();
    m_audioPlaybackContext = VideoAudioPlaybackContext::silent;
    applyAudioPipeline();
}

// ---------------------------------------------------------------- picture

void VideoPlayerLane::installPictureFilter() {
    // The filter reads the processor for every frame, so one filter serves all later
    // values; the lock is held only while the three numbers are copied.
    std::shared_ptr<PictureAdjustmentProcessor> processor = m_pictureProcessor;
    m_player->setFrameFilter([processor](QImage& image) {
        const PictureAdjustments adjustments = processor->adjustments();
        PictureColorFilter::apply(image, {.brightness = adjustments.brightness,
                                          .contrast = adjustments.contrast,
                                          .saturation = adjustments.saturation});
    });
    m_hasPictureFilter = true;
}

void VideoPlayerLane::removePictureFilter() {
    if (!m_hasPictureFilter) {
        return;
    }
    m_player->setFrameFilter({});
    m_hasPictureFilter = false;
}

void VideoPlayerLane::setPictureAdjustments(const PictureAdjustments& adjustments,
                                            bool redrawsWhenPaused) {
    m_pictureAdjustments = adjustments;
    m_pictureProcessor->setAdjustments(adjustments);
    if (!m_player->hasItem()) {
        return;
    }
    const bool hadPictureFilter = m_hasPictureFilter;
    if (adjustments.isIdentity()) {
        removePictureFilter();
    } else if (!m_hasPictureFilter) {
        installPictureFilter();
    }
    // The paused frame was drawn with the old values: fetch it again. A frame that was
    // never filtered and stays unfiltered needs no new decoding.
    const bool pictureMayChange = hadPictureFilter || m_hasPictureFilter;
    if (redrawsWhenPaused && pictureMayChange && m_isSeekInFlight) {
        // A seek of the queue is on its way: a seek beside it would cut it short, and its landing
        // would never be reported. The landing may be drawn with the old values, so the park runs
        // once more after it, unless a newer request follows anyway (whatever the DAW names in
        // the meantime, the frame on its way among it); a play start follows an anchor at once,
        // with frames drawn anew.
        m_redrawsAfterLanding = !m_inFlightIsAnchor;
    } else if (redrawsWhenPaused && pictureMayChange && m_player->rate() == 0.0) {
        const MediaTime shown = m_player->currentTime();
        const std::optional<int64_t> frame = m_lastFrameAsked && m_lastFrameAsked->first == shown
                                                 ? std::optional<int64_t>(m_lastFrameAsked->second)
                                                 : std::nullopt;
        m_player->seekShowing(shown, pictureTime(shown, frame), [](bool) {});
    }
}
