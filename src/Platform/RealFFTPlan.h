#pragma once

#include <cstddef>
#include <memory>

// A forward real-to-complex FFT of one size, single precision, over FFTW. Plans are made once
// per size for the whole process (making one is slow and not thread-safe, so it happens under
// one lock) and shared; running a plan is thread-safe, each caller bringing its own buffers.
class RealFFTPlan {
public:
    struct Free {
        void operator()(float* buffer) const;
    };
    // Floats aligned the way the plans were made for; every buffer handed to execute must be
    // one of these.
    using Buffer = std::unique_ptr<float[], Free>;

    // The shared plan for `size` points (at least 2, even); none when FFTW cannot make it.
    static const RealFFTPlan* forSize(int size);
    // `count` zeroed floats.
    static Buffer allocate(size_t count);

    int size() const { return m_size; }

    // input: size() samples. output: size() / 2 + 1 complex values as (real, imaginary) pairs,
    // 2 × (size() / 2 + 1) floats, from DC to Nyquist. Unscaled. The input is left as it was.
    void execute(float* input, float* output) const;

private:
    RealFFTPlan(int size, void* plan)
        : m_size(size)
        , m_plan(plan) {}

    int m_size = 0;
    void* m_plan = nullptr;
};
