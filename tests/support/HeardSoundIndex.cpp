/*
 * Finds where heard audio lies in a known sound: three samples, packed as 16-bit values into one
 * key, look up a single candidate place, which 64 samples then confirm or reject.
 */
#include "support/HeardSoundIndex.h"

#include <cmath>

HeardSoundIndex::HeardSoundIndex(std::vector<float> sound, int64_t firstSample)
    : m_sound(std::move(sound))
    , m_firstSample(firstSample) {
    // Silence tells no place from another.
    for (size_t i = 0; i + 3 <= m_sound.size(); ++i) {
        if (key(&m_sound[i]) != 0) {
            // Where the same three samples recur, emplace keeps the first place.
            m_index.emplace(key(&m_sound[i]), static_cast<int64_t>(i));
        }
    }
}

std::optional<int64_t> HeardSoundIndex::sampleOf(const std::vector<float>& heard, size_t at) const {
    constexpr size_t kRun = 64;
    if (at + kRun > heard.size()) {
        return std::nullopt;
    }
    const auto found = m_index.find(key(&heard[at]));
    if (found == m_index.end()) {
        return std::nullopt;
    }
    const auto own = static_cast<size_t>(found->second);
    for (size_t k = 0; k < kRun; ++k) {
        // The tolerance is under one 16-bit step (about 3.05e-5), so a sample one step off fails.
        if (own + k >= m_sound.size() || std::abs(m_sound[own + k] - heard[at + k]) > 1e-5f) {
            return std::nullopt;
        }
    }
    return m_firstSample + found->second;
}

uint64_t HeardSoundIndex::key(const float* samples) {
    uint64_t packed = 0;
    for (int k = 0; k < 3; ++k) {
        const auto value = static_cast<int16_t>(std::lround(samples[k] * 32768.0f));
        // The unsigned cast keeps a negative value's sign bits out of the earlier samples: steps
        // 1, 0, -1 pack to 0x00010000FFFF.
        packed = (packed << 16) | static_cast<uint16_t>(value);
    }
    return packed;
}
