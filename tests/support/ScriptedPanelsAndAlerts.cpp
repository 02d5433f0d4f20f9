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

void ScriptedPanelsAndAlerts::beginVideoOpenPanel(
    const VideoOpenPanel& panel, std::function<void(const QStringList& paths)> chosen) {
    videoOpenPanels.push_back(panel);
    m_openVideoPanels.push_back(std::move(chosen));
}

bool ScriptedPanelsAndAlerts::chooseInVideoOpenPanel(const QStringList& paths) {
    if (m_openVideoPanels.empty()) {
        return false;
    }
    auto chosen = std::move(m_openVideoPanels.front());
    m_openVideoPanels.pop_front();
    chosen(paths);
    return true;
}

bool ScriptedPanelsAndAlerts::cancelVideoOpenPanel() {
    if (m_openVideoPanels.empty()) {
        return false;
    }
    m_openVideoPanels.pop_front();
    return true;
}
