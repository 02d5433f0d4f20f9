/*
 * Holds one flag, which set() stores before emitting changed(), even when the value is the same.
 */
#include "support/ScriptedMotionPreference.h"

ScriptedMotionPreference::ScriptedMotionPreference(bool prefersReducedMotion)
    : m_prefersReducedMotion(prefersReducedMotion) {}

bool ScriptedMotionPreference::prefersReducedMotion() const {
    return m_prefersReducedMotion;
}

void ScriptedMotionPreference::set(bool prefersReducedMotion) {
    m_prefersReducedMotion = prefersReducedMotion;
    emit changed();
}
