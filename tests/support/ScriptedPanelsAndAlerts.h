#pragma once

#include "Model/PanelsAndAlerts.h"

#include <deque>
#include <functional>
#include <vector>

// Panels and alerts that answer from a script and record what they were asked. An alert
// asked with no answer left in the script is answered with cancel, which loses nothing.
class ScriptedPanelsAndAlerts final : public PanelsAndAlerts {
public:
    UnsavedChangesAnswer presentUnsavedChangesAlert(AppLanguage language) override;
    void beginVideoOpenPanel(const VideoOpenPanel& panel,
                             std::function<void(const QStringList& paths)> chosen) override;

    // The user confirms the oldest open movie panel with these files, or cancels it; false
    // when no panel is open.
    bool chooseInVideoOpenPanel(const QStringList& paths);
    bool cancelVideoOpenPanel();

    std::deque<UnsavedChangesAnswer> unsavedChangesAnswers;
    // The language of every unsaved-changes question, in order.
    std::vector<AppLanguage> unsavedChangesQuestions;
    // Every movie panel shown, in order.
    std::vector<VideoOpenPanel> videoOpenPanels;

private:
    std::deque<std::function<void(const QStringList&)>> m_openVideoPanels;
};
