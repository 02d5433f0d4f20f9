#pragma once

#include "Waveform/RenderedWaveformTile.h"

#include <QCache>
#include <cstdint>
#include <mutex>
#include <optional>

// Drawn tiles kept in memory for every band of the process, bounded by their bitmap bytes:
// 24 MiB per second of tile duration. The least recently used tiles go first.
//
// Threads: the bands look tiles up and store the drawn ones on the main thread; every call
// takes the lock all the same, as one cache serves the whole process.
class WaveformTileCache {
public:
    static constexpr int64_t bytesPerTileSecond = 25'165'824;

    // Made on first use with the limit for the process's tile duration.
    static WaveformTileCache& shared();
    static int64_t costLimit(double tileDuration);

    explicit WaveformTileCache(int64_t maxCost);

    std::optional<RenderedWaveformTile> tile(const WaveformTileKey& key) const;
    // Stored at the tile's byteCost; a tile dearer than the whole limit is not kept.
    void insert(const RenderedWaveformTile& tile);
    int64_t maxCost() const;
    int64_t totalCost() const;

private:
    mutable std::mutex m_mutex;
    // A look-up counts as a use, so a tile on screen stays while older ones go.
    mutable QCache<WaveformTileKey, RenderedWaveformTile> m_cache;
};
