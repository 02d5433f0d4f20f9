#pragma once

#include "Platform/MediaTime.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <vector>

// An exact frame rate: numerator ÷ denominator frames per second, with the
// nominal number of frames in one timecode second and the counting mode.
//
// Equality is field by field: 48/2 is not 24/1. Values decoded from a document
// are kept as stored; a rate whose numerator, denominator or timecode base is
// below 1 can only come from a damaged file, and every operation that would
// divide by such a field answers "none" (or 0 frames) instead.
struct FrameRate {
    enum class CountingMode { nonDropFrame, dropFrame };

    int32_t numerator = 25;
    int32_t denominator = 1;
    int32_t timecodeBase = 25;
    CountingMode countingMode = CountingMode::nonDropFrame;

    bool operator==(const FrameRate&) const = default;

    // Reduces the fraction by the greatest common divisor.
    static FrameRate make(int32_t numerator, int32_t denominator, int32_t timecodeBase,
                          CountingMode countingMode);

    static const FrameRate& fps23_976();
    static const FrameRate& fps24();
    static const FrameRate& fps25();
    static const FrameRate& fps29_97();
    static const FrameRate& fps30();
    static const FrameRate& fps50();
    static const FrameRate& fps59_94();
    static const FrameRate& fps60();
    // The eight known rates, slowest first.
    static const std::vector<FrameRate>& knownRates();

    // "25 fps", "30000/1001 fps".
    QString description() const;
    // "23.976", "29.97", "59.94", "25", "48000/1001".
    QString shortName() const;

    // Whole frames needed to cover a duration (ceiling); 0 for invalid, non-numeric or
    // non-positive durations.
    int64_t frameCount(MediaTime duration) const;
    // The frame that contains a time (floor, towards minus infinity for negative times).
    std::optional<int64_t> frameIndex(MediaTime time) const;
    // The unrounded frame position of a time.
    std::optional<double> fractionalFrames(MediaTime time) const;
    // The start time of a frame: frame × denominator ÷ numerator seconds, exactly.
    MediaTime timeOfFrame(int64_t frame) const;

    // The known rate nearest to fps when within the absolute tolerance; on equal
    // distances the slower rate wins.
    static std::optional<FrameRate> closestKnown(double fps, double tolerance);

    static QString countingModeText(CountingMode mode);
};

void to_json(nlohmann::json& json, const FrameRate& rate);
// Strict: all four keys, 32-bit integers, a known counting-mode text; throws JsonDecodeError.
void from_json(const nlohmann::json& json, FrameRate& rate);

template <>
struct std::hash<FrameRate> {
    size_t operator()(const FrameRate& rate) const noexcept {
        size_t h = std::hash<int64_t>{}(rate.numerator);
        h = h * 31 + std::hash<int64_t>{}(rate.denominator);
        h = h * 31 + std::hash<int64_t>{}(rate.timecodeBase);
        return h * 31 + static_cast<size_t>(rate.countingMode);
    }
};
