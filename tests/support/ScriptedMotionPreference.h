#pragma once

#include "Model/MotionPreference.h"

// A reduce-motion wish the test sets; every set() announces a change, as the desktop
// announces any change of its accessibility options.
class ScriptedMotionPreference final : public MotionPreference {
    Q_OBJECT
public:
    explicit ScriptedMotionPreference(bool prefersReducedMotion = false);

    bool prefersReducedMotion() const override;
    void set(bool prefersReducedMotion);

private:
    bool m_prefersReducedMotion;
};
