/*
 * Turns a timeline, a width and an optional drag session into finished rectangles, colours and
 * texts, in one pass through the constructor. The geometry comes first, because ticks, cards,
 * playhead, ghost and readout take their positions from it. During a live drag that geometry is
 * given the overlaps of the timeline as it would be after the drop. The static helpers then choose
 * each card's colours, label and help from the card's flags and width. The accessors read what the
 * constructor stored, so a changed input or drag position needs a new layout.
 */
#include "UI/Navigator/PictureNavigatorStripLayout.h"

#include "Timecode/SMPTETimecode.h"
#include "Timeline/TimelineResolver.h"
#include "UI/Kit/ChromeColors.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <algorithm>
#include <limits>

namespace {

// Multiplies the alpha instead of replacing it, so a colour that is already translucent stays
// proportionally fainter: alpha 0.5 with opacity 0.3 gives 0.15.
QColor withOpacity(QColor color, double opacity) {
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

// Adds without signed overflow, which is undefined in C++. Two numbers can overflow only when they
// have the same sign, so the sign of b alone tells which limit was passed: the maximum plus 1
// stays the maximum.
int64_t saturatedSum(int64_t a, int64_t b) {
    int64_t sum = 0;
    if (__builtin_add_overflow(a, b, &sum)) {
        return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
    }
    return sum;
}

// A cancelled session counts as no drag for the geometry, the ghost and the readout, though the
// constructor still uses it to keep its card on top.
bool isLive(const std::optional<PictureNavigatorDragSession>& session) {
    return session && !session->isCancelled;
}

} // namespace

// The constructor measures hour labels with this same font to decide which ones fit, so drawing
// them in another face or size would make that decision wrong.
QFont PictureNavigatorStripLayout::labelFont() {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(8);
    font.setWeight(QFont::Medium);
    return font;
}

// Only the primary and secondary colours depend on the appearance. The accent and text background
// come from the widget palette and the red and orange from the chrome in both cases.
PictureNavigatorStripLayout::Palette
PictureNavigatorStripLayout::Palette::of(const QPalette& palette, Appearance appearance) {
    Palette result;
    result.accent = palette.color(QPalette::Highlight);
    result.textBackground = palette.color(QPalette::Base);
    result.red = ChromeColors::red();
    result.orange = ChromeColors::orange();
    if (appearance == Appearance::overPicture) {
        result.primary = ChromeColors::primary();
        result.secondary = ChromeColors::secondary();
    } else {
        result.primary = palette.color(QPalette::WindowText);
        result.secondary = palette.color(QPalette::PlaceholderText);
    }
    return result;
}

PictureNavigatorStripLayout::PictureNavigatorStripLayout(
    const Inputs& inputs, double width, const Palette& palette,
    const std::optional<PictureNavigatorDragSession>& session)
    : m_secondary(palette.secondary) {
    const bool live = isLive(session);
    if (live) {
        // The overlaps as they would be after the move, on a ruler that keeps both the card
        // and its landing place in view.
        const int64_t lower = std::min(session->freeFrame, session->snappedFrame);
        // The end includes the card's whole span, not just its start: a free frame of 1000, a
        // snapped frame of 1500 and a span of 240 give the range 1000 to 1740.
        const int64_t upper =
            saturatedSum(std::max(session->freeFrame, session->snappedFrame), session->frameSpan);
        // The first argument is still the timeline before the move; only the resolved one has the
        // slot at its landing start.
        m_geometry = PictureNavigatorGeometry(
            inputs.timeline, TimelineResolver::resolve(landingTimeline(inputs.timeline, session)),
            width, inputs.snap, PictureNavigatorGeometry::FrameRange{lower, upper});
    } else {
        m_geometry = PictureNavigatorGeometry(inputs.timeline, inputs.resolved, width, inputs.snap);
    }
    const double stripWidth = m_geometry.width;

    m_ticks.reserve(m_geometry.ticks.size());
    // The ruler labels every hour; where hours lie so close that a label would print over the one
    // before it (a range of a day or more on a narrow strip), that label is left out.
    const QFontMetricsF labelMetrics(labelFont());
    // Minus infinity lets the first label pass the gap test wherever it stands.
    double shownLabelsEnd = -std::numeric_limits<double>::infinity();
    for (const auto& tick : m_geometry.ticks) {
        TickMark mark;
        double scale = 1.0;
        switch (tick.level) {
        case PictureNavigatorGeometry::Tick::Level::hour:
            mark.opacity = 0.55;
            scale = 1.0;
            break;
        case PictureNavigatorGeometry::Tick::Level::tenMinutes:
            mark.opacity = 0.35;
            scale = 0.6;
            break;
        case PictureNavigatorGeometry::Tick::Level::minute:
            mark.opacity = 0.2;
            scale = 0.35;
            break;
        }
        // The top moves down as the mark shrinks, so every mark ends at y 18, on the baseline: an
        // hour mark runs from 11 to 18, a ten-minute mark from 13.8 to 18 and a minute mark from
        // 15.55 to 18.
        mark.rect = QRectF(tick.x, 11 + 7 * (1 - scale), 1, 7 * scale);
        mark.label = tick.label;
        if (tick.label) {
            // A label that would run past the right end sits left of its tick.
            const double x =
                tick.x + 2 + labelWidth > stripWidth ? tick.x - labelWidth : tick.x + 2;
            mark.labelPosition = QPointF(x, 0);
            // Only the last label kept is compared, which relies on the ticks running from left to
            // right. If that label ends at 22, the next must start at 24 or later. A label flipped
            // to the left of its tick at the right end goes through the same test and may be
            // dropped.
            if (x < shownLabelsEnd + labelGap) {
                mark.label.reset();
            } else {
                shownLabelsEnd = x + labelMetrics.horizontalAdvance(*tick.label);
            }
        }
        m_ticks.push_back(mark);
    }

    // The dragged card follows the pointer's free frame, while the ghost stands at the snapped
    // frame, so the two can be apart during a drag.
    const auto cardX = [&](const PictureNavigatorGeometry::Card& card) {
        if (live && card.slotID == session->slotID) {
            return m_geometry.x(session->freeFrame);
        }
        return card.x;
    };

    m_cards.reserve(m_geometry.cards.size());
    std::optional<CardLook> lifted;
    for (const auto& card : m_geometry.cards) {
        const auto index = inputs.timeline.index(card.slotID);
        // Points into the inputs and is used only while the layout is being built. It is null when
        // the timeline has no slot with the card's ID, and the label and help then stay empty or
        // show just the unavailable mark.
        const PictureSlot* slot = index ? &inputs.timeline.items[*index] : nullptr;
        const bool isActive = inputs.activeSlotID == card.slotID;
        const bool isDimmed = inputs.dimmedSlotIDs.contains(card.slotID);
        CardLook look;
        look.card = card;
        look.rect = QRectF(cardX(card), cardTop, card.width, cardHeight);
        // The fills are translucent, so this base shows through them. Over the picture it is black
        // at 179 of 255, about 70 percent.
        look.base = inputs.appearance == Appearance::overPicture ? QColor(0, 0, 0, 179)
                                                                 : palette.textBackground;
        look.fill = fill(card, isDimmed, palette);
        // The active card's accent outline replaces the red of an overlap or the orange of an
        // unavailable file; those states then show in the fill alone.
        look.stroke = isActive ? palette.accent : stroke(card, isDimmed, palette);
        look.strokeWidth = isActive ? 1.5 : 1.0;
        look.isSelected = inputs.selectedSlotID == card.slotID;

        look.label = labelKind(card, slot != nullptr);
        if (look.label == LabelKind::twoVersions) {
            // The slot cannot be null here, since labelKind gives twoVersions only when there is
            // one. The count is capped by the real list as well, because card.versionCount is a
            // separate number from the geometry.
            for (size_t i = 0; i < std::min<size_t>(2, slot->versions.size()); ++i) {
                const PictureVersion& version = slot->versions[i];
                VersionLine line;
                line.text = version.displayLabel().value_or(version.displayName);
                line.isActive = version.id == slot->activeVersionID;
                line.color =
                    line.isActive && !card.isDisabled ? palette.primary : palette.secondary;
                look.lines.push_back(line);
            }
        } else if (look.label == LabelKind::oneRow) {
            look.name = slot->title();
            look.isNameBold = isActive;
            look.nameColor = card.isDisabled ? palette.secondary : palette.primary;
            look.showsVersionDot = card.versionCount >= 2;
        }
        look.help = cardHelp(card, slot, inputs.language);
        look.takesDrag = inputs.isDraggable && !card.isUnavailable;
        // Tests the session rather than live, so the card of a cancelled drag also stays on top,
        // but at its own place. Should two cards share the ID, the first is lifted and the other
        // stays in the row.
        if (session && card.slotID == session->slotID && !lifted) {
            look.isLifted = true;
            lifted = look;
        } else {
            m_cards.push_back(look);
        }
    }
    // Being last, the lifted card is painted over the others and is also the first one cardAt
    // finds.
    if (lifted) {
        m_cards.push_back(*lifted);
    }

    // Both ends of the range count as inside. Beyond them m_playheadX stays empty instead of being
    // pinned to an edge.
    if (inputs.playheadFrame && *inputs.playheadFrame >= m_geometry.rangeStartFrame &&
        *inputs.playheadFrame <= m_geometry.rangeEndFrame) {
        m_playheadX = m_geometry.x(*inputs.playheadFrame);
    }

    if (live) {
        if (const auto* card = m_geometry.card(session->slotID)) {
            const bool inside = session->isPointerInsideStrip;
            m_ghost =
                Ghost{QRectF(m_geometry.x(session->snappedFrame), cardTop, card->width, cardHeight),
                      withOpacity(palette.accent, inside ? 0.18 : 0.06),
                      withOpacity(palette.accent, inside ? 0.9 : 0.3)};
            const auto timecode =
                SMPTETimecode::fromAbsoluteFrames(session->snappedFrame, session->frameRate);
            // A snapped frame without a timecode leaves out the readout but keeps the ghost.
            if (timecode) {
                // Keeps 62 points free for the text: on a strip 400 wide, x goes no further than
                // 338. On a strip narrower than 62 the limit becomes 0, not a negative place.
                const double x =
                    std::min(std::max(cardX(*card), 0.0), std::max(stripWidth - readoutRoom, 0.0));
                m_readout = Readout{timecode->description(), QPointF(x, readoutTop),
                                    inside ? palette.primary : palette.secondary};
            }
        }
    }
}

// An unavailable file outranks an overlap here, while stroke tests the overlap first. A card in
// both states therefore gets an orange fill inside a red outline, and both problems can be seen.
QColor PictureNavigatorStripLayout::fill(const PictureNavigatorGeometry::Card& card, bool isDimmed,
                                         const Palette& palette) {
    if (card.isUnavailable) {
        return withOpacity(palette.orange, 0.16);
    }
    if (card.isOverlapping) {
        return withOpacity(palette.red, card.isDisabled ? 0.16 : 0.32);
    }
    if (isDimmed) {
        return withOpacity(palette.secondary, 0.18);
    }
    if (!card.isDisabled) {
        return withOpacity(palette.accent, 0.3);
    }
    return withOpacity(palette.secondary, 0.14);
}

QColor PictureNavigatorStripLayout::stroke(const PictureNavigatorGeometry::Card& card,
                                           bool isDimmed, const Palette& palette) {
    if (card.isOverlapping) {
        return withOpacity(palette.red, 0.85);
    }
    if (card.isUnavailable) {
        return withOpacity(palette.orange, 0.7);
    }
    if (isDimmed) {
        return withOpacity(palette.secondary, 0.45);
    }
    if (!card.isDisabled) {
        return withOpacity(palette.accent, 0.55);
    }
    return withOpacity(palette.secondary, 0.4);
}

// For a card with two versions, a width of 96 or more gives two lines, 40 up to 96 gives one row
// with the version dot, and less than 40 gives no label. An unavailable card gets its mark at any
// width.
PictureNavigatorStripLayout::LabelKind
PictureNavigatorStripLayout::labelKind(const PictureNavigatorGeometry::Card& card, bool hasSlot) {
    if (card.isUnavailable) {
        return LabelKind::unavailableMark;
    }
    if (hasSlot && card.versionCount >= 2 && card.width >= 96) {
        return LabelKind::twoVersions;
    }
    if (hasSlot && card.width >= 40) {
        return LabelKind::oneRow;
    }
    return LabelKind::none;
}

QColor PictureNavigatorStripLayout::baselineColor() const {
    return withOpacity(m_secondary, 0.25);
}

// Gives x 0 when there is no playhead, so check playheadX before drawing this.
QRectF PictureNavigatorStripLayout::playheadRect() const {
    return QRectF(m_playheadX.value_or(0), playheadTop, 1, playheadHeight);
}

// Searches against the drawing order, so where cards overlap the one painted last wins. The
// pointer refers to this layout's own list and must not be kept once the layout is replaced.
const PictureNavigatorStripLayout::CardLook*
PictureNavigatorStripLayout::cardAt(QPointF point) const {
    for (auto it = m_cards.rbegin(); it != m_cards.rend(); ++it) {
        if (it->rect.contains(point)) {
            return &*it;
        }
    }
    return nullptr;
}

// Returns the timeline unchanged when there is no session, the slot is not in it, or the snapped
// frame has no timecode. It does not look at isCancelled; the constructor calls it only for a live
// session.
VideoTimeline PictureNavigatorStripLayout::landingTimeline(
    const VideoTimeline& timeline, const std::optional<PictureNavigatorDragSession>& session) {
    if (!session) {
        return timeline;
    }
    const auto timecode =
        SMPTETimecode::fromAbsoluteFrames(session->snappedFrame, session->frameRate);
    const auto index = timeline.index(session->slotID);
    if (!timecode || !index) {
        return timeline;
    }
    VideoTimeline landing = timeline;
    landing.items[*index].startTimecode = timecode->description();
    return landing;
}

QString PictureNavigatorStripLayout::title(PictureNavigatorSnap snap, AppLanguage language) {
    switch (snap) {
    case PictureNavigatorSnap::oneMinute:
        return textIn(language, "1 min", "1 мин");
    case PictureNavigatorSnap::tenMinutes:
        return textIn(language, "10 min", "10 мин");
    case PictureNavigatorSnap::oneHour:
        return textIn(language, "1 hour", "1 час");
    }
    // Reached only by a value outside the named steps.
    return {};
}

QString PictureNavigatorStripLayout::headerTitle(AppLanguage language) {
    return textIn(language, "Picture Navigator", "Карта картинки");
}

QString PictureNavigatorStripLayout::snapLabel(AppLanguage language) {
    return textIn(language, "Snap", "Шаг");
}

// Each state adds its own part, so several can appear in one line: title, start, "Overlaps another
// slot" and "3 versions", joined by dots. A single version is not mentioned.
QString PictureNavigatorStripLayout::cardHelp(const PictureNavigatorGeometry::Card& card,
                                              const PictureSlot* slot, AppLanguage language) {
    if (slot == nullptr) {
        return {};
    }
    QStringList lines{slot->title(), slot->startTimecode};
    if (card.isUnavailable) {
        lines << textIn(language, "File not found", "Файл не найден");
    }
    if (card.isDisabled) {
        lines << textIn(language, "Not on the timeline", "Не учитывается на таймлайне");
    }
    if (card.isOverlapping) {
        lines << textIn(language, "Overlaps another slot", "Пересекается с другим слотом");
    }
    if (card.versionCount >= 2) {
        lines << (language == AppLanguage::russian
                      ? QStringLiteral("Версий: %1").arg(card.versionCount)
                      : QStringLiteral("%1 versions").arg(card.versionCount));
    }
    return lines.join(QStringLiteral("  ·  "));
}
