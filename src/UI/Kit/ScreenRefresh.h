#pragma once

#include <chrono>

class QScreen;

// How often a screen shows a new picture, for views that repaint in step with it.
namespace ScreenRefresh {

// The screen's refresh rate in hertz; the common desktop rate when there is no screen or it
// reports nonsense.
double rateOf(const QScreen* screen);
// The time between two refreshes.
std::chrono::nanoseconds periodOf(const QScreen* screen);
// A millisecond timer interval that never misses a refresh: millisecond timers cannot meet a
// period such as 16.67 ms exactly, so they tick a little more often.
std::chrono::milliseconds timerIntervalOf(const QScreen* screen);

} // namespace ScreenRefresh
