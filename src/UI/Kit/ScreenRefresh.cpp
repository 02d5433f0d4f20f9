/*
 * Turns a screen's reported rate into a period and a timer interval, each function building on the
 * one before, so the range check in rateOf also guards the division in periodOf.
 */
#include "UI/Kit/ScreenRefresh.h"

#include <QScreen>
#include <algorithm>
#include <cmath>
#include <cstdint>

namespace ScreenRefresh {

namespace {

constexpr double fallbackRate = 60.0;

} // namespace

double rateOf(const QScreen* screen) {
    const double rate = screen != nullptr ? screen->refreshRate() : 0.0;
    // NaN fails both comparisons, so only isfinite catches it.
    if (!std::isfinite(rate) || rate < 1.0 || rate > 1000.0) {
        return fallbackRate;
    }
    return rate;
}

std::chrono::nanoseconds periodOf(const QScreen* screen) {
    return std::chrono::nanoseconds(static_cast<int64_t>(std::llround(1e9 / rateOf(screen))));
}

std::chrono::milliseconds timerIntervalOf(const QScreen* screen) {
    // At 60 Hz, 16,666,667 ns floors to 16 ms.
    const auto period = std::chrono::floor<std::chrono::milliseconds>(periodOf(screen));
    return std::max(period, std::chrono::milliseconds(1));
}

} // namespace ScreenRefresh
