#include "Overlay/TextWatermarkRasterizer.h"

#include "Overlay/GlyphBitmap.h"

#include <QColorSpace>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGlyphRun>
#include <QPainterPath>
#include <QPen>
#include <QTextLayout>
#include <QTextOption>
#include <QTransform>
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sys/mman.h>

namespace {

bool isLineBreak(QChar character) {
    const char16_t code = character.unicode();
    return (code >= 0x000A && code <= 0x000D) || code == 0x0085 || code == 0x2028 || code == 0x2029;
}

// One line laid out at the reference size, with its lengths scaled to the drawing size.
struct LaidOutLine {
    double width = 0;
    // The glyph outlines with the origin at the start of the baseline, y growing downwards.
    QPainterPath path;
};

LaidOutLine layOut(const QString& line, const TextWatermarkRasterizer::DrawingFont& font,
                   bool withOutlines) {
    LaidOutLine result;
    if (line.isEmpty()) {
        return result;
    }
    const double scale = font.size / TextWatermarkRasterizer::referencePixelSize;
    QTextLayout layout(line, font.layoutFont);
    QTextOption option;
    option.setWrapMode(QTextOption::NoWrap);
    // Typographic width: blanks at the end of a line count.
    option.setFlags(QTextOption::IncludeTrailingSpaces);
    layout.setTextOption(option);
    layout.beginLayout();
    QTextLine textLine = layout.createLine();
    if (!textLine.isValid()) {
        layout.endLayout();
        return result;
    }
    textLine.setPosition(QPointF(0, 0));
    layout.endLayout();
    result.width = textLine.naturalTextWidth() * scale;
    if (!withOutlines) {
        return result;
    }
    // Every run carries its own face, a fallback face for characters the font lacks.
    const QPointF baseline(textLine.x(), textLine.y() + textLine.ascent());
    QPainterPath path;
    for (const QGlyphRun& run : textLine.glyphRuns()) {
        const QList<quint32> glyphs = run.glyphIndexes();
        const QRawFont face = run.rawFont();
        if (glyphs.isEmpty() || !face.isValid()) {
            continue;
        }
        const QList<QPointF> positions = run.positions();
        for (qsizetype i = 0; i < glyphs.size() && i < positions.size(); ++i) {
            QPainterPath glyph = face.pathForGlyph(glyphs[i]);
            if (!glyph.isEmpty()) {
                glyph.translate(positions[i] - baseline);
                path.addPath(glyph);
            }
        }
    }
    result.path = QTransform::fromScale(scale, scale).map(path);
    return result;
}

struct LaidOutText {
    TextWatermarkRasterizer::Measurement measurement;
    QList<QPainterPath> paths;
};

LaidOutText layOutText(const QString& text, const TextWatermarkRasterizer::DrawingFont& font,
                       bool withOutlines) {
    LaidOutText result;
    auto& m = result.measurement;
    m.lines = TextWatermarkRasterizer::lines(text);
    const double scale = font.size / TextWatermarkRasterizer::referencePixelSize;
    const QFontMetricsF metrics(font.layoutFont);
    m.ascent = metrics.ascent() * scale;
    m.lineHeight = m.ascent + metrics.descent() * scale;
    for (const QString& line : std::as_const(m.lines)) {
        LaidOutLine laid = layOut(line, font, withOutlines);
        m.lineWidths.append(laid.width);
        m.width = std::max(m.width, laid.width);
        if (withOutlines) {
            result.paths.append(std::move(laid.path));
        }
    }
    const auto n = static_cast<double>(m.lines.size());
    m.height = m.lineHeight * n +
               font.size * TextWatermarkRasterizer::lineGapFactor * (std::max(n, 1.0) - 1);
    return result;
}

// Memory for a bitmap straight from the system: zeroed, so a bitmap of tens of megabytes is not
// cleared a second time, and backed by huge pages where the system offers them, so that drawing
// into it takes a few dozen page faults instead of thousands.
struct BitmapMemory {
    void* mapping = nullptr;
    size_t mappedBytes = 0;
};

constexpr size_t hugePageBytes = size_t{2} << 20;

QImage transparentBitmap(QSize pixels) {
    const auto bytesPerLine = static_cast<size_t>(pixels.width()) * 4;
    const size_t bytes = static_cast<size_t>(pixels.height()) * bytesPerLine;
    const size_t mappedBytes = bytes + hugePageBytes;
    void* mapping =
        mmap(nullptr, mappedBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapping == MAP_FAILED) {
        return {};
    }
    const auto address = reinterpret_cast<uintptr_t>(mapping);
    const uintptr_t aligned = (address + hugePageBytes - 1) & ~(uintptr_t{hugePageBytes} - 1);
    auto* data = reinterpret_cast<uchar*>(aligned);
    madvise(data, bytes, MADV_HUGEPAGE); // only a hint: ordinary pages work as well
    auto* memory = new BitmapMemory{mapping, mappedBytes};
    QImage image(
        data, pixels.width(), pixels.height(), static_cast<qsizetype>(bytesPerLine),
        QImage::Format_ARGB32_Premultiplied,
        [](void* info) {
            auto* owned = static_cast<BitmapMemory*>(info);
            munmap(owned->mapping, owned->mappedBytes);
            delete owned;
        },
        memory);
    if (image.isNull()) {
        munmap(mapping, mappedBytes);
        delete memory;
    }
    return image;
}

// Drawn in the painter's native format, 0xAARRGGBB words, whose blending is fastest and stays on
// this thread; then red and blue trade places in the words' bytes to give R, G, B, A (little-endian
// words). Most of a text bitmap is transparent, and a transparent pixel is the same in both orders,
// so pairs of them are passed over.
void toRGBAInPlace(QImage& image) {
    const auto swap = [](quint64 pair) {
        return (pair & 0xff00ff00ff00ff00u) | ((pair >> 16) & 0x000000ff000000ffu) |
               ((pair & 0x000000ff000000ffu) << 16);
    };
    const int width = image.width();
    for (int y = 0; y < image.height(); ++y) {
        uchar* line = image.scanLine(y);
        int x = 0;
        for (; x + 1 < width; x += 2) {
            quint64 pair;
            std::memcpy(&pair, line + 4 * x, sizeof pair);
            if (pair != 0) {
                pair = swap(pair);
                std::memcpy(line + 4 * x, &pair, sizeof pair);
            }
        }
        if (x < width) {
            quint32 pixel;
            std::memcpy(&pixel, line + 4 * x, sizeof pixel);
            pixel = static_cast<quint32>(swap(pixel));
            std::memcpy(line + 4 * x, &pixel, sizeof pixel);
        }
    }
    image.reinterpretAsFormat(QImage::Format_RGBA8888_Premultiplied);
}

QSizeF rasterPoints(const TextWatermarkRasterizer::Measurement& m, double padding) {
    return QSizeF(m.width + 2 * padding, m.height + 2 * padding);
}

void drawLines(QPainter& painter, const TextWatermarkRasterKey& key, const LaidOutText& text,
               QSizeF points) {
    const auto& m = text.measurement;
    const double fs = key.fontSize;
    const double stroke = TextWatermarkRasterizer::strokeWidth(key);
    const double p = TextWatermarkRasterizer::padding(key);
    const QPen pen(QBrush(key.outlineColor.toColor()), stroke, Qt::SolidLine, Qt::RoundCap,
                   Qt::RoundJoin);
    const QBrush fill(key.color.toColor());
    for (qsizetype i = 0; i < m.lines.size(); ++i) {
        if (m.lines[i].isEmpty() || text.paths[i].isEmpty()) {
            continue;
        }
        double x = p;
        switch (key.alignment) {
        case OverlayPositions::Horizontal::leading:
            break;
        case OverlayPositions::Horizontal::middle:
            x = p + (m.width - m.lineWidths[i]) / 2;
            break;
        case OverlayPositions::Horizontal::trailing:
            x = m.width + p - m.lineWidths[i];
            break;
        }
        // y grows upwards from the bottom edge; the outlines' y grows downwards from the baseline.
        const double baseline =
            points.height() -
            (m.ascent + p +
             static_cast<double>(i) * (m.lineHeight + TextWatermarkRasterizer::lineGapFactor * fs));
        QPainterPath path = QTransform(1, 0, 0, -1, x, baseline).map(text.paths[i]);
        path.setFillRule(Qt::WindingFill);
        if (stroke > 0) {
            // Centred on the outlines: the fill covers its inner half.
            painter.strokePath(path, pen);
        }
        painter.fillPath(path, fill);
    }
}

} // namespace

QStringList TextWatermarkRasterizer::lines(const QString& text) {
    QStringList result;
    qsizetype start = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (!isLineBreak(text[i])) {
            continue;
        }
        result.append(text.mid(start, i - start));
        if (text[i] == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n') {
            ++i;
        }
        start = i + 1;
    }
    result.append(text.mid(start));
    while (result.size() >= 2 && result.back().isEmpty()) {
        result.removeLast();
    }
    return result;
}

TextWatermarkRasterizer::DrawingFont
TextWatermarkRasterizer::drawingFont(const std::optional<QRawFont>& resolvedFont,
                                     OverlayFontWeight weight, double size) {
    QFont font;
    if (resolvedFont && resolvedFont->isValid()) {
        // The face itself, found again by its family and style; its weight is its own.
        font = QFont(resolvedFont->familyName());
        font.setStyleName(resolvedFont->styleName());
        font.setWeight(static_cast<QFont::Weight>(resolvedFont->weight()));
        font.setStyle(resolvedFont->style());
    } else {
        font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
        font.setWeight(OverlayFontWeights::fontWeight(weight));
    }
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setPixelSize(static_cast<int>(referencePixelSize));
    return DrawingFont{font, size};
}

TextWatermarkRasterizer::Measurement TextWatermarkRasterizer::measure(const QString& text,
                                                                      const DrawingFont& font) {
    return layOutText(text, font, false).measurement;
}

double TextWatermarkRasterizer::strokeWidth(const TextWatermarkRasterKey& key) {
    return key.hasOutline ? key.fontSize * key.outlineWidth * outlineFactor : 0.0;
}

double TextWatermarkRasterizer::padding(const TextWatermarkRasterKey& key) {
    return std::max(strokeWidth(key), paddingFactor * key.fontSize);
}

double TextWatermarkRasterizer::fontSizeFitting(const TextWatermarkRasterKey& key,
                                                const std::optional<QRawFont>& resolvedFont,
                                                QSizeF frame) {
    const double size = key.fontSize;
    if (!(size > 0) || !(frame.width() > 0) || !(frame.height() > 0)) {
        return size;
    }
    TextWatermarkRasterKey sized = key;
    const auto pointsAt = [&](double fontSize) {
        sized.fontSize = fontSize;
        const Measurement m =
            measure(key.resolvedText, drawingFont(resolvedFont, key.weight, fontSize));
        return std::pair{rasterPoints(m, padding(sized)), m};
    };
    const auto fits = [&](QSizeF points) {
        return points.width() <= frame.width() && points.height() <= frame.height();
    };
    const auto [points, m] = pointsAt(size);
    if (m.width <= 0.5 || m.height <= 0.5 || fits(points)) {
        return size;
    }
    // Every length of the text and its padding grows in proportion to the font size (the layout
    // is made at one reference size and scaled), so one step lands on the largest size that fits;
    // the loop only takes back what rounding adds.
    double fitting =
        size * std::min(frame.width() / points.width(), frame.height() / points.height());
    for (int step = 0; step < 8 && fitting > 0 && !fits(pointsAt(fitting).first); ++step) {
        fitting *= 1 - 1e-9;
    }
    return fitting;
}

std::optional<WatermarkRaster>
TextWatermarkRasterizer::makeRaster(const TextWatermarkRasterKey& key,
                                    const std::optional<QRawFont>& resolvedFont) {
    const double fs = key.fontSize;
    const LaidOutText text =
        layOutText(key.resolvedText, drawingFont(resolvedFont, key.weight, fs), true);
    const Measurement& m = text.measurement;
    if (!(m.width > 0.5) || !(m.height > 0.5)) {
        return std::nullopt;
    }
    const QSizeF points = rasterPoints(m, padding(key));
    QImage image = transparentBitmap(GlyphBitmap::pixelSize(points, key.backingScale));
    if (image.isNull()) {
        return std::nullopt;
    }
    {
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing, true);
        // y grows upwards from the bottom edge, in points; a fraction of a pixel left by rounding
        // the height up lies at the top.
        painter.translate(0, image.height());
        painter.scale(key.backingScale, -key.backingScale);
        drawLines(painter, key, text, points);
    }
    toRGBAInPlace(image);
    image.setColorSpace(QColorSpace::SRgb);
    return WatermarkRaster{std::move(image), points};
}
