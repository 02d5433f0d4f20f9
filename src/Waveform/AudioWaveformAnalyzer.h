#pragma once

#include "Media/MovieAsset.h"
#include "Platform/CancellationToken.h"
#include "Platform/HostClock.h"
#include "Platform/MediaTime.h"
#include "Waveform/AudioWaveformAnalysisError.h"
#include "Waveform/StreamingSpectralProcessor.h"
#include "Waveform/WaveformModels.h"

#include <QFuture>
#include <QString>
#include <expected>
#include <functional>
#include <variant>

// Finds the audio track of a movie to analyse, and turns that track into a complete
// WaveformAnalysisData: min/max peaks per bucket, spectral band frames and one colour per colour
// frame. Both run off the calling thread and hand their outcome back through a future.
class AudioWaveformAnalyzer {
public:
    // The caller's token asked the analysis to stop: not a failure of the analysis.
    struct Cancelled {
        bool operator==(const Cancelled&) const = default;
    };
    // An error of the analysis itself, the movie file's own error when it could not be opened,
    // or the cancellation.
    using Failure = std::variant<AudioWaveformAnalysisError, MovieAsset::Error, Cancelled>;
    // The text shown for a failure.
    static QString description(const Failure& failure);

    using Progress = std::function<void(double)>;

    // The track the policy picks among the movie's decodable audio tracks with a usable rate and
    // channel count, looked at in file order. noAudioTrack when the movie has no audio track at
    // all; selectedTrackUnavailable when none is usable or the wanted one is not among them.
    // Runs on the shared thread pool.
    static QFuture<std::expected<AudioTrackDescriptor, Failure>>
    discoverSource(const QString& path, const AudioSourcePolicy& policy);

    // Decodes the track from the start and analyses it over 0 ..< assetDuration, on the
    // low-priority pool. `progress` (from the pool's thread, at most every 0.25 s of `now`, and
    // once at the end with 1.0) goes up to 0.85 while decoding and on to 1 while colouring.
    // Cancelling the token stops the reader within one buffer, also in the middle of a read,
    // and ends in Cancelled.
    static QFuture<std::expected<WaveformAnalysisData, Failure>>
    analyze(const QString& path, MediaTime assetDuration, const AudioTrackDescriptor& source,
            const WaveformAnalysisConfiguration& configuration, Progress progress,
            StreamingSpectralProcessor::DiagnosticCallback diagnosticFrame,
            const CancellationToken& cancellation,
            HostClock::NowFunction now = HostClock::system());

    // The body of analyze, on the calling thread.
    static std::expected<WaveformAnalysisData, Failure>
    analyzeHere(const QString& path, MediaTime assetDuration, const AudioTrackDescriptor& source,
                const WaveformAnalysisConfiguration& configuration, const Progress& progress,
                StreamingSpectralProcessor::DiagnosticCallback diagnosticFrame,
                const CancellationToken& cancellation, const HostClock::NowFunction& now);

    // Progress goes out at most this often while decoding.
    static constexpr uint64_t kProgressIntervalNanoseconds = 250'000'000;
    // Decoding's share of the progress; the colours make the rest.
    static constexpr double kDecodingShare = 0.85;
};
