/*
 * Converts between typed timecode text, four separate fields and a running frame count, and edits
 * such text one group at a time. parse() checks only the shape of the text, then hands the numbers
 * to fromFields(), which holds the range checks. fromAbsoluteFrames() comes from the other side
 * and derives the fields by division. Failures come back as ParseError values inside
 * std::expected. The two group editors work on text and a frame base alone, without building a
 * timecode, and first regroup their input through maskedInput().
 */
#include "Timecode/SMPTETimecode.h"

#include "Platform/HashCombine.h"
#include "Platform/NumberText.h"

#include <QStringList>
#include <algorithm>

QString SMPTETimecode::ParseError::errorDescription() const {
    switch (kind) {
    case Kind::invalidFrames:
        // maximum is the timecode base minus one, so a rate with base 25 reads "between 00 and
        // 24."
        return QStringLiteral("Frames must be between 00 and ") +
               NumberText::zeroPadded(maximum, 2) + QLatin1Char('.');
    case Kind::invalidFormat:
        return QStringLiteral("Use HH:MM:SS:FF.");
    case Kind::invalidHours:
        return QStringLiteral("Hours must be between 00 and 99.");
    case Kind::invalidMinutes:
        return QStringLiteral("Minutes must be between 00 and 59.");
    case Kind::invalidSeconds:
        return QStringLiteral("Seconds must be between 00 and 59.");
    case Kind::dropFrameUnsupported:
        return QStringLiteral("Drop-frame timecode is not supported in Stage 2.");
    }
    // Reached only when kind holds a value outside the enum. Leaving out a default case lets a
    // compiler warn when a new kind has no text.
    return {};
}

namespace {

using TimecodeError = SMPTETimecode::ParseError;

std::unexpected<TimecodeError> fail(TimecodeError::Kind kind, int64_t maximum = 0) {
    return std::unexpected(TimecodeError{kind, maximum});
}

// Compares against ASCII '0' to '9' because twoDigitValue() subtracts '0' from each character;
// digits of other scripts would give wrong numbers there.
bool isTwoAsciiDigits(const QString& piece) {
    return piece.size() == 2 && piece[0] >= QLatin1Char('0') && piece[0] <= QLatin1Char('9') &&
           piece[1] >= QLatin1Char('0') && piece[1] <= QLatin1Char('9');
}

// The caller must have made sure that the piece holds ASCII digits only. "42" gives 4, then 4 × 10
// + 2 = 42.
int64_t twoDigitValue(const QString& piece) {
    int64_t value = 0;
    for (QChar c : piece) {
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

std::expected<SMPTETimecode, TimecodeError> SMPTETimecode::parse(const QString& text,
                                                                 const FrameRate& frameRate) {
    // Must come before the split: "01:00:00;00" has only three pieces between colons and would
    // otherwise be reported as a format error.
    if (text.contains(QLatin1Char(';'))) {
        return fail(TimecodeError::Kind::dropFrameUnsupported);
    }
    // Empty pieces are kept so that stray colons count. "01::02:03:04" gives five pieces and is
    // refused; with empty ones skipped it would pass as four.
    const QStringList pieces = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (pieces.size() != 4) {
        return fail(TimecodeError::Kind::invalidFormat);
    }
    for (const QString& piece : pieces) {
        if (!isTwoAsciiDigits(piece)) {
            return fail(TimecodeError::Kind::invalidFormat);
        }
    }
    return fromFields(twoDigitValue(pieces[0]), twoDigitValue(pieces[1]), twoDigitValue(pieces[2]),
                      twoDigitValue(pieces[3]), frameRate);
}

std::expected<SMPTETimecode, TimecodeError>
SMPTETimecode::fromFields(int64_t hours, int64_t minutes, int64_t seconds, int64_t frames,
                          const FrameRate& frameRate) {
    // Text read by parse() cannot be negative; this covers callers that pass fields directly.
    if (hours < 0 || minutes < 0 || seconds < 0 || frames < 0) {
        return fail(TimecodeError::Kind::invalidFormat);
    }
    if (hours >= 100) {
        return fail(TimecodeError::Kind::invalidHours);
    }
    if (minutes >= 60) {
        return fail(TimecodeError::Kind::invalidMinutes);
    }
    if (seconds >= 60) {
        return fail(TimecodeError::Kind::invalidSeconds);
    }
    // With base 25, frames 24 passes and 25 fails with maximum 24. A base below 1 refuses even
    // frame 0, so no timecode is built on a damaged rate. The base is widened before the
    // subtraction so that the smallest 32-bit value cannot overflow.
    if (frames >= frameRate.timecodeBase) {
        return fail(TimecodeError::Kind::invalidFrames, int64_t{frameRate.timecodeBase} - 1);
    }
    // Tested after the ranges, so a field out of range is reported ahead of the unsupported
    // counting mode.
    if (frameRate.countingMode == FrameRate::CountingMode::dropFrame) {
        return fail(TimecodeError::Kind::dropFrameUnsupported);
    }
    return SMPTETimecode{hours, minutes, seconds, frames, frameRate};
}

std::expected<SMPTETimecode, TimecodeError>
SMPTETimecode::fromAbsoluteFrames(int64_t absoluteFrames, const FrameRate& frameRate) {
    if (absoluteFrames < 0) {
        return fail(TimecodeError::Kind::invalidFormat);
    }
    const int64_t base = frameRate.timecodeBase;
    // A damaged rate without frames per second cannot count; every frames value is out of range.
    if (base < 1) {
        return fail(TimecodeError::Kind::invalidFrames, base - 1);
    }
    const int64_t totalSeconds = absoluteFrames / base;
    // 360000 is 100 hours of 3600 seconds, which keeps hours at 99 or below, the same limit as in
    // fromFields().
    if (totalSeconds >= 360000) {
        return fail(TimecodeError::Kind::invalidHours);
    }
    if (frameRate.countingMode == FrameRate::CountingMode::dropFrame) {
        return fail(TimecodeError::Kind::dropFrameUnsupported);
    }
    // At base 25, 93784 frames are 3751 whole seconds with 9 frames left, which gives 01:02:31:09.
    // absoluteFrames() turns that back into 93784.
    return SMPTETimecode{totalSeconds / 3600, (totalSeconds % 3600) / 60, totalSeconds % 60,
                         absoluteFrames - totalSeconds * base, frameRate};
}

int64_t SMPTETimecode::absoluteFrames() const {
    return ((hours * 3600 + minutes * 60 + seconds) * frameRate.timecodeBase) + frames;
}

// The frame count uses the nominal base while the duration uses the exact fraction. At 30000/1001
// with base 30, 01:00:00:00 is 108000 frames, and 108000 × 1001 ÷ 30000 gives 3603.6 seconds
// rather than 3600.
MediaTime SMPTETimecode::realTime() const {
    return MediaTime(absoluteFrames() * frameRate.denominator, frameRate.numerator);
}

QString SMPTETimecode::description() const {
    return NumberText::zeroPadded(hours, 2) + QLatin1Char(':') +
           NumberText::zeroPadded(minutes, 2) + QLatin1Char(':') +
           NumberText::zeroPadded(seconds, 2) + QLatin1Char(':') +
           NumberText::zeroPadded(frames, 2);
}

// Typed separators carry no meaning; digits are regrouped from the left. "1:2:3" therefore becomes
// "12:3", and digits after the eighth are dropped.
QString SMPTETimecode::maskedInput(const QString& text) {
    QString digits;
    for (const char32_t scalar : text.toUcs4()) {
        if (scalar >= U'0' && scalar <= U'9') {
            digits += QChar(static_cast<char16_t>(scalar));
            if (digits.size() == 8) {
                break;
            }
        }
    }
    QString result;
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        if (i > 0) {
            result += QLatin1Char(':');
        }
        result += digits.mid(i, 2);
    }
    return result;
}

// Needs all eight digits. A C++ remainder keeps the sign of the dividend, so the modulus is added
// before the last reduction: minutes 05 with delta -70 give 5 - 10 = -5, then 55. Neighbouring
// groups do not change.
std::optional<QString> SMPTETimecode::adjustedGroup(const QString& text, int group, int64_t delta,
                                                    int frameBase) {
    QStringList pieces = maskedInput(text).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (pieces.size() != 4 || group < 0 || group >= 4 ||
        std::any_of(pieces.begin(), pieces.end(), [](const QString& p) { return p.size() != 2; })) {
        return std::nullopt;
    }
    const int64_t value = twoDigitValue(pieces[group]);
    // The frames modulus is held at 1 or more, so a frame base of 0 or below gives frames 00
    // instead of a division by zero.
    const int64_t modulus =
        group == 0 ? 100 : (group == 3 ? std::max<int64_t>(int64_t{frameBase} - 1, 0) + 1 : 60);
    // Reduce the delta first so that very large steps cannot overflow.
    const int64_t stepped = ((value + delta % modulus) % modulus + modulus) % modulus;
    pieces[group] = NumberText::zeroPadded(stepped, 2);
    return pieces.join(QLatin1Char(':'));
}

// A value out of range is refused here, where adjustedGroup() would wrap it. The last group may
// still be a single digit, so the frames can be filled in before they are fully typed.
std::optional<QString> SMPTETimecode::replacingGroup(const QString& text, int group, int64_t value,
                                                     int frameBase, bool resettingLowerGroups) {
    QStringList pieces = maskedInput(text).split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (pieces.size() != 4 || group < 0 || group >= 4) {
        return std::nullopt;
    }
    const int64_t largest =
        group == 0 ? 99 : (group == 3 ? std::max<int64_t>(int64_t{frameBase} - 1, 0) : 59);
    if (value < 0 || value > largest) {
        return std::nullopt;
    }
    pieces[group] = NumberText::zeroPadded(value, 2);
    // Putting 10 into group 1 of "01:02:03:04" gives "01:10:00:00" with the reset and
    // "01:10:03:04" without it.
    if (resettingLowerGroups && group != 3) {
        for (int i = group + 1; i < 4; ++i) {
            pieces[i] = QStringLiteral("00");
        }
    }
    return pieces.join(QLatin1Char(':'));
}

size_t std::hash<SMPTETimecode>::operator()(const SMPTETimecode& timecode) const noexcept {
    size_t seed = 0;
    HashCombine::add(seed, timecode.hours);
    HashCombine::add(seed, timecode.minutes);
    HashCombine::add(seed, timecode.seconds);
    HashCombine::add(seed, timecode.frames);
    HashCombine::add(seed, timecode.frameRate);
    return seed;
}
