#pragma once

#include "Overlay/NixieStyleSettings.h"
#include "Overlay/TimecodeGlyphRenderer.h"

#include <QChar>
#include <QPainterPath>
#include <QTransform>
#include <array>
#include <optional>

class QImage;
class QPainter;

// A row of gas-discharge tubes: each digit is a glowing wire shaped like the numeral, optionally
// inside a glass tube with a front mesh and with the other nine cathodes faintly behind it,
// stacked in depth. The colon is two glowing dots and the dash a short glowing bar; neither has
// a tube. There is no plate.
class NixieGlyphRenderer final : public TimecodeGlyphRenderer {
public:
    NixieStyleSettings settings;

    NixieGlyphRenderer() = default;
    explicit NixieGlyphRenderer(NixieStyleSettings settings)
        : settings(settings) {}

    // The wire of each digit 0 to 9 in units of the design grid: a cell 180 units high and about
    // 100 wide, x to the right and y downwards from its top-left corner. Built once per process.
    static const std::array<QPainterPath, 10>& digitPaths();
    // Where a digit's cathode sits in the stack, in grid units: lower digits slightly larger and
    // higher up, higher digits smaller and lower, about the cell's centre (50, 90).
    static QTransform depthTransform(int digit);

    double bleed(double fontSize) const override;
    GlyphSet makeGlyphSet(double fontSize, double scale) const override;
    GlyphSet makeGlyphSet(double fontSize, double scale, double bleedLimit) const override;

private:
    // What a set's glyphs share: the geometry and, behind every digit, the same tube, cathodes
    // and mesh, drawn once per set.
    struct Frame;

    GlyphSet buildGlyphSet(double fontSize, double scale, std::optional<double> bleedLimit) const;
    std::optional<RenderedGlyph> renderGlyph(QChar character, const Frame& frame) const;
    QImage drawBackdrop(const Frame& frame) const;

    void drawWire(int digit, QPainter& painter) const;
    void drawCathodes(QPainter& painter, double viewScale) const;
    void drawDash(QPainter& painter, double cellWidth, double cellHeight, double viewScale) const;
    void drawColon(QPainter& painter, double cellWidth, double cellHeight, double viewScale) const;
    static void drawTube(QPainter& painter, double viewScale);
    static void drawMesh(QPainter& painter, double viewScale);
};
