/*
 * Guards one set of adjustments with a mutex, so a reader never gets a mix of old and new values.
 */
#include "Playback/PictureAdjustmentProcessor.h"

PictureAdjustments PictureAdjustmentProcessor::adjustments() const {
    std::lock_guard guard(m_lock);
    return m_adjustments;
}

void PictureAdjustmentProcessor::setAdjustments(const PictureAdjustments& adjustments) {
    std::lock_guard guard(m_lock);
    m_adjustments = adjustments;
}
