#pragma once

#include <QString>

// One section of a preset, as named in failure reports (the same text as its key in the file).
enum class OverlayPresetSection { timecode, imageWatermark, textWatermark, waveform, picture };

namespace OverlayPresetSections {
QString name(OverlayPresetSection section);
} // namespace OverlayPresetSections
