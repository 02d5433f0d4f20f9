#pragma once

#include <cstddef>
#include <functional>

// Folds the hash of one more field into a running hash, for value types that hash
// over their fields in declaration order. Stable within one run only; never store it.
namespace HashCombine {

template <class T>
void add(size_t& seed, const T& value) {
    seed ^= std::hash<T>{}(value) + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2);
}

} // namespace HashCombine
