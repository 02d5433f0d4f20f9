#pragma once

#include "Overlay/LEDStyleSettings.h"
#include "Overlay/TimecodeGlyphRenderer.h"

#include <QChar>
#include <QPainterPath>
#include <array>
#include <map>
#include <optional>
#include <vector>

// The seven-segment display: every digit is built from seven hexagonal bars, lit in the
// indicator colour with an optional glow, the unlit ones drawn faintly as ghosts, and the
// digits may lean forward by 6°. The colon is two round dots, the dash the middle bar alone,
// and a dark plate always sits behind the timecode.
class LEDGlyphRenderer final : public TimecodeGlyphRenderer {
public:
    // The seven bars in the order they are drawn.
    enum class Segment { a, b, c, d, e, f, g };
    static constexpr std::array<Segment, 7> allSegments{
        Segment::a, Segment::b, Segment::c, Segment::d, Segment::e, Segment::f, Segment::g};

    // tan 6°: how far the slanted digits lean.
    static constexpr double slantTangent = 0.10510423526567646;

    LEDStyleSettings settings;

    LEDGlyphRenderer() = default;
    explicit LEDGlyphRenderer(LEDStyleSettings settings)
        : settings(settings) {}

    // The lit segments of each digit, in the order the digit's row lists them.
    static const std::map<QChar, std::vector<Segment>>& segmentMap();
    // A segment's closed hexagon in units of the design grid: a digit cell 180 units high,
    // x to the right and y downwards from the cell's top-left corner.
    static QPainterPath segmentPath(Segment segment);

    double bleed(double fontSize) const override;
    GlyphSet makeGlyphSet(double fontSize, double scale) const override;
    GlyphSet makeGlyphSet(double fontSize, double scale, double bleedLimit) const override;

private:
    // The set's bars and dots, rasterised once and shared by every glyph of the set.
    struct Shapes;

    GlyphSet buildGlyphSet(double fontSize, double scale, std::optional<double> bleedLimit) const;
    std::optional<RenderedGlyph> render(QChar character, double fontSize, double scale,
                                        double margin, const Shapes& shapes) const;
};
