/*
 * Defines the constructor and destructor of the abstract reduced-motion source.
 */
#include "Model/MotionPreference.h"

MotionPreference::MotionPreference(QObject* parent)
    : QObject(parent) {}

MotionPreference::~MotionPreference() = default;
