#pragma once

#include <QColor>
#include <initializer_list>
#include <optional>

// Colours chosen by what they stand against: a control's parts (a check box's square, a chosen
// segment) must be told from what is next to them whatever the palette of their window, light or
// dark. Ratios are WCAG 2 contrast ratios of opaque colours; a colour with alpha is laid over
// its ground first.
namespace ContrastColours {

// WCAG 2 relative luminance of the colour's sRGB value (its alpha ignored).
double luminance(const QColor& colour);
double contrast(const QColor& a, const QColor& b);
// `colour` painted over the opaque `ground`.
QColor over(const QColor& colour, const QColor& ground);
// Between `from` (0) and `to` (1).
QColor mix(const QColor& from, const QColor& to, double amount);

// A colour to stand apart from, and by how much.
struct Against {
    QColor colour;
    double ratio = 3;
};

// The colour of `wanted`'s hue and saturation whose lightness is nearest to its own and which
// stands at least its ratio from every neighbour; `wanted` itself when it already does. When no
// lightness reaches them all, none: the caller asks for less.
std::optional<QColor> reaching(const QColor& wanted, std::initializer_list<Against> neighbours);
// As above with one ratio for all; when no lightness reaches it, the one that stands furthest
// from the nearest neighbour.
QColor reaching(const QColor& wanted, std::initializer_list<QColor> neighbours, double ratio);

// Of the candidates, the first that stands at least `ratio` from `ground`; failing that, the one
// that stands furthest from it.
QColor firstReaching(std::initializer_list<QColor> candidates, const QColor& ground, double ratio);

} // namespace ContrastColours
