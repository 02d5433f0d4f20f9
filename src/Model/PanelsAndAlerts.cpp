/*
 * Gives the abstract interface its one out-of-line definition.
 */
#include "Model/PanelsAndAlerts.h"

// Being the first non-inline virtual, it anchors the vtable here.
PanelsAndAlerts::~PanelsAndAlerts() = default;
