/*
 * Paints the closing light from a phase, a picture width and a clock. A phase change gives three
 * animated values new targets and runs a timer while one of them moves; each paint then asks those
 * values where they stand at the present time, so a late frame costs smoothness but not timing.
 * Beam and dot are painted about the widget's centre, sharp shapes over soft ones. The soft ones
 * are blurred into images kept between frames, since a glide changes only their scale and opacity.
 */
#include "UI/PictureArea/CRTShutdownEffectView.h"

#include "UI/Kit/ScreenRefresh.h"
#include "UI/PictureArea/CRTPhosphor.h"

#include <QPaintEvent>
#include <QPainter>
#include <algorithm>
#include <cmath>
#include <functional>
#include <optional>
#include <utility>
#include <vector>

namespace {

using Animation = AnimatedValue::Animation;

// The beam: a sharp line over a wider, blurred and half-transparent glow.
constexpr double lineHeight = 1.5;
constexpr double glowHeight = 3.0;
constexpr double glowOpacity = 0.5;
// The dot: a sharp core over a wider, blurred halo that starts larger than drawn.
constexpr double coreDiameter = 4.5;
constexpr double haloDiameter = 13.0;
constexpr double haloOpacity = 0.6;
constexpr double freshHaloScale = 1.3;
// Taken off the halo's scale as it decays: from 1.3 when fresh to 1.3 - 0.6 = 0.7 when gone, so
// the disc goes from 16.9 to 9.1 points before blurring.
constexpr double haloShrink = 0.6;
// The share of the core's diameter lost at full decay: 4.5 points shrink to 4.5 * (1 - 0.8) = 0.9.
constexpr double coreShrink = 0.8;

// The glow and the halo are blurred as by a Gaussian of this standard deviation, in points.
constexpr double blurRadius = 4.5;
// Beyond three standard deviations a Gaussian adds nothing visible; the blurred images leave
// this much room around their shape.
const double blurMargin = std::ceil(3.0 * blurRadius);

// Decides both whether anything is painted and whether a phase change may glide, so a further lit
// phase would have to be listed here.
bool showsLight(PictureTransitionPhase phase) {
    return phase == PictureTransitionPhase::beam ||
           phase == PictureTransitionPhase::collapsingHorizontal ||
           phase == PictureTransitionPhase::afterglow;
}

// Weights for the offsets -radius to radius, the centre one at index radius. Sigma is in device
// pixels and must be above zero, as it is divided by. A sigma of 4.5 gives a radius of ceil(13.5)
// = 14 and so 29 weights.
std::vector<float> gaussianKernel(double sigmaPixels) {
    const int radius = std::max(1, static_cast<int>(std::ceil(3.0 * sigmaPixels)));
    std::vector<float> kernel(static_cast<size_t>(2 * radius + 1));
    double sum = 0.0;
    for (int i = -radius; i <= radius; ++i) {
        const double weight = std::exp(-0.5 * (i * i) / (sigmaPixels * sigmaPixels));
        kernel[static_cast<size_t>(i + radius)] = static_cast<float>(weight);
        sum += weight;
    }
    // The raw centre weight alone is 1, so without this division the blur would brighten the
    // light; weights that add up to one only spread it.
    for (float& weight : kernel) {
        weight = static_cast<float>(weight / sum);
    }
    return kernel;
}

// One line of samples blurred, taken as zero beyond its ends.
std::vector<float> blurred(const std::vector<float>& line, const std::vector<float>& kernel) {
    // The kernel's length is odd, so half of it rounded down is the index of the centre weight: 29
    // gives 14.
    const int radius = static_cast<int>(kernel.size() / 2);
    const int length = static_cast<int>(line.size());
    std::vector<float> out(line.size(), 0.0f);
    for (int i = 0; i < length; ++i) {
        float sum = 0.0f;
        for (int k = -radius; k <= radius; ++k) {
            const int at = i + k;
            if (at >= 0 && at < length) {
                sum += line[static_cast<size_t>(at)] * kernel[static_cast<size_t>(k + radius)];
            }
        }
        out[static_cast<size_t>(i)] = sum;
    }
    return out;
}

// How much of the pixels [i, i + 1) of a line the span [from, to) covers.
std::vector<float> spanCoverage(int length, double from, double to) {
    std::vector<float> coverage(static_cast<size_t>(length), 0.0f);
    for (int i = 0; i < length; ++i) {
        // The overlap of two intervals, negative where they do not meet, hence the clamp. For a
        // span from 17.5 to 21.25, pixel 17 gets 0.5, pixels 18 to 20 get 1 and pixel 21 gets
        // 0.25, so edges keep their place at fractional pixel densities.
        const double covered = std::min<double>(i + 1, to) - std::max<double>(i, from);
        coverage[static_cast<size_t>(i)] = static_cast<float>(std::clamp(covered, 0.0, 1.0));
    }
    return coverage;
}

// The phosphor colour with the given coverage per pixel, ready to draw at the pixel density.
QImage phosphorImage(int width, int height, double devicePixelRatio,
                     const std::function<float(int x, int y)>& coverage) {
    const QColor phosphor = CRTPhosphor::color();
    QImage image(width, height, QImage::Format_ARGB32_Premultiplied);
    for (int y = 0; y < height; ++y) {
        auto* row = reinterpret_cast<QRgb*>(image.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const double alpha = std::clamp(static_cast<double>(coverage(x, y)), 0.0, 1.0);
            // The format is premultiplied, so each colour channel is scaled by alpha too and may
            // not exceed it. At half coverage the pixel becomes 128, 124, 119 with alpha 128.
            const auto channel = [&](double value) {
                return static_cast<int>(std::lround(value * alpha * 255.0));
            };
            row[x] = qRgba(channel(phosphor.redF()), channel(phosphor.greenF()),
                           channel(phosphor.blueF()), channel(1.0));
        }
    }
    // A painter divides the pixel size by this ratio: 82 pixels at a ratio of 2 cover 41 points.
    image.setDevicePixelRatio(devicePixelRatio);
    return image;
}

} // namespace

CRTShutdownEffectView::CRTShutdownEffectView(HostClock::NowFunction now, QWidget* parent)
    : QWidget(parent)
    , m_now(std::move(now)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
    // The glides last 55 to 75 milliseconds, only a few frames at 60 Hz, so uneven ticks would
    // show.
    m_frameTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_frameTimer, &QTimer::timeout, this, &CRTShutdownEffectView::frameTick);
}

CRTShutdownEffectView::~CRTShutdownEffectView() = default;

void CRTShutdownEffectView::setPhase(PictureTransitionPhase phase) {
    // Setting the same phase again leaves a running glide alone instead of restarting it.
    if (phase == m_phase) {
        return;
    }
    // One reading of the clock starts all three values at the same instant.
    const uint64_t now = m_now();
    // Light that appears starts fresh; only light already on screen glides to its next look.
    const bool staysLit = showsLight(m_phase) && showsLight(phase);
    m_phase = phase;

    const bool collapsed = phase == PictureTransitionPhase::collapsingHorizontal ||
                           phase == PictureTransitionPhase::afterglow;
    // The beam glides only from a lit phase into the collapse. The afterglow does not paint it, so
    // there its scale needs no glide, and a dark phase puts it back to full width for the next
    // run.
    const bool beamGlides = staysLit && phase == PictureTransitionPhase::collapsingHorizontal;
    m_beamScaleX.setTarget(collapsed ? collapsedBeamScale : 1.0, now,
                           beamGlides ? std::optional(Animation::easeIn(beamCollapseDuration))
                                      : std::nullopt);

    // Decay belongs to the afterglow alone; every other phase sets it back to 0, which makes the
    // dot whole again.
    const double decay = phase == PictureTransitionPhase::afterglow ? 1.0 : 0.0;
    m_haloDecay.setTarget(
        decay, now, staysLit ? std::optional(Animation::easeOut(haloFadeDuration)) : std::nullopt);
    m_coreDecay.setTarget(
        decay, now, staysLit ? std::optional(Animation::easeOut(coreFadeDuration)) : std::nullopt);

    update();
    // A change without a glide needs only the repaint requested above. The timer's interval is
    // taken from the screen the widget is on now, each time a glide starts.
    if (isAnimatingAt(now)) {
        m_frameTimer.start(ScreenRefresh::timerIntervalOf(screen()));
    } else {
        m_frameTimer.stop();
    }
}

void CRTShutdownEffectView::setPictureWidth(double points) {
    // Cleaned before the comparison, because NaN never equals itself and would cause a repaint on
    // every call. A width of 0 means no beam, while the dot is still drawn.
    const double width = std::isfinite(points) ? std::max(0.0, points) : 0.0;
    if (width == m_pictureWidth) {
        return;
    }
    m_pictureWidth = width;
    update();
}

bool CRTShutdownEffectView::isAnimatingAt(uint64_t now) const {
    return m_beamScaleX.isAnimatingAt(now) || m_haloDecay.isAnimatingAt(now) ||
           m_coreDecay.isAnimatingAt(now);
}

void CRTShutdownEffectView::frameTick() {
    // Requested before the check, so the tick that finds the glides finished still paints their
    // end values; without it the light could stay one step short.
    update();
    if (!isAnimatingAt(m_now())) {
        m_frameTimer.stop();
    }
}

void CRTShutdownEffectView::paintEvent(QPaintEvent*) {
    if (!showsLight(m_phase)) {
        return;
    }
    // Beam and dot are drawn for the same moment.
    const uint64_t now = m_now();
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.setPen(Qt::NoPen);
    // With the origin at the centre, scaling shrinks the shapes about their middle rather than
    // towards a corner.
    painter.translate(QRectF(rect()).center());
    paintBeam(painter, now);
    paintSpot(painter, now);
}

void CRTShutdownEffectView::paintBeam(QPainter& painter, uint64_t now) {
    // The beam is gone at once when the afterglow begins.
    if (m_phase == PictureTransitionPhase::afterglow || m_pictureWidth <= 0.0) {
        return;
    }
    const double width = m_pictureWidth;
    painter.save();
    // Only the width is scaled: 640 points collapse to 6.4 at the same thickness. The glow image
    // is squeezed along with the line, so it need not be blurred anew for each frame. The restore
    // below keeps this scale from the dot.
    painter.scale(m_beamScaleX.valueAt(now), 1.0);
    painter.setOpacity(glowOpacity);
    // The image is larger than the glow by the margin on each side, so its corner lies that much
    // further out. For a width of 640 the margin is 14 and the corner is at -334, -15.5.
    painter.drawImage(QPointF(-width / 2.0 - blurMargin, -glowHeight / 2.0 - blurMargin),
                      glowImage(width, devicePixelRatioF()));
    painter.setOpacity(1.0);
    painter.setBrush(CRTPhosphor::color());
    painter.drawRect(QRectF(-width / 2.0, -lineHeight / 2.0, width, lineHeight));
    painter.restore();
}

// Runs in all lit phases, so the dot already sits at full strength on the beam before and during
// the collapse, and remains when the beam goes.
void CRTShutdownEffectView::paintSpot(QPainter& painter, uint64_t now) {
    const double haloDecay = m_haloDecay.valueAt(now);
    const double haloAlpha = (1.0 - haloDecay) * haloOpacity;
    if (haloAlpha > 0.0) {
        const double scale = freshHaloScale - haloShrink * haloDecay;
        const double side = haloDiameter + 2.0 * blurMargin;
        painter.save();
        painter.scale(scale, scale);
        painter.setOpacity(haloAlpha);
        painter.drawImage(QPointF(-side / 2.0, -side / 2.0), haloImage(devicePixelRatioF()));
        painter.restore();
    }
    // The core has 75 milliseconds to fade against the halo's 55, so it is the last light to go.
    const double coreDecay = m_coreDecay.valueAt(now);
    const double coreAlpha = 1.0 - coreDecay;
    if (coreAlpha > 0.0) {
        const double radius = coreDiameter / 2.0 * (1.0 - coreShrink * coreDecay);
        painter.save();
        painter.setOpacity(coreAlpha);
        painter.setBrush(CRTPhosphor::color());
        painter.drawEllipse(QPointF(0.0, 0.0), radius, radius);
        painter.restore();
    }
}

// Returns the kept image while its pixel size and density still fit, and otherwise builds it
// again. The reference is to the member, so a later call may change what it shows.
const QImage& CRTShutdownEffectView::glowImage(double width, double devicePixelRatio) {
    const double logicalWidth = width + 2.0 * blurMargin;
    const int pixelWidth = static_cast<int>(std::ceil(logicalWidth * devicePixelRatio));
    const int pixelHeight =
        static_cast<int>(std::ceil((glowHeight + 2.0 * blurMargin) * devicePixelRatio));
    if (!m_glow.isNull() && m_glow.width() == pixelWidth && m_glow.height() == pixelHeight &&
        m_glow.devicePixelRatio() == devicePixelRatio) {
        return m_glow;
    }
    // A rectangle blurred by a Gaussian is the product of its blurred width and blurred height,
    // so two lines of samples make the whole picture.
    const std::vector<float> kernel = gaussianKernel(blurRadius * devicePixelRatio);
    // The shape starts one margin in from the image's edge, which leaves the blur room to fade out
    // on both sides.
    const double left = blurMargin * devicePixelRatio;
    const std::vector<float> columns =
        blurred(spanCoverage(pixelWidth, left, left + width * devicePixelRatio), kernel);
    const std::vector<float> rows =
        blurred(spanCoverage(pixelHeight, left, left + glowHeight * devicePixelRatio), kernel);
    m_glow = phosphorImage(pixelWidth, pixelHeight, devicePixelRatio, [&](int x, int y) {
        return columns[static_cast<size_t>(x)] * rows[static_cast<size_t>(y)];
    });
    return m_glow;
}

const QImage& CRTShutdownEffectView::haloImage(double devicePixelRatio) {
    const int side =
        static_cast<int>(std::ceil((haloDiameter + 2.0 * blurMargin) * devicePixelRatio));
    if (!m_halo.isNull() && m_halo.width() == side &&
        m_halo.devicePixelRatio() == devicePixelRatio) {
        return m_halo;
    }
    QImage disc(side, side, QImage::Format_Alpha8);
    // A new QImage holds undefined pixels, so it is cleared before the disc is drawn.
    disc.fill(0);
    {
        // The painter lives in its own block so that it has finished with the image before the
        // pixels are read.
        QPainter painter(&disc);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(Qt::black);
        const double centre = (haloDiameter / 2.0 + blurMargin) * devicePixelRatio;
        const double radius = haloDiameter / 2.0 * devicePixelRatio;
        painter.drawEllipse(QPointF(centre, centre), radius, radius);
    }
    const std::vector<float> kernel = gaussianKernel(blurRadius * devicePixelRatio);
    const auto at = [side](int x, int y) { return static_cast<size_t>(y) * side + x; };
    std::vector<float> coverage(static_cast<size_t>(side) * side);
    for (int y = 0; y < side; ++y) {
        // Read through the line pointer because QImage pads its lines to four bytes: 41 pixels
        // take 44.
        const uchar* alpha = disc.constScanLine(y);
        std::vector<float> row(static_cast<size_t>(side));
        for (int x = 0; x < side; ++x) {
            row[static_cast<size_t>(x)] = static_cast<float>(alpha[x]) / 255.0f;
        }
        // A round Gaussian is a horizontal blur followed by a vertical one. The column pass below
        // must therefore work on these blurred rows, not on the disc itself.
        row = blurred(row, kernel);
        std::copy(row.begin(), row.end(), coverage.begin() + static_cast<ptrdiff_t>(at(0, y)));
    }
    for (int x = 0; x < side; ++x) {
        std::vector<float> column(static_cast<size_t>(side));
        for (int y = 0; y < side; ++y) {
            column[static_cast<size_t>(y)] = coverage[at(x, y)];
        }
        column = blurred(column, kernel);
        for (int y = 0; y < side; ++y) {
            coverage[at(x, y)] = column[static_cast<size_t>(y)];
        }
    }
    m_halo = phosphorImage(side, side, devicePixelRatio,
                           [&](int x, int y) { return coverage[at(x, y)]; });
    return m_halo;
}
