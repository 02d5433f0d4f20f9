/*
 * Takes one media version from finding its audio track to a published waveform, as a chain of
 * asynchronous steps. Discovery yields a cache key; a cache hit is published at once, while a miss
 * leads to analysis, a cache write and then publication. Each step hands its future to
 * whenFinished, which resumes the run on its own thread. Results and failures reach the
 * controller's state only while the run's generation is current and its token is not cancelled. A
 * run ends by scheduling its own deletion, after asking a controller that still exists to drop its
 * task.
 */
#include "Waveform/WaveformAnalysisRun.h"

#include "Platform/HostClock.h"
#include "Platform/NumberText.h"
#include "Waveform/AudioWaveformAnalyzer.h"
#include "Waveform/WaveformFeatureController.h"

#include <QCoreApplication>
#include <QFutureWatcher>
#include <algorithm>
#include <utility>

namespace {

// Brings a future's outcome back to the owner's thread as a queued call. A watcher belongs to
// the owner, so an owner that is gone hears nothing. A future that ended without a result (its
// work was dropped) counts as cancelled.
template <class T, class Handler, class Dropped>
void whenFinished(QObject* owner, QFuture<T> future, Handler handler, Dropped dropped) {
    auto* watcher = new QFutureWatcher<T>(owner);
    QObject::connect(
        watcher, &QFutureWatcherBase::finished, owner,
        [watcher, handler = std::move(handler), dropped = std::move(dropped)]() mutable {
            QFuture<T> finished = watcher->future();
            // Deletion waits for the event loop, so the watcher and this lambda, which belongs to
            // its connection, last until the handler has returned.
            watcher->deleteLater();
            if (finished.resultCount() == 0) {
                dropped();
                return;
            }
            // Moves the result out instead of copying it; the future holds nothing to read
            // afterwards.
            handler(finished.takeResult());
        });
    // Set after connecting, so that a future which has already finished is still reported.
    watcher->setFuture(std::move(future));
}

} // namespace

namespace {

// A missing audio track is kept apart from other errors because fail() shows it as a state of its
// own. A cancellation carries no text.
WaveformAnalysisRun::Failure failureOf(const AudioWaveformAnalyzer::Failure& failure) {
    using Failure = WaveformAnalysisRun::Failure;
    if (std::holds_alternative<AudioWaveformAnalyzer::Cancelled>(failure)) {
        return {Failure::Kind::cancelled, {}};
    }
    if (const auto* error = std::get_if<AudioWaveformAnalysisError>(&failure);
        error && error->kind == AudioWaveformAnalysisError::Kind::noAudioTrack) {
        return {Failure::Kind::noAudioTrack, error->description()};
    }
    return {Failure::Kind::other, AudioWaveformAnalyzer::description(failure)};
}

} // namespace

// The controller is the QObject parent, so deleting it deletes the run and with it the watchers
// whenFinished created.
WaveformAnalysisRun::WaveformAnalysisRun(WaveformFeatureController& controller,
                                         const QUuid& versionID, const MediaInfo& mediaInfo,
                                         const AudioSourcePolicy& policy, uint64_t generation,
                                         CancellationToken cancellation)
    : QObject(&controller)
    , m_controller(&controller)
    , m_versionID(versionID)
    , m_mediaInfo(mediaInfo)
    , m_policy(policy)
    , m_generation(generation)
    , m_cancellation(std::move(cancellation)) {}

// Queued, so that no step and no failure report happens inside the caller's own call.
void WaveformAnalysisRun::start() {
    QMetaObject::invokeMethod(this, &WaveformAnalysisRun::discover, Qt::QueuedConnection);
}

// The pointer is tested first because the generation is asked of the controller. A run made for
// generation 4 stops being current as soon as the controller answers 5 for this version.
bool WaveformAnalysisRun::isCurrent() const {
    return m_controller && m_controller->generation(m_versionID) == m_generation &&
           !m_cancellation.isCancelled();
}

// Shortened for log lines only, and empty until didDiscover() has set the fingerprint.
QString WaveformAnalysisRun::shortKey() const {
    return m_fingerprint ? m_fingerprint->stableKey().left(12) : QString();
}

void WaveformAnalysisRun::discover() {
    if (!m_controller) {
        deleteLater();
        return;
    }
    // Work dropped without a result takes the same way out as a cancellation, so the run still
    // ends.
    const auto dropped = [this] { fail({Failure::Kind::cancelled, {}}); };
    whenFinished(
        this, AudioWaveformAnalyzer::discoverSource(m_mediaInfo.url, m_policy),
        [this](std::expected<AudioTrackDescriptor, AudioWaveformAnalyzer::Failure> source) {
            if (!source) {
                fail(failureOf(source.error()));
                return;
            }
            didDiscover(*source);
        },
        dropped);
}

void WaveformAnalysisRun::didDiscover(const AudioTrackDescriptor& source) {
    if (!isCurrent()) {
        finish();
        return;
    }
    WaveformFeatureController& controller = *m_controller;
    if (controller.hasLog()) {
        controller.log(QStringLiteral("waveform audio track selected id=%1 sample_rate=%2 "
                                      "channels=%3")
                           .arg(QString::number(source.trackID),
                                NumberText::fixed(source.sampleRate, 0),
                                QString::number(source.channelCount)));
    }
    // The key is made from the file, the chosen track and the configuration, which is why the
    // cache can only be asked after discovery.
    auto fingerprint =
        WaveformCacheFingerprint::make(m_mediaInfo.url, source, controller.configuration());
    if (!fingerprint) {
        fail({Failure::Kind::other, fingerprint.error()});
        return;
    }
    // Both members have to be set before the load starts: later steps dereference them without a
    // check.
    m_source = source;
    m_fingerprint = *fingerprint;
    whenFinished(
        this, controller.cache().load(*m_fingerprint),
        [this](WaveformCache::LoadResult cached) { didLoad(std::move(cached)); },
        [this] {
            fail({Failure::Kind::cancelled, {}});
        });
}

void WaveformAnalysisRun::didLoad(std::optional<WaveformAnalysisData> cached) {
    if (!m_controller) {
        deleteLater();
        return;
    }
    WaveformFeatureController& controller = *m_controller;
    if (cached) {
        // A run that has been superseded drops the cached data and just finishes.
        if (isCurrent()) {
            if (controller.hasLog()) {
                controller.log(QStringLiteral("waveform cache hit key=") + shortKey());
            }
            controller.publishReady(
                std::make_shared<const WaveformAnalysisData>(std::move(*cached)), m_versionID);
        }
        finish();
        return;
    }
    if (controller.hasLog()) {
        controller.log(QStringLiteral("waveform cache miss key=") + shortKey());
        controller.log(QStringLiteral("waveform analysis started"));
    }
    // Taken after the cache lookup, so the logged duration covers neither discovery nor loading.
    m_analysisStartNanoseconds = HostClock::nowNanoseconds();

    // Reports come on the analysis thread. Each reaches the controller as its own queued call
    // through the application object, which outlives every controller; the weak pointer is read
    // only there, on the main thread.
    const QPointer<WaveformFeatureController> weakController(&controller);
    const QUuid versionID = m_versionID;
    const uint64_t generation = m_generation;
    // Captures values and a weak pointer but not `this`, since a report may come on the analysis
    // thread after the run is gone.
    auto progress = [weakController, versionID, generation](double fraction) {
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [weakController, versionID, generation, fraction] {
                // Compared when the call is delivered, not when it is posted: a report queued by
                // generation 3 is dropped if generation 4 has begun meanwhile.
                if (weakController && weakController->generation(versionID) == generation) {
                    weakController->setVersionState(versionID,
                                                    WaveformAnalysisState::analyzing(fraction));
                    weakController->publishState();
                }
            },
            Qt::QueuedConnection);
    };
    whenFinished(
        this,
        AudioWaveformAnalyzer::analyze(m_mediaInfo.url, m_mediaInfo.duration, *m_source,
                                       controller.configuration(), std::move(progress), {},
                                       m_cancellation),
        [this](std::expected<WaveformAnalysisData, AudioWaveformAnalyzer::Failure> analysis) {
            if (!analysis) {
                fail(failureOf(analysis.error()));
                return;
            }
            // Shared and const, so that the cache write and the later publication use the same
            // data without a copy.
            didAnalyze(std::make_shared<const WaveformAnalysisData>(std::move(*analysis)));
        },
        [this] {
            fail({Failure::Kind::cancelled, {}});
        });
}

// The analysis is stored first and published from didStore(). A run that is no longer current does
// neither.
void WaveformAnalysisRun::didAnalyze(std::shared_ptr<const WaveformAnalysisData> analysis) {
    if (!isCurrent()) {
        finish();
        return;
    }
    WaveformFeatureController& controller = *m_controller;
    if (controller.hasLog()) {
        const double elapsedSeconds =
            static_cast<double>(HostClock::nowNanoseconds() - m_analysisStartNanoseconds) / 1e9;
        // Counts the buckets that have both a minimum and a maximum, should the arrays differ in
        // length.
        const size_t buckets =
            std::min(analysis->amplitudeMin.size(), analysis->amplitudeMax.size());
        // Guards the division when there are no bands; 2400 bytes with 24 bands make 100 frames.
        const size_t spectralFrames =
            analysis->spectralBandCount < 1
                ? 0
                : analysis->spectralBands.size() / static_cast<size_t>(analysis->spectralBandCount);
        controller.log(QStringLiteral("waveform analysis duration_seconds=%1 amplitude_buckets=%2 "
                                      "spectral_frames=%3 color_frames=%4 color_rate=%5 bands=%6")
                           .arg(NumberText::fixed(elapsedSeconds, 3), QString::number(buckets),
                                QString::number(spectralFrames),
                                QString::number(analysis->spectralColors.size() / 3),
                                NumberText::fixed(analysis->spectralColorsPerSecond, 3),
                                QString::number(analysis->spectralBandCount)));
    }
    whenFinished(
        this, controller.cache().store(analysis, *m_fingerprint),
        [this, analysis](WaveformCache::StoreResult stored) { didStore(stored, analysis); },
        [this, analysis] {
            // A dropped write is turned into an ordinary store error, so didStore() can still
            // publish the analysis.
            didStore(std::unexpected(WaveformCacheError::fileSystem(
                         QStringLiteral("The cache was closed before the analysis was stored."))),
                     analysis);
        });
}

// The run is checked again before publishing because it may have been superseded during the write;
// the stored entry then stays in the cache unannounced.
void WaveformAnalysisRun::didStore(const WaveformCache::StoreResult& stored,
                                   std::shared_ptr<const WaveformAnalysisData> analysis) {
    if (!m_controller) {
        deleteLater();
        return;
    }
    WaveformFeatureController& controller = *m_controller;
    if (controller.hasLog()) {
        controller.log(stored ? QStringLiteral("waveform cache write key=") + shortKey()
                              : QStringLiteral("waveform cache write failed error=") +
                                    stored.error().description());
    }
    // A failed write costs only the cache entry.
    if (isCurrent()) {
        controller.publishReady(std::move(analysis), m_versionID);
    }
    finish();
}

// An outdated run must not overwrite the state of its successor, so its failure is discarded. As a
// cancelled token also makes a run outdated, the cancelled case below is reached only when work
// ended early without that token being set.
void WaveformAnalysisRun::fail(const Failure& failure) {
    if (!isCurrent()) {
        finish();
        return;
    }
    WaveformFeatureController& controller = *m_controller;
    switch (failure.kind) {
    case Failure::Kind::cancelled:
        // The version stays analyzing; the controller starts a new run when it needs one.
        if (controller.hasLog()) {
            controller.log(QStringLiteral("waveform analysis cancelled"));
        }
        break;
    case Failure::Kind::noAudioTrack:
        // The old analysis is removed and the new state set before either publish call, so both
        // announce the finished change.
        controller.removeAnalysis(m_versionID);
        controller.setVersionState(m_versionID, WaveformAnalysisState::noAudio());
        controller.publishMap();
        controller.publishState();
        if (controller.hasLog()) {
            controller.log(QStringLiteral("waveform no audio track"));
        }
        break;
    case Failure::Kind::other:
        controller.removeAnalysis(m_versionID);
        controller.setVersionState(m_versionID, WaveformAnalysisState::failed(failure.description));
        controller.publishMap();
        controller.publishState();
        if (controller.hasLog()) {
            controller.log(QStringLiteral("waveform analysis failed error=") + failure.description);
        }
        break;
    }
    finish();
}

// Asks the controller to drop its task through a queued call, which runs after the current step
// has returned. The lambda copies the identifiers because the run may be deleted by then, and
// passes the generation so that this run's task can be told from a later one's.
void WaveformAnalysisRun::finish() {
    if (m_controller) {
        const QPointer<WaveformFeatureController> controller = m_controller;
        QMetaObject::invokeMethod(
            m_controller.data(),
            [controller, versionID = m_versionID, generation = m_generation] {
                if (controller) {
                    controller->removeTask(versionID, generation);
                }
            },
            Qt::QueuedConnection);
    }
    // A plain delete would destroy the object while its own methods are still on the stack.
    deleteLater();
}
