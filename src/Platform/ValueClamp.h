#pragma once

// Clamping of settings numbers: a value below the lower bound is raised to it,
// then a value above the upper bound is lowered to it. NaN compares false both
// ways and passes unchanged (no file of the program's own can hold one).
namespace ValueClamp {

constexpr double clamped(double value, double lower, double upper) {
    if (value < lower) {
        value = lower;
    }
    if (value > upper) {
        value = upper;
    }
    return value;
}

} // namespace ValueClamp
