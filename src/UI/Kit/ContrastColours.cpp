/*
 * Measures contrast between colours and searches for one that stands out enough. Both forms of
 * reaching keep the wanted colour if it passes and otherwise try its hue at 101 lightness steps;
 * they differ in what they return when no step passes. Alpha plays no part in the measuring, so a
 * translucent colour has to go through `over` first.
 */
#include "UI/Kit/ContrastColours.h"

#include <algorithm>
#include <cmath>

namespace ContrastColours {

double luminance(const QColor& colour) {
    // Undoes the sRGB curve, because the weights below apply to linear light. Black comes to 0 and
    // white to 1.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * channel(rgb.redF()) + 0.7152 * channel(rgb.greenF()) +
           0.0722 * channel(rgb.blueF());
}

// The order of the two does not matter. Black and white give 1.05 / 0.05 = 21, the highest ratio
// there is; equal colours give 1.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The result is opaque: white at alpha 0.5 over black gives a middle grey. The ground's own alpha
// is not looked at.
QColor over(const QColor& colour, const QColor& ground) {
    const QColor top = colour.toRgb();
    const QColor under = ground.toRgb();
    const double alpha = top.alphaF();
    return QColor::fromRgbF(static_cast<float>(top.redF() * alpha + under.redF() * (1 - alpha)),
                            static_cast<float>(top.greenF() * alpha + under.greenF() * (1 - alpha)),
                            static_cast<float>(top.blueF() * alpha + under.blueF() * (1 - alpha)));
}

// Alpha is blended along with the channels. The amount is not clamped, so callers keep it within 0
// to 1.
QColor mix(const QColor& from, const QColor& to, double amount) {
    const QColor a = from.toRgb();
    const QColor b = to.toRgb();
    const auto blend = [amount](double x, double y) {
        return static_cast<float>(x + (y - x) * amount);
    };
    return QColor::fromRgbF(blend(a.redF(), b.redF()), blend(a.greenF(), b.greenF()),
                            blend(a.blueF(), b.blueF()), blend(a.alphaF(), b.alphaF()));
}

namespace {

// Every lightness of the colour's hue and saturation, in hundredths: fine enough that the one
// chosen is as near the wanted one as the eye can tell.
template <typename Score>
QColor nearestLightness(const QColor& wanted, Score&& reaches, bool* found) {
    const QColor start = wanted.toHsl();
    QColor nearest;
    // Larger than any real distance, which is at most 1, so the first passing candidate is always
    // taken.
    double nearestDistance = 2;
    for (int step = 0; step <= 100; ++step) {
        const double lightness = step / 100.0;
        // A grey has hue -1, which Qt accepts here, so its candidates stay grey. They are opaque
        // even when the wanted colour is not.
        const QColor candidate = QColor::fromHslF(start.hslHueF(), start.hslSaturationF(),
                                                  static_cast<float>(lightness));
        const double distance = std::abs(lightness - start.lightnessF());
        // On an exact tie the darker candidate stays, as it was tried first.
        if (reaches(candidate) && distance < nearestDistance) {
            nearest = candidate;
            nearestDistance = distance;
        }
    }
    *found = nearest.isValid();
    // When nothing passed, the colour returned is only a filler; callers go by `found`.
    return nearest.isValid() ? nearest.toRgb() : wanted;
}

} // namespace

std::optional<QColor> reaching(const QColor& wanted, std::initializer_list<Against> neighbours) {
    const auto reaches = [&](const QColor& candidate) {
        return std::all_of(neighbours.begin(), neighbours.end(), [&](const Against& against) {
            return contrast(candidate, against.colour) >= against.ratio;
        });
    };
    // With no neighbours this holds at once and the wanted colour comes back.
    if (reaches(wanted)) {
        return wanted;
    }
    bool found = false;
    const QColor result = nearestLightness(wanted, reaches, &found);
    return found ? std::optional<QColor>(result) : std::nullopt;
}

QColor reaching(const QColor& wanted, std::initializer_list<QColor> neighbours, double ratio) {
    const auto weakest = [&](const QColor& candidate) {
        // Starts above the highest possible ratio of 21, so the first neighbour always replaces
        // it.
        double lowest = 100;
        for (const QColor& neighbour : neighbours) {
            lowest = std::min(lowest, contrast(candidate, neighbour));
        }
        return lowest;
    };
    if (weakest(wanted) >= ratio) {
        return wanted;
    }
    bool found = false;
    const QColor result = nearestLightness(
        wanted, [&](const QColor& c) { return weakest(c) >= ratio; }, &found);
    if (found) {
        return result;
    }
    // No lightness passed, so the search now keeps the candidate whose weakest contrast is
    // highest. Against both black and white no colour gets beyond about 4.58, so asking for 5 ends
    // here with a lightness near that balance.
    const QColor start = wanted.toHsl();
    QColor furthest = wanted;
    // Starting from the wanted colour means the result is never weaker than it.
    double furthestRatio = weakest(wanted);
    for (int step = 0; step <= 100; ++step) {
        const QColor candidate = QColor::fromHslF(start.hslHueF(), start.hslSaturationF(),
                                                  static_cast<float>(step / 100.0));
        if (weakest(candidate) > furthestRatio) {
            furthest = candidate.toRgb();
            furthestRatio = weakest(candidate);
        }
    }
    return furthest;
}

// The order of the candidates is their preference: an earlier one that passes wins over a later
// one with more contrast. An empty list gives an invalid colour.
QColor firstReaching(std::initializer_list<QColor> candidates, const QColor& ground, double ratio) {
    QColor best;
    double bestRatio = 0;
    for (const QColor& candidate : candidates) {
        const double ratioHere = contrast(candidate, ground);
        if (ratioHere >= ratio) {
            return candidate;
        }
        if (ratioHere > bestRatio) {
            best = candidate;
            bestRatio = ratioHere;
        }
    }
    return best;
}

} // namespace ContrastColours
