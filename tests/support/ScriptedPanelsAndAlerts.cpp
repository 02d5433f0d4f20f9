#include "support/ScriptedPanelsAndAlerts.h"

UnsavedChangesAnswer ScriptedPanelsAndAlerts::presentUnsavedChangesAlert(AppLanguage language) {
    unsavedChangesQuestions.push_back(language);
    if (unsavedChangesAnswers.empty()) {
        return UnsavedChangesAnswer::cancel;
    }
    const UnsavedChangesAnswer answer = unsavedChangesAnswers.front();
    unsavedChangesAnswers.pop_front();
    return answer;
}
