#include "Platform/RealFFTPlan.h"

#include <algorithm>
#include <fftw3.h>
#include <map>
#include <mutex>

namespace {

std::mutex& plannerMutex() {
    static std::mutex mutex;
    return mutex;
}

} // namespace

void RealFFTPlan::Free::operator()(float* buffer) const {
    fftwf_free(buffer);
}

RealFFTPlan::Buffer RealFFTPlan::allocate(size_t count) {
    Buffer buffer(fftwf_alloc_real(count == 0 ? 1 : count));
    if (buffer) {
        std::fill(buffer.get(), buffer.get() + count, 0.0f);
    }
    return buffer;
}

const RealFFTPlan* RealFFTPlan::forSize(int size) {
    if (size < 2 || size % 2 != 0) {
        return nullptr;
    }
    const std::lock_guard lock(plannerMutex());
    // Plans live as long as the process: analyses on any thread may still run them.
    static std::map<int, RealFFTPlan*> plans;
    if (const auto found = plans.find(size); found != plans.end()) {
        return found->second;
    }
    // Measuring picks the fastest algorithm for this machine once; it scribbles over the
    // buffers, which are only for planning.
    Buffer input = allocate(static_cast<size_t>(size));
    Buffer output = allocate(2 * (static_cast<size_t>(size) / 2 + 1));
    fftwf_plan plan =
        fftwf_plan_dft_r2c_1d(size, input.get(), reinterpret_cast<fftwf_complex*>(output.get()),
                              FFTW_MEASURE | FFTW_PRESERVE_INPUT);
    if (plan == nullptr) {
        return nullptr;
    }
    auto* made = new RealFFTPlan(size, plan);
    plans.emplace(size, made);
    return made;
}

void RealFFTPlan::execute(float* input, float* output) const {
    fftwf_execute_dft_r2c(static_cast<fftwf_plan>(m_plan), input,
                          reinterpret_cast<fftwf_complex*>(output));
}
