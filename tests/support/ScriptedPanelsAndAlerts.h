#pragma once

#include "Model/PanelsAndAlerts.h"

#include <deque>
#include <vector>

// Panels and alerts that answer from a script and record what they were asked. An alert
// asked with no answer left in the script is answered with cancel, which loses nothing.
class ScriptedPanelsAndAlerts final : public PanelsAndAlerts {
public:
    UnsavedChangesAnswer presentUnsavedChangesAlert(AppLanguage language) override;

    std::deque<UnsavedChangesAnswer> unsavedChangesAnswers;
    // The language of every unsaved-changes question, in order.
    std::vector<AppLanguage> unsavedChangesQuestions;
};
