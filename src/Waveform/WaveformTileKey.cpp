/*
 * Hashes the same seven fields that equality compares, so equal keys hash alike.
 */
#include "Waveform/WaveformTileKey.h"

#include <QHashFunctions>

size_t WaveformTileKey::hash() const {
    return qHashMulti(0, timelineIdentity, tileIndex, pixelWidth, pixelHeight, pixelsPerSecondMilli,
                      spectralColorsEnabled, colorRenderingVersion);
}
