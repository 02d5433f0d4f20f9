#pragma once

#include "Overlay/WatermarkRaster.h"
#include "Platform/HostClock.h"

#include <QString>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

// The one bitmap a watermark controller publishes, with the key it was built for and how many
// bitmaps have been built. A bitmap is built only for a key the current one does not answer; a
// build that fails keeps the previous bitmap and key, so the same key is tried again next time.
// Every change of the bitmap is announced to the controller before the count moves.
template <typename Key>
class WatermarkRasterCache {
public:
    using DiagnosticLog = std::function<void(const QString& line)>;

    // `what` begins the line of a failed build: "image watermark" gives "image watermark
    // raster failed reason=…".
    WatermarkRasterCache(QString what, std::function<void()> announceChange)
        : m_what(std::move(what))
        , m_announceChange(std::move(announceChange)) {}

    // Absent: draw nothing.
    const std::optional<WatermarkRaster>& raster() const { return m_raster; }
    const std::optional<Key>& key() const { return m_key; }
    int64_t rebuildCount() const { return m_rebuildCount; }

    // Builds the bitmap for the key through `make` (which gives none when it fails) unless the
    // current bitmap answers it. Gives how long a new bitmap took in milliseconds, its
    // announcement included; none when nothing new was built. A failure is logged with the
    // reason, never queued.
    template <typename Make>
    std::optional<double> rebuild(const Key& key, Make make, const QString& reason,
                                  const DiagnosticLog& log) {
        if (m_key == key && m_raster) {
            return std::nullopt;
        }
        const double start = HostClock::nowSeconds();
        std::optional<WatermarkRaster> raster = make();
        if (!raster) {
            if (log) {
                log(m_what + QStringLiteral(" raster failed reason=") + reason);
            }
            return std::nullopt;
        }
        m_key = key;
        m_raster = std::move(raster);
        m_announceChange();
        ++m_rebuildCount;
        const double end = HostClock::nowSeconds();
        return (end - start) * 1000;
    }

    // Nothing is to be drawn: the key goes, and a bitmap there was goes with an announcement.
    void clear() {
        m_key.reset();
        if (m_raster) {
            m_raster.reset();
            m_announceChange();
        }
    }

private:
    QString m_what;
    std::function<void()> m_announceChange;
    std::optional<WatermarkRaster> m_raster;
    std::optional<Key> m_key;
    int64_t m_rebuildCount = 0;
};
