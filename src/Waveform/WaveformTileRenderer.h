#pragma once

#include "Waveform/RenderedWaveformTile.h"

#include <atomic>
#include <optional>

class UserDefaults;
class WaveformTimelineMap;

// Draws one tile of the waveform band from the timeline map: per pixel column a bar from the
// lowest to the highest sample, in the spectrum's colour or the neutral one, and a light line
// wherever a segment starts or ends. Pure and thread-safe; meant for the utility pool.
class WaveformTileRenderer {
public:
    static constexpr const char* durationKey = "WaveformTileDurationSeconds";
    static constexpr double defaultTileDuration = 2.0;

    // The timeline seconds one tile covers, read once per process from the standard defaults.
    static double tileDuration();
    // The setting's value when it lies in 1 ... 16, else 2.
    static double tileDuration(const UserDefaults& defaults);

    // Nothing when `cancelled` is raised while it draws (checked every 128 columns) or when the
    // bitmap cannot be made.
    std::optional<RenderedWaveformTile> render(const WaveformTimelineMap& map,
                                               const WaveformTileKey& key, double backingScale,
                                               const std::atomic<bool>* cancelled = nullptr) const;
    // The same with a given tile duration.
    std::optional<RenderedWaveformTile> render(const WaveformTimelineMap& map,
                                               const WaveformTileKey& key, double backingScale,
                                               double tileDuration,
                                               const std::atomic<bool>* cancelled) const;
};
