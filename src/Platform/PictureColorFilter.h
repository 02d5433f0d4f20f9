#pragma once

#include <QImage>

// The colour controls applied to every shown frame of a lane: saturation first (a mix
// between the picture and its Rec. 709 luma grey), then brightness added to each
// component, then contrast around middle grey, each component clamped to 0…1. All
// three are one affine map of the RGB components, computed once per frame and applied
// in fixed point over bands of rows in parallel.
class PictureColorFilter {
public:
    // The three controls as the filter reads them; their ranges are the caller's concern.
    struct Controls {
        // Added to each component, in units of full scale; identity 0.
        double brightness = 0.0;
        // Around middle grey; identity 1.
        double contrast = 1.0;
        // 0 is grey, 1 the picture as it is; identity 1.
        double saturation = 1.0;

        // Exactly 0, 1 and 1.
        bool isIdentity() const {
            return brightness == 0.0 && contrast == 1.0 && saturation == 1.0;
        }
        bool operator==(const Controls&) const = default;
    };

    // Identity controls leave the image untouched (not even detached). The image
    // keeps its size; a format other than RGB32/ARGB32 is converted to RGB32 first.
    static void apply(QImage& image, const Controls& controls);
};
