#pragma once

#include <QObject>
#include <QString>
#include <optional>

// Whether a project is open and where its file is, as everything below the project document
// needs to know it: while a project is open, the timeline and the settings mark it changed
// instead of storing themselves in the user defaults, and a movie's relative path is found
// next to the project's file. The project document is the one writer; a change noted here
// reaches it as a signal, so that nothing that edits the work calls up into the document.
//
// Main thread only.
class OpenProjectState : public QObject {
    Q_OBJECT
public:
    explicit OpenProjectState(QObject* parent = nullptr);

    bool isProjectOpen() const { return m_isProjectOpen; }
    // The open project's file; none while no project is open or it was never saved.
    const std::optional<QString>& projectFile() const { return m_projectFile; }

    // Told by the project document whenever its document is replaced or closed.
    void setOpenProject(bool isOpen, std::optional<QString> projectFile);

    // The work changed while a project is open: the project has unsaved changes. Nothing
    // happens while none is open.
    void noteProjectChanged();

signals:
    void projectChangeNoted();

private:
    bool m_isProjectOpen = false;
    std::optional<QString> m_projectFile;
};
