/*
 * Draws named one-colour symbols from lines and shapes, not from image files. One table maps each
 * name to its drawing function, and the public methods look names up there. draw scales the
 * painter so that the function can work in grid units; pixmap runs draw on a transparent image,
 * and icon collects such pixmaps for two screen densities. An unknown name draws nothing and gives
 * a null pixmap or icon. A new symbol needs a drawing function and a table entry.
 */
#include "UI/Kit/SymbolIcon.h"

#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QPolygonF>
#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
#include <numbers>

namespace {

// Every symbol is drawn on a 24 × 24 grid; the painter is scaled to the requested size.
constexpr double grid = 24.0;
// The width of every line, and the clear space left where one mark crosses another.
constexpr double lineWidth = 1.6;
constexpr double gapWidth = 1.2;

using Drawing = std::function<void(QPainter&, const QColor&)>;

// Round caps carry a line half its width past its ends, 0.8 at the default width. Coordinates near
// the edge of the grid and gaps between marks have to allow for that.
QPen linePen(const QColor& color, double width = lineWidth) {
    QPen pen(color, width);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Shared by the filled and the outlined warning sign, so both have the same corners.
QPainterPath triangle() {
    QPainterPath path;
    path.moveTo(12, 3);
    path.lineTo(22, 20.5);
    path.lineTo(2, 20.5);
    path.closeSubpath();
    return path;
}

void film(QPainter& p, const QColor& c) {
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(3, 4, 18, 16), 2, 2);
    p.drawLine(QPointF(7.5, 4), QPointF(7.5, 20));
    p.drawLine(QPointF(16.5, 4), QPointF(16.5, 20));
    p.drawLine(QPointF(7.5, 12), QPointF(16.5, 12));
    // The holes are filled without a pen: a stroke of 1.6 would leave only 0.4 of the 2 units
    // between them.
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The columns mirror each other about x = 12: 4.5 to 6.1 on the left, 17.9 to 19.5 on the
    // right.
    for (double y : {6.5, 10.5, 14.5}) {
        p.drawRect(QRectF(4.5, y, 1.6, 2));
        p.drawRect(QRectF(17.9, y, 1.6, 2));
    }
}

void exclamationTriangleFill(QPainter& p, const QColor& c) {
    // The mark is cut out of the filled triangle, so it shows whatever is behind. The corners are
    // rounded by the outline's stroke before the cut, so that the stroke cannot narrow the mark.
    QPainterPath mark;
    mark.addRoundedRect(QRectF(11, 8, 2, 7), 1, 1);
    mark.addEllipse(QPointF(12, 17.5), 1.2, 1.2);
    // createStroke yields only the band along the outline, and the union with the triangle fills
    // the inside. The band is 1.5 wide, so the body reaches 0.75 beyond the triangle.
    const QPainterPath body =
        triangle().united(QPainterPathStroker(linePen(c, 1.5)).createStroke(triangle()));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(body.subtracted(mark));
}

void exclamationTriangle(QPainter& p, const QColor& c) {
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    p.drawPath(triangle());
    // With its cap the bar ends at 14.8 and the dot begins at 16.2, which keeps them apart.
    p.drawLine(QPointF(12, 9), QPointF(12, 14));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 17.3), 1.1, 1.1);
}

// A stroked outline with a band around `cut` taken out, so that a mark laid over the outline
// (a slash, a badge) stands clear of it instead of merging into it.
void strokeWithGap(QPainter& p, const QColor& c, const QPainterPath& outline,
                   const QPainterPath& cut) {
    // A pen stroke cannot have a shape taken out of it, so the outline is first turned into an
    // area and then filled without a pen.
    QPainterPathStroker stroker(linePen(c));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawPath(stroker.createStroke(outline).subtracted(cut));
}

// The band a slash from `from` to `to` clears out of what lies under it.
QPainterPath slashGap(QPointF from, QPointF to) {
    QPainterPath line;
    line.moveTo(from);
    line.lineTo(to);
    QPainterPathStroker stroker;
    // 1.6 + 2 × 1.2 = 4: the slash itself and 1.2 of clear space on either side. The round cap
    // makes the band follow the slash's round ends.
    stroker.setWidth(lineWidth + 2 * gapWidth);
    stroker.setCapStyle(Qt::RoundCap);
    return stroker.createStroke(line);
}

void infoCircleFill(QPainter& p, const QColor& c) {
    QPainterPath disc;
    disc.addEllipse(QPointF(12, 12), 10, 10);
    QPainterPath mark;
    mark.addEllipse(QPointF(12, 7.4), 1.35, 1.35);
    mark.addRoundedRect(QRectF(10.9, 10, 2.2, 8), 1.1, 1.1);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The mark is a hole in the disc, so the background shows through it in whatever colour it
    // has.
    p.drawPath(disc.subtracted(mark));
}

// Two sheets, the back one showing only where the front one leaves it visible.
void docOnDoc(QPainter& p, const QColor& c) {
    const QRectF front(4, 7.5, 11, 14);
    const QRectF back(9, 2.5, 11, 14);
    QPainterPath frontPath;
    frontPath.addRoundedRect(front, 2, 2);
    QPainterPath backPath;
    backPath.addRoundedRect(back, 2, 2);
    QPainterPath hidden;
    // The front sheet grown by 1.2 + 0.8 = 2 on each side. The half line width is needed because
    // the front outline reaches 0.8 beyond its rectangle; without it the gap would be narrower
    // than elsewhere.
    hidden.addRoundedRect(front.adjusted(-gapWidth - lineWidth / 2, -gapWidth - lineWidth / 2,
                                         gapWidth + lineWidth / 2, gapWidth + lineWidth / 2),
                          3, 3);
    strokeWithGap(p, c, backPath, hidden);
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    p.drawPath(frontPath);
}

// Used by both the filled and the slashed rectangle, so that one can replace the other without a
// shift.
const QRectF pictureFrame(2.5, 5, 19, 14);

void rectangleFill(QPainter& p, const QColor& c) {
    // The pen is kept along with the brush, so the filled shape reaches as far out as an outlined
    // one.
    p.setPen(linePen(c));
    p.setBrush(c);
    p.drawRoundedRect(pictureFrame, 2.5, 2.5);
}

void rectangleSlash(QPainter& p, const QColor& c) {
    const QPointF from(3.5, 2.5);
    const QPointF to(20.5, 21.5);
    QPainterPath frame;
    frame.addRoundedRect(pictureFrame, 2.5, 2.5);
    // The same end points serve the gap and the slash, which keeps the slash in the middle of its
    // gap. Change them together.
    strokeWithGap(p, c, frame, slashGap(from, to));
    p.setPen(linePen(c));
    p.drawLine(from, to);
}

// A sheet with a folded corner; a plus stands in its lower right corner, clear of the sheet.
void docBadgePlus(QPainter& p, const QColor& c) {
    // Runs from the top edge down the left side and round to the right one; closing the path draws
    // the slanting edge of the folded corner.
    QPainterPath sheet;
    sheet.moveTo(13, 2.5);
    sheet.lineTo(6, 2.5);
    sheet.quadTo(4, 2.5, 4, 4.5);
    sheet.lineTo(4, 19.5);
    sheet.quadTo(4, 21.5, 6, 21.5);
    sheet.lineTo(16, 21.5);
    sheet.quadTo(18, 21.5, 18, 19.5);
    sheet.lineTo(18, 7.5);
    sheet.closeSubpath();
    QPainterPath fold;
    fold.moveTo(13, 2.5);
    fold.lineTo(13, 6);
    fold.quadTo(13, 7.5, 14.5, 7.5);
    fold.lineTo(18, 7.5);
    const QPointF centre(18, 18);
    QPainterPath badge;
    // The circle is never drawn, it only clears room for the plus: an arm of 3.6, its cap of 0.8
    // and the gap of 1.2 make 5.6.
    badge.addEllipse(centre, 5.6, 5.6);
    strokeWithGap(p, c, sheet, badge);
    strokeWithGap(p, c, fold, badge);
    p.setPen(linePen(c));
    p.drawLine(centre - QPointF(3.6, 0), centre + QPointF(3.6, 0));
    p.drawLine(centre - QPointF(0, 3.6), centre + QPointF(0, 3.6));
}

void questionmarkCircle(QPainter& p, const QColor& c) {
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
    QPainterPath hook;
    hook.moveTo(9.3, 9.6);
    // Qt counts angles counterclockwise, so −230 runs clockwise from the left point over the top
    // to the lower right. The move above already stands on that left point, so no extra line is
    // drawn to the start of the arc.
    hook.arcTo(QRectF(9.3, 6.9, 5.4, 5.4), 180, -230);
    hook.quadTo(12, 12.2, 12, 13.8);
    p.drawPath(hook);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 16.9), 1.1, 1.1);
}

// Rows of a list beside a strip of film drawn as the film symbol is, narrower.
void listAndFilm(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (double y : {7.0, 12.0, 17.0})
        p.drawEllipse(QPointF(3.2, y), 1.1, 1.1);
    // The rows repeat the heights of the dots above, so each line stays level with its dot; change
    // both lists together.
    p.setPen(linePen(c));
    for (double y : {7.0, 12.0, 17.0})
        p.drawLine(QPointF(6.2, y), QPointF(9, y));
    p.setBrush(Qt::NoBrush);
    p.drawRoundedRect(QRectF(11.5, 3, 10, 18), 1.8, 1.8);
    p.drawLine(QPointF(14.4, 3), QPointF(14.4, 21));
    p.drawLine(QPointF(18.6, 3), QPointF(18.6, 21));
    p.drawLine(QPointF(14.4, 12), QPointF(18.6, 12));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // Each hole is centred in its side strip: the left strip runs from 11.5 to 14.4 and the hole
    // from 12.35 to 13.55, both around 12.95.
    for (double y : {5.6, 9.6, 13.6, 17.6}) {
        p.drawRect(QRectF(12.35, y, 1.2, 1.4));
        p.drawRect(QRectF(19.45, y, 1.2, 1.4));
    }
}

void sunMax(QPainter& p, const QColor& c) {
    const QPointF centre(12, 12);
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 4, 4);
    // Eight rays, 45 degrees apart. They start at 7, or 6.2 with the cap, which clears the disc's
    // outer edge at 4.8.
    for (int ray = 0; ray < 8; ++ray) {
        const double angle = ray * std::numbers::pi / 4;
        const QPointF direction(std::cos(angle), std::sin(angle));
        p.drawLine(centre + direction * 7, centre + direction * 9.6);
    }
}

// The speaker stands at the same place in every volume symbol, so that the button does not
// jump while the volume changes; the waves grow to its right.
QPainterPath speakerBody() {
    QPainterPath body;
    body.moveTo(3, 9.2);
    body.lineTo(6.5, 9.2);
    body.lineTo(11, 4.8);
    body.lineTo(11, 19.2);
    body.lineTo(6.5, 14.8);
    body.lineTo(3, 14.8);
    body.closeSubpath();
    return body;
}

void speakerWaves(QPainter& p, const QColor& c, int count) {
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    const QPointF mouth(11, 12);
    for (int wave = 1; wave <= count; ++wave) {
        const double radius = 3.8 * wave;
        QPainterPath arc;
        // Without this move the arc would be joined by a line to the path's starting point at (0,
        // 0).
        arc.arcMoveTo(QRectF(mouth - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), 45);
        arc.arcTo(QRectF(mouth - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius)), 45, -90);
        p.drawPath(arc);
    }
}

void speaker(QPainter& p, const QColor& c) {
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    p.drawPath(speakerBody());
}

void speakerWave1(QPainter& p, const QColor& c) {
    speaker(p, c);
    speakerWaves(p, c, 1);
}

void speakerWave2(QPainter& p, const QColor& c) {
    speaker(p, c);
    speakerWaves(p, c, 2);
}

void speakerSlash(QPainter& p, const QColor& c) {
    const QPointF from(3, 3.5);
    const QPointF to(19, 20.5);
    // Uses the same body as the wave symbols, so muting does not shift the speaker.
    strokeWithGap(p, c, speakerBody(), slashGap(from, to));
    p.setPen(linePen(c));
    p.drawLine(from, to);
}

void waveform(QPainter& p, const QColor& c) {
    p.setPen(linePen(c, 1.8));
    // Bars four units apart stay apart at the smallest sizes the bar uses.
    const double halfHeights[] = {2.5, 6.5, 9, 4.5, 7, 2};
    // Six bars from 2 to 22 lie evenly around the middle of the grid; another bar would need a new
    // start or spacing.
    double x = 2;
    for (double half : halfHeights) {
        p.drawLine(QPointF(x, 12 - half), QPointF(x, 12 + half));
        x += 4;
    }
}

// Three tracks, each with its knob; the track stops short of the knob on both sides.
void sliderHorizontal3(QPainter& p, const QColor& c) {
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    const QPointF knobs[] = {{15, 5.5}, {8, 12}, {13, 18.5}};
    const double radius = 2.3;
    // 2.3 + 1.2 + 0.8 = 4.3, so the track with its knob at 15 runs from 3 to 10.7 and from 19.3 to
    // 21. A knob has to stand between 7.3 and 16.7, or one part of its track would be drawn
    // backwards.
    const double clearance = radius + gapWidth + lineWidth / 2;
    for (QPointF knob : knobs) {
        p.drawEllipse(knob, radius, radius);
        p.drawLine(QPointF(3, knob.y()), QPointF(knob.x() - clearance, knob.y()));
        p.drawLine(QPointF(knob.x() + clearance, knob.y()), QPointF(21, knob.y()));
    }
}

// Nearly a full circle, open at the upper left, with the head on its upper end pointing left.
void arrowCounterclockwise(QPainter& p, const QColor& c) {
    const QPointF centre(12, 12.5);
    const double radius = 8;
    const QRectF box(centre - QPointF(radius, radius), QSizeF(2 * radius, 2 * radius));
    QPainterPath arc;
    // Starts at the top and runs 290 degrees clockwise, ending at 160 degrees; the 70 degrees left
    // over are the opening.
    arc.arcMoveTo(box, 90);
    arc.arcTo(box, 90, -290);
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    p.drawPath(arc);
    // The tip lies 0.8 to the left of the arc's start, half a line width, level with the top of
    // the circle.
    const QPointF tip = centre + QPointF(-0.8, -radius);
    QPainterPath head;
    head.moveTo(tip + QPointF(3.3, -3.3));
    head.lineTo(tip);
    head.lineTo(tip + QPointF(3.3, 3.3));
    p.drawPath(head);
}

// A sight: a ring crossed by four hairs and a dot in its middle.
void scope(QPainter& p, const QColor& c) {
    const QPointF centre(12, 12);
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(centre, 7, 7);
    // Each hair runs from 4.2 to 10.2 and so crosses the ring at 7, leaving the middle free for
    // the dot.
    for (QPointF direction : {QPointF(1, 0), QPointF(-1, 0), QPointF(0, 1), QPointF(0, -1)})
        p.drawLine(centre + direction * 4.2, centre + direction * 10.2);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(centre, 1.2, 1.2);
}

// Leaves the line pen and the empty brush set. exclamationCircle, infoCircle and clockFace draw
// their lines with that pen straight after the call, so it must not be reset here.
void circleOutline(QPainter& p, const QColor& c) {
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    p.drawEllipse(QPointF(12, 12), 9.5, 9.5);
}

void ellipsisCircle(QPainter& p, const QColor& c) {
    circleOutline(p, c);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    for (const double x : {7.5, 12.0, 16.5}) {
        p.drawEllipse(QPointF(x, 12), 1.3, 1.3);
    }
}

void exclamationCircle(QPainter& p, const QColor& c) {
    circleOutline(p, c);
    p.drawLine(QPointF(12, 7), QPointF(12, 13));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawEllipse(QPointF(12, 16.6), 1.1, 1.1);
}

void largeCircleFillCircle(QPainter& p, const QColor& c) {
    circleOutline(p, c);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The ring's inner edge is at 9.5 − 0.8 = 8.7, which leaves 3.2 clear around the filled disc.
    p.drawEllipse(QPointF(12, 12), 5.5, 5.5);
}

void circleDotted(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    constexpr int dots = 14;
    for (int i = 0; i < dots; ++i) {
        // The dots lie on the same radius as circleOutline. Their centres are about 4.3 apart and
        // each is 2.8 wide, so some 1.5 stays clear between neighbours.
        const double angle = 2 * std::numbers::pi * i / dots;
        p.drawEllipse(QPointF(12 + 9.5 * std::cos(angle), 12 + 9.5 * std::sin(angle)), 1.4, 1.4);
    }
}

void rectangleStackFill(QPainter& p, const QColor& c) {
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    p.drawRoundedRect(QRectF(3, 9, 18, 12), 2, 2);
    p.setPen(linePen(c));
    // The lines above the card shorten from 14 to 9 units, which makes them look like cards
    // further back.
    p.drawLine(QPointF(5, 6), QPointF(19, 6));
    p.drawLine(QPointF(7.5, 3), QPointF(16.5, 3));
}

void chevronRight(QPainter& p, const QColor& c) {
    p.setPen(linePen(c, 2.4));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(9, 4);
    path.lineTo(17, 12);
    path.lineTo(9, 20);
    p.drawPath(path);
}

void chevronDown(QPainter& p, const QColor& c) {
    // The same chevron as chevronRight with x and y exchanged, so the two match in size and
    // weight.
    p.setPen(linePen(c, 2.4));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(4, 9);
    path.lineTo(12, 17);
    path.lineTo(20, 9);
    p.drawPath(path);
}

void infoCircle(QPainter& p, const QColor& c) {
    circleOutline(p, c);
    p.drawLine(QPointF(12, 11), QPointF(12, 17));
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    // The dot sits at the same height as in infoCircleFill.
    p.drawEllipse(QPointF(12, 7.4), 1.2, 1.2);
}

// An octagon with a cross through it.
void xmarkOctagon(QPainter& p, const QColor& c) {
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    QPolygonF octagon;
    for (int i = 0; i < 8; ++i) {
        // The offset of 22.5 degrees puts flat sides at the top, bottom, left and right; without
        // it the corners would point there.
        const double angle = (22.5 + 45.0 * i) * std::numbers::pi / 180.0;
        octagon << QPointF(12 + 10 * std::cos(angle), 12 + 10 * std::sin(angle));
    }
    p.drawPolygon(octagon);
    p.drawLine(QPointF(8.5, 8.5), QPointF(15.5, 15.5));
    p.drawLine(QPointF(15.5, 8.5), QPointF(8.5, 15.5));
}

void clockFace(QPainter& p, const QColor& c) {
    circleOutline(p, c);
    p.drawLine(QPointF(12, 12), QPointF(12, 6.5));
    p.drawLine(QPointF(12, 12), QPointF(16, 14));
}

// Three flat layers stacked on one another.
void squareStack3DUp(QPainter& p, const QColor& c) {
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    // The layers are 8 high and 5 apart, so neighbours overlap by 3. With no brush set, the
    // outlines show through one another.
    for (const double y : {5.0, 10.0, 15.0}) {
        QPainterPath layer;
        layer.moveTo(12, y - 3);
        layer.lineTo(21, y + 1);
        layer.lineTo(12, y + 5);
        layer.lineTo(3, y + 1);
        layer.closeSubpath();
        p.drawPath(layer);
    }
}

void arrowRight(QPainter& p, const QColor& c) {
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    p.drawLine(QPointF(3, 12), QPointF(20, 12));
    QPainterPath head;
    head.moveTo(13.5, 5.5);
    // The head's point is the end of the shaft, so the two must move together.
    head.lineTo(20, 12);
    head.lineTo(13.5, 18.5);
    p.drawPath(head);
}

// Two paths that run together into one.
void arrowTriangleMerge(QPainter& p, const QColor& c) {
    p.setPen(linePen(c));
    p.setBrush(Qt::NoBrush);
    QPainterPath path;
    path.moveTo(5, 21);
    path.cubicTo(5, 14, 12, 13, 12, 8);
    // The second move starts a separate branch. Both branches end at (12, 8), just inside the
    // head, whose base is at 8.5, so no gap shows where they meet.
    path.moveTo(19, 21);
    path.cubicTo(19, 14, 12, 13, 12, 8);
    p.drawPath(path);
    p.setPen(Qt::NoPen);
    p.setBrush(c);
    QPainterPath head;
    head.moveTo(12, 2);
    head.lineTo(16.5, 8.5);
    head.lineTo(7.5, 8.5);
    head.closeSubpath();
    p.drawPath(head);
}

// Built on the first call and kept until the program ends, so the reference stays valid. Each
// function has to set the pen it needs, and the brush for closed shapes, since draw passes on
// whatever the caller's painter had.
const std::map<QString, Drawing>& drawings() {
    static const std::map<QString, Drawing> table{
        {QStringLiteral("film"), film},
        {QStringLiteral("exclamationmark.triangle.fill"), exclamationTriangleFill},
        {QStringLiteral("exclamationmark.triangle"), exclamationTriangle},
        {QStringLiteral("info.circle.fill"), infoCircleFill},
        {QStringLiteral("doc.on.doc"), docOnDoc},
        {QStringLiteral("rectangle.fill"), rectangleFill},
        {QStringLiteral("rectangle.slash"), rectangleSlash},
        {QStringLiteral("doc.badge.plus"), docBadgePlus},
        {QStringLiteral("questionmark.circle"), questionmarkCircle},
        {QStringLiteral("list.and.film"), listAndFilm},
        {QStringLiteral("sun.max"), sunMax},
        {QStringLiteral("speaker.slash"), speakerSlash},
        {QStringLiteral("speaker"), speaker},
        {QStringLiteral("speaker.wave.1"), speakerWave1},
        {QStringLiteral("speaker.wave.2"), speakerWave2},
        {QStringLiteral("waveform"), waveform},
        {QStringLiteral("slider.horizontal.3"), sliderHorizontal3},
        {QStringLiteral("arrow.counterclockwise"), arrowCounterclockwise},
        {QStringLiteral("scope"), scope},
        {QStringLiteral("circle"), circleOutline},
        {QStringLiteral("circle.dotted"), circleDotted},
        {QStringLiteral("largecircle.fill.circle"), largeCircleFillCircle},
        {QStringLiteral("ellipsis.circle"), ellipsisCircle},
        {QStringLiteral("exclamationmark.circle"), exclamationCircle},
        {QStringLiteral("rectangle.stack.fill"), rectangleStackFill},
        {QStringLiteral("chevron.right"), chevronRight},
        {QStringLiteral("chevron.down"), chevronDown},
        {QStringLiteral("info.circle"), infoCircle},
        {QStringLiteral("xmark.octagon"), xmarkOctagon},
        {QStringLiteral("clock"), clockFace},
        {QStringLiteral("square.stack.3d.up"), squareStack3DUp},
        {QStringLiteral("arrow.right"), arrowRight},
        {QStringLiteral("arrow.triangle.merge"), arrowTriangleMerge},
    };
    return table;
}

} // namespace

// The names come out sorted, since the map is ordered by its keys.
QStringList SymbolIcon::knownNames() {
    QStringList names;
    for (const auto& entry : drawings())
        names.append(entry.first);
    return names;
}

bool SymbolIcon::isKnown(const QString& name) {
    return drawings().contains(name);
}

// Fills a square of the given size from the painter's origin, so the caller moves the painter to
// the place first. An unknown name or a size of 0 or less leaves the painter untouched.
void SymbolIcon::draw(QPainter& painter, const QString& name, double size, const QColor& color) {
    const auto found = drawings().find(name);
    if (found == drawings().end() || size <= 0)
        return;
    // The scale, pen, brush and render hint set from here on are undone by restore, so the
    // caller's painter comes back as it was.
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    painter.scale(size / grid, size / grid);
    found->second(painter, color);
    painter.restore();
}

QPixmap SymbolIcon::pixmap(const QString& name, double pointSize, const QColor& color,
                           double devicePixelRatio) {
    if (!isKnown(name) || pointSize <= 0 || devicePixelRatio <= 0)
        return {};
    // Rounded up to whole pixels: 11 at a ratio of 1.5 is 16.5, so the image is 17 wide and the
    // symbol is drawn to fill it.
    const int side = std::max(1, int(std::ceil(pointSize * devicePixelRatio)));
    QPixmap image(side, side);
    // A new pixmap's contents are undefined, so it has to be cleared before drawing.
    image.fill(Qt::transparent);
    {
        // The block ends the painter before the image is changed and returned.
        QPainter painter(&image);
        draw(painter, name, side, color);
    }
    // Set only after drawing: a painter opened on an image with a ratio scales by it, and the
    // symbol, already sized in real pixels, would come out too large.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

QIcon SymbolIcon::icon(const QString& name, double pointSize, const QColor& color) {
    if (!isKnown(name))
        return {};
    QIcon result;
    // Size 13 gives images of 13 and 26 pixels, from which Qt chooses for the screen.
    for (double ratio : {1.0, 2.0})
        result.addPixmap(pixmap(name, pointSize, color, ratio));
    return result;
}
