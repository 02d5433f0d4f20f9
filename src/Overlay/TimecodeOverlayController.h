#pragma once

#include "Overlay/GlyphSet.h"
#include "Overlay/OverlayPlacementRequest.h"
#include "Overlay/TimecodeGlyphCache.h"
#include "Overlay/TimecodeGlyphRenderer.h"
#include "Overlay/TimecodeOverlaySettings.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

// The one long-lived object behind the timecode burn-in: it holds the settings the model hands
// it (already normalised), and gives the overlay stack the placement request of the current
// timecode text and the glyph set to draw it with, from a cache that renders only when the
// style, its parameters, the font size or the display scale change. Main thread only.
class TimecodeOverlayController : public QObject {
    Q_OBJECT
    Q_PROPERTY(
        TimecodeOverlaySettings settings READ settings WRITE setSettings NOTIFY settingsChanged)

public:
    using DiagnosticLog = std::function<void(const QString& line)>;

    // Distance of the burn-in from the picture's edges, whatever its size.
    static constexpr double marginPoints = 22;

    // Stores the settings as given; the cache starts empty and no log is attached.
    explicit TimecodeOverlayController(TimecodeOverlaySettings settings, QObject* parent = nullptr);

    const TimecodeOverlaySettings& settings() const { return m_settings; }
    // Takes effect at the next request, which builds a new key; the cache is not touched here.
    void setSettings(const TimecodeOverlaySettings& settings);

    const DiagnosticLog& diagnosticLog() const { return m_diagnosticLog; }
    // Also the cache's log.
    void setDiagnosticLog(DiagnosticLog log);

    TimecodeGlyphCache& cache() { return m_cache; }
    const TimecodeGlyphCache& cache() const { return m_cache; }

    // The glyph set of the current settings at this font size and display scale.
    std::optional<GlyphSet> glyphs(double fontSize, double scale);
    // Where the burn-in wants to go for this text: none while it is disabled or when no
    // character of the text has a glyph.
    std::optional<OverlayPlacementRequest> placementRequest(const QString& timecode, double scale);

    // The renderer of the settings' style, made from its parameter block. The custom style's
    // font is resolved here, so only when a set is actually rendered.
    static std::unique_ptr<TimecodeGlyphRenderer>
    makeRenderer(const TimecodeOverlaySettings& settings);

signals:
    void settingsChanged();

private:
    TimecodeOverlaySettings m_settings;
    DiagnosticLog m_diagnosticLog;
    TimecodeGlyphCache m_cache;
};
