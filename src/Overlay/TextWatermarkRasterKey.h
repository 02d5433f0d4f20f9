#pragma once

#include "Overlay/OverlayFontWeight.h"
#include "Overlay/OverlayPosition.h"
#include "Overlay/RGBAColor.h"

#include <QString>

// Everything one text watermark bitmap depends on: the controller rebuilds only when this changes.
// Numbers compare exactly.
struct TextWatermarkRasterKey {
    // After token substitution.
    QString resolvedText;
    // OverlayFontResolver::identity of the chosen font source.
    QString fontIdentity;
    // Used only when no font is chosen.
    OverlayFontWeight weight = OverlayFontWeight::semibold;
    // Points.
    double fontSize = 0;
    RGBAColor color{1, 1, 1, 1};
    bool hasOutline = false;
    RGBAColor outlineColor{0, 0, 0, 1};
    // The settings' factor, 0 … 5.
    double outlineWidth = 0;
    // How lines of different widths line up.
    OverlayPositions::Horizontal alignment = OverlayPositions::Horizontal::leading;
    // Device pixels per point.
    double backingScale = 1;

    bool operator==(const TextWatermarkRasterKey&) const = default;
};
