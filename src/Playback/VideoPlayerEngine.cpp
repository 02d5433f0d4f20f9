/*
 * Drives up to three player lanes and turns their reports into one published state. A seek or a
 * play start first ends any sound playing ahead, then goes to the active lane, is repeated on the
 * compare lane where there is one, and ends by reading the mute flag again. Lanes change role by
 * swapping the owning pointers, so a lane's role is looked up when its report arrives. m_laneAhead
 * owns nothing and must be cleared before its lane is released. The setters of published values
 * emit only on a change.
 */
#include "Playback/VideoPlayerEngine.h"

#include "Diagnostics/LogLine.h"
#include "Platform/FlagText.h"
#include "Platform/Movie/FFmpegMoviePlayer.h"
#include "Platform/NumberText.h"
#include "Platform/UuidText.h"
#include "Playback/VideoPlayerLane.h"

#include <QFileInfo>
#include <QPointer>

namespace {

// The log lines built here name a movie by its file name alone, without its directory.
QString fileName(const QString& path) {
    return QFileInfo(path).fileName();
}

} // namespace

// Ends with a lane in the active role. No later step empties m_activeLane, so the other methods
// use it without a check; the standby and compare lanes are made on demand and must be tested.
VideoPlayerEngine::VideoPlayerEngine(PlayerFactory makePlayer, HostClock::NowFunction now,
                                     QObject* parent)
    : QObject(parent)
    , m_makePlayer(std::move(makePlayer))
    , m_now(std::move(now)) {
    if (!m_makePlayer) {
        // The clock is taken from m_now because the parameter has already been moved from by then.
        // Players and lanes so run on copies of the same clock function.
        m_makePlayer = [now = m_now] { return std::make_unique<FFmpegMoviePlayer>(now); };
    }
    m_activeLane = makeLane();
    configureCallbacks(*m_activeLane);
}

VideoPlayerEngine::~VideoPlayerEngine() = default;

// Callbacks are not installed here: the caller first stores the lane under its role and then
// passes it to configureCallbacks.
std::unique_ptr<VideoPlayerLane> VideoPlayerEngine::makeLane() {
    return std::make_unique<VideoPlayerLane>(m_makePlayer(), m_now);
}

// Runs once for each new lane. The callbacks compare their lane with m_activeLane at the moment of
// the report, so after a swap the new active lane is heard and the old one ignored without
// installing anything again.
void VideoPlayerEngine::configureCallbacks(VideoPlayerLane& lane) {
    lane.setDiagnosticLog(m_diagnosticLog);
    QPointer<VideoPlayerEngine> engine(this);
    QPointer<VideoPlayerLane> weakLane(&lane);
    lane.setOnSeekCompleted([engine, weakLane](bool finished, int64_t frame,
                                               double latencyMilliseconds) {
        // A seek that did not finish changes nothing: frame and latency both stay those of the
        // last finished one.
        if (!engine || !weakLane || engine->m_activeLane.get() != weakLane.data() || !finished) {
            return;
        }
        engine->setLastCompletedFrame(frame);
        engine->setSeekLatencyMilliseconds(latencyMilliseconds);
    });
    lane.setOnAudioTracksChanged([engine, weakLane](int count, bool enabled) {
        if (!engine || !weakLane || engine->m_activeLane.get() != weakLane.data()) {
            return;
        }
        engine->setAudioTrackState(count, enabled);
        engine->refreshMuteFlag();
    });
    // Unlike the two reports above, this one counts from a lane in any role, because the flag is
    // worked out over all lanes.
    connect(&lane.player(), &MoviePlayer::soundUnavailableChanged, this,
            &VideoPlayerEngine::refreshSoundUnavailable);
}

// Existing lanes get the log here; a lane made later takes it from m_diagnosticLog in
// configureCallbacks.
void VideoPlayerEngine::setDiagnosticLog(DiagnosticLog log) {
    m_diagnosticLog = std::move(log);
    m_activeLane->setDiagnosticLog(m_diagnosticLog);
    if (m_standbyLane) {
        m_standbyLane->setDiagnosticLog(m_diagnosticLog);
    }
    if (m_compareLane) {
        m_compareLane->setDiagnosticLog(m_diagnosticLog);
    }
}

// ---------------------------------------------------------------- published state

void VideoPlayerEngine::setBoundaryStatus(const std::optional<QString>& status) {
    // Equal values end here, so the operations that clear the status each time emit nothing when
    // it is already empty.
    if (m_boundaryStatus == status) {
        return;
    }
    m_boundaryStatus = status;
    emit boundaryStatusChanged(m_boundaryStatus);
}

void VideoPlayerEngine::setLastCompletedFrame(const std::optional<int64_t>& frame) {
    if (m_lastCompletedFrame == frame) {
        return;
    }
    m_lastCompletedFrame = frame;
    emit lastCompletedFrameChanged(m_lastCompletedFrame);
}

void VideoPlayerEngine::setSeekLatencyMilliseconds(const std::optional<double>& latency) {
    if (m_seekLatencyMilliseconds == latency) {
        return;
    }
    m_seekLatencyMilliseconds = latency;
    emit seekLatencyMillisecondsChanged(m_seekLatencyMilliseconds);
}

// Each value is stored and announced on its own. Going from 2 enabled tracks to 2 disabled ones
// emits only areAudioTracksEnabledChanged. When both change, the count is announced while the
// enabled flag still has its old value.
void VideoPlayerEngine::setAudioTrackState(int count, bool enabled) {
    if (m_audioTrackCount != count) {
        m_audioTrackCount = count;
        emit audioTrackCountChanged(count);
    }
    if (m_areAudioTracksEnabled != enabled) {
        m_areAudioTracksEnabled = enabled;
        emit areAudioTracksEnabledChanged(enabled);
    }
}

// A lane reports its tracks before it writes the player's mute flag, so the flag is
// read again at the end of every engine operation that can change it.
void VideoPlayerEngine::refreshMuteFlag() {
    const bool muted = m_activeLane->player().isMuted();
    if (m_isAudioOutputMuted == muted) {
        return;
    }
    m_isAudioOutputMuted = muted;
    emit isAudioOutputMutedChanged(muted);
}

void VideoPlayerEngine::refreshSoundUnavailable() {
    // Said only while the movie's sound is on: with it off, nothing is missed.
    bool unavailable = false;
    // A role without a lane comes in as a null pointer and is passed over; one lane without sound
    // is enough to set the flag.
    for (const VideoPlayerLane* lane :
         {m_activeLane.get(), m_standbyLane.get(), m_compareLane.get()}) {
        unavailable = unavailable || (lane && lane->player().isSoundUnavailable());
    }
    unavailable = unavailable && m_audioSettings.isEnabled;
    if (m_isSoundUnavailable == unavailable) {
        return;
    }
    m_isSoundUnavailable = unavailable;
    emit isSoundUnavailableChanged(unavailable);
}

void VideoPlayerEngine::bumpSurfaceGeneration() {
    ++m_surfaceGeneration;
    emit surfaceGenerationChanged(m_surfaceGeneration);
}

MoviePlayer& VideoPlayerEngine::player() const {
    return m_activeLane->player();
}

MoviePlayer* VideoPlayerEngine::standbyPlayer() const {
    return m_standbyLane ? &m_standbyLane->player() : nullptr;
}

MoviePlayer* VideoPlayerEngine::comparePlayer() const {
    return m_compareLane ? &m_compareLane->player() : nullptr;
}

MediaTime VideoPlayerEngine::playerCurrentTime() const {
    return m_activeLane->player().currentTime();
}

MediaTime VideoPlayerEngine::playerTimeAtHostTime(uint64_t hostTimeNanoseconds) const {
    return m_activeLane->player().pictureTimeAtHostTime(hostTimeNanoseconds);
}

// The compare lane is left out on purpose: it carries a version's identifier instead of a slot's,
// and it must not be picked to play sound ahead.
VideoPlayerLane* VideoPlayerEngine::laneHolding(const QUuid& itemID) const {
    if (m_standbyLane && m_standbyLane->itemID() == itemID) {
        return m_standbyLane.get();
    }
    if (m_activeLane->itemID() == itemID) {
        return m_activeLane.get();
    }
    return nullptr;
}

// Every lane but the active one reads as standby, so this fits only lanes that come from
// laneHolding or m_laneAhead.
QString VideoPlayerEngine::roleOf(const VideoPlayerLane& lane) const {
    return &lane == m_activeLane.get() ? QStringLiteral("active") : QStringLiteral("standby");
}

// Gives the item time at which the item's sound begins, if that lies before item time zero: a
// start at -0.5 s is returned as it is, a start at 0 or later gives none. None also results while
// the sound is off, muted or at volume 0, when neither lane holds the item, and while its player
// is not ready.
std::optional<MediaTime> VideoPlayerEngine::soundAheadOf(const QUuid& itemID) const {
    const bool audible =
        m_audioSettings.isEnabled && !m_audioSettings.isMuted && m_audioSettings.volume > 0.0;
    const VideoPlayerLane* lane = laneHolding(itemID);
    if (!audible || !lane) {
        return std::nullopt;
    }
    const MoviePlayer& player = lane->player();
    if (!player.hasItem() || player.status() != MoviePlayer::Status::readyToPlay) {
        return std::nullopt;
    }
    const MediaTime start = player.soundStart();
    // Tested for a numeric value first, so that only a real time is compared with zero.
    if (!start.isNumeric() || MediaTime::compare(start, MediaTime::zero()) >= 0) {
        return std::nullopt;
    }
    return start;
}

// At most one lane plays ahead. Another lane that does so is stopped first, even when no lane
// holds `itemID`; the same lane is not stopped but started again from the new anchor.
void VideoPlayerEngine::playAhead(const QUuid& itemID, MediaTime anchorTime,
                                  uint64_t anchorHostTimeNanoseconds) {
    VideoPlayerLane* lane = laneHolding(itemID);
    if (m_laneAhead && m_laneAhead != lane) {
        stopPlayingAhead();
    }
    if (!lane || !lane->player().hasItem()) {
        return;
    }
    m_laneAhead = lane;
    lane->startPlayback(anchorTime, anchorHostTimeNanoseconds);
    refreshMuteFlag();
    // The line is built inside the lambda, so none of this formatting runs while no log is set.
    log([&] {
        return LogLine("lane plays ahead")
            .field("lane", roleOf(*lane))
            .field("id", uuidText(itemID))
            .field("anchor_item", anchorTime.text())
            .field("anchor_host_ns", anchorHostTimeNanoseconds);
    });
}

// Does nothing without a lane ahead, so callers need no check of their own. Otherwise the lane is
// silenced and set back to item time zero, which is why callers run it before their own seek or
// start.
void VideoPlayerEngine::stopPlayingAhead() {
    if (!m_laneAhead) {
        return;
    }
    VideoPlayerLane& lane = *m_laneAhead;
    // Cleared before the lane is touched, so a report made during the calls below already finds no
    // lane ahead.
    m_laneAhead = nullptr;
    lane.silence();
    const std::optional<FrameRate>& rate = lane.frameRate();
    // With a known rate the frame at time zero is named as well; without one the lane gets the
    // time alone.
    lane.prepareQuietly(MediaTime::zero(),
                        rate ? rate->frameIndex(MediaTime::zero()) : std::nullopt);
    refreshMuteFlag();
    log([&] { return LogLine("lane ahead stopped").field("lane", roleOf(lane)); });
}

bool VideoPlayerEngine::isPlayingFrom(MediaTime anchorTime,
                                      uint64_t anchorHostTimeNanoseconds) const {
    return m_activeLane->isPlayingFrom(anchorTime, anchorHostTimeNanoseconds);
}

// ---------------------------------------------------------------- lanes

void VideoPlayerEngine::makeStandbyLane() {
    m_standbyLane = makeLane();
    configureCallbacks(*m_standbyLane);
    m_standbyLane->setAudioSettings(m_audioSettings);
    m_standbyLane->setPictureAdjustments(m_pictureAdjustments, false);
    bumpSurfaceGeneration();
}

void VideoPlayerEngine::makeCompareLane() {
    m_compareLane = makeLane();
    configureCallbacks(*m_compareLane);
    // standard() has isEnabled false, so this lane starts without sound whatever m_audioSettings
    // holds.
    m_compareLane->setAudioSettings(VideoAudioSettings::standard());
    m_compareLane->setPictureAdjustments(m_pictureAdjustments, false);
    bumpSurfaceGeneration();
}

// Tries three ways in order: the active lane already holds the item, the standby lane holds it and
// changes roles, or the active lane loads it. The first two return true. A load returns false and
// clears the frame and latency, which belonged to the former movie.
bool VideoPlayerEngine::activate(const QUuid& itemID, const QString& path,
                                 const std::optional<FrameRate>& movieRate) {
    // The compare lane belongs to one slot. Activating that same slot again keeps it; any other
    // slot gives it up.
    if (m_compareArming && m_compareArming->slotID != itemID) {
        releaseCompare();
    }
    // Only the lane that becomes the item's active one goes on playing ahead, now as the item's
    // playback: two movies are never heard at once.
    const bool activeHolds = m_activeLane->holds(itemID, path);
    VideoPlayerLane* goesOn =
        activeHolds
            ? m_activeLane.get()
            : (m_standbyLane && m_standbyLane->holds(itemID, path) ? m_standbyLane.get() : nullptr);
    if (m_laneAhead && m_laneAhead != goesOn) {
        stopPlayingAhead();
    }
    if (activeHolds) {
        // Only the mark is removed, the lane is not stopped: sound that began ahead runs on, and a
        // later stopPlayingAhead no longer sets this lane back to zero.
        m_laneAhead = nullptr;
        m_activeLane->setFrameRate(movieRate);
        setBoundaryStatus(std::nullopt);
        return true;
    }
    if (m_standbyLane && m_standbyLane->holds(itemID, path)) {
        m_standbyLane->setFrameRate(movieRate);
        swapWithStandby();
        setBoundaryStatus(std::nullopt);
        log([&] {
            return LogLine("timeline item activated")
                .field("id", uuidText(itemID))
                .field("source", "standby");
        });
        return true;
    }
    // No lane is marked as playing ahead here: goesOn was null, so stopPlayingAhead has already
    // run if there was one. The load therefore never replaces the movie of a lane still counted as
    // ahead.
    m_activeLane->load(path, itemID, movieRate);
    setBoundaryStatus(std::nullopt);
    setLastCompletedFrame(std::nullopt);
    setSeekLatencyMilliseconds(std::nullopt);
    log([&] {
        return LogLine("timeline item activated")
            .field("id", uuidText(itemID))
            .field("source", "load");
    });
    return false;
}

// The old active lane keeps its item, paused and silent, in the standby role: going
// back across the boundary is a hand-over too.
void VideoPlayerEngine::swapWithStandby() {
    if (!m_standbyLane) {
        return;
    }
    // Must come before the swap, while m_activeLane still names the lane that hands over.
    m_activeLane->pauseAndCancelPendingSeeks(QStringLiteral("handed-over-to-standby"));
    std::swap(m_activeLane, m_standbyLane);
    // A lane that played ahead goes on as the active one.
    m_laneAhead = nullptr;
    m_activeLane->setAudioSettings(m_audioSettings);
    m_activeLane->setPictureAdjustments(m_pictureAdjustments, false);
    // Raised only after the swap, so a listener that reads player() and standbyPlayer() on the
    // signal gets the new pair.
    bumpSurfaceGeneration();
    refreshMuteFlag();
}

// May be called repeatedly: for the same item and file nothing is loaded again, the lane only
// takes the rate and is placed at `at`. Without an item or path, or when the active lane already
// holds the item, a standby lane has no use and is released.
void VideoPlayerEngine::prepareStandby(const std::optional<QUuid>& itemID,
                                       const std::optional<QString>& path, MediaTime at,
                                       const std::optional<FrameRate>& movieRate) {
    if (!itemID || !path) {
        releaseStandby();
        return;
    }
    if (m_activeLane->itemID() == itemID) {
        releaseStandby();
        return;
    }
    // The standby lane is given another item or re-seeked: where it played ahead, it stops.
    if (m_laneAhead && m_laneAhead == m_standbyLane.get()) {
        stopPlayingAhead();
    }
    if (!m_standbyLane) {
        makeStandbyLane();
    }
    // Set apart from the load, so a lane that keeps its movie still takes over a changed rate.
    m_standbyLane->setFrameRate(movieRate);
    if (!m_standbyLane->holds(itemID, *path)) {
        m_standbyLane->load(*path, itemID, movieRate);
        log([&] {
            return LogLine("standby prepared")
                .field("id", uuidText(*itemID))
                .field("file", fileName(*path));
        });
    }
    // Where the item will be needed names a frame of its movie, as a park there would: the
    // picture the hand-over shows is the one a park there shows.
    m_standbyLane->prepareQuietly(at, movieRate ? movieRate->frameIndex(at) : std::nullopt);
}

void VideoPlayerEngine::releaseStandby() {
    if (!m_standbyLane) {
        return;
    }
    // The lane is about to be destroyed, and m_laneAhead would be left pointing at it.
    if (m_laneAhead == m_standbyLane.get()) {
        m_laneAhead = nullptr;
    }
    m_standbyLane->unload();
    m_standbyLane.reset();
    // Read after the reset, so the released lane no longer counts; if it alone lacked sound, the
    // flag falls back to false.
    refreshSoundUnavailable();
    log([] { return QStringLiteral("standby released"); });
}

// ---------------------------------------------------------------- positioning and playback

void VideoPlayerEngine::seekExactly(MediaTime to, int64_t frame, bool allowsScrubAudio) {
    // First, because stopping sets the lane ahead back to time zero. If that is the active lane,
    // doing it after the seek would undo the seek.
    stopPlayingAhead();
    setBoundaryStatus(std::nullopt);
    m_activeLane->seekExactly(to, frame, allowsScrubAudio);
    if (m_compareLane) {
        // False whatever the caller allows, since the compare lane must stay silent while
        // scrubbing too.
        m_compareLane->seekExactly(to, frame, false);
    }
    refreshMuteFlag();
}

void VideoPlayerEngine::seekForPlaybackAnchor(MediaTime to, int64_t frame,
                                              AnchorCompletion completion) {
    stopPlayingAhead();
    setBoundaryStatus(std::nullopt);
    // The completion goes to the active lane alone, so the caller is answered for that lane only.
    // The compare lane gets an empty one below, and its result is dropped.
    m_activeLane->seekForPlaybackAnchor(to, frame, std::move(completion));
    if (m_compareLane && m_compareLane->player().hasItem()) {
        m_compareLane->seekForPlaybackAnchor(to, frame, [](bool, double, MediaTime) {});
    }
    refreshMuteFlag();
}

// Both lanes map the same item time to the same host moment, so the compare version
// stays frame for frame beside the active one.
void VideoPlayerEngine::startPlayback(MediaTime anchorTime, uint64_t anchorHostTimeNanoseconds) {
    stopPlayingAhead();
    setBoundaryStatus(std::nullopt);
    m_activeLane->startPlayback(anchorTime, anchorHostTimeNanoseconds);
    if (m_compareLane) {
        m_compareLane->startPlayback(anchorTime, anchorHostTimeNanoseconds);
    }
    refreshMuteFlag();
}

// Unlike a seek or a play start, a pause leaves the boundary status as it is.
void VideoPlayerEngine::pauseAndCancelPendingSeeks(const QString& reason) {
    stopPlayingAhead();
    m_activeLane->pauseAndCancelPendingSeeks(reason);
    if (m_compareLane) {
        m_compareLane->pauseAndCancelPendingSeeks(reason);
    }
    refreshMuteFlag();
}

// An active lane that plays its item's sound ahead is the one sound the DAW's place outside the
// pictures asks for; the sync controller stops it where it does not.
void VideoPlayerEngine::silenceActive() {
    if (m_laneAhead != m_activeLane.get()) {
        m_activeLane->silence();
    }
    if (m_compareLane) {
        m_compareLane->silence();
    }
    refreshMuteFlag();
}

// ---------------------------------------------------------------- compare lane

void VideoPlayerEngine::armCompare(const std::optional<QUuid>& versionID,
                                   const std::optional<QString>& path,
                                   const std::optional<QUuid>& inSlot,
                                   const std::optional<QUuid>& against, MediaTime at,
                                   std::optional<int64_t> frame,
                                   const std::optional<FrameRate>& movieRate) {
    // The order of the tests matters: versionID and against are dereferenced only after both are
    // known to hold a value. A slot whose active player has no item also ends in a release, as
    // there is nothing to compare with.
    if (!versionID || !path || !inSlot || !against || *versionID == *against ||
        m_activeLane->itemID() != inSlot || !m_activeLane->player().hasItem()) {
        releaseCompare();
        return;
    }
    if (!m_compareLane) {
        makeCompareLane();
    }
    // As with the standby lane, a movie that is kept still gets a changed rate.
    m_compareLane->setFrameRate(movieRate);
    if (!m_compareLane->holds(versionID, *path)) {
        m_compareLane->load(*path, versionID, movieRate);
        log([&] {
            return LogLine("compare armed")
                .field("slot", uuidText(*inSlot))
                .field("version", uuidText(*versionID))
                .field("file", fileName(*path));
        });
    }
    // Renewed even when the movie is kept, because the same version may now stand against another
    // active version.
    m_compareArming = CompareArming{*inSlot, *against, *versionID};
    m_compareLane->prepareQuietly(at, frame);
}

bool VideoPlayerEngine::isCompareArmed(const QUuid& versionID, const QString& path,
                                       const QUuid& inSlot, const QUuid& against,
                                       const std::optional<FrameRate>& movieRate) const {
    // The arming record holds identifiers only, so file and rate are asked of the lane itself. An
    // empty record equals no arming and gives false.
    return m_compareLane && m_compareArming == CompareArming{inSlot, against, versionID} &&
           m_compareLane->holds(versionID, path) && m_compareLane->frameRate() == movieRate &&
           m_activeLane->itemID() == inSlot && m_activeLane->player().hasItem();
}

bool VideoPlayerEngine::swapWithCompare() {
    if (!m_compareLane || !m_compareArming || !m_compareLane->player().hasItem()) {
        return false;
    }
    // After the swap this lane would be the compare lane, which must neither sound nor be marked
    // as ahead. A standby lane playing ahead is not part of the exchange and goes on.
    if (m_laneAhead == m_activeLane.get()) {
        stopPlayingAhead();
    }
    std::swap(m_activeLane, m_compareLane);
    // A copy, because m_compareArming is overwritten below while its old values are still needed.
    const CompareArming arming = *m_compareArming;
    // Identifiers follow the roles, not the lanes. With version A active and B in compare, B's
    // lane takes the slot's identifier and A's lane takes A's. The arming then reads active B,
    // compare A, so a second call leads back to the start.
    m_activeLane->setItemID(arming.slotID);
    m_compareLane->setItemID(arming.activeVersionID);
    m_compareArming = CompareArming{arming.slotID, arming.compareVersionID, arming.activeVersionID};
    // The lane that leaves the compare role had its sound off and needs the current settings; the
    // one that enters it is switched off in turn.
    m_activeLane->setAudioSettings(m_audioSettings);
    m_compareLane->setAudioSettings(VideoAudioSettings::standard());
    m_activeLane->setPictureAdjustments(m_pictureAdjustments, true);
    m_compareLane->setPictureAdjustments(m_pictureAdjustments, false);
    bumpSurfaceGeneration();
    refreshMuteFlag();
    log([&] {
        return LogLine("compare swapped")
            .field("slot", uuidText(arming.slotID))
            .field("now_active", uuidText(m_compareArming->activeVersionID))
            .field("now_compare", uuidText(m_compareArming->compareVersionID));
    });
    return true;
}

void VideoPlayerEngine::releaseCompare() {
    if (!m_compareLane) {
        return;
    }
    m_compareLane->unload();
    m_compareLane.reset();
    refreshSoundUnavailable();
    // Lane and arming go together: armCompare sets the record only once a lane exists, so the
    // early return above leaves no stale record behind.
    m_compareArming.reset();
    // Comes after the reset, so comparePlayer() already gives null to a listener of the signal.
    bumpSurfaceGeneration();
    log([] { return QStringLiteral("compare released"); });
}

// ---------------------------------------------------------------- whole engine

void VideoPlayerEngine::unload() {
    releaseCompare();
    releaseStandby();
    // The active lane may be the one ahead. Setting it back to zero would be wasted work, as it is
    // emptied next, so only the mark is cleared. The lane itself stays, ready for the next load.
    m_laneAhead = nullptr;
    m_activeLane->unload();
    setBoundaryStatus(std::nullopt);
    setLastCompletedFrame(std::nullopt);
    setSeekLatencyMilliseconds(std::nullopt);
    setAudioTrackState(0, false);
    // releaseCompare has raised the count as well if there was a compare lane, so one unload can
    // raise it by two.
    bumpSurfaceGeneration();
}

void VideoPlayerEngine::setAudioSettings(const VideoAudioSettings& settings) {
    // Kept for lanes made later and for lanes that change into the active role.
    m_audioSettings = settings;
    m_activeLane->setAudioSettings(settings);
    if (m_standbyLane) {
        m_standbyLane->setAudioSettings(settings);
    }
    if (m_compareLane) {
        // The new settings are not passed on here: the compare lane keeps its sound off even when
        // sound is switched on.
        m_compareLane->setAudioSettings(VideoAudioSettings::standard());
    }
    refreshMuteFlag();
    // The flag also depends on isEnabled, so switching the sound off clears it without a report
    // from any lane.
    refreshSoundUnavailable();
    log([&] {
        return LogLine("video audio")
            .field("enabled", flagText(settings.isEnabled))
            .field("mute", flagText(settings.isMuted))
            .field("volume", NumberText::fixed(settings.volume, 2))
            .field("scrub", flagText(settings.playsDuringScrub));
    });
}

// Kept first, as new lanes and role changes read m_pictureAdjustments. Only the active lane gets
// true as the second argument, here and in swapWithCompare; new lanes, the other roles and the
// hand-over from standby pass false.
void VideoPlayerEngine::setPictureAdjustments(const PictureAdjustments& adjustments) {
    m_pictureAdjustments = adjustments;
    m_activeLane->setPictureAdjustments(adjustments, true);
    if (m_standbyLane) {
        m_standbyLane->setPictureAdjustments(adjustments, false);
    }
    if (m_compareLane) {
        m_compareLane->setPictureAdjustments(adjustments, false);
    }
    log([&] {
        return LogLine("picture controls")
            .field("brightness", NumberText::fixed(adjustments.brightness, 3))
            .field("contrast", NumberText::fixed(adjustments.contrast, 3))
            .field("saturation", NumberText::fixed(adjustments.saturation, 3))
            .field("pipeline", adjustments.isIdentity() ? "direct" : "picture-filter");
    });
}
