#pragma once

#include <QtGlobal>
#include <cstddef>
#include <cstdint>
#include <functional>

// Which tile bitmap this is: the map it was drawn from, its place on the timeline, its pixel size,
// the zoom and the colouring. Tiles of different maps, zooms or colourings never share a bitmap.
// Tile i covers the timeline seconds [i × D, (i + 1) × D), D being the tile duration.
struct WaveformTileKey {
    int64_t timelineIdentity = 0;
    int64_t tileIndex = 0;
    // Both at least 1.
    int pixelWidth = 1;
    int pixelHeight = 1;
    // Points per second × 1000, nearest, halves away from zero.
    int64_t pixelsPerSecondMilli = 0;
    bool spectralColorsEnabled = false;
    int colorRenderingVersion = 1;

    bool operator==(const WaveformTileKey&) const = default;
    size_t hash() const;
};

inline size_t qHash(const WaveformTileKey& key, size_t seed = 0) {
    return key.hash() ^ seed;
}

template <>
struct std::hash<WaveformTileKey> {
    size_t operator()(const WaveformTileKey& key) const { return key.hash(); }
};
