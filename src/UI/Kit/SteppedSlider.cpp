/*
 * Makes an integer slider stand for decimal values: the slider counts steps from 0, valueAt turns
 * a count into a value and setSteppedValue turns a value into the nearest count.
 */
#include "UI/Kit/SteppedSlider.h"

#include <QSignalBlocker>
#include <algorithm>
#include <cmath>

namespace {

// Looks for the first power of ten that makes the step whole, within a tolerance for binary error:
// 0.05 becomes 0.5, then 5, so 2. After eight decimals it settles for 9.
int decimalsOf(double step) {
    for (int decimals = 0; decimals < 9; ++decimals) {
        const double scaled = step * std::pow(10.0, decimals);
        if (std::abs(scaled - std::round(scaled)) < 1e-9) {
            return decimals;
        }
    }
    return 9;
}

} // namespace

SteppedSlider::SteppedSlider(double minimum, double maximum, double step, QWidget* parent)
    : QSlider(Qt::Horizontal, parent)
    , m_minimum(minimum)
    , m_maximum(maximum)
    , m_step(step)
    , m_decimals(decimalsOf(step)) {
    // The step must not be 0. A range from 0 to 1 in steps of 0.05 gives positions 0 to 20.
    setRange(0, static_cast<int>(std::lround((maximum - minimum) / step)));
    setSingleStep(1);
    setPageStep(1);
    connect(this, &QSlider::valueChanged, this,
            [this](int position) { emit valueStepped(valueAt(position)); });
}

double SteppedSlider::valueAt(int position) const {
    const double scale = std::pow(10.0, m_decimals);
    // The minimum is rounded along with the rest, so it may not have more decimals than the step.
    return std::round((m_minimum + position * m_step) * scale) / scale;
}

void SteppedSlider::setSteppedValue(double value) {
    // Blocks valueChanged too, so the lambda that emits valueStepped does not run.
    const QSignalBlocker block(this);
    if (!std::isfinite(value)) {
        setValue(minimum());
        return;
    }
    // Clamped while still a double, so a far-off value cannot overflow the integer.
    const double position = std::clamp((value - m_minimum) / m_step, 0.0, double(maximum()));
    setValue(static_cast<int>(std::lround(position)));
}
