#pragma once

#include "Model/ModelLog.h"
#include "Model/PublishedValue.h"
#include "Platform/AppLanguage.h"
#include "Project/ProjectAutosave.h"
#include "Project/ProjectDocument.h"
#include "Project/ProjectRecoveryCopies.h"
#include "Project/ProjectSession.h"
#include "Project/RecentProjects.h"
#include "Project/RefusedProjectFile.h"
#include "Project/UnsavedChangesAnswer.h"
#include "Timeline/VideoTimeline.h"

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QString>
#include <expected>
#include <optional>

class OpenProjectState;
class PanelsAndAlerts;
class ProjectWork;
class UserDefaults;
class VisualTimelinePositionProvider;

// The open project: new, open, save and the recent-projects list. While no project is open the
// work lives in the user defaults; while one is open, changes mark it, and reach its file when
// the user saves and its recovery copy when autosave writes. The recovery copies' life (writing,
// holding, keeping another instance's, the offer and its answers) is ProjectRecoveryCopies'; this
// service tells it what becomes of the document.
//
// Main thread only.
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
    const std::optional<QString>& pendingRecoveryURL() const { return m_recovery.offered(); }
    // The offered copy was written as the program quit, not left behind by a crash: the prompt
    // says so. Set before pendingRecoveryURLChanged is emitted.
    bool pendingRecoveryWasWrittenAtQuit() const { return m_recovery.offeredWasWrittenAtQuit(); }
    // The file the offered copy was written for, where it is another file of the project than
    // the open one: recovering opens its work apart from the open file, and letting it go leaves
    // it for its own file. Set before pendingRecoveryURLChanged is emitted.
    const std::optional<QString>& pendingRecoveryApartFrom() const {
        return m_recovery.offeredApartFrom();
    }
    const RecentProjects& recentProjects() const { return m_recentProjects; }
    const ProjectAutosave& autosave() const { return m_recovery.autosave(); }
    const QString& recoveryDirectory() const { return m_recovery.folder(); }

    // Asks the user whether unsaved changes are to be saved first.
    UnsavedChangesAnswer unsavedChangesPrompt(AppLanguage language);
    // Marks the open project as having unsaved changes and autosave as due.
    void noteProjectChanged();

    // Writes the open project to its file; false without a document or a file (then nothing
    // happens). What tells of the save is said in language. What the file holds that the program
    // cannot read is kept in a file of its own first, and a project of a newer version is not
    // replaced (the user may choose its file with Save As).
    bool saveDocument(AppLanguage language = AppLanguage::english);
    // Saves the current work as the project file at the path, which the user chose; what the
    // file holds that the program cannot read is kept in a file of its own first.
    void saveDocumentAs(const QString& path, AppLanguage language = AppLanguage::english);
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
    // Reads and opens a project file. One that does not read opens the work there is of its
    // project in its place or apart from it (openInPlaceOfUnreadable); with none, the open work
    // stays untouched.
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
    // while this one waited for its answer, is offered next once the open work is saved.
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
    // chosenByUser: the user chose the file in the save panel.
    bool write(OrsanProject project, const QString& path, AppLanguage language, bool chosenByUser);
    // Before a save replaces the file at path, once the save holds it: bytes there that the
    // program cannot read are kept in a file of their own (its path), and a project of a newer
    // version is not replaced unless the user chose its file. The message to show when the save
    // must not go on.
    std::expected<std::optional<QString>, QString>
    keepWhatASaveReplaces(const QString& path, AppLanguage language, bool chosenByUser);
    // readFromCopy: the recovery copy the project was read from, in place of its file.
    void openDocument(ProjectDocument document,
                      const std::optional<QString>& readFromCopy = std::nullopt);
    // A project file that does not read opens from the complete work there is of the project it
    // is (a save of it cut short, else the copy of it written last), unsaved, its bytes kept in
    // a file of their own, and the error says so. A project of a newer version, and work that
    // is not known to be the file's project, open apart from the file, which stays as it is: a
    // save asks where to put them. With nothing to open, the error says why the file did not
    // open (and names a copy beside it this user may not read).
    void openInPlaceOfUnreadable(const RefusedProjectFile& refused, AppLanguage language);
    void noteRecentProject(const QString& path);
    void publishRecentProjects();
    void setDocument(std::optional<ProjectDocument> document);
    // Installs a new or opened project in place of the open one.
    void replaceDocument(ProjectDocument document);

    UserDefaults& m_defaults;
    PanelsAndAlerts& m_panels;
    OpenProjectState& m_openProject;
    ProjectWork& m_work;
    const VisualTimelinePositionProvider& m_clock;
    ModelLog m_log;

    std::optional<ProjectDocument> m_document;
    // What the open project's file held when this instance last read or wrote it: a save over
    // those very bytes replaces nothing unseen.
    struct KnownContent {
        QString path;
        QByteArray bytes;
    };
    std::optional<KnownContent> m_fileContent;
    RecentProjects m_recentProjects;
    // Reads m_document, declared before it.
    ProjectRecoveryCopies m_recovery;
};
