#include "Overlay/Styles/CustomGlyphRenderer.h"

#include "Overlay/CoverageMask.h"
#include "Overlay/GlyphBitmap.h"
#include "Overlay/GlyphShadow.h"
#include "Overlay/OverlayFontResolver.h"
#include "Overlay/TextGlyphRasterizer.h"

#include <QColorSpace>
#include <QPainter>
#include <QPainterPath>
#include <QPainterPathStroker>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

using ChannelFloats = CustomGlyphRenderer::Floats4;

// The glow: a wide halo and a tighter one around it, both in the text colour.
constexpr double wideGlowPerFontSize = 0.3;
constexpr double tightGlowPerFontSize = 0.12;
// The drop shadow falls this far below the glyph and blurs this much (both per font size).
constexpr double shadowDropPerFontSize = 0.035;
constexpr double shadowBlurPerFontSize = 0.1;
constexpr RGBAColor shadowColor{0, 0, 0, 0.6};

// A colour as drawn: components clamped to 0…1 and premultiplied by its alpha.
ChannelFloats paintOf(const RGBAColor& color) {
    const auto unit = [](double v) { return static_cast<float>(std::clamp(v, 0.0, 1.0)); };
    const float alpha = unit(color.alpha);
    return ChannelFloats{unit(color.red) * alpha, unit(color.green) * alpha,
                         unit(color.blue) * alpha, alpha};
}

// How far beyond the image a shape may lie and still be blurred into it, in pixels.
constexpr int largestReach = 4096;

using Mask = CoverageMask;

// Premultiplied floating-point pixels of one glyph image, on which colours are laid source over
// through masks in the order they are drawn.
class Canvas {
public:
    Canvas(QSize size, std::vector<ChannelFloats>& pixels)
        : m_size(size)
        , m_pixels(pixels) {
        m_pixels.assign(static_cast<size_t>(size.width()) * static_cast<size_t>(size.height()),
                        ChannelFloats{0, 0, 0, 0});
    }

    void over(const Mask& mask, const ChannelFloats& paint) {
        const QRect area = mask.region & QRect(QPoint(0, 0), m_size);
        if (mask.coverage.isNull() || area.isEmpty() || paint[3] <= 0) {
            return;
        }
        const ChannelFloats perLevel = paint * (1.0f / 255.0f);
        for (int y = area.top(); y <= area.bottom(); ++y) {
            const uchar* coverage =
                mask.coverage.constScanLine(y - mask.region.y()) + (area.left() - mask.region.x());
            ChannelFloats* pixel =
                m_pixels.data() + static_cast<ptrdiff_t>(y) * m_size.width() + area.left();
            for (int x = 0; x < area.width(); ++x) {
                if (coverage[x] == 0) {
                    continue;
                }
                const ChannelFloats source = perLevel * static_cast<float>(coverage[x]);
                pixel[x] = source + pixel[x] * (1.0f - source[3]);
            }
        }
    }

    // Into an image of the canvas's size, as R, G, B, A bytes.
    void writeInto(QImage& image) const {
        for (int y = 0; y < m_size.height(); ++y) {
            uchar* out = image.scanLine(y);
            const ChannelFloats* pixel =
                m_pixels.data() + static_cast<ptrdiff_t>(y) * m_size.width();
            for (int x = 0; x < m_size.width(); ++x) {
                const ChannelFloats value = pixel[x] * 255.0f + 0.5f;
                for (int channel = 0; channel < 4; ++channel) {
                    out[4 * x + channel] =
                        static_cast<uchar>(std::clamp(value[channel], 0.0f, 255.0f));
                }
            }
        }
    }

private:
    QSize m_size;
    std::vector<ChannelFloats>& m_pixels;
};

} // namespace

CustomGlyphRenderer::CustomGlyphRenderer(CustomStyleSettings settings)
    : settings(std::move(settings))
    , resolvedFont(OverlayFontResolver::resolve(this->settings.fontSource)) {}

CustomGlyphRenderer::CustomGlyphRenderer(CustomStyleSettings settings,
                                         std::optional<QRawFont> resolvedFont)
    : settings(std::move(settings))
    , resolvedFont(std::move(resolvedFont)) {}

double CustomGlyphRenderer::bleed(double fontSize) const {
    if (settings.glow > 0) {
        // The glow reaches beyond any outline or shadow.
        return wideGlowPerFontSize * fontSize * settings.glow;
    }
    const double stroke = std::max(settings.strokeWidth, 0.0);
    // The shadow's drop plus three times its blur.
    const double shadowReach = (shadowDropPerFontSize + 3 * shadowBlurPerFontSize) * fontSize;
    const double extra = settings.hasShadow ? std::max(shadowReach, stroke) : stroke;
    return 0.1 * fontSize + extra;
}

QRawFont CustomGlyphRenderer::drawingFont(double fontSize) const {
    if (resolvedFont) {
        QRawFont font = *resolvedFont;
        font.setPixelSize(fontSize);
        return font;
    }
    return TextGlyphRasterizer::monospacedSystemFont(
        fontSize, OverlayFontWeights::fontWeight(settings.weight));
}

GlyphLineMetrics CustomGlyphRenderer::lineMetrics(double fontSize) const {
    const QRawFont font = drawingFont(fontSize);
    return GlyphLineMetrics{font.ascent(), font.descent()};
}

GlyphSet CustomGlyphRenderer::makeGlyphSet(double fontSize, double scale) const {
    return buildGlyphSet(fontSize, scale, std::nullopt);
}

GlyphSet CustomGlyphRenderer::makeGlyphSet(double fontSize, double scale, double bleedLimit) const {
    return buildGlyphSet(fontSize, scale, bleedLimit);
}

GlyphSet CustomGlyphRenderer::buildGlyphSet(double fontSize, double scale,
                                            std::optional<double> bleedLimit) const {
    const QRawFont font = drawingFont(fontSize);
    // A margin below zero (a negative limit) would cut into the advance box itself.
    const double bleedMargin = effectiveBleed(fontSize, bleedLimit);
    const double margin = std::isfinite(bleedMargin) ? std::max(bleedMargin, 0.0) : 0.0;
    // One canvas for all glyphs of the set.
    std::vector<ChannelFloats> scratch;
    return makeStandardGlyphSet(
        [&](QChar character) {
            return renderGlyph(character, font, fontSize, scale, margin, scratch);
        },
        std::nullopt, GlyphLineMetrics{font.ascent(), font.descent()});
}

std::optional<quint32> CustomGlyphRenderer::glyphIndex(QChar character, const QRawFont& font) {
    if (!font.isValid()) {
        return std::nullopt;
    }
    const QList<quint32> indexes = font.glyphIndexesForString(QString(character));
    // Glyph 0 is the font's "missing" glyph: the character did not map.
    if (indexes.isEmpty() || indexes.front() == 0) {
        return std::nullopt;
    }
    return indexes.front();
}

std::optional<RenderedGlyph>
CustomGlyphRenderer::renderGlyph(QChar character, const QRawFont& font, double fontSize,
                                 double scale, double margin,
                                 std::vector<ChannelFloats>& scratch) const {
    const std::optional<quint32> index = glyphIndex(character, font);
    if (!index) {
        return std::nullopt;
    }
    const double ascent = font.ascent();
    const double descent = font.descent();
    const QList<QPointF> advances =
        font.advancesForGlyphIndexes(QList<quint32>{*index}, QRawFont::UseDesignMetrics);
    const double advance = advances.isEmpty() ? 0.0 : advances.front().x();
    const QSizeF size(advance + 2 * margin, ascent + descent + 2 * margin);

    QImage image(GlyphBitmap::pixelSize(size, scale), QImage::Format_RGBA8888_Premultiplied);
    if (image.isNull()) {
        return std::nullopt;
    }
    image.setColorSpace(QColorSpace::SRgb);
    const QPainterPath outline = font.pathForGlyph(*index);
    if (outline.isEmpty()) {
        // A glyph without an outline (a space) is an empty image of the full size.
        image.fill(0);
    } else {
        // The image is y-up in points with the baseline margin + descent above its bottom edge;
        // the font's outline is y-down from the baseline. In device pixels (y down) a point of
        // the outline lands at (s·(m + x), H − s·(m + D) + s·y).
        const QTransform toDevice(scale, 0, 0, scale, scale * margin,
                                  image.height() - scale * (margin + descent));
        drawGlyph(image, outline, toDevice, fontSize, scratch);
    }
    return RenderedGlyph{std::move(image), size, advance, margin, ascent + margin};
}

void CustomGlyphRenderer::drawGlyph(QImage& image, const QPainterPath& outline,
                                    const QTransform& toDevice, double fontSize,
                                    std::vector<ChannelFloats>& scratch) const {
    // Every shadow and glow is a Gaussian blur of what casts it, σ = half the blur, all in
    // device pixels whatever the scale; the drop is in device pixels too.
    const double glow = settings.glow;
    const double wideSigma = wideGlowPerFontSize * fontSize * glow;
    const double tightSigma = tightGlowPerFontSize * fontSize * glow;
    const double shadowSigma = shadowBlurPerFontSize * fontSize;

    QPainterPath fill = outline;
    fill.setFillRule(Qt::WindingFill);
    // The outline's width is in points whatever the font size, centred on the glyph's edge.
    std::optional<QPainterPath> stroke;
    if (settings.strokeWidth > 0) {
        QPainterPathStroker stroker;
        stroker.setWidth(settings.strokeWidth);
        stroker.setJoinStyle(Qt::RoundJoin);
        stroker.setCapStyle(Qt::RoundCap);
        stroke = stroker.createStroke(fill);
        stroke->setFillRule(Qt::WindingFill);
    }

    // Shapes beyond the image's edge (an outline wider than the margin) still cast what their
    // blur carries into it.
    double largestSigma = settings.hasShadow ? shadowSigma : 0;
    if (glow > 0) {
        largestSigma = std::max(largestSigma, wideSigma);
    }
    const int reach = std::min(GlyphShadow::marginFor(largestSigma) + 1, largestReach);
    const QRect limit = QRect(QPoint(0, 0), image.size()).adjusted(-reach, -reach, reach, reach);

    const ChannelFloats text = paintOf(settings.textColor);
    const ChannelFloats outlineColour = paintOf(settings.strokeColor);
    const Mask fillMask = CoverageMask::of(fill, toDevice, 0, limit);
    const Mask strokeMask = stroke ? CoverageMask::of(*stroke, toDevice, 0, limit) : Mask{};

    Canvas canvas(image.size(), scratch);
    if (glow > 0) {
        // Two shadows without offset in the text colour, each cast by a fill of the glyph in the
        // text colour (so the colour's alpha counts twice in them), each followed by that fill.
        canvas.over(fillMask.blurred(text[3], wideSigma, limit), text);
        canvas.over(fillMask, text);
        canvas.over(fillMask.blurred(text[3], tightSigma, limit), text);
        canvas.over(fillMask, text);
    }
    if (settings.hasShadow) {
        // Cast by the outline when there is one, else by the fill, and drawn with it.
        const QTransform dropped =
            toDevice * QTransform::fromTranslate(0, shadowDropPerFontSize * fontSize);
        const Mask caster = CoverageMask::of(stroke ? *stroke : fill, dropped, 0, limit);
        canvas.over(caster.blurred(stroke ? outlineColour[3] : text[3], shadowSigma, limit),
                    paintOf(shadowColor));
        canvas.over(stroke ? strokeMask : fillMask, stroke ? outlineColour : text);
    }
    if (stroke) {
        canvas.over(strokeMask, outlineColour);
    }
    canvas.over(fillMask, text);
    canvas.writeInto(image);
}
