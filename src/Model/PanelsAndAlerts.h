#pragma once

#include "Model/VideoOpenPanel.h"
#include "Platform/AppLanguage.h"
#include "Project/UnsavedChangesAnswer.h"

#include <QStringList>
#include <functional>

// The panels and alerts the model puts in front of the user. The model decides when to ask;
// this service only shows the question and returns the answer, so that the model can be
// run without windows.
class PanelsAndAlerts {
public:
    virtual ~PanelsAndAlerts();

    // Asks, modally, whether the open project's unsaved changes are to be saved first.
    virtual UnsavedChangesAnswer presentUnsavedChangesAlert(AppLanguage language) = 0;

    // Shows the movie panel without blocking. `chosen` is called once, on the main thread,
    // with the chosen files' absolute paths in the panel's order when the user confirms;
    // never when the user cancels.
    virtual void beginVideoOpenPanel(const VideoOpenPanel& panel,
                                     std::function<void(const QStringList& paths)> chosen) = 0;
};
