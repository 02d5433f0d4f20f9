#pragma once

#include "Platform/MediaTime.h"

#include <QImage>

// One decoded picture ready to draw: RGB32 at the movie's coded size, with the
// span of item time it covers.
struct VideoFrame {
    QImage image;
    // Item time of the frame (see MoviePlayer) and how long it is shown.
    MediaTime time;
    MediaTime duration;
    // Display aspect: width ÷ height of the picture as it should be shown, taking
    // the sample aspect ratio into account.
    double displayAspectRatio = 0.0;
    bool operator==(const VideoFrame&) const = default;
};
