#pragma once

#include "Media/MediaInfo.h"
#include "Platform/CancellationToken.h"
#include "Waveform/WaveformCache.h"
#include "Waveform/WaveformModels.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <memory>
#include <optional>

class WaveformFeatureController;

// Obtains the analysis of one picture version for the controller: picks the movie's audio
// track, looks the analysis up in the disk cache, analyses the audio on a miss, stores the new
// analysis and hands it over. It lives on the main thread; discovery runs on the shared pool,
// cache work on the cache's worker and the analysis on the low-priority pool, and each outcome
// comes back as a queued call.
//
// A run may be overtaken at any point (its version left, the feature was turned off, a newer
// run of the version started). It is current while the controller's run number for its
// version is still its own and its token is not cancelled; every time it comes back it tests
// that again and quietly drops what it has when it is not.
class WaveformAnalysisRun : public QObject {
    Q_OBJECT

public:
    // Does nothing until start(); a child of the controller, so it goes when the controller
    // goes and then never runs a step.
    WaveformAnalysisRun(WaveformFeatureController& controller, const QUuid& versionID,
                        const MediaInfo& mediaInfo, const AudioSourcePolicy& policy,
                        uint64_t generation, CancellationToken cancellation);

    // Queues the first step on the main thread's event loop and returns.
    void start();

    // What ended a step other than success, as the failure handling tells them apart.
    struct Failure {
        enum class Kind { cancelled, noAudioTrack, other };
        Kind kind = Kind::other;
        QString description;
    };

private:
    void discover();
    void didDiscover(const AudioTrackDescriptor& source);
    void didLoad(std::optional<WaveformAnalysisData> cached);
    void didAnalyze(std::shared_ptr<const WaveformAnalysisData> analysis);
    void didStore(const WaveformCache::StoreResult& stored,
                  std::shared_ptr<const WaveformAnalysisData> analysis);
    void fail(const Failure& failure);
    // Every way out after the first step ends here.
    void finish();

    bool isCurrent() const;
    QString shortKey() const;

    QPointer<WaveformFeatureController> m_controller;
    QUuid m_versionID;
    MediaInfo m_mediaInfo;
    AudioSourcePolicy m_policy;
    uint64_t m_generation = 0;
    CancellationToken m_cancellation;
    std::optional<WaveformCacheFingerprint> m_fingerprint;
    std::optional<AudioTrackDescriptor> m_source;
    uint64_t m_analysisStartNanoseconds = 0;
};
