/*
 * Turns the current overlay settings into a renderer, a cached glyph set and a placement request.
 * A request builds a cache key from the settings, and the cache calls back into makeRenderer only
 * when that key differs from the stored one; laying out the text with the set then gives the size
 * to place. Changing the settings only stores them and signals, so rendering waits for the next
 * request.
 */
#include "Overlay/TimecodeOverlayController.h"

#include "Overlay/OverlayFontResolver.h"
#include "Overlay/Styles/BurnInGlyphRenderer.h"
#include "Overlay/Styles/ClassicGlyphRenderer.h"
#include "Overlay/Styles/CustomGlyphRenderer.h"
#include "Overlay/Styles/LEDGlyphRenderer.h"
#include "Overlay/Styles/MonoGlyphRenderer.h"
#include "Overlay/Styles/NixieGlyphRenderer.h"
#include "Overlay/TimecodeGlyphLayout.h"

TimecodeOverlayController::TimecodeOverlayController(TimecodeOverlaySettings settings,
                                                     QObject* parent)
    : QObject(parent)
    , m_settings(std::move(settings)) {}

void TimecodeOverlayController::setSettings(const TimecodeOverlaySettings& settings) {
    // An equal value emits nothing, so a binding that writes the same settings back ends here
    // instead of signalling again.
    if (settings == m_settings) {
        return;
    }
    // Stored before the signal, so that a directly connected slot already reads the new value.
    m_settings = settings;
    emit settingsChanged();
}

void TimecodeOverlayController::setDiagnosticLog(DiagnosticLog log) {
    // The cache gets its copy first, because the move below gives the content of log away.
    m_cache.setDiagnosticLog(log);
    m_diagnosticLog = std::move(log);
}

std::unique_ptr<TimecodeGlyphRenderer>
TimecodeOverlayController::makeRenderer(const TimecodeOverlaySettings& settings) {
    switch (settings.style) {
    case TimecodeOverlayStyle::classic:
        return std::make_unique<ClassicGlyphRenderer>(settings.classic);
    case TimecodeOverlayStyle::mono:
        return std::make_unique<MonoGlyphRenderer>(settings.mono);
    case TimecodeOverlayStyle::led:
        return std::make_unique<LEDGlyphRenderer>(settings.led);
    case TimecodeOverlayStyle::burnIn:
        return std::make_unique<BurnInGlyphRenderer>(settings.burnIn);
    case TimecodeOverlayStyle::nixie:
        return std::make_unique<NixieGlyphRenderer>(settings.nixie);
    case TimecodeOverlayStyle::custom:
        // No source, a name the system lacks or a file that cannot be had: none, and the
        // renderer draws with its own default. The cache reports rebuilds, not fonts.
        return std::make_unique<CustomGlyphRenderer>(
            settings.custom, OverlayFontResolver::resolve(settings.custom.fontSource));
    }
    // Reached only by a style value that matches no case above, so that the cache still gets a
    // renderer to call.
    return std::make_unique<ClassicGlyphRenderer>(settings.classic);
}

std::optional<GlyphSet> TimecodeOverlayController::glyphs(double fontSize, double scale) {
    // The settings as they are now; the renderer is made from the same value only on a miss.
    const TimecodeOverlaySettings settings = m_settings;
    // Opacity and position are not in the key, so changing them keeps the cached set.
    const GlyphCacheKey key{settings.style,
                            static_cast<int64_t>(settings.styleParametersHash(settings.style)),
                            fontSize, scale};
    // Capturing by reference is enough: the cache runs the function before it returns and does not
    // keep it.
    return m_cache.glyphSet(key, [&settings] { return makeRenderer(settings); });
}

std::optional<OverlayPlacementRequest>
TimecodeOverlayController::placementRequest(const QString& timecode, double scale) {
    if (!m_settings.isEnabled) {
        return std::nullopt;
    }
    // The cache always gives a set, possibly without glyphs.
    const GlyphSet set = *glyphs(m_settings.fontSize, scale);
    const std::optional<TimecodeGlyphLayout> layout = TimecodeGlyphLayout::make(set, timecode);
    if (!layout) {
        return std::nullopt;
    }
    // Asks for contentSize rather than canvasSize, so the bleed does not shift the text box away
    // from its margin.
    return OverlayPlacementRequest{OverlayKind::timecode, m_settings.position, layout->contentSize,
                                   marginPoints, false};
}
