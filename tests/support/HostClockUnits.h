#pragma once

#include <cstdint>

// The host clock counts nanoseconds; the tests write its times in these units.
namespace HostClockUnits {
inline constexpr uint64_t ms = 1'000'000;
inline constexpr uint64_t s = 1'000'000'000;
} // namespace HostClockUnits
