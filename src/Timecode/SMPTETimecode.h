#pragma once

#include "Platform/MediaTime.h"
#include "Timecode/FrameRate.h"

#include <QString>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>

// A non-drop-frame SMPTE timecode "HH:MM:SS:FF" bound to a frame rate. Frames
// count positionally at the rate's timecode base: at 29.97, 01:00:00:00 is
// 3600 × 30 frames. Timecodes order by the real time they denote, so two
// timecodes of different rates at one instant are neither below nor above each
// other, yet not equal.
struct SMPTETimecode {
    struct ParseError {
        enum class Kind {
            invalidFrames,
            invalidFormat,
            invalidHours,
            invalidMinutes,
            invalidSeconds,
            dropFrameUnsupported
        };
        Kind kind = Kind::invalidFormat;
        // The largest allowed frames value; meaningful for invalidFrames only.
        int64_t maximum = 0;

        bool operator==(const ParseError& other) const {
            return kind == other.kind && (kind != Kind::invalidFrames || maximum == other.maximum);
        }
        QString errorDescription() const;
    };

    int64_t hours = 0;
    int64_t minutes = 0;
    int64_t seconds = 0;
    int64_t frames = 0;
    FrameRate frameRate;

    bool operator==(const SMPTETimecode&) const = default;

    static std::expected<SMPTETimecode, ParseError> parse(const QString& text,
                                                          const FrameRate& frameRate);
    // The four fields as parse() checks them once read from the text.
    static std::expected<SMPTETimecode, ParseError> fromFields(int64_t hours, int64_t minutes,
                                                               int64_t seconds, int64_t frames,
                                                               const FrameRate& frameRate);
    static std::expected<SMPTETimecode, ParseError> fromAbsoluteFrames(int64_t absoluteFrames,
                                                                       const FrameRate& frameRate);

    int64_t absoluteFrames() const;
    // absoluteFrames × denominator ÷ numerator seconds.
    MediaTime realTime() const;
    // "HH:MM:SS:FF".
    QString description() const;

    friend bool operator<(const SMPTETimecode& a, const SMPTETimecode& b) {
        return MediaTime::compare(a.realTime(), b.realTime()) < 0;
    }
    friend bool operator>(const SMPTETimecode& a, const SMPTETimecode& b) { return b < a; }
    friend bool operator<=(const SMPTETimecode& a, const SMPTETimecode& b) { return !(b < a); }
    friend bool operator>=(const SMPTETimecode& a, const SMPTETimecode& b) { return !(a < b); }

    // Keeps up to eight ASCII digits of whatever was typed and groups them as "HH:MM:SS:FF",
    // progressively ("12:3" for three digits).
    static QString maskedInput(const QString& text);
    // Steps one group (0 hours … 3 frames) up or down, wrapping within that group only.
    static std::optional<QString> adjustedGroup(const QString& text, int group, int64_t delta,
                                                int frameBase);
    // Puts a typed value into one group, optionally zeroing the groups after it.
    static std::optional<QString> replacingGroup(const QString& text, int group, int64_t value,
                                                 int frameBase, bool resettingLowerGroups);
};

// Over all five fields, the rate by all four of its own, as equality compares them.
template <>
struct std::hash<SMPTETimecode> {
    size_t operator()(const SMPTETimecode& timecode) const noexcept;
};
