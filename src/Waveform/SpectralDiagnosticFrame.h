#pragma once

#include "Waveform/SpectralBandDiagnosticDefinition.h"

#include <cstdint>
#include <vector>

// Everything the streaming spectrum knew about one frame it wrote, for looking into why a
// stretch of audio got its colour.
struct SpectralDiagnosticFrame {
    // The window's centre, seconds.
    double centerTime = 0;
    // The largest absolute sample of the window over all channels in dBFS; −∞ for silence.
    double windowPeakDBFS = 0;
    // The bin with the largest summed power (the first on ties) and its frequency in Hz.
    int dominantFFTBin = 0;
    double dominantFFTFrequency = 0;
    // Summed power per bin divided by the channel count; N / 2 entries.
    std::vector<float> meanFFTBinPowers;
    std::vector<SpectralBandDiagnosticDefinition> bandDefinitions;
    // Per band: its power sum over its bin count (0 for an empty band).
    std::vector<float> rawBandMeanPowers;
    // The raw band means over their total (unchanged when the total is not above 0).
    std::vector<float> normalizedRawBandPowers;
    // The power sums raised to the power exponent.
    std::vector<float> displayBandEnergies;
    // The energies over their total.
    std::vector<float> preQuantizationWeights;
    // The bytes written.
    std::vector<uint8_t> encodedWeights;
    // (byte / 255)² per band over their total (unchanged when the total is not above 0).
    std::vector<float> finalColorWeights;

    bool operator==(const SpectralDiagnosticFrame&) const = default;
};
