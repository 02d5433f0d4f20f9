/*
 * Plays the user at panels and alerts, recording each request before anything else. Alerts and the
 * save and folder panels return at once with the front answer of a queue the test fills
 * beforehand. Open panels instead park their callback until the test chooses or cancels, oldest
 * first.
 */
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
    // Moved out and popped before the call, so a callback that begins another panel finds this one
    // already closed.
    auto chosen = std::move(m_openVideoPanels.front());
    m_openVideoPanels.pop_front();
    chosen(paths);
    return true;
}

bool ScriptedPanelsAndAlerts::cancelVideoOpenPanel() {
    if (m_openVideoPanels.empty()) {
        return false;
    }
    // A cancel drops the callback uncalled; it does not pass an empty list.
    m_openVideoPanels.pop_front();
    return true;
}

void ScriptedPanelsAndAlerts::beginProjectOpenPanel(
    const ProjectFilePanel& panel, std::function<void(const QString& path)> chosen) {
    projectFilePanels.push_back(panel);
    m_openProjectPanels.push_back(std::move(chosen));
}

namespace {

// Takes the front answer, if there is one. A queue of "a" and nullopt gives "a", then nullopt,
// then nullopt again because it is empty.
std::optional<QString> nextAnswer(std::deque<std::optional<QString>>& answers) {
    if (answers.empty()) {
        return std::nullopt;
    }
    // An empty string still counts as chosen; only nullopt means cancel.
    const bool chosen = answers.front().has_value();
    const QString path = chosen ? *answers.front() : QString();
    answers.pop_front();
    return chosen ? std::optional<QString>(path) : std::nullopt;
}

} // namespace

std::optional<QString> ScriptedPanelsAndAlerts::runProjectSavePanel(const ProjectFilePanel& panel) {
    projectFilePanels.push_back(panel);
    return nextAnswer(saveAnswers);
}

std::optional<QString> ScriptedPanelsAndAlerts::runMediaFolderPanel(const ProjectFilePanel& panel) {
    // Save, folder and project open panels share this record, so it keeps their order across
    // kinds, but the answers come from separate queues.
    projectFilePanels.push_back(panel);
    return nextAnswer(folderAnswers);
}

bool ScriptedPanelsAndAlerts::chooseInProjectOpenPanel(const QString& path) {
    if (m_openProjectPanels.empty()) {
        return false;
    }
    auto chosen = std::move(m_openProjectPanels.front());
    m_openProjectPanels.pop_front();
    chosen(path);
    return true;
}

bool ScriptedPanelsAndAlerts::cancelProjectOpenPanel() {
    if (m_openProjectPanels.empty()) {
        return false;
    }
    m_openProjectPanels.pop_front();
    return true;
}

bool ScriptedPanelsAndAlerts::runConfirmationAlert(const ConfirmationAlert& alert) {
    confirmationAlerts.push_back(alert);
    if (confirmationAnswers.empty()) {
        return false;
    }
    const bool answer = confirmationAnswers.front();
    confirmationAnswers.pop_front();
    return answer;
}

std::optional<QString> ScriptedPanelsAndAlerts::runTextFieldAlert(const TextFieldAlert& alert) {
    textFieldAlerts.push_back(alert);
    return nextAnswer(textFieldAnswers);
}
