#pragma once

#include "Model/ModelLog.h"
#include "Model/PublishedValue.h"
#include "Platform/AppLanguage.h"
#include "Project/ProjectAutosave.h"
#include "Project/ProjectDocument.h"
#include "Project/ProjectSession.h"
#include "Project/RecentProjects.h"
#include "Project/UnsavedChangesAnswer.h"
#include "Timeline/VideoTimeline.h"

#include <QDateTime>
#include <QFuture>
#include <QObject>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class FileLock;
class OpenProjectState;
class PanelsAndAlerts;
class ProjectWork;
class UserDefaults;
class VisualTimelinePositionProvider;

// The open project: new, open, save, the recent-projects list, and the recovery copies that
// autosave writes and the next launch offers. While no project is open the work lives in the
// user defaults; while one is open, changes mark it, and reach its file when the user saves and
// its recovery copy when autosave writes.
//
// Main thread only; recovery copies are encoded and written on a worker, and their results come
// back here.
class ProjectDocumentService : public QObject {
    Q_OBJECT
public:
    // panels, openProject and work must outlive the service; `clock` tells whether the picture
    // plays. The service keeps openProject up to date and takes the changes noted there; `work`
    // is what a project saves and what an opened project replaces. Recovery copies go to
    // recoveryDirectory.
    ProjectDocumentService(UserDefaults& defaults, PanelsAndAlerts& panels,
                           OpenProjectState& openProject, ProjectWork& work,
                           const VisualTimelinePositionProvider& clock, QString recoveryDirectory,
                           ModelLog log, QObject* parent = nullptr);
    ~ProjectDocumentService() override;

    // The open project; none while the work lives in the user defaults.
    const std::optional<ProjectDocument>& document() const { return m_document; }
    bool isProjectOpen() const { return m_document.has_value(); }
    // A recovery copy newer than the open project's file; while set, the user is asked
    // whether to recover it.
    const std::optional<QString>& pendingRecoveryURL() const { return m_pendingRecoveryURL; }
    // The offered copy was written as the program quit, not left behind by a crash: the prompt
    // says so. Set before pendingRecoveryURLChanged is emitted.
    bool pendingRecoveryWasWrittenAtQuit() const { return m_pendingRecoveryWasWrittenAtQuit; }
    const RecentProjects& recentProjects() const { return m_recentProjects; }
    const ProjectAutosave& autosave() const { return m_autosave; }
    const QString& recoveryDirectory() const { return m_recoveryDirectory; }

    // Asks the user whether unsaved changes are to be saved first.
    UnsavedChangesAnswer unsavedChangesPrompt(AppLanguage language);
    // Marks the open project as having unsaved changes and autosave as due.
    void noteProjectChanged();

    // Writes the open project to its file; false without a document or a file (then nothing
    // happens).
    bool saveDocument();
    // Saves the current work as the project file at the path.
    void saveDocumentAs(const QString& path);
    // The session of the live state.
    ProjectSession currentSession() const;
    QString windowTitle(AppLanguage language) const;
    // True when the caller may replace the open project: nothing unsaved, or the user let it
    // go or saved it.
    bool confirmDiscardingChanges(AppLanguage language);
    // Asks for a file and saves there; true when the project is saved afterwards.
    bool saveWithPanel(AppLanguage language);
    // The user's Save: to the project's file, else to one the save panel asks for; true when
    // the project is saved afterwards.
    bool save(AppLanguage language);
    // A new project with no slots that keeps every other setting of the current work.
    void newProject(AppLanguage language);
    // Asks about unsaved changes, then shows the open panel.
    void chooseProject(AppLanguage language);
    // Reads and opens a project file; a failure leaves the open work untouched.
    void openProject(const QString& path, AppLanguage language);
    // An entry of the recent-projects menu; false when its file is gone (the open panel is
    // shown instead).
    bool openRecentProject(const QString& path, AppLanguage language);
    // The menu's "Clear Recent": the list is emptied and stored empty.
    void clearRecentProjects();

    // --- autosave and recovery ---
    // On every tick: writes a recovery copy of the open project when one is due.
    void autosaveIfDue(const QDateTime& now);
    // As the program ends: the open project's unsaved work is written to its recovery copy at
    // once, whatever the interval, so that quitting never loses it, and the copy records that
    // the program quit. While an offer to recover a copy is unanswered, the work goes to a copy
    // of its own and the offered one stays as it is. True when a copy was written.
    bool writeRecoveryBeforeQuitting();
    // The two answers to the offer of a recovery copy; a later copy of the same project, left
    // while this one waited for its answer, is offered next.
    void recoverPendingChanges();
    void discardPendingRecovery();
    // At start-up, with no project open: the newest recovery copy of a never-saved project.
    void offerRecoveryOfNeverSavedProject();

signals:
    void documentChanged(const std::optional<ProjectDocument>& document);
    void pendingRecoveryURLChanged(const std::optional<QString>& url);
    void recentProjectsChanged(const RecentProjects& projects);
    // A project could not be opened or saved: the message is shown in the main window.
    void errorRaised(const QString& message);

private:
    // The one writer of project files; false when the write failed (the error is shown).
    bool write(OrsanProject project, const QString& path);
    void openDocument(ProjectDocument document);
    void noteRecentProject(const QString& path);
    void findPendingRecovery();
    // On the tick: once another instance lets go of a copy of the open project it held, the
    // copy is offered.
    void offerHeldCopiesOnceFree();
    void setPendingRecoveryURL(const std::optional<QString>& url);
    void setDocument(std::optional<ProjectDocument> document);
    void resetAutosave();
    // Where the next recovery copy goes when not to the store's usual file.
    std::optional<QString> recoveryFileForNextCopy();
    // Waits for a recovery copy being written, so that none lands after a save or an open, and
    // drops its result.
    void finishRecoveryWriteInFlight();
    // Waits for a recovery copy being written and keeps it as the latest copy, still held.
    void keepRecoveryWriteInFlight();
    // A copy went to `written` because another instance held the file meant for it: this
    // program's copies go there from now on, and the held file is offered once free.
    void noteCopyWrittenBeside(const QString& written, const std::optional<QString>& heldElsewhere);
    // This program no longer holds its recovery copy.
    void releaseRecoveryLock();
    // Installs a new or opened project in place of the open one; the recovery copy of a
    // never-saved project the user chose not to save goes only now.
    void replaceDocument(ProjectDocument document);

    UserDefaults& m_defaults;
    PanelsAndAlerts& m_panels;
    OpenProjectState& m_openProject;
    ProjectWork& m_work;
    const VisualTimelinePositionProvider& m_clock;
    ModelLog m_log;

    std::optional<ProjectDocument> m_document;
    ProjectAutosave m_autosave;
    QString m_recoveryDirectory;
    std::optional<QString> m_pendingRecoveryURL;
    bool m_pendingRecoveryWasWrittenAtQuit = false;
    // The never-saved project the user answered "Don't Save" for: its copy is deleted once
    // another project replaces it, and kept when none does (a cancelled panel, a file that
    // does not open).
    std::optional<QUuid> m_unnamedCopyToDiscardOnReplace;
    RecentProjects m_recentProjects;
    // Counts changes, so that a recovery copy finished after a newer change leaves it due.
    uint64_t m_changeCount = 0;
    // The recovery copy being written off the main thread, and the generation its result
    // belongs to: a save, an open or a new project starts a new one.
    struct RecoveryWriteResult {
        // Why the copy could not be written; none when it was.
        std::optional<QString> error;
        // The written copy, locked: another instance of the program leaves it alone.
        std::shared_ptr<FileLock> lock;
        QString path;
        // The file meant for the copy, which another instance held.
        std::optional<QString> heldElsewhere;
    };
    QFuture<RecoveryWriteResult> m_recoveryWrite;
    uint64_t m_recoveryGeneration = 0;
    // The generation m_recoveryWrite was started in.
    uint64_t m_recoveryWriteGeneration = 0;
    // From the start of a recovery copy until its result has been taken in.
    bool m_recoveryWriteAwaitsResult = false;
    // The lock on the open document's recovery copy, from its first write (or its recovery)
    // until the copy is deleted or the document is left.
    std::shared_ptr<FileLock> m_recoveryLock;
    // The file the open project's copies go to in place of the store's usual one: a copy of its
    // own while an offer waits for its answer, or the copy the work was recovered from. None
    // after an open, a new project or a save.
    std::optional<QString> m_ownRecoveryFile;
    // Recovery copies of the open project that another instance held when this one looked:
    // that instance's live work, never replaced and offered once it lets go. While there are
    // any, this program's copies go to a file of their own.
    std::vector<QString> m_copiesHeldElsewhere;
    // Offered copies the user let go of that could not be deleted: not offered again in this
    // run.
    std::vector<QString> m_copiesPassedOver;
};
