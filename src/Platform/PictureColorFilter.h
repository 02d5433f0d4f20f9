#pragma once

#include "Playback/PictureAdjustments.h"

#include <QImage>

// The colour controls applied to every shown frame of a lane: saturation first (a mix
// between the picture and its Rec. 709 luma grey), then brightness added to each
// component, then contrast around middle grey, each component clamped to 0…1. All
// three are one affine map of the RGB components, computed once per frame and applied
// in fixed point over bands of rows in parallel.
class PictureColorFilter {
public:
    // Identity adjustments leave the image untouched (not even detached). The image
    // keeps its size; a format other than RGB32/ARGB32 is converted to RGB32 first.
    static void apply(QImage& image, const PictureAdjustments& adjustments);
};
