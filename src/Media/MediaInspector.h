#pragma once

#include "Media/FrameTiming.h"
#include "Media/MediaInfo.h"
#include "Media/MovieAsset.h"
#include "Platform/AppLanguage.h"
#include "Platform/MediaTime.h"
#include "Timecode/FrameRate.h"

#include <QFuture>
#include <QObject>
#include <QString>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

// Inspection of movie files: the movie's known frame rate, duration, displayed size, codec and
// how far its frame timing could be verified. Static operations only.
//
// inspect() and hasAudioTrack() run on the shared thread pool, never on the calling thread; the
// *Now variants are the blocking work itself, for callers that already are off the main thread.
class MediaInspector {
public:
    MediaInspector() = delete;

    struct InspectionError {
        enum class Kind {
            unsupportedFrameRate,
            noVideoTrack,
            invalidDuration,
            frameRateUnavailable
        };
        Kind kind = Kind::noVideoTrack;
        // The measured rate in frames per second; only for unsupportedFrameRate.
        double measuredRate = 0;

        static InspectionError unsupportedFrameRate(double measuredRate) {
            return {Kind::unsupportedFrameRate, measuredRate};
        }
        // English only: these texts have no Russian twin.
        QString description() const;
        QString message(AppLanguage) const { return description(); }
        bool operator==(const InspectionError&) const = default;
    };

    // An inspection fails with one of its own errors, or with the movie reader's error unchanged
    // when the file cannot be opened or read.
    using Failure = std::variant<InspectionError, MovieAsset::Error>;
    using Result = std::expected<MediaInfo, Failure>;
    static QString description(const Failure& failure);

    enum class TimingScan { verifiedConstant, variable, notVerified };

    // What inspection loads of the asset and its first video track.
    struct TrackProperties {
        MediaTime duration;
        double naturalWidth = 0;
        double naturalHeight = 0;
        MovieAsset::Transform preferredTransform;
        float nominalFrameRate = 0;
        MediaTime minimumFrameDuration;
        int32_t naturalTimeScale = 0;
        std::optional<uint32_t> formatSubtype;
        // The known rate the frames read keep on the whole (FrameTiming::rateOnTheWhole), or
        // their own rate where no known rate explains it; too few frames where they tell none.
        FrameTiming::WholeRate framesRate;
        bool operator==(const TrackProperties&) const = default;
    };

    // The samples read at most by the timing scan.
    static constexpr size_t kScanSampleLimit = 5000;

    static QFuture<Result> inspect(const QString& path);
    // Runs inspect() and hands the result to `done` on the context's thread; nothing is delivered
    // once the context has been destroyed.
    static void inspect(const QString& path, QObject* context, std::function<void(Result)> done);
    static Result inspectNow(const QString& path);

    // True when the file has an audio track, and also when its tracks cannot be read.
    static QFuture<bool> hasAudioTrack(const QString& path);
    static bool hasAudioTrackNow(const QString& path);

    // The decisions of inspection, from the loaded values and the timing scan, which is run only
    // once the frame rate is known.
    static std::expected<MediaInfo, InspectionError>
    makeMediaInfo(const QString& path, const TrackProperties& properties,
                  const std::function<TimingScan(const FrameRate&)>& scanSampleTiming);
    // The known rate the frames keep on the whole (a 24 fps movie remuxed from Matroska has steps
    // of 41 and 42 ms, the shorter one 24.39 fps; a 59.94 fps one on a 600 Hz clock has steps of
    // 10 ticks, 60 fps; a phone's frames wander by milliseconds), of rates the frames cannot tell
    // apart the one nearest the nominal rate; frames whose own rate no known rate explains are
    // refused with that rate. Only where fewer than two frames tell no rate, the rate the file
    // states: the known rate within 0.001 fps of the minimum frame
    // duration's, else of the nominal rate; without a minimum frame duration, the nominal rate is
    // one frame's duration on a track clock of `trackTimeScale` ticks a second, which states it to
    // its tick: the known rate whose period lies within a tick of it (one frame of 23.976 fps on 90
    // kHz lasts 3754 ticks, 23.974 fps).
    static std::expected<FrameRate, InspectionError>
    chooseFrameRate(MediaTime minimumFrameDuration, float nominalFrameRate,
                    const FrameTiming::WholeRate& framesRate = {}, int32_t trackTimeScale = 0);
    // The verdict on the samples read (at most kScanSampleLimit of them). Where the read gives
    // where every frame shown starts, it is constant where the frames could have kept the
    // expected rate's period, as the clocks they went through store their starts (FrameTiming).
    // Elsewhere each duration must match the period within a tolerance of 0.2 %.
    static TimingScan judgeSampleTiming(const MovieAsset::SampleTimes& samples,
                                        const FrameRate& expectedRate);
    // The frames of the samples read that count towards the grid: where the read stopped short
    // of the end, the last few, which the codec may show before frames never read, do not.
    static std::vector<int64_t> startsToJudge(const MovieAsset::SampleTimes& samples);
    static TimingScan scanSampleTiming(MovieAsset& asset, int32_t streamIndex,
                                       const FrameRate& expectedRate);
    // Four characters, most significant byte first; bytes outside 32…126 become "?".
    static QString codecName(uint32_t subtype);
    // Width and height of the natural size's rectangle after the transform, to the nearest
    // integer; 0 for a side that is not finite or does not fit 64 bits.
    static std::pair<int64_t, int64_t> displayedSize(double naturalWidth, double naturalHeight,
                                                     const MovieAsset::Transform& transform);
};
