#pragma once

#include "Platform/HostClock.h"
#include "Playback/PlaybackEngineInterface.h"

#include <QHash>
#include <QStringList>
#include <optional>

// A scripted picture engine for tests of the code that drives it. It keeps just
// enough lane state to answer as the real engine does (which item the active and
// the standby lane hold, paused or playing from an anchor on the injected clock)
// and records every call in calls() as one short text:
//   "activate <ID> <file>"                 "prepareStandby <ID|none> <file|none> <time>"
//   "seekExactly <time> frame=<n> scrub=<bool>"
//   "seekForPlaybackAnchor <time> frame=<n>" "startPlayback <time> host=<ns>"
//   "pause <reason>"  "silenceActive"  "boundaryStatus <text|none>"  "lastCompletedFrame <n|none>"
//   "playAhead <ID> <time> host=<ns>"  "stopPlayingAhead"
// IDs are upper-case UUIDs without braces, files the last path component, times "value/timescale".
//
// Anchor seeks complete only when the test calls completeAnchorSeek(). A newer anchor
// seek drops the older one's completion, as the lanes do; a pause, seek or activation
// in between does not, so the test can play a completion that was already on its way
// when the controller moved on.
class FakePlaybackEngine : public PlaybackEngineInterface {
public:
    explicit FakePlaybackEngine(HostClock::NowFunction now);

    // --- driven by the test ---
    // Completes the latest anchor seek; false when there is none. A finished seek lands
    // on its requested time.
    bool completeAnchorSeek(bool finished = true, double latencyMilliseconds = 12.5);
    bool hasPendingAnchorSeek() const { return m_anchorSeek.has_value(); }
    // Empties the active lane, as a file that cannot be opened leaves it.
    void dropActiveItem() { m_activeItem.reset(); }
    // Added to the playing clock's time: the picture running ahead (positive) or behind.
    void setPlayerTimeOffset(MediaTime offset) { m_offset = offset; }
    // Where the sound of the item begins, once a lane holds it: before 0 it is played ahead
    // (soundAheadOf). None at first.
    void setSoundStart(const QUuid& itemID, MediaTime start) { m_soundStarts[itemID] = start; }
    // Which lane plays its item's sound ahead of the item, if one does.
    bool standbyPlaysAhead() const { return m_standbyPlaysAhead; }
    bool activePlaysAhead() const { return m_activePlaysAhead; }

    const QStringList& calls() const { return m_calls; }
    void clearCalls() { m_calls.clear(); }
    std::optional<QUuid> activeItem() const { return m_activeItem; }
    std::optional<QUuid> standbyItem() const { return m_standbyItem; }
    // The movie rates the last activation and standby request named.
    std::optional<FrameRate> activeMovieRate() const { return m_activeMovieRate; }
    std::optional<FrameRate> standbyMovieRate() const { return m_standbyMovieRate; }
    bool isPlaying() const { return m_playing; }

    // --- PlaybackEngineInterface ---
    bool activate(const QUuid& itemID, const QString& path,
                  const std::optional<FrameRate>& movieRate) override;
    void prepareStandby(const std::optional<QUuid>& itemID, const std::optional<QString>& path,
                        MediaTime at, const std::optional<FrameRate>& movieRate) override;
    void seekExactly(MediaTime to, int64_t frame, bool allowsScrubAudio) override;
    void seekForPlaybackAnchor(MediaTime to, int64_t frame, AnchorCompletion completion) override;
    void startPlayback(MediaTime anchorTime, uint64_t anchorHostTimeNanoseconds) override;
    void pauseAndCancelPendingSeeks(const QString& reason) override;
    void silenceActive() override;
    std::optional<QString> boundaryStatus() const override { return m_boundaryStatus; }
    void setBoundaryStatus(const std::optional<QString>& status) override;
    std::optional<int64_t> lastCompletedFrame() const override { return m_lastCompletedFrame; }
    void setLastCompletedFrame(const std::optional<int64_t>& frame) override;
    MediaTime playerCurrentTime() const override;
    MediaTime playerTimeAtHostTime(uint64_t hostTimeNanoseconds) const override;
    std::optional<MediaTime> soundAheadOf(const QUuid& itemID) const override;
    void playAhead(const QUuid& itemID, MediaTime anchorTime,
                   uint64_t anchorHostTimeNanoseconds) override;
    void stopPlayingAhead() override;
    bool isPlayingFrom(MediaTime anchorTime, uint64_t anchorHostTimeNanoseconds) const override;

private:
    struct AnchorSeek {
        MediaTime time;
        int64_t frame = 0;
        AnchorCompletion completion;
    };

    void pauseHere();

    HostClock::NowFunction m_now;
    QStringList m_calls;
    std::optional<QUuid> m_activeItem;
    std::optional<QString> m_activePath;
    std::optional<QUuid> m_standbyItem;
    std::optional<QString> m_standbyPath;
    std::optional<FrameRate> m_activeMovieRate;
    std::optional<FrameRate> m_standbyMovieRate;
    std::optional<AnchorSeek> m_anchorSeek;
    bool m_playing = false;
    MediaTime m_pausedTime = MediaTime::zero();
    MediaTime m_anchorTime;
    uint64_t m_anchorHostTimeNanoseconds = 0;
    MediaTime m_offset = MediaTime::zero();
    std::optional<QString> m_boundaryStatus;
    std::optional<int64_t> m_lastCompletedFrame;
    QHash<QUuid, MediaTime> m_soundStarts;
    // The standby lane plays ahead from this anchor; the active lane plays ahead from its own.
    bool m_standbyPlaysAhead = false;
    bool m_activePlaysAhead = false;
    MediaTime m_standbyAnchorTime;
    uint64_t m_standbyAnchorHostTimeNanoseconds = 0;
};
