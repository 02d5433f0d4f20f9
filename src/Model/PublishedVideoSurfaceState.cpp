/*
 * Passes each evaluated state to PublishedValue::set, which compares it, stores it and then emits
 * changed.
 */
#include "Model/PublishedVideoSurfaceState.h"

#include "Model/PublishedValue.h"

PublishedVideoSurfaceState::PublishedVideoSurfaceState(QObject* parent)
    : QObject(parent) {}

void PublishedVideoSurfaceState::publish(const VideoSurfaceState& state) {
    PublishedValue::set(*this, m_state, state, &PublishedVideoSurfaceState::changed);
}
