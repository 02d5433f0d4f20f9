/*
 * Maps each section to the key under which laidOver looks it up in a preset, so these strings must
 * match the keys that OverlayPreset::make writes.
 */
#include "Overlay/OverlayPresetSection.h"

QString OverlayPresetSections::name(OverlayPresetSection section) {
    switch (section) {
    case OverlayPresetSection::timecode:
        return QStringLiteral("timecode");
    case OverlayPresetSection::imageWatermark:
        return QStringLiteral("imageWatermark");
    case OverlayPresetSection::textWatermark:
        return QStringLiteral("textWatermark");
    case OverlayPresetSection::waveform:
        return QStringLiteral("waveform");
    case OverlayPresetSection::picture:
        return QStringLiteral("picture");
    }
    return {};
}
