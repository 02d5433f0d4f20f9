/*
 * Keeps drawn tiles in one mutex-guarded cache whose cost is counted in bitmap bytes.
 */
#include "Waveform/WaveformTileCache.h"

#include "Waveform/WaveformTileRenderer.h"

WaveformTileCache& WaveformTileCache::shared() {
    static WaveformTileCache cache(costLimit(WaveformTileRenderer::tileDuration()));
    return cache;
}

int64_t WaveformTileCache::costLimit(double tileDuration) {
    // A two-second tile duration gives 2 × 25,165,824 = 50,331,648 bytes.
    return static_cast<int64_t>(tileDuration * static_cast<double>(bytesPerTileSecond));
}

WaveformTileCache::WaveformTileCache(int64_t maxCost)
    : m_cache(maxCost) {}

std::optional<RenderedWaveformTile> WaveformTileCache::tile(const WaveformTileKey& key) const {
    std::lock_guard lock(m_mutex);
    if (const RenderedWaveformTile* found = m_cache.object(key)) {
        // Copied while the lock is held, because a later insert may evict and delete the cached
        // object.
        return *found;
    }
    return std::nullopt;
}

void WaveformTileCache::insert(const RenderedWaveformTile& tile) {
    std::lock_guard lock(m_mutex);
    // The cache owns the new object and deletes it on eviction, or at once when it costs too much.
    m_cache.insert(tile.key, new RenderedWaveformTile(tile), tile.byteCost);
}

int64_t WaveformTileCache::maxCost() const {
    std::lock_guard lock(m_mutex);
    return m_cache.maxCost();
}

int64_t WaveformTileCache::totalCost() const {
    std::lock_guard lock(m_mutex);
    return m_cache.totalCost();
}
