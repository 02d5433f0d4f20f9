#pragma once

#include "Model/PanelsAndAlerts.h"

#include <deque>
#include <functional>
#include <optional>
#include <vector>

// Panels and alerts that answer from a script and record what they were asked. An alert
// asked with no answer left in the script is answered with cancel, which loses nothing.
class ScriptedPanelsAndAlerts final : public PanelsAndAlerts {
public:
    UnsavedChangesAnswer presentUnsavedChangesAlert(AppLanguage language) override;
    void beginVideoOpenPanel(const VideoOpenPanel& panel,
                             std::function<void(const QStringList& paths)> chosen) override;

    void beginProjectOpenPanel(const ProjectFilePanel& panel,
                               std::function<void(const QString& path)> chosen) override;
    // Answered from saveAnswers / folderAnswers in order; none (cancel) when they run out.
    std::optional<QString> runProjectSavePanel(const ProjectFilePanel& panel) override;
    std::optional<QString> runMediaFolderPanel(const ProjectFilePanel& panel) override;
    bool runConfirmationAlert(const ConfirmationAlert& alert) override;
    std::optional<QString> runTextFieldAlert(const TextFieldAlert& alert) override;

    // The user picks this file in the oldest open project panel, or cancels it; false when no
    // panel is open.
    bool chooseInProjectOpenPanel(const QString& path);
    bool cancelProjectOpenPanel();

    // The user confirms the oldest open movie panel with these files, or cancels it; false
    // when no panel is open.
    bool chooseInVideoOpenPanel(const QStringList& paths);
    bool cancelVideoOpenPanel();

    std::deque<UnsavedChangesAnswer> unsavedChangesAnswers;
    // The language of every unsaved-changes question, in order.
    std::vector<AppLanguage> unsavedChangesQuestions;
    // Every movie panel shown, in order.
    std::vector<VideoOpenPanel> videoOpenPanels;
    // Every project and folder panel shown, in order.
    std::vector<ProjectFilePanel> projectFilePanels;
    std::deque<std::optional<QString>> saveAnswers;
    std::deque<std::optional<QString>> folderAnswers;
    // Every confirmation and text alert shown, in order, and their answers; cancel when they
    // run out.
    std::vector<ConfirmationAlert> confirmationAlerts;
    std::deque<bool> confirmationAnswers;
    std::vector<TextFieldAlert> textFieldAlerts;
    std::deque<std::optional<QString>> textFieldAnswers;

private:
    std::deque<std::function<void(const QStringList&)>> m_openVideoPanels;
    std::deque<std::function<void(const QString&)>> m_openProjectPanels;
};
