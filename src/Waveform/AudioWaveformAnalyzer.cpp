/*
 * Picks a movie's audio track and runs its decoding and spectral analysis off the calling thread.
 * discoverSource yields a descriptor that analyze takes as its source, and analyze only moves
 * analyzeHere onto the utility pool. There, buffers pass one at a time from the reader into the
 * accumulator, which is finalized once the reader reports completion. A handle links the
 * cancellation token to the reader, and the token is also checked between steps, so that an
 * interrupted read comes out as Cancelled and not as a reader error.
 */
#include "Waveform/AudioWaveformAnalyzer.h"

#include "Platform/Movie/AudioSampleReader.h"
#include "Platform/ParallelWorkPool.h"
#include "Platform/UtilityTaskPool.h"
#include "Waveform/AnalysisAccumulator.h"
#include "Waveform/ReaderCancellationHandle.h"

#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>
#include <memory>
#include <optional>

namespace {

using Failure = AudioWaveformAnalyzer::Failure;
using Kind = AudioWaveformAnalysisError::Kind;

Failure analysisError(Kind kind, std::optional<QString> payload = std::nullopt) {
    return AudioWaveformAnalysisError{kind, std::move(payload)};
}

// An empty text becomes nullopt so that description() falls back to its fixed sentence instead of
// showing a blank message.
std::optional<QString> textOrNothing(const QString& text) {
    return text.isEmpty() ? std::nullopt : std::optional<QString>(text);
}

} // namespace

QString AudioWaveformAnalyzer::description(const Failure& failure) {
    if (const auto* error = std::get_if<AudioWaveformAnalysisError>(&failure)) {
        return error->description();
    }
    if (const auto* error = std::get_if<MovieAsset::Error>(&failure)) {
        return error->description();
    }
    return QStringLiteral("The analysis was cancelled.");
}

QFuture<std::expected<AudioTrackDescriptor, Failure>>
AudioWaveformAnalyzer::discoverSource(const QString& path, const AudioSourcePolicy& policy) {
    return QtConcurrent::run(
        ParallelWorkPool::pool(), [path, policy]() -> std::expected<AudioTrackDescriptor, Failure> {
            auto asset = MovieAsset::open(path);
            if (!asset) {
                return std::unexpected(Failure(asset.error()));
            }
            // Tested before the filter, so that a movie without audio is told apart from one whose
            // tracks are all unusable.
            if (asset->audioTracks().empty()) {
                return std::unexpected(analysisError(Kind::noAudioTrack));
            }
            std::vector<AudioTrackDescriptor> candidates;
            for (const MovieAsset::AudioTrack& track : asset->audioTracks()) {
                if (!track.isDecodable || track.sampleRate <= 0 || track.channelCount <= 0) {
                    continue;
                }
                AudioTrackDescriptor descriptor;
                descriptor.trackID = track.trackID();
                descriptor.duration = track.duration;
                descriptor.sampleRate = track.sampleRate;
                descriptor.channelCount = track.channelCount;
                descriptor.placement = track.placement;
                if (!track.languageCode.isEmpty()) {
                    descriptor.languageCode = track.languageCode;
                }
                candidates.push_back(descriptor);
            }
            if (candidates.empty()) {
                return std::unexpected(analysisError(Kind::selectedTrackUnavailable));
            }
            if (const auto* wanted = std::get_if<AudioSourcePolicy::TrackID>(&policy.value)) {
                const auto found =
                    std::find_if(candidates.begin(), candidates.end(), [&](const auto& candidate) {
                        return candidate.trackID == wanted->trackID;
                    });
                if (found == candidates.end()) {
                    return std::unexpected(analysisError(Kind::selectedTrackUnavailable));
                }
                return *found;
            }
            // Without a wanted identifier the first usable track wins: if the first track cannot
            // be decoded and the second can, the second is returned.
            return candidates.front();
        });
}

QFuture<std::expected<WaveformAnalysisData, Failure>> AudioWaveformAnalyzer::analyze(
    const QString& path, MediaTime assetDuration, const AudioTrackDescriptor& source,
    const WaveformAnalysisConfiguration& configuration, Progress progress,
    StreamingSpectralProcessor::DiagnosticCallback diagnosticFrame,
    const CancellationToken& cancellation, HostClock::NowFunction now) {
    // Captures by value, because the caller's references may be gone by the time the pool runs the
    // task.
    return UtilityTaskPool::run([=]() {
        return analyzeHere(path, assetDuration, source, configuration, progress, diagnosticFrame,
                           cancellation, now);
    });
}

std::expected<WaveformAnalysisData, Failure> AudioWaveformAnalyzer::analyzeHere(
    const QString& path, MediaTime assetDuration, const AudioTrackDescriptor& source,
    const WaveformAnalysisConfiguration& configuration, const Progress& progress,
    StreamingSpectralProcessor::DiagnosticCallback diagnosticFrame,
    const CancellationToken& cancellation, const HostClock::NowFunction& now) {
    // Catches a token cancelled while the task was still queued, before the file is opened.
    if (cancellation.isCancelled()) {
        return std::unexpected(Cancelled{});
    }
    // The cancelling thread reaches the reader through the handle for as long as this runs.
    ReaderCancellationHandle handle;
    // The callback refers to handle, so handle is declared first and outlives the registration.
    const CancellationToken::Registration registration =
        cancellation.whenCancelled([&handle] { handle.cancel(); });

    {
        // The descriptor may come from an earlier open of the file, so the track is looked up
        // again. The block releases the asset before the reader is created.
        auto asset = MovieAsset::open(path);
        if (!asset) {
            return std::unexpected(Failure(asset.error()));
        }
        const auto& tracks = asset->audioTracks();
        if (std::none_of(tracks.begin(), tracks.end(),
                         [&](const auto& track) { return track.trackID() == source.trackID; })) {
            return std::unexpected(analysisError(Kind::selectedTrackUnavailable));
        }
    }

    auto reader = std::make_shared<AudioSampleReader>(path, source.trackID);
    // Registered before startReading, so that a cancellation can already reach the reader while it
    // starts.
    handle.registerReader(reader);
    // Clears the handle on every return below. Declared last of the three, it is destroyed first,
    // while reader and registration still exist.
    struct Clear {
        ReaderCancellationHandle& handle;
        ~Clear() { handle.clear(); }
    } const clearOnExit{handle};

    if (auto started = reader->startReading(); !started) {
        // A cancellation can itself make the start fail, so the token is asked before the error is
        // interpreted.
        if (cancellation.isCancelled()) {
            return std::unexpected(Cancelled{});
        }
        if (started.error().kind == AudioSampleReader::StartError::Kind::cannotConvert) {
            return std::unexpected(analysisError(Kind::cannotAddReaderOutput));
        }
        return std::unexpected(
            analysisError(Kind::readerStartFailed, textOrNothing(started.error().text)));
    }
    // The buffers come at the track's own rate and channels, which is what was asked for.
    if (reader->sampleRate() != source.sampleRate || reader->channelCount() < 1) {
        // The reader is already running here, so this and the next two checks stop it before they
        // return.
        reader->cancelReading();
        return std::unexpected(analysisError(Kind::cannotAddReaderOutput));
    }

    const double duration = assetDuration.seconds();
    // The duration divides the progress share below, so zero, negative, infinite and NaN values
    // must not get past this check.
    if (!std::isfinite(duration) || !(duration > 0) ||
        duration > AnalysisAccumulator::kLongestDurationSeconds) {
        reader->cancelReading();
        return std::unexpected(analysisError(Kind::invalidAudioFormat));
    }
    auto accumulator =
        AnalysisAccumulator::make(duration, source, configuration, std::move(diagnosticFrame));
    if (!accumulator) {
        reader->cancelReading();
        return std::unexpected(Failure(accumulator.error()));
    }

    std::optional<uint64_t> lastReport;
    while (reader->status() == AudioSampleReader::Status::reading) {
        if (cancellation.isCancelled()) {
            break;
        }
        const std::optional<AudioSampleReader::Buffer> buffer = reader->nextBuffer();
        // A missing buffer only ends the loop; the token and the reader's status decide afterwards
        // whether it meant cancellation, failure or the end of the track.
        if (!buffer) {
            break;
        }
        if (auto consumed = (*accumulator)->consume(*buffer); !consumed) {
            reader->cancelReading();
            return std::unexpected(Failure(consumed.error()));
        }
        const uint64_t at = now();
        // The first consumed buffer reports at once, later ones only when the interval has passed
        // since the last report.
        if (!lastReport || at - *lastReport >= kProgressIntervalNanoseconds) {
            const double time = buffer->presentationTime.seconds();
            if (std::isfinite(time) && progress) {
                const double share = time / duration;
                // Clamped at both ends, as a buffer's time may lie outside the duration. For 200
                // s, a buffer at 50 s gives 0.85 × 0.25 = 0.2125, one at 210 s gives 0.85 and one
                // at -1 s gives 0.
                progress(share >= 0 ? kDecodingShare * std::min(share, 1.0) : 0.0);
            }
            lastReport = at;
        }
    }
    // Must come before the status check, where a reader stopped by cancellation would be reported
    // as readerFailed.
    if (cancellation.isCancelled()) {
        reader->cancelReading();
        return std::unexpected(Cancelled{});
    }
    if (reader->status() != AudioSampleReader::Status::completed) {
        return std::unexpected(
            analysisError(Kind::readerFailed, textOrNothing(reader->errorText())));
    }

    // Maps the colouring's 0 to 1 onto what decoding left over: 0.5 becomes 0.85 + 0.15 × 0.5 =
    // 0.925.
    const auto colorProgress = [&progress](double share) {
        if (progress) {
            progress(kDecodingShare + (1.0 - kDecodingShare) * share);
        }
    };
    auto data = (*accumulator)->finalize(colorProgress, cancellation);
    if (!data) {
        // finalize reports cancellation as an error of its own, translated here; its other errors
        // all become invalidAudioFormat.
        if (data.error() == SpectralColorTimeline::Error::cancelled) {
            return std::unexpected(Cancelled{});
        }
        return std::unexpected(analysisError(Kind::invalidAudioFormat));
    }
    if (progress) {
        progress(1.0);
    }
    // Moves the result out of the accumulator's expected, whose error type differs from the one
    // returned, instead of copying it.
    return std::move(*data);
}
