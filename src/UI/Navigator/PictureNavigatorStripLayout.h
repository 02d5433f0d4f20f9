#pragma once

#include "Navigator/PictureNavigatorDrag.h"
#include "Navigator/PictureNavigatorGeometry.h"
#include "Navigator/PictureNavigatorSnap.h"
#include "Platform/AppLanguage.h"
#include "Timeline/ResolvedTimeline.h"
#include "Timeline/VideoTimeline.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QPointF>
#include <QRectF>
#include <QSet>
#include <QString>
#include <QUuid>
#include <optional>
#include <vector>

// Everything the navigator strip draws in its strip area for one width, decided without a
// widget: the ruler's marks and labels, each card's colours, label and help, the playhead and,
// while a card is dragged, the ghost at its landing place and the readout of its landing start.
// Positions are in points from the strip area's top-left corner.
class PictureNavigatorStripLayout {
public:
    enum class Appearance { overPicture, inWindow };

    // What the strip's owner passes in.
    struct Inputs {
        VideoTimeline timeline;
        ResolvedTimeline resolved = ResolvedTimeline::empty();
        std::optional<QUuid> activeSlotID;
        QSet<QUuid> dimmedSlotIDs;
        Appearance appearance = Appearance::overPicture;
        bool showsControls = true;
        bool isDraggable = true;
        std::optional<QUuid> selectedSlotID;
        std::optional<int64_t> playheadFrame;
        PictureNavigatorSnap snap = PictureNavigatorSnaps::fallback;
        AppLanguage language = AppLanguage::english;
    };

    // The named colours the strip paints with.
    struct Palette {
        QColor accent;
        QColor primary;
        QColor secondary;
        QColor textBackground;
        QColor red;
        QColor orange;

        // Over the picture the label colours are the chrome's whites; in a window, the palette's.
        static Palette of(const QPalette& palette, Appearance appearance);
    };

    enum class LabelKind { none, unavailableMark, twoVersions, oneRow };

    struct VersionLine {
        QString text;
        bool isActive = false;
        QColor color;
        bool operator==(const VersionLine&) const = default;
    };

    struct CardLook {
        PictureNavigatorGeometry::Card card;
        // As drawn: (x, 19) and the card's width × 20.
        QRectF rect;
        QColor base;
        QColor fill;
        QColor stroke;
        double strokeWidth = 1;
        bool isSelected = false;
        LabelKind label = LabelKind::none;
        // The one-row label.
        QString name;
        bool isNameBold = false;
        QColor nameColor;
        bool showsVersionDot = false;
        // The two-line label.
        std::vector<VersionLine> lines;
        QString help;
        bool takesDrag = false;
        // The dragged card is drawn above the others.
        bool isLifted = false;
    };

    struct TickMark {
        QRectF rect;
        double opacity = 0;
        std::optional<QString> label;
        // The label's top-left corner.
        QPointF labelPosition;
    };

    struct Ghost {
        QRectF rect;
        QColor fill;
        QColor stroke;
    };

    struct Readout {
        QString text;
        QPointF topLeft;
        QColor color;
    };

    static constexpr double stripHeight = 53;
    static constexpr double cardTop = 19;
    static constexpr double cardHeight = 20;
    static constexpr double baselineY = 18;
    static constexpr double playheadTop = 11;
    static constexpr double playheadHeight = 29;
    static constexpr double readoutTop = 40;
    static constexpr double labelWidth = 22;
    // Hour labels stand at least this far apart; one that would come nearer its neighbour on the
    // left is left out.
    static constexpr double labelGap = 2;
    // The face of the hour labels.
    static QFont labelFont();
    static constexpr double readoutRoom = 62;
    // The pointer counts as over the strip from this far above its top to this far below.
    static constexpr double pointerSlack = 10;

    PictureNavigatorStripLayout(
        const Inputs& inputs, double width, const Palette& palette,
        const std::optional<PictureNavigatorDragSession>& session = std::nullopt);

    const PictureNavigatorGeometry& geometry() const { return m_geometry; }
    const std::vector<TickMark>& ticks() const { return m_ticks; }
    QRectF baseline() const { return {0, baselineY, m_geometry.width, 1}; }
    QColor baselineColor() const;
    // In drawing order: the lifted card last.
    const std::vector<CardLook>& cards() const { return m_cards; }
    const std::optional<double>& playheadX() const { return m_playheadX; }
    QRectF playheadRect() const;
    const std::optional<Ghost>& ghost() const { return m_ghost; }
    const std::optional<Readout>& readout() const { return m_readout; }

    // The topmost card under the point, or null.
    const CardLook* cardAt(QPointF point) const;

    static bool isPointerInside(double y) {
        return y >= -pointerSlack && y <= stripHeight + pointerSlack;
    }

    // The timeline as it would be with the dragged slot at the session's snapped start.
    static VideoTimeline landingTimeline(const VideoTimeline& timeline,
                                         const std::optional<PictureNavigatorDragSession>& session);
    // The picker's title of a snap step.
    static QString title(PictureNavigatorSnap snap, AppLanguage language);
    static QString headerTitle(AppLanguage language);
    static QString snapLabel(AppLanguage language);
    // The card's hover help: empty without a slot.
    static QString cardHelp(const PictureNavigatorGeometry::Card& card, const PictureSlot* slot,
                            AppLanguage language);
    // A card's colours; the two test the card's states in different orders.
    static QColor fill(const PictureNavigatorGeometry::Card& card, bool isDimmed,
                       const Palette& palette);
    static QColor stroke(const PictureNavigatorGeometry::Card& card, bool isDimmed,
                         const Palette& palette);
    // What the card can show at its width.
    static LabelKind labelKind(const PictureNavigatorGeometry::Card& card, bool hasSlot);

private:
    PictureNavigatorGeometry m_geometry;
    std::vector<TickMark> m_ticks;
    std::vector<CardLook> m_cards;
    std::optional<double> m_playheadX;
    std::optional<Ghost> m_ghost;
    std::optional<Readout> m_readout;
    QColor m_secondary;
};
