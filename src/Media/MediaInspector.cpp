#include "Media/MediaInspector.h"

#include "Media/FrameTiming.h"

#include "Platform/DeliverWhenFinished.h"
#include "Platform/NumberText.h"
#include "Platform/ParallelWorkPool.h"

#include <QMetaObject>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrent>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr double kRateTolerance = 0.001;

// Valid, numeric and with a value of at least 1: the test inspection applies to a duration.
bool isUsable(const MediaTime& time) {
    return time.isNumeric() && time.value() >= 1;
}

// |side| to the nearest integer, halves away from zero; 0 when it has no integer form.
int64_t roundedSide(double side) {
    const double magnitude = std::fabs(side);
    // 2^63: the first value past the signed 64-bit range.
    if (!std::isfinite(magnitude) || magnitude >= 9223372036854775808.0) {
        return 0;
    }
    return std::llround(magnitude);
}

} // namespace

QString MediaInspector::InspectionError::description() const {
    switch (kind) {
    case Kind::unsupportedFrameRate:
        return QStringLiteral("Unsupported frame rate: ") + NumberText::fixed(measuredRate, 6) +
               QStringLiteral(" fps.");
    case Kind::noVideoTrack:
        return QStringLiteral("The selected file has no video track.");
    case Kind::invalidDuration:
        return QStringLiteral("The video duration is unavailable or invalid.");
    case Kind::frameRateUnavailable:
        return QStringLiteral("FFmpeg could not determine the video frame rate.");
    }
    return {};
}

QString MediaInspector::description(const Failure& failure) {
    return std::visit([](const auto& error) { return error.description(); }, failure);
}

QFuture<MediaInspector::Result> MediaInspector::inspect(const QString& path) {
    return QtConcurrent::run(ParallelWorkPool::pool(), [path] { return inspectNow(path); });
}

void MediaInspector::inspect(const QString& path, QObject* context,
                             std::function<void(Result)> done) {
    deliverWhenFinished(inspect(path), context,
                        [done = std::move(done)](Result result) { done(std::move(result)); });
}

MediaInspector::Result MediaInspector::inspectNow(const QString& path) {
    auto asset = MovieAsset::open(path);
    if (!asset) {
        return std::unexpected(Failure(asset.error()));
    }
    if (asset->pictureTrack() == nullptr) {
        return std::unexpected(Failure(InspectionError{InspectionError::Kind::noVideoTrack}));
    }
    const MovieAsset::VideoTrack& track = *asset->pictureTrack();
    TrackProperties properties;
    properties.duration = asset->duration();
    properties.naturalWidth = track.naturalWidth;
    properties.naturalHeight = track.naturalHeight;
    properties.preferredTransform = track.preferredTransform;
    properties.nominalFrameRate = static_cast<float>(track.averageFrameRate.value());
    properties.minimumFrameDuration = track.minimumFrameDuration;
    properties.naturalTimeScale = track.timeScale;
    properties.formatSubtype = track.codecSubtype;
    // The samples are read once: how long their frames last tells the rate, and the scan judges
    // them at the rate chosen.
    const MovieAsset::SampleTimes samples =
        asset->readSampleTimes(track.streamIndex, kScanSampleLimit);
    properties.framesRate = FrameTiming::rateOnTheWhole(
        startsToJudge(samples), samples.timeBase.numerator, samples.timeBase.denominator);
    // Frames that an edit shows faster or slower than stored, or holds, are not shown one a
    // period, however evenly the file stores them.
    auto info = makeMediaInfo(path, properties, [&](const FrameRate& rate) {
        return track.presentsAtAnotherPace ? TimingScan::variable
                                           : judgeSampleTiming(samples, rate);
    });
    if (!info) {
        return std::unexpected(Failure(info.error()));
    }
    return std::move(*info);
}

QFuture<bool> MediaInspector::hasAudioTrack(const QString& path) {
    return QtConcurrent::run(ParallelWorkPool::pool(), [path] { return hasAudioTrackNow(path); });
}

bool MediaInspector::hasAudioTrackNow(const QString& path) {
    const auto asset = MovieAsset::open(path);
    if (!asset) {
        // Unknown counts as present: the caller then offers the audio rather than hiding it.
        return true;
    }
    return !asset->audioTracks().empty();
}

std::expected<FrameRate, MediaInspector::InspectionError>
MediaInspector::chooseFrameRate(MediaTime minimumFrameDuration, float nominalFrameRate,
                                const FrameTiming::WholeRate& framesRate, int32_t trackTimeScale) {
    // The frames tell more than their shortest step or what the file states: a step a clock
    // rounded down, a frame late or one moved by half a period is the shortest one.
    switch (framesRate.kind) {
    case FrameTiming::WholeRate::Kind::known: {
        // Of rates the frames could have kept alike, the one the file states.
        FrameRate nearest = framesRate.rate;
        const auto off = [&](const FrameRate& rate) {
            return std::fabs(static_cast<double>(rate.numerator) / rate.denominator -
                             static_cast<double>(nominalFrameRate));
        };
        for (const FrameRate& rate : framesRate.alike) {
            if (nominalFrameRate > 0 && off(rate) < off(nearest)) {
                nearest = rate;
            }
        }
        return nearest;
    }
    case FrameTiming::WholeRate::Kind::unknown:
        return std::unexpected(InspectionError::unsupportedFrameRate(framesRate.measured));
    case FrameTiming::WholeRate::Kind::tooFewFrames:
        break;
    }
    double measured = 0;
    if (isUsable(minimumFrameDuration)) {
        measured = static_cast<double>(minimumFrameDuration.timescale()) /
                   static_cast<double>(minimumFrameDuration.value());
    } else if (nominalFrameRate > 0) {
        measured = nominalFrameRate;
    } else {
        return std::unexpected(InspectionError{InspectionError::Kind::frameRateUnavailable});
    }
    if (auto rate = FrameRate::closestKnown(measured, kRateTolerance)) {
        return *rate;
    }
    // A minimum duration slightly off a known rate (a rounded time scale) may still sit next to a
    // nominal rate that is exact.
    if (auto rate =
            FrameRate::closestKnown(static_cast<double>(nominalFrameRate), kRateTolerance)) {
        return *rate;
    }
    // A nominal rate without two samples to measure stands for one frame's duration, which the
    // track's clock states to its tick: the known rate whose period it rounds to that duration.
    if (!isUsable(minimumFrameDuration) && trackTimeScale > 0) {
        const double stated = std::round(trackTimeScale / measured);
        std::optional<FrameRate> nearest;
        double nearestOff = 0;
        for (const FrameRate& rate : FrameRate::knownRates()) {
            const double off = std::fabs(
                trackTimeScale * static_cast<double>(rate.denominator) / rate.numerator - stated);
            if (off <= 1 && (!nearest || off < nearestOff)) {
                nearest = rate;
                nearestOff = off;
            }
        }
        if (nearest) {
            return *nearest;
        }
    }
    return std::unexpected(InspectionError::unsupportedFrameRate(measured));
}

std::expected<MediaInfo, MediaInspector::InspectionError>
MediaInspector::makeMediaInfo(const QString& path, const TrackProperties& properties,
                              const std::function<TimingScan(const FrameRate&)>& scanSampleTiming) {
    // The value of the time is tested, not its length in seconds.
    if (!isUsable(properties.duration)) {
        return std::unexpected(InspectionError{InspectionError::Kind::invalidDuration});
    }
    const auto rate = chooseFrameRate(properties.minimumFrameDuration, properties.nominalFrameRate,
                                      properties.framesRate, properties.naturalTimeScale);
    if (!rate) {
        return std::unexpected(rate.error());
    }

    MediaInfo info;
    switch (scanSampleTiming(*rate)) {
    case TimingScan::verifiedConstant:
        info.timingReliability = MediaInfo::TimingReliability::constantVerified;
        break;
    case TimingScan::variable:
        info.timingReliability = MediaInfo::TimingReliability::variableFrameRate;
        break;
    case TimingScan::notVerified:
        info.timingReliability = MediaInfo::TimingReliability::metadataOnly;
        break;
    }
    info.warning = MediaInfo::warningText(info.timingReliability);

    const auto [width, height] = displayedSize(properties.naturalWidth, properties.naturalHeight,
                                               properties.preferredTransform);
    info.url = path;
    info.frameRate = *rate;
    info.duration = properties.duration;
    info.width = width;
    info.height = height;
    info.trackTimeScale = properties.naturalTimeScale;
    info.nominalFrameRate = properties.nominalFrameRate;
    info.minimumFrameDuration = properties.minimumFrameDuration;
    if (properties.formatSubtype) {
        info.codec = codecName(*properties.formatSubtype);
    }
    return info;
}

std::vector<int64_t> MediaInspector::startsToJudge(const MovieAsset::SampleTimes& samples) {
    std::vector<int64_t> starts = samples.presentationStarts;
    if (samples.end == MovieAsset::SampleReadEnd::endOfTrack &&
        samples.durations.size() < kScanSampleLimit) {
        return starts;
    }
    // A codec shows a frame at most this many frames before frames it decodes later (H.264
    // reorders up to 16): those after the last of them may wait for samples never read.
    constexpr size_t kMostReordered = 16;
    std::sort(starts.begin(), starts.end());
    starts.resize(starts.size() > kMostReordered ? starts.size() - kMostReordered : 0);
    return starts;
}

MediaInspector::TimingScan MediaInspector::judgeSampleTiming(const MovieAsset::SampleTimes& samples,
                                                             const FrameRate& expectedRate) {
    std::vector<double> durations;
    durations.reserve(kScanSampleLimit);
    // Every sample read counts towards the limit, usable or not.
    const size_t readCount = std::min(samples.durations.size(), kScanSampleLimit);
    for (size_t i = 0; i < readCount; ++i) {
        if (isUsable(samples.durations[i])) {
            durations.push_back(samples.durations[i].seconds());
        }
    }
    // Stopping at the limit is short of the end, even when the track held exactly that many.
    const bool reachedEnd = samples.end == MovieAsset::SampleReadEnd::endOfTrack &&
                            samples.durations.size() < kScanSampleLimit;
    if (durations.size() < 10 || expectedRate.numerator <= 0 || expectedRate.denominator <= 0) {
        return TimingScan::notVerified;
    }
    if (!samples.presentationStarts.empty()) {
        const std::vector<int64_t> starts = startsToJudge(samples);
        if (starts.size() > 1 && !FrameTiming::judge(starts, samples.timeBase.numerator,
                                                     samples.timeBase.denominator, expectedRate)
                                      .keepsTheRate()) {
            return TimingScan::variable;
        }
        return reachedEnd ? TimingScan::verifiedConstant : TimingScan::notVerified;
    }
    const double expected = 1.0 / (static_cast<double>(expectedRate.numerator) /
                                   static_cast<double>(expectedRate.denominator));
    const double tolerance = std::max(expected * 0.002, 0.000002);
    // The last frame of a movie may be shorter, so it is left out once the end was read.
    const size_t compared = reachedEnd ? durations.size() - 1 : durations.size();
    for (size_t i = 0; i < compared; ++i) {
        if (std::fabs(durations[i] - expected) > tolerance) {
            return TimingScan::variable;
        }
    }
    return reachedEnd ? TimingScan::verifiedConstant : TimingScan::notVerified;
}

MediaInspector::TimingScan MediaInspector::scanSampleTiming(MovieAsset& asset, int32_t streamIndex,
                                                            const FrameRate& expectedRate) {
    return judgeSampleTiming(asset.readSampleTimes(streamIndex, kScanSampleLimit), expectedRate);
}

QString MediaInspector::codecName(uint32_t subtype) {
    QString text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        const uint32_t byte = (subtype >> shift) & 0xFF;
        text += byte >= 32 && byte <= 126 ? QChar(static_cast<char16_t>(byte)) : QChar(u'?');
    }
    return text;
}

std::pair<int64_t, int64_t> MediaInspector::displayedSize(double naturalWidth, double naturalHeight,
                                                          const MovieAsset::Transform& transform) {
    const double xs[] = {0, naturalWidth, 0, naturalWidth};
    const double ys[] = {0, 0, naturalHeight, naturalHeight};
    double minX = 0, maxX = 0, minY = 0, maxY = 0;
    for (int i = 0; i < 4; ++i) {
        const double x = transform.a * xs[i] + transform.c * ys[i] + transform.tx;
        const double y = transform.b * xs[i] + transform.d * ys[i] + transform.ty;
        minX = i == 0 ? x : std::min(minX, x);
        maxX = i == 0 ? x : std::max(maxX, x);
        minY = i == 0 ? y : std::min(minY, y);
        maxY = i == 0 ? y : std::max(maxY, y);
    }
    return {roundedSide(maxX - minX), roundedSide(maxY - minY)};
}
