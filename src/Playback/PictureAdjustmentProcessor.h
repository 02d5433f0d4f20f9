#pragma once

#include "Playback/PictureAdjustments.h"

#include <mutex>

// A player lane's current picture adjustments, set by the lane on the main thread and read by
// the lane's per-frame filter on the decoding thread. The lock is held only while the three
// numbers are copied, never while a frame is filtered.
class PictureAdjustmentProcessor {
public:
    PictureAdjustmentProcessor() = default;
    PictureAdjustmentProcessor(const PictureAdjustmentProcessor&) = delete;
    PictureAdjustmentProcessor& operator=(const PictureAdjustmentProcessor&) = delete;

    // A copy taken under the lock; the filter works on the copy.
    PictureAdjustments adjustments() const;
    void setAdjustments(const PictureAdjustments& adjustments);

private:
    mutable std::mutex m_lock;
    PictureAdjustments m_adjustments;
};
