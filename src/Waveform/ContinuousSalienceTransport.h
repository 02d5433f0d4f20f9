#pragma once

#include "Waveform/ContinuousSpectralMode.h"

#include <span>
#include <vector>

// Turns a frame's band distribution (low to high frequency) into one mode per band. A band
// in a flat or falling part of the spectrum gets a small salience and a wide transport
// window that pulls its palette position towards the local centre of mass; a distinct peak
// keeps a narrow window and its own position. A final shift keeps the mass-weighted mean
// position equal to the centroid of the input. Pure; safe on any thread.
struct ContinuousSalienceTransport {
    // Empty when there are no bands or no positive energy, otherwise exactly one mode per
    // band in band order. Negative values and values that are not numbers count as 0.
    static std::vector<ContinuousSpectralMode> modes(std::span<const float> distribution);

    // The same modes written into `into` (as long as the distribution), false for none. Also
    // gives what the confidence measure reads again, each as long as the distribution: the
    // normalised distribution smoothed at the medium scale, and its `groundLevels`.
    static bool modes(std::span<const float> distribution, std::span<ContinuousSpectralMode> into,
                      std::span<double> medium, std::span<double> below, std::span<double> above);

    // A smooth minimum between the minimum and the mean, close to the minimum for a small
    // temperature; 0 for no values.
    static double softMinimum(std::span<const double> values, double temperature);

    // For each value, the soft minimum (at the temperature both types use) of the window from
    // five values below it up to it (`below`) and from it up to five values above it
    // (`above`), each window cut short at the ends. Both outputs are as long as the input.
    static void groundLevels(std::span<const double> values, std::span<double> below,
                             std::span<double> above);
};
