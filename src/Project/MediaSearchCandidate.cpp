/*
 * Judges whether a found file's length contradicts the stored one; exactly 1.0 second apart still
 * agrees.
 */
#include "Project/MediaSearchCandidate.h"

#include <cmath>

bool MediaSearchCandidate::hasDurationMismatch() const {
    if (!storedDurationSeconds || !foundDurationSeconds) {
        return false;
    }
    return std::fabs(*storedDurationSeconds - *foundDurationSeconds) > 1.0;
}
