#pragma once

#include "Platform/AppLanguage.h"
#include "Project/UnsavedChangesAnswer.h"

// The panels and alerts the model puts in front of the user. The model decides when to ask;
// this service only shows the question and returns the answer, so that the model can be
// run without windows.
class PanelsAndAlerts {
public:
    virtual ~PanelsAndAlerts();

    // Asks, modally, whether the open project's unsaved changes are to be saved first.
    virtual UnsavedChangesAnswer presentUnsavedChangesAlert(AppLanguage language) = 0;
};
