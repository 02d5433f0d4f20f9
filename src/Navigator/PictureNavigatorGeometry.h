#pragma once

#include "Navigator/PictureNavigatorSnap.h"
#include "Timecode/FrameRate.h"

#include <QString>
#include <QUuid>
#include <cstdint>
#include <optional>
#include <vector>

class ResolvedTimeline;
struct VideoTimeline;

// Where the navigator draws each slot card and ruler tick for a strip of a given width: a
// pure function of the timeline, its resolution, the width and the snap step. The ruler
// covers whole hours around the slots (at least two); while a card is dragged the strip may
// ask it to cover the card's free and landing extent as well.
struct PictureNavigatorGeometry {
    struct Card {
        QUuid slotID;
        // Left edge and width in points.
        double x = 0;
        double width = 0;
        // The resolution reports other slots over this one.
        bool isOverlapping = false;
        // Excluded from the timeline.
        bool isDisabled = false;
        // The slot's length is unknown.
        bool isUnavailable = false;
        int versionCount = 0;
        int64_t startFrame = 0;
        // 0 when unknown.
        int64_t frameSpan = 0;

        bool operator==(const Card&) const = default;
    };

    struct Tick {
        enum class Level { hour, tenMinutes, minute };
        double x = 0;
        Level level = Level::hour;
        // "01h" for hour ticks; none for the others.
        std::optional<QString> label;

        bool operator==(const Tick&) const = default;
    };

    // A closed range of frames the ruler must cover besides the slots.
    struct FrameRange {
        int64_t lower = 0;
        int64_t upper = 0;
    };

    // Minute and ten-minute ticks are never drawn closer than this.
    static constexpr double minimumTickSpacing = 3.0;
    static constexpr double minimumCardWidth = 3.0;
    // The width of a card whose length is unknown.
    static constexpr double unavailableCardWidth = 12.0;

    FrameRate frameRate;
    double width = 0;
    // One per slot whose start parses, in the timeline's order.
    std::vector<Card> cards;
    // Left to right.
    std::vector<Tick> ticks;
    // The frames at x = 0 and x = width.
    int64_t rangeStartFrame = 0;
    int64_t rangeEndFrame = 0;

    PictureNavigatorGeometry() = default;
    PictureNavigatorGeometry(const VideoTimeline& timeline, const ResolvedTimeline& resolved,
                             double width, PictureNavigatorSnap snap,
                             std::optional<FrameRange> containing = std::nullopt);

    // The first card of the slot, or null.
    const Card* card(const QUuid& forSlot) const;
    // Where a frame lies in points; 0 when the strip has no width or the range no frame.
    double x(int64_t ofFrame) const;

    bool operator==(const PictureNavigatorGeometry&) const = default;
};
