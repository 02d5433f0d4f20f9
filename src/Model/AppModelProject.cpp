/*
 * Carries a project through its life: creating, opening and saving it, asking about unsaved
 * changes and remembering recent files. New and opened projects take the same path: finish the
 * open import plan and the recovery copy in flight, replace the document, reset autosave, adopt
 * the session, then inspect its movies. Saving runs through write, the one place here that puts a
 * project file on disk. Recovery copies are written in the background, so m_recoveryGeneration is
 * raised whenever a copy still under way no longer fits the current work.
 */
#include "Model/AppModel.h"

#include "Diagnostics/LogLine.h"
#include "Model/PanelsAndAlerts.h"
#include "Platform/FileLock.h"
#include "Project/MediaPathResolution.h"
#include "Project/OrsanProjectFile.h"
#include "Project/ProjectRecoveryStore.h"
#include "Project/ProjectSession.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>

// ---------------------------------------------------------------- projects

UnsavedChangesAnswer AppModel::unsavedChangesPrompt(AppLanguage language) {
    return m_panels.presentUnsavedChangesAlert(language);
}

void AppModel::setDocument(std::optional<ProjectDocument> document) {
    m_document = std::move(document);
    emit documentChanged(m_document);
}

void AppModel::setPendingRecoveryURL(const std::optional<QString>& url) {
    // Read before the change is told: the prompt shows it.
    m_pendingRecoveryWasWrittenAtQuit = url && ProjectRecoveryStore::wasWrittenAtQuit(*url);
    publish(m_pendingRecoveryURL, url, &AppModel::pendingRecoveryURLChanged);
}

void AppModel::resetAutosave() {
    // Starts the bookkeeping over for another document; the raised generation disowns a copy begun
    // for the previous one.
    m_autosave = ProjectAutosave{};
    ++m_recoveryGeneration;
    releaseRecoveryLock();
}

// The timeline comes from the model and the rest from the settings, so the session shows the
// present state and not the one last saved.
ProjectSession AppModel::currentSession() const {
    ProjectSession session;
    session.timeline = m_timeline;
    m_settings->fillSession(session);
    return session;
}

// Must run before recovery copies are deleted or the document is replaced. It blocks the calling
// thread until a running copy has ended.
void AppModel::finishRecoveryWriteInFlight() {
    // Every caller is about to delete the copy or start the work over, so the copy's result is
    // dropped. The generation moves first: waiting can run a copy that has not started yet on
    // this thread and deliver its result at once, inside the wait.
    ++m_recoveryGeneration;
    if (m_recoveryWrite.isValid() && !m_recoveryWrite.isFinished()) {
        m_recoveryWrite.waitForFinished();
    }
    // The copy is about to go, or to be written anew: this program's own lock, also the one a
    // dropped result still carries, must not keep the store from deleting it.
    if (m_recoveryWrite.isValid() && m_recoveryWrite.resultCount() > 0) {
        if (const std::shared_ptr<FileLock> written = m_recoveryWrite.result().lock) {
            written->release();
        }
    }
    releaseRecoveryLock();
}

void AppModel::releaseRecoveryLock() {
    // Calling this without a lock does nothing, so callers need not check first.
    if (m_recoveryLock) {
        m_recoveryLock->release();
        m_recoveryLock.reset();
    }
}

// The project's session is replaced by the current one, so callers may pass the project as it was
// last opened or saved. On failure the document keeps its file and its unsaved mark, and the
// recovery copies on disk are not deleted.
bool AppModel::write(OrsanProject project, const QString& path) {
    project.session = currentSession();
    // A recovery copy still being written must land before the save deletes it, never after.
    finishRecoveryWriteInFlight();
    const auto written = OrsanProjectFile::write(project, path);
    if (!written) {
        const QString description = written.error().description;
        m_mainWindow->showError(description);
        log([&] { return QStringLiteral("project save failed error=") + description; });
        return false;
    }
    // The document becomes what the writer returned, tied to the new path and without unsaved
    // changes.
    setDocument(ProjectDocument{*written, path, false});
    ProjectRecoveryStore::discard(written->projectID, m_recoveryDirectory, path);
    // A copy begun before the save belongs to the work as it was; its result is dropped.
    ++m_recoveryGeneration;
    m_autosave.noteSaved(QDateTime::currentDateTimeUtc());
    setPendingRecoveryURL(std::nullopt);
    log([&] {
        return LogLine("project saved")
            .field("name", written->projectName)
            .field("slots", m_timeline.items.size());
    });
    return true;
}

// The result tells whether there was a file to save to, not whether writing worked. Callers that
// need to know look at the document's hasUnsavedChanges.
bool AppModel::saveDocument() {
    if (!m_document || !m_document->url) {
        return false;
    }
    (void)write(m_document->project, *m_document->url);
    return true;
}

void AppModel::saveDocumentAs(const QString& path) {
    // Without a document, a project is created and named after the file: "Trailer.v2.ext" gives
    // "Trailer.v2", as just the last suffix is cut. An existing project keeps its own name and ID.
    OrsanProject project =
        m_document ? m_document->project
                   : OrsanProject::created(QFileInfo(path).completeBaseName(), currentSession(),
                                           QDateTime::currentDateTimeUtc());
    // A project saved for the first time under a name leaves its unnamed copies behind.
    const bool wasUnnamed = m_document && !m_document->url;
    const QUuid projectID = project.projectID;
    if (write(std::move(project), path) && wasUnnamed) {
        ProjectRecoveryStore::discard(projectID, m_recoveryDirectory, std::nullopt);
    }
}

QString AppModel::windowTitle(AppLanguage language) const {
    if (m_document) {
        return m_document->url ? QFileInfo(*m_document->url).completeBaseName()
                               : m_document->project.projectName;
    }
    return language == AppLanguage::russian ? QStringLiteral("Без имени")
                                            : QStringLiteral("Untitled");
}

// True means the caller may replace the current work. Without a document or unsaved changes,
// nobody is asked.
bool AppModel::confirmDiscardingChanges(AppLanguage language) {
    if (!m_document || !m_document->hasUnsavedChanges) {
        return true;
    }
    switch (unsavedChangesPrompt(language)) {
    case UnsavedChangesAnswer::save:
        // A write that failed keeps the work open: its error is shown, nothing is lost.
        if (saveDocument()) {
            // saveDocument returns true for a failed write as well, so the document decides: its
            // unsaved mark goes away only when the file was written.
            return m_document && !m_document->hasUnsavedChanges;
        }
        // Reached when the document has no file yet; cancelling the panel then counts as not
        // confirmed.
        return saveWithPanel(language);
    case UnsavedChangesAnswer::discard:
        discardRecoveryOfUnsavedUnnamedProject();
        return true;
    case UnsavedChangesAnswer::cancel:
        return false;
    }
    return false;
}

void AppModel::discardRecoveryOfUnsavedUnnamedProject() {
    // A document that has a file is left alone. For an unnamed one the running copy is waited for
    // first, or it could land on disk after the deletion.
    if (m_document && !m_document->url) {
        finishRecoveryWriteInFlight();
        ++m_recoveryGeneration;
        ProjectRecoveryStore::discard(m_document->project.projectID, m_recoveryDirectory,
                                      std::nullopt);
    }
}

bool AppModel::saveWithPanel(AppLanguage language) {
    QString name;
    if (m_document) {
        name = m_document->url ? QFileInfo(*m_document->url).completeBaseName()
                               : m_document->project.projectName;
    } else {
        name = windowTitle(language);
    }
    const std::optional<QString> path =
        m_panels.runProjectSavePanel(ProjectFilePanel::forSaving(language, name));
    if (!path) {
        return false;
    }
    // Nothing is returned here, so the outcome is read from the document, which takes on the new
    // path after a successful write.
    saveDocumentAs(*path);
    // Only a file that was written is worth listing.
    if (m_document && m_document->url == *path && !m_document->hasUnsavedChanges) {
        noteRecentProject(*path);
        return true;
    }
    return false;
}

void AppModel::newProject(AppLanguage language) {
    if (!confirmDiscardingChanges(language)) {
        return;
    }
    // Taken before anything is replaced, as the new project inherits these settings. Of the
    // timeline just the frame rate is carried over, marked as not established; the slots are left
    // behind.
    ProjectSession session = currentSession();
    VideoTimeline empty;
    empty.frameRate = m_timeline.frameRate;
    empty.isFrameRateEstablished = false;
    session.timeline = empty;
    OrsanProject project = OrsanProject::created(
        language == AppLanguage::russian ? QStringLiteral("Без имени") : QStringLiteral("Untitled"),
        session, QDateTime::currentDateTimeUtc());
    // A plan made for the old project's timeline ends unapplied: its reels must not land in
    // the new one.
    finishOpenImportPlan();
    finishRecoveryWriteInFlight();
    // The document changes before the session is adopted, so the hub that runs afterwards already
    // sees the new project.
    setDocument(ProjectDocument{std::move(project), std::nullopt, false});
    resetAutosave();
    setPendingRecoveryURL(std::nullopt);
    adopt(session);
    adoptedSessionDidChange();
    log([] { return QStringLiteral("project created, inheriting the current settings"); });
}

// Unsaved changes are dealt with before the panel opens, since openProject does not ask about
// them.
void AppModel::chooseProject(AppLanguage language) {
    if (!confirmDiscardingChanges(language)) {
        return;
    }
    const QPointer<AppModel> model(this);
    m_panels.beginProjectOpenPanel(ProjectFilePanel::forOpening(language),
                                   [model, language](const QString& path) {
                                       if (!model) {
                                           return;
                                       }
                                       // Opening is put off until the panel's callback has
                                       // returned. The model is checked once more then, because it
                                       // may have been destroyed while the call was waiting.
                                       QMetaObject::invokeMethod(
                                           model.data(),
                                           [model, path, language] {
                                               if (model) {
                                                   model->openProject(path, language);
                                               }
                                           },
                                           Qt::QueuedConnection);
                                   });
}

// Replaces the work without asking, so callers confirm first. A file that cannot be read or
// decoded shows an error and leaves the current document open.
void AppModel::openProject(const QString& path, AppLanguage language) {
    QFile file(path);
    if (!MediaPathResolution::isRegularFile(path) || !file.open(QIODevice::ReadOnly)) {
        const QString description =
            QStringLiteral("The file “%1” couldn’t be opened.").arg(QFileInfo(path).fileName());
        m_mainWindow->showError(description);
        // A path that is missing or not a file never reaches open(), which alone says why.
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                               : QFileInfo::exists(path)
                                   ? QStringLiteral("not a regular file")
                                   : QStringLiteral("No such file or directory");
        log([&] {
            return LogLine("project open failed").field("path", path).field("error", reason);
        });
        return;
    }
    auto decoded = OrsanProject::decode(file.readAll(), path);
    if (!decoded) {
        const OrsanProjectError& error = decoded.error();
        m_mainWindow->showError(error.message(language));
        log([&] {
            return LogLine("project open refused")
                .field("path", path)
                .field("reason", error.caseText());
        });
        return;
    }
    // A project is listed as recent after it was decoded and opened, so a refused file does not
    // enter the list.
    openDocument(ProjectDocument{*std::move(decoded), path, false});
    noteRecentProject(path);
}

void AppModel::openDocument(ProjectDocument document) {
    finishOpenImportPlan();
    finishRecoveryWriteInFlight();
    setDocument(std::move(document));
    resetAutosave();
    // Read from m_document, because the parameter was moved from above.
    adopt(m_document->project.session);
    adoptedSessionDidChange();
    // Comes after autosave was reset and the session adopted, so the search is made for the new
    // document.
    findPendingRecovery();
    log([&] {
        return LogLine("project opened")
            .field("name", m_document->url ? QFileInfo(*m_document->url).completeBaseName()
                                           : m_document->project.projectName)
            .field("slots", m_timeline.items.size())
            .field("format", m_document->project.formatVersion);
    });
}

// Only puts the values in place; adoptedSessionDidChange must follow to run the hub and start the
// inspections.
void AppModel::adopt(const ProjectSession& session) {
    editTimeline([&](VideoTimeline& timeline) { timeline = session.timeline; });
    m_settings->adopt(session);
}

void AppModel::adoptedSessionDidChange() {
    // An empty timeline has no start to show, so the text keeps its value.
    if (!m_timeline.items.empty()) {
        setVideoStartTCText(m_timeline.items.front().startTimecode);
    }
    // Versions of the work that was replaced are no longer read.
    m_inspectionGenerations.clear();
    m_pendingInspections.clear();
    m_pendingReplacementDurations.clear();
    m_replacementDurationNotes.clear();
    timelineDidChange(/*persist=*/false, /*marksProjectChanged=*/true);
    inspectAll(m_timeline.allVersionIDs());
}

void AppModel::noteRecentProject(const QString& path) {
    RecentProjects recent = m_recentProjects;
    recent.note(path);
    // Published before storing, because store writes what m_recentProjects holds by then. Its
    // result is ignored: if it fails, the list still holds for this run.
    publish(m_recentProjects, recent, &AppModel::recentProjectsChanged);
    (void)m_recentProjects.store(m_defaults);
}

void AppModel::clearRecentProjects() {
    publish(m_recentProjects, RecentProjects(), &AppModel::recentProjectsChanged);
    (void)m_recentProjects.store(m_defaults);
}

// False means the file was gone and the open panel was offered instead. True means the file was
// there, even if the user kept the current work or the project was refused.
bool AppModel::openRecentProject(const QString& path, AppLanguage language) {
    if (!MediaPathResolution::isRegularFile(path)) {
        chooseProject(language);
        return false;
    }
    if (confirmDiscardingChanges(language)) {
        openProject(path, language);
    }
    return true;
}
