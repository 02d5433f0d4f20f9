#include "Overlay/Styles/BurnInGlyphRenderer.h"

#include "Overlay/GlyphBitmap.h"
#include "Overlay/GlyphShadow.h"

#include <QFont>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>
#include <QRect>
#include <QString>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <vector>

namespace {

double unitClamped(double value) {
    return std::clamp(value, 0.0, 1.0);
}

QFont::Weight qtWeight(BurnInWeight weight) {
    switch (weight) {
    case BurnInWeight::ultraLight:
        return QFont::ExtraLight;
    case BurnInWeight::light:
        return QFont::Light;
    case BurnInWeight::regular:
        return QFont::Normal;
    case BurnInWeight::medium:
        return QFont::Medium;
    case BurnInWeight::bold:
        return QFont::Bold;
    }
    return QFont::Normal;
}

bool isDigitCharacter(QChar character) {
    return character >= QChar(u'0') && character <= QChar(u'9');
}

// Where the glow is composited: premultiplied green, blue and alpha per pixel, row by row. Red
// needs no plane of its own: every ring and the core are full red, so red equals alpha.
struct GlowCanvas {
    int width = 0;
    int height = 0;
    std::vector<float> green;
    std::vector<float> blue;
    std::vector<float> alpha;
    // Reused from glyph to glyph of a set.
    std::vector<int> sums;
    std::vector<float> grid;
    std::vector<int> columns;
    std::vector<float> columnWeights;
    std::vector<float> widened;

    void reset(int w, int h) {
        width = w;
        height = h;
        const size_t count = static_cast<size_t>(w) * static_cast<size_t>(h);
        green.assign(count, 0.0f);
        blue.assign(count, 0.0f);
        alpha.assign(count, 0.0f);
    }

    // Source-over of a colour with full red at this strength.
    void over(size_t index, float g, float b, float strength) {
        const float keep = 1 - strength;
        green[index] = g * strength + green[index] * keep;
        blue[index] = b * strength + blue[index] * keep;
        alpha[index] = strength + alpha[index] * keep;
    }

    // The fill of the glyph's coverage in a colour of this alpha.
    void fill(const QImage& mask, const QRect& ink, float g, float b, float a) {
        for (int y = ink.top(); y <= ink.bottom(); ++y) {
            const uchar* cover = mask.constScanLine(y);
            const size_t row = static_cast<size_t>(y) * static_cast<size_t>(width);
            for (int x = ink.left(); x <= ink.right(); ++x) {
                if (cover[x] != 0) {
                    over(row + static_cast<size_t>(x), g, b,
                         static_cast<float>(cover[x]) / 255 * a);
                }
            }
        }
    }

    // The shadow, without offset, of the glyph's coverage filled at alpha a and tinted by a
    // colour of alpha a: a Gaussian of σ = blur / 2 in image pixels. Wide blurs run on a coarser
    // grid (box-averaged down by a power of two, bilinearly back up, the two filters' own spread
    // taken off σ) so that no ring costs more than the narrowest; the grid is anchored to the ink
    // so that the glow does not depend on where the glyph sits in its image.
    void shadow(const QImage& mask, const QRect& ink, double blur, float g, float b, float a) {
        const double sigma = blur / 2;
        const float strength = a * a / 255;
        int factor = 1;
        while (sigma > 0 && factor < 16 && sigma / (2.0 * factor) >= 4) {
            factor *= 2;
        }
        // Box averaging and bilinear interpolation spread by 1/12 and 1/6 coarse pixel².
        const double coarseSigma =
            factor == 1 ? std::max(0.0, sigma)
                        : std::sqrt(std::max(0.0, sigma * sigma / (factor * factor) - 0.25));
        const int reach = GlyphShadow::marginFor(coarseSigma) + 1;
        const int left = ink.left() - reach * factor;
        const int top = ink.top() - reach * factor;
        const int coarseWidth = (ink.width() + factor - 1) / factor + 2 * reach;
        const int coarseHeight = (ink.height() + factor - 1) / factor + 2 * reach;

        sums.assign(static_cast<size_t>(coarseWidth) * static_cast<size_t>(coarseHeight), 0);
        for (int y = ink.top(); y <= ink.bottom(); ++y) {
            const uchar* cover = mask.constScanLine(y);
            int* sumRow = sums.data() + static_cast<ptrdiff_t>((y - top) / factor) * coarseWidth;
            for (int x = ink.left(); x <= ink.right(); ++x) {
                sumRow[(x - left) / factor] += cover[x];
            }
        }
        QImage coarse(coarseWidth, coarseHeight, QImage::Format_Alpha8);
        if (coarse.isNull()) {
            return;
        }
        const int cell = factor * factor;
        for (int j = 0; j < coarseHeight; ++j) {
            uchar* line = coarse.scanLine(j);
            const int* sumRow = sums.data() + static_cast<ptrdiff_t>(j) * coarseWidth;
            for (int i = 0; i < coarseWidth; ++i) {
                line[i] = static_cast<uchar>((sumRow[i] + cell / 2) / cell);
            }
        }
        const QImage spread = GlyphShadow::blurred(coarse, coarseSigma);

        // The blurred grid as strengths, with a transparent border for the interpolation.
        const int gridWidth = coarseWidth + 2;
        grid.assign(static_cast<size_t>(gridWidth) * static_cast<size_t>(coarseHeight + 2), 0.0f);
        for (int j = 0; j < coarseHeight; ++j) {
            const uchar* line = spread.constScanLine(j);
            float* gridRow = grid.data() + static_cast<ptrdiff_t>(j + 1) * gridWidth + 1;
            for (int i = 0; i < coarseWidth; ++i) {
                gridRow[i] = static_cast<float>(line[i]) * strength;
            }
        }

        const int firstX = std::max(0, left);
        const int lastX = std::min(width, left + coarseWidth * factor);
        const int firstY = std::max(0, top);
        const int lastY = std::min(height, top + coarseHeight * factor);
        if (firstX >= lastX || firstY >= lastY) {
            return;
        }
        // Bilinear back up, separably: each grid row is first widened to the image's columns.
        const int count = lastX - firstX;
        const int gridHeight = coarseHeight + 2;
        widened.assign(static_cast<size_t>(gridHeight) * static_cast<size_t>(count), 0.0f);
        columns.resize(static_cast<size_t>(count));
        columnWeights.resize(columns.size());
        for (int x = firstX; x < lastX; ++x) {
            const double u = (x - left + 0.5) / factor - 0.5;
            const int i = static_cast<int>(std::floor(u));
            columns[static_cast<size_t>(x - firstX)] = i + 1;
            columnWeights[static_cast<size_t>(x - firstX)] = static_cast<float>(u - i);
        }
        for (int j = 0; j < gridHeight; ++j) {
            const float* source = grid.data() + static_cast<ptrdiff_t>(j) * gridWidth;
            float* target = widened.data() + static_cast<ptrdiff_t>(j) * count;
            for (int x = 0; x < count; ++x) {
                const int i = columns[static_cast<size_t>(x)];
                const float fx = columnWeights[static_cast<size_t>(x)];
                target[x] = source[i] + (source[i + 1] - source[i]) * fx;
            }
        }
        for (int y = firstY; y < lastY; ++y) {
            const double v = (y - top + 0.5) / factor - 0.5;
            const int j = static_cast<int>(std::floor(v));
            const float fy = static_cast<float>(v - j);
            const float* upper = widened.data() + static_cast<ptrdiff_t>(j + 1) * count;
            const float* lower = upper + count;
            const ptrdiff_t row = static_cast<ptrdiff_t>(y) * width + firstX;
            float* const rowGreen = green.data() + row;
            float* const rowBlue = blue.data() + row;
            float* const rowAlpha = alpha.data() + row;
            for (int x = 0; x < count; ++x) {
                const float value = upper[x] + (lower[x] - upper[x]) * fy;
                const float keep = 1 - value;
                rowGreen[x] = g * value + rowGreen[x] * keep;
                rowBlue[x] = b * value + rowBlue[x] * keep;
                rowAlpha[x] = value + rowAlpha[x] * keep;
            }
        }
    }

    // Into a premultiplied RGBA8888 image of the same size.
    void store(QImage& image) const {
        const auto byte = [](float value) { return static_cast<uchar>(value * 255 + 0.5f); };
        for (int y = 0; y < height; ++y) {
            uchar* out = image.scanLine(y);
            const ptrdiff_t row = static_cast<ptrdiff_t>(y) * width;
            const float* const rowGreen = green.data() + row;
            const float* const rowBlue = blue.data() + row;
            const float* const rowAlpha = alpha.data() + row;
            for (int x = 0; x < width; ++x) {
                const uchar a = byte(rowAlpha[x]);
                out[4 * x + 0] = a;
                out[4 * x + 1] = byte(rowGreen[x]);
                out[4 * x + 2] = byte(rowBlue[x]);
                out[4 * x + 3] = a;
            }
        }
    }
};

// The rings and the core: each ring a shadow without offset cast by a fill in its colour, then
// that fill; the core an opaque white fill. The outline is in image pixels.
bool drawGlowingGlyph(QImage& image, const QPainterPath& outline,
                      const std::array<BurnInGlyphRenderer::GlowLayer, 5>& layers,
                      GlowCanvas& canvas) {
    QImage mask(image.size(), QImage::Format_Alpha8);
    if (mask.isNull()) {
        return false;
    }
    mask.fill(0);
    {
        QPainter painter(&mask);
        painter.setRenderHint(QPainter::Antialiasing, true);
        painter.fillPath(outline, QColor(255, 255, 255));
    }
    // One pixel more for the antialiased edge.
    const QRect ink =
        outline.boundingRect().toAlignedRect().adjusted(-1, -1, 1, 1).intersected(image.rect());
    canvas.reset(image.width(), image.height());
    if (!ink.isEmpty()) {
        for (const BurnInGlyphRenderer::GlowLayer& layer : layers) {
            const auto g = static_cast<float>(unitClamped(layer.color.green));
            const auto b = static_cast<float>(unitClamped(layer.color.blue));
            const auto a = static_cast<float>(unitClamped(layer.color.alpha));
            canvas.shadow(mask, ink, layer.blur, g, b, a);
            canvas.fill(mask, ink, g, b, a);
        }
        canvas.fill(mask, ink, 1, 1, 1);
    }
    canvas.store(image);
    return true;
}
} // namespace

struct BurnInGlyphRenderer::Canvas : GlowCanvas {};

BurnInGlyphRenderer::BurnInGlyphRenderer(BurnInStyleSettings styleSettings)
    : settings(styleSettings) {}

double BurnInGlyphRenderer::bleed(double fontSize) const {
    return fontSize / 100.0 * 58.0 * settings.intensity;
}

GlyphSet BurnInGlyphRenderer::makeGlyphSet(double fontSize, double scale) const {
    return buildGlyphSet(fontSize, scale, std::nullopt);
}

GlyphSet BurnInGlyphRenderer::makeGlyphSet(double fontSize, double scale, double bleedLimit) const {
    return buildGlyphSet(fontSize, scale, bleedLimit);
}

std::array<BurnInGlyphRenderer::GlowLayer, 5>
BurnInGlyphRenderer::glowLayers(double fontSize) const {
    const double k = fontSize / 100.0;
    const double intensity = settings.intensity;
    const double warmth = settings.warmth;
    // Warmth pulls the outer rings' green and blue down, from yellow towards red.
    return {{
        {{1, unitClamped((150 - 40 * warmth) / 255), 20.0 / 255, unitClamped(0.38 * intensity)},
         2 * 58 * k * intensity},
        {{1, unitClamped((180 - 40 * warmth) / 255), 50.0 / 255, unitClamped(0.6 * intensity)},
         2 * 30 * k * intensity},
        {{1, 214.0 / 255, unitClamped((130 - 60 * warmth) / 255), unitClamped(0.85 * intensity)},
         2 * 15 * k * intensity},
        {{1, 246.0 / 255, 214.0 / 255, unitClamped(0.95 * intensity)}, 2 * 7 * k * intensity},
        {{1, 1, 1, 0.95}, 2 * 2 * k * intensity},
    }};
}

QRawFont BurnInGlyphRenderer::font(double fontSize, BurnInWeight weight) {
    QFont base = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
    base.setWeight(qtWeight(weight));
    // Unhinted outlines and advances: the glyphs are scaled, not fitted to a pixel grid.
    base.setHintingPreference(QFont::PreferNoHinting);
    QRawFont rawFont = QRawFont::fromFont(base);
    rawFont.setPixelSize(fontSize);
    return rawFont;
}

std::map<QChar, RenderedGlyph>
BurnInGlyphRenderer::forceTabularDigits(std::map<QChar, RenderedGlyph> glyphs) {
    double widest = 0;
    for (const auto& [character, glyph] : glyphs) {
        if (isDigitCharacter(character)) {
            widest = std::max(widest, glyph.advance);
        }
    }
    for (auto& [character, glyph] : glyphs) {
        if (isDigitCharacter(character) && glyph.advance < widest) {
            glyph.leadingOffset += (widest - glyph.advance) / 2;
            glyph.advance = widest;
        }
    }
    return glyphs;
}

GlyphSet BurnInGlyphRenderer::buildGlyphSet(double fontSize, double scale,
                                            std::optional<double> bleedLimit) const {
    const QRawFont rawFont = font(fontSize, settings.weight);
    GlyphSet set;
    Canvas canvas;
    if (rawFont.isValid()) {
        for (const QChar character : timecodeGlyphSet()) {
            if (auto glyph = renderGlyph(character, rawFont, fontSize, scale, bleedLimit, canvas)) {
                set.glyphs.emplace(character, std::move(*glyph));
            }
        }
        set.metrics = {rawFont.ascent(), rawFont.descent()};
    }
    set.glyphs = forceTabularDigits(std::move(set.glyphs));
    return set;
}

quint32 BurnInGlyphRenderer::glyphIndex(QChar character, const QRawFont& rawFont) {
    const QList<quint32> indexes = rawFont.glyphIndexesForString(QString(character));
    return indexes.isEmpty() ? 0 : indexes.front();
}

std::optional<RenderedGlyph> BurnInGlyphRenderer::renderGlyph(QChar character,
                                                              const QRawFont& rawFont,
                                                              double fontSize, double scale,
                                                              std::optional<double> bleedLimit,
                                                              Canvas& canvas) const {
    const quint32 index = glyphIndex(character, rawFont);
    if (index == 0) {
        return std::nullopt;
    }
    const double ascent = rawFont.ascent();
    const double descent = rawFont.descent();
    const QList<QPointF> advances =
        rawFont.advancesForGlyphIndexes(QList<quint32>{index}, QRawFont::UseDesignMetrics);
    const double advance = advances.isEmpty() ? 0 : advances.front().x();
    const double cellWidth = advance + 0.04 * fontSize;
    // A margin below zero would cut into the glyph itself.
    const double margin = std::max(0.0, effectiveBleed(fontSize, bleedLimit));
    const QSizeF size(cellWidth + 2 * margin, ascent + descent + 2 * margin);

    GlyphBitmap bitmap(size, scale, GlyphBitmap::YAxis::up);
    if (!bitmap.isValid()) {
        return std::nullopt;
    }
    QPainterPath outline = rawFont.pathForGlyph(index);
    outline.setFillRule(Qt::WindingFill);
    // The font's outlines run y-down from the baseline; the bitmap runs y-up with the baseline
    // margin + descent above its bottom edge.
    const QTransform toImage =
        QTransform(1, 0, 0, -1, margin, descent + margin) * bitmap.painter().combinedTransform();
    QImage image = bitmap.takeImage();
    if (image.isNull()) {
        return std::nullopt;
    }
    if (!outline.isEmpty() &&
        !drawGlowingGlyph(image, toImage.map(outline), glowLayers(fontSize), canvas)) {
        return std::nullopt;
    }
    return RenderedGlyph{std::move(image), size, cellWidth, margin, ascent + margin};
}
