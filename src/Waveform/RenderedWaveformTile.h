#pragma once

#include "Waveform/WaveformTileKey.h"

#include <QImage>
#include <cstdint>

// One drawn tile: a premultiplied RGBA bitmap at device pixels, and its size in points.
struct RenderedWaveformTile {
    WaveformTileKey key;
    QImage image;
    double logicalWidth = 0;
    double logicalHeight = 0;
    // pixelWidth × pixelHeight × 4: what the bitmap takes in memory.
    int64_t byteCost = 0;
};
