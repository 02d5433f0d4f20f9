#pragma once

#include "Model/PanelsAndAlerts.h"

#include <QSet>
#include <QString>
#include <QStringList>

// The services' panels and alerts as the desktop's dialogs: a message box for the unsaved-changes
// question and file dialogs for movies, projects and the media folder. Each opens over the window
// it concerns and is kept there, whichever program is active: the questions and panels of the
// project and its timeline over the main window, a question asked from a panel's list over that
// panel (WindowOwner).
class QtPanelsAndAlerts final : public PanelsAndAlerts {
public:
    UnsavedChangesAnswer presentUnsavedChangesAlert(AppLanguage language) override;
    void beginVideoOpenPanel(const VideoOpenPanel& panel,
                             std::function<void(const QStringList& paths)> chosen) override;
    void beginProjectOpenPanel(const ProjectFilePanel& panel,
                               std::function<void(const QString& path)> chosen) override;
    // A name without ".orsan" gets it; when a file of that name exists already, the panel
    // comes back with it, so that the user is asked before it is replaced.
    std::optional<QString> runProjectSavePanel(const ProjectFilePanel& panel) override;
    std::optional<QString> runMediaFolderPanel(const ProjectFilePanel& panel) override;
    bool runConfirmationAlert(const ConfirmationAlert& alert) override;
    std::optional<QString> runTextFieldAlert(const TextFieldAlert& alert) override;

    // One filter that shows the files of every given type together, "QuickTime video, MPEG-4
    // video (*.mov … *.mp4 …)"; the project type is known even where the desktop has not
    // installed it. With `onlyExtensions` (lower case), only the patterns of those extensions, in
    // lower and upper case: the desktop's types name more extensions than the program opens
    // ("*.qt", "*.m4v"). None when no type has a file pattern.
    static QStringList nameFilters(const QStringList& mimeTypes,
                                   const QSet<QString>& onlyExtensions = {});
};
