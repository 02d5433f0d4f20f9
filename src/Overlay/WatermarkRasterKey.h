#pragma once

#include "Overlay/WatermarkScaleMode.h"

#include <QSizeF>
#include <QString>

// Everything an image watermark raster depends on. Floats compare exactly (QSizeF's own
// comparison is fuzzy, which would keep a raster one pixel off).
struct WatermarkRasterKey {
    QString imageIdentity;
    bool trimsEdges = true;
    WatermarkScaleMode scaleMode = WatermarkScaleMode::manual;
    // Points.
    QSizeF targetSize;
    // Points: the picture the target was computed for.
    QSizeF frameSize;
    double backingScale = 2.0;

    bool operator==(const WatermarkRasterKey& other) const {
        return imageIdentity == other.imageIdentity && trimsEdges == other.trimsEdges &&
               scaleMode == other.scaleMode && targetSize.width() == other.targetSize.width() &&
               targetSize.height() == other.targetSize.height() &&
               frameSize.width() == other.frameSize.width() &&
               frameSize.height() == other.frameSize.height() && backingScale == other.backingScale;
    }
};
