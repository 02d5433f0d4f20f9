/*
 * Lays out the slot cards and ruler ticks of the strip, all in the constructor. Slots with a
 * readable start become spans, the spans give a frame range widened to whole hours, and the range
 * with the width gives the points per frame that place first the cards, then the ticks. The
 * lookups afterwards only read that result. Frame arithmetic runs in 128 bits and is clamped to 64
 * where it is stored, so extreme starts and lengths cannot overflow.
 */
#include "Navigator/PictureNavigatorGeometry.h"

#include "Timecode/SMPTETimecode.h"
#include "Timeline/ResolvedTimeline.h"
#include "Timeline/VideoTimeline.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

using i128 = __int128;

constexpr int64_t kLargestFrame = std::numeric_limits<int64_t>::max();

// More ruler ticks than this could not be told apart on any screen; past it the hourly
// ticks thin out to every few hours so that a damaged duration cannot exhaust memory.
constexpr i128 kMaximumTicks = 20000;

// A slot placed on the ruler. It points into the timeline's items and is used only while the
// constructor runs; frameSpan is empty when the length is unknown.
struct Span {
    const PictureSlot* slot = nullptr;
    int64_t startFrame = 0;
    std::optional<int64_t> frameSpan;
};

int64_t clamped(i128 value) {
    if (value > kLargestFrame) {
        return kLargestFrame;
    }
    if (value < std::numeric_limits<int64_t>::min()) {
        return std::numeric_limits<int64_t>::min();
    }
    return static_cast<int64_t>(value);
}

// Division truncates toward zero, so a negative value with a remainder needs one step more: -1
// with step 10 gives 0, then -10.
i128 floorToMultiple(i128 value, i128 step) {
    i128 q = value / step;
    if (value % step != 0 && value < 0) {
        --q;
    }
    return q * step;
}

// Only positive values need the extra step: 11 with step 10 gives 20, while -11 already truncates
// up to -10.
i128 ceilToMultiple(i128 value, i128 step) {
    i128 q = value / step;
    if (value % step != 0 && value > 0) {
        ++q;
    }
    return q * step;
}

// None when the start text does not parse at this rate; such a slot gets no card and does not
// affect the range.
std::optional<Span> spanOf(const PictureSlot& slot, const FrameRate& rate, int64_t base) {
    const auto timecode = SMPTETimecode::parse(slot.startTimecode, rate);
    if (!timecode) {
        return std::nullopt;
    }
    Span span;
    span.slot = &slot;
    // Each labelled second counts base frames: at base 25, 01:00:10:05 is 3610 × 25 + 5 = 90255.
    span.startFrame = clamped(
        (static_cast<i128>(timecode->hours) * 3600 + timecode->minutes * 60 + timecode->seconds) *
            base +
        timecode->frames);
    const PictureVersion* measured = slot.activeVersion();
    if (measured != nullptr && measured->mediaInfo) {
        const int64_t frames = rate.frameCount(measured->mediaInfo->duration);
        // A length whose end no frame number can hold is as good as unknown.
        if (frames >= 1 && static_cast<i128>(span.startFrame) + frames <= kLargestFrame) {
            span.frameSpan = frames;
        }
    }
    return span;
}

QString hourLabel(i128 hour) {
    return QStringLiteral("%1h").arg(static_cast<qlonglong>(hour), 2, 10, QLatin1Char('0'));
}

} // namespace

PictureNavigatorGeometry::PictureNavigatorGeometry(const VideoTimeline& timeline,
                                                   const ResolvedTimeline& resolved,
                                                   double stripWidth, PictureNavigatorSnap snap,
                                                   std::optional<FrameRange> containing)
    : frameRate(timeline.frameRate)
    , width(stripWidth > 0 ? stripWidth : 0) {
    // At least 1, so that the hour and minute steps divided by below are never zero.
    const int64_t base = std::max<int64_t>(timeline.frameRate.timecodeBase, 1);
    std::vector<Span> spans;
    spans.reserve(timeline.items.size());
    for (const PictureSlot& slot : timeline.items) {
        if (auto span = spanOf(slot, timeline.frameRate, base)) {
            spans.push_back(*span);
        }
    }
    // The range starts from the first span, so at least one is needed.
    if (spans.empty() || !(stripWidth > 0)) {
        return;
    }

    const i128 hour = static_cast<i128>(base) * 3600;
    i128 first = spans.front().startFrame;
    i128 last = 0;
    for (const Span& span : spans) {
        first = std::min<i128>(first, span.startFrame);
        last =
            std::max<i128>(last, static_cast<i128>(span.startFrame) + span.frameSpan.value_or(0));
    }
    i128 start = floorToMultiple(first, hour);
    // The range covers at least two hours. With base 25 an hour is 90000 frames: spans from 95000
    // to 100000 start the range at 90000, and its end moves from 180000 to 270000.
    i128 end = std::max(ceilToMultiple(last, hour), start + 2 * hour);
    // The given range can only widen the strip. Its edges need not be whole hours, so the first
    // tick may lie inside the strip.
    if (containing) {
        start = std::min<i128>(start, std::max<int64_t>(containing->lower, 0));
        end = std::max<i128>(end, containing->upper);
    }
    rangeStartFrame = clamped(start);
    rangeEndFrame = clamped(end);
    // Subtracted as doubles, since the difference of two 64-bit frames could overflow.
    const double range = static_cast<double>(rangeEndFrame) - static_cast<double>(rangeStartFrame);
    const double pointsPerFrame = range > 0 ? width / range : 0;

    cards.reserve(spans.size());
    for (const Span& span : spans) {
        Card card;
        card.slotID = span.slot->id;
        card.x = pointsPerFrame *
                 (static_cast<double>(span.startFrame) - static_cast<double>(rangeStartFrame));
        // A short card is widened to the minimum and may then reach past its real end; an unknown
        // length gets a fixed width.
        card.width =
            span.frameSpan
                ? std::max(pointsPerFrame * static_cast<double>(*span.frameSpan), minimumCardWidth)
                : unavailableCardWidth;
        // A slot without diagnostics counts as not overlapping.
        const auto diagnostics = resolved.diagnosticsByID().constFind(span.slot->id);
        card.isOverlapping = diagnostics != resolved.diagnosticsByID().constEnd() &&
                             !diagnostics->overlappingItemIDs.empty();
        card.isDisabled = !span.slot->isEnabled;
        card.isUnavailable = !span.frameSpan.has_value();
        card.versionCount = static_cast<int>(span.slot->versions.size());
        card.startFrame = span.startFrame;
        card.frameSpan = span.frameSpan.value_or(0);
        cards.push_back(card);
    }

    const i128 minute = static_cast<i128>(base) * 60;
    const i128 tenMinutes = static_cast<i128>(base) * 600;
    i128 step = hour;
    // The snap sets the finest step wanted and the spacing decides whether it fits. Over two hours
    // on 1200 points a minute takes 10 points and ten minutes 100; a step narrower than the
    // minimum spacing gives way to the next coarser one.
    if (snap == PictureNavigatorSnap::oneMinute &&
        pointsPerFrame * static_cast<double>(minute) >= minimumTickSpacing) {
        step = minute;
    } else if (snap != PictureNavigatorSnap::oneHour &&
               pointsPerFrame * static_cast<double>(tenMinutes) >= minimumTickSpacing) {
        step = tenMinutes;
    }
    const i128 span = static_cast<i128>(rangeEndFrame) - rangeStartFrame;
    if (step == hour && span / hour > kMaximumTicks) {
        // For 50000 hours the factor is 50000 / 20000 + 1 = 3, a tick every three hours.
        step = hour * (span / hour / kMaximumTicks + 1);
    }
    ticks.reserve(static_cast<size_t>(span / step + 1));
    // The 128-bit counter can step past the largest 64-bit frame, so the loop ends even when the
    // range was clamped there.
    for (i128 t = ceilToMultiple(rangeStartFrame, step); t <= rangeEndFrame; t += step) {
        Tick tick;
        tick.x = pointsPerFrame * (static_cast<double>(t) - static_cast<double>(rangeStartFrame));
        // Hours are tested first because each is also a multiple of ten minutes.
        if (t % hour == 0) {
            tick.level = Tick::Level::hour;
            tick.label = hourLabel(t / hour);
        } else if (t % tenMinutes == 0) {
            tick.level = Tick::Level::tenMinutes;
        } else {
            tick.level = Tick::Level::minute;
        }
        ticks.push_back(tick);
    }
}

// The pointer refers into cards and is valid only while that list is unchanged; null when the slot
// has no card.
const PictureNavigatorGeometry::Card* PictureNavigatorGeometry::card(const QUuid& forSlot) const {
    const auto found = std::find_if(cards.begin(), cards.end(),
                                    [&](const Card& card) { return card.slotID == forSlot; });
    return found == cards.end() ? nullptr : &*found;
}

// Frames outside the range give positions outside the strip: with 90000 to 270000 on 900 points,
// frame 180000 is at 450 and frame 0 at -450.
double PictureNavigatorGeometry::x(int64_t ofFrame) const {
    const double range = static_cast<double>(rangeEndFrame) - static_cast<double>(rangeStartFrame);
    if (!(width > 0) || range < 1) {
        return 0;
    }
    return width * (static_cast<double>(ofFrame) - static_cast<double>(rangeStartFrame)) / range;
}
