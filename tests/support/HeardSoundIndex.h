#pragma once

#include <cstdint>
#include <optional>
#include <unordered_map>
#include <vector>

// Where heard samples lie in a sound of noise in 16 bits (a NoiseMovie's first channel): every
// three samples running tell one place from every other, so each place of the sound is indexed by
// them, and heard samples are found by their first three and checked by the next 64.
class HeardSoundIndex {
public:
    // `sound`: the first channel from the sample `firstSample` on (48 kHz from item time 0).
    HeardSoundIndex(std::vector<float> sound, int64_t firstSample);

    // The sample of the sound that heard[at] is, where the 64 samples from there are the sound's
    // own in a row and the first three not silence; none otherwise.
    std::optional<int64_t> sampleOf(const std::vector<float>& heard, size_t at) const;

private:
    static uint64_t key(const float* samples);

    std::vector<float> m_sound;
    int64_t m_firstSample;
    std::unordered_map<uint64_t, int64_t> m_index;
};
