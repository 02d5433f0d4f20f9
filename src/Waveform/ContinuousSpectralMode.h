#pragma once

// One band's share of a frame's colour: where on the palette axis its energy sits after
// the local transport, how much it weighs in the mix, and how distinct it is.
struct ContinuousSpectralMode {
    // 0 ... N − 1.
    int sourceBand = 0;
    // Nominally 0 (lowest band) ... 1 (highest band); the centroid correction may move it
    // slightly outside.
    double palettePosition = 0;
    // ≥ 0.
    double contribution = 0;
    // 0.85 + 0.15 × persistence, so 0.85 ... 1.
    double salience = 0;
    // The band's multi-scale salience, 0 ... 1.
    double persistence = 0;
    // The band's saturated prominence, 0 ... less than 1.
    double prominence = 0;

    bool operator==(const ContinuousSpectralMode&) const = default;
};
