#pragma once

#include "Model/ConfirmationAlert.h"
#include "Model/ProjectFilePanel.h"
#include "Model/TextFieldAlert.h"
#include "Model/VideoOpenPanel.h"
#include "Platform/AppLanguage.h"
#include "Project/UnsavedChangesAnswer.h"

#include <QStringList>
#include <functional>
#include <optional>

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

    // Shows the project open panel without blocking; `chosen` is called on the main thread
    // with the chosen file when the user confirms, never when the user cancels.
    virtual void beginProjectOpenPanel(const ProjectFilePanel& panel,
                                       std::function<void(const QString& path)> chosen) = 0;
    // Run modally (the event loop goes on meanwhile); the chosen path, none when cancelled.
    virtual std::optional<QString> runProjectSavePanel(const ProjectFilePanel& panel) = 0;
    virtual std::optional<QString> runMediaFolderPanel(const ProjectFilePanel& panel) = 0;

    // Run modally: true when the action was chosen, false for cancel or dismissal.
    virtual bool runConfirmationAlert(const ConfirmationAlert& alert) = 0;
    // Run modally: the field's text when confirmed, none for cancel or dismissal.
    virtual std::optional<QString> runTextFieldAlert(const TextFieldAlert& alert) = 0;
};
