#pragma once

// One band of the streaming spectrum: the FFT bins it sums and the frequencies it spans.
struct SpectralBandDiagnosticDefinition {
    int index = 0;
    int lowerBin = 0;
    int upperBinExclusive = 0;
    double lowerFrequency = 0;
    double upperFrequency = 0;
    // The geometric mean of the two edges.
    double centerFrequency = 0;
    // 0 for the lowest band, 1 for the highest.
    float palettePosition = 0;

    bool operator==(const SpectralBandDiagnosticDefinition&) const = default;
};
