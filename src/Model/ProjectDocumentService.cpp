#include "Model/ProjectDocumentService.h"

#include "Diagnostics/LogLine.h"
#include "Model/OpenProjectState.h"
#include "Model/PanelsAndAlerts.h"
#include "Model/ProjectWork.h"
#include "Platform/DeliverWhenFinished.h"
#include "Platform/FileLock.h"
#include "Platform/ParallelWorkPool.h"
#include "Platform/RegularFile.h"
#include "Platform/SetAsideFile.h"
#include "Platform/UserDefaults.h"
#include "Platform/UuidText.h"
#include "Project/MediaPathResolution.h"
#include "Project/OrsanProjectFile.h"
#include "Project/ProjectRecoveryStore.h"
#include "Waveform/VisualTimelinePositionProvider.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QMetaObject>
#include <QPointer>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <utility>

ProjectDocumentService::ProjectDocumentService(UserDefaults& defaults, PanelsAndAlerts& panels,
                                               OpenProjectState& openProject, ProjectWork& work,
                                               const VisualTimelinePositionProvider& clock,
                                               QString recoveryDirectory, ModelLog log,
                                               QObject* parent)
    : QObject(parent)
    , m_defaults(defaults)
    , m_panels(panels)
    , m_openProject(openProject)
    , m_work(work)
    , m_clock(clock)
    , m_log(log)
    , m_recoveryDirectory(std::move(recoveryDirectory))
    , m_recentProjects(RecentProjects::load(defaults)) {
    // The timeline and the settings mark the project through the state below them.
    connect(&m_openProject, &OpenProjectState::projectChangeNoted, this,
            &ProjectDocumentService::noteProjectChanged);
}

ProjectDocumentService::~ProjectDocumentService() = default;

// ---------------------------------------------------------------- projects

UnsavedChangesAnswer ProjectDocumentService::unsavedChangesPrompt(AppLanguage language) {
    return m_panels.presentUnsavedChangesAlert(language);
}

void ProjectDocumentService::noteProjectChanged() {
    if (!m_document) {
        return;
    }
    ++m_changeCount;
    m_autosave.noteChange();
    if (m_document->hasUnsavedChanges) {
        return;
    }
    m_document->hasUnsavedChanges = true;
    emit documentChanged(m_document);
}

void ProjectDocumentService::setDocument(std::optional<ProjectDocument> document) {
    m_document = std::move(document);
    m_openProject.setOpenProject(m_document.has_value(),
                                 m_document ? m_document->url : std::nullopt);
    emit documentChanged(m_document);
}

void ProjectDocumentService::setPendingRecoveryURL(const std::optional<QString>& url) {
    // Read before the change is told: the prompt shows it.
    m_pendingRecoveryWasWrittenAtQuit = url && ProjectRecoveryStore::wasWrittenAtQuit(*url);
    PublishedValue::set(*this, m_pendingRecoveryURL, url,
                        &ProjectDocumentService::pendingRecoveryURLChanged);
}

void ProjectDocumentService::resetAutosave() {
    m_autosave = ProjectAutosave{};
    ++m_recoveryGeneration;
    releaseRecoveryLock();
    m_ownRecoveryFile.reset();
    m_copiesHeldElsewhere.clear();
}

std::optional<QString> ProjectDocumentService::recoveryFileForNextCopy() {
    if (m_ownRecoveryFile || !m_document || !m_document->url) {
        return m_ownRecoveryFile;
    }
    const QUuid projectID = m_document->project.projectID;
    if (!m_recoveryLock && !m_pendingRecoveryURL && m_copiesHeldElsewhere.empty()) {
        // Another instance may have begun copying this project since it was opened here.
        const QString usual = ProjectRecoveryStore::recoveryFilePath(projectID, m_recoveryDirectory,
                                                                     *m_document->url);
        if (FileLock::isHeld(usual)) {
            m_copiesHeldElsewhere.push_back(usual);
        }
    }
    // The offered copy is the work the user is asked about, and a copy another instance holds
    // is work this one has not offered yet: the open project's changes go to a copy of their
    // own, and stay there should the answer never come.
    if (m_pendingRecoveryURL || !m_copiesHeldElsewhere.empty()) {
        m_ownRecoveryFile =
            ProjectRecoveryStore::waitingCopyPath(projectID, m_recoveryDirectory, *m_document->url);
    }
    return m_ownRecoveryFile;
}

ProjectSession ProjectDocumentService::currentSession() const {
    return m_work.capture();
}

void ProjectDocumentService::finishRecoveryWriteInFlight() {
    // Every caller is about to delete the copy or start the work over, so the copy's result is
    // dropped. The generation moves first: waiting can run a copy that has not started yet on
    // this thread and deliver its result at once, inside the wait.
    ++m_recoveryGeneration;
    if (m_recoveryWrite.isValid() && !m_recoveryWrite.isFinished()) {
        m_recoveryWrite.waitForFinished();
    }
    m_recoveryWriteAwaitsResult = false;
    // The copy is about to go, or to be written anew: this program's own lock, also the one a
    // dropped result still carries, must not keep the store from deleting it.
    if (m_recoveryWrite.isValid() && m_recoveryWrite.resultCount() > 0) {
        if (const std::shared_ptr<FileLock> written = m_recoveryWrite.result().lock) {
            written->release();
        }
    }
    releaseRecoveryLock();
}

void ProjectDocumentService::keepRecoveryWriteInFlight() {
    if (!m_recoveryWrite.isValid()) {
        return;
    }
    m_recoveryWrite.waitForFinished();
    m_recoveryWriteAwaitsResult = false;
    const bool isCurrent = m_recoveryWriteGeneration == m_recoveryGeneration;
    // Its result, still on its way through the event loop, is taken here; delivered later it
    // finds a newer generation and leaves the lock to the holder below.
    ++m_recoveryGeneration;
    if (!isCurrent || m_recoveryWrite.resultCount() == 0) {
        return;
    }
    const RecoveryWriteResult result = m_recoveryWrite.result();
    if (result.error || !result.lock || result.lock == m_recoveryLock) {
        return;
    }
    releaseRecoveryLock();
    m_recoveryLock = result.lock;
    noteCopyWrittenBeside(result.path, result.heldElsewhere);
}

void ProjectDocumentService::noteCopyWrittenBeside(const QString& written,
                                                   const std::optional<QString>& heldElsewhere) {
    if (!heldElsewhere) {
        return;
    }
    m_ownRecoveryFile = written;
    if (m_document && m_document->url &&
        std::find(m_copiesHeldElsewhere.begin(), m_copiesHeldElsewhere.end(), *heldElsewhere) ==
            m_copiesHeldElsewhere.end()) {
        m_copiesHeldElsewhere.push_back(*heldElsewhere);
    }
}

void ProjectDocumentService::releaseRecoveryLock() {
    if (m_recoveryLock) {
        m_recoveryLock->release();
        m_recoveryLock.reset();
    }
}

bool ProjectDocumentService::write(OrsanProject project, const QString& path) {
    project.session = currentSession();
    // A recovery copy still being written must land before the save deletes it, never after.
    finishRecoveryWriteInFlight();
    const auto written = OrsanProjectFile::write(project, path);
    if (!written) {
        const QString description = written.error().description;
        emit errorRaised(description);
        m_log([&] { return QStringLiteral("project save failed error=") + description; });
        return false;
    }
    const bool keepsItsFile = m_document && m_document->url == path;
    setDocument(ProjectDocument{*written, path, false});
    // The copies another instance held (or let go of, not offered yet) hold work this save never
    // saw: they stay, and are offered once free, not judged by their date against this save.
    std::vector<QString> spared =
        ProjectRecoveryStore::heldRecoveries(written->projectID, m_recoveryDirectory, path);
    if (keepsItsFile) {
        for (const QString& copy : m_copiesHeldElsewhere) {
            if (std::find(spared.begin(), spared.end(), copy) == spared.end() &&
                QFileInfo(copy).isFile()) {
                spared.push_back(copy);
            }
        }
    }
    for (const QString& copy : spared) {
        ProjectRecoveryStore::keepPastSave(copy);
    }
    ProjectRecoveryStore::discard(written->projectID, m_recoveryDirectory, path, spared);
    m_copiesHeldElsewhere = spared;
    m_ownRecoveryFile.reset();
    // A copy begun before the save belongs to the work as it was; its result is dropped.
    ++m_recoveryGeneration;
    m_autosave.noteSaved(QDateTime::currentDateTimeUtc());
    setPendingRecoveryURL(std::nullopt);
    m_log([&] {
        return LogLine("project saved")
            .field("name", written->projectName)
            .field("slots", m_work.timeline().items.size());
    });
    return true;
}

bool ProjectDocumentService::saveDocument() {
    if (!m_document || !m_document->url) {
        return false;
    }
    (void)write(m_document->project, *m_document->url);
    return true;
}

void ProjectDocumentService::saveDocumentAs(const QString& path) {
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

QString ProjectDocumentService::windowTitle(AppLanguage language) const {
    if (m_document) {
        return m_document->url ? QFileInfo(*m_document->url).completeBaseName()
                               : m_document->project.projectName;
    }
    return language == AppLanguage::russian ? QStringLiteral("Без имени")
                                            : QStringLiteral("Untitled");
}

bool ProjectDocumentService::confirmDiscardingChanges(AppLanguage language) {
    // Each question stands alone: an earlier "Don't Save" whose replacement never came says
    // nothing about the work as it is now.
    m_unnamedCopyToDiscardOnReplace.reset();
    if (!m_document || !m_document->hasUnsavedChanges) {
        return true;
    }
    switch (unsavedChangesPrompt(language)) {
    case UnsavedChangesAnswer::save:
        return save(language);
    case UnsavedChangesAnswer::discard:
        // The open panel may still be cancelled, or the chosen file fail to open: until another
        // project has taken its place, the work stays open, unsaved, and its copy with it.
        if (m_document && !m_document->url) {
            m_unnamedCopyToDiscardOnReplace = m_document->project.projectID;
        }
        return true;
    case UnsavedChangesAnswer::cancel:
        return false;
    }
    return false;
}

void ProjectDocumentService::replaceDocument(ProjectDocument document) {
    const std::optional<QUuid> leftUnnamed = std::exchange(m_unnamedCopyToDiscardOnReplace, {});
    const bool leavesThatWork = leftUnnamed && m_document && !m_document->url &&
                                m_document->project.projectID == *leftUnnamed;
    // No copy of the work being left may land after this point, nor one of it be deleted
    // while its writer still holds it.
    finishRecoveryWriteInFlight();
    setDocument(std::move(document));
    resetAutosave();
    if (leavesThatWork) {
        // A copy of a never-saved project could never be offered once another project is open.
        ProjectRecoveryStore::discard(*leftUnnamed, m_recoveryDirectory, std::nullopt);
    }
}

bool ProjectDocumentService::save(AppLanguage language) {
    // A write that failed keeps the work open: its error is shown, nothing is lost.
    if (saveDocument()) {
        return m_document && !m_document->hasUnsavedChanges;
    }
    return saveWithPanel(language);
}

bool ProjectDocumentService::saveWithPanel(AppLanguage language) {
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
    saveDocumentAs(*path);
    // Only a file that was written is worth listing.
    if (m_document && m_document->url == *path && !m_document->hasUnsavedChanges) {
        noteRecentProject(*path);
        return true;
    }
    return false;
}

void ProjectDocumentService::newProject(AppLanguage language) {
    if (!confirmDiscardingChanges(language)) {
        return;
    }
    ProjectSession session = currentSession();
    VideoTimeline empty;
    empty.frameRate = m_work.timeline().frameRate;
    empty.isFrameRateEstablished = false;
    session.timeline = empty;
    OrsanProject project = OrsanProject::created(
        language == AppLanguage::russian ? QStringLiteral("Без имени") : QStringLiteral("Untitled"),
        session, QDateTime::currentDateTimeUtc());
    // A plan made for the old project's timeline ends unapplied: its reels must not land in
    // the new one.
    m_work.endOpenImportPlan();
    replaceDocument(ProjectDocument{std::move(project), std::nullopt, false});
    setPendingRecoveryURL(std::nullopt);
    m_work.adopt(session);
    m_log([] { return QStringLiteral("project created, inheriting the current settings"); });
}

void ProjectDocumentService::chooseProject(AppLanguage language) {
    if (!confirmDiscardingChanges(language)) {
        return;
    }
    const QPointer<ProjectDocumentService> service(this);
    m_panels.beginProjectOpenPanel(ProjectFilePanel::forOpening(language),
                                   [service, language](const QString& path) {
                                       if (!service) {
                                           return;
                                       }
                                       QMetaObject::invokeMethod(
                                           service.data(),
                                           [service, path, language] {
                                               if (service) {
                                                   service->openProject(path, language);
                                               }
                                           },
                                           Qt::QueuedConnection);
                                   });
}

void ProjectDocumentService::openProject(const QString& path, AppLanguage language) {
    QFile file(path);
    if (!MediaPathResolution::isRegularFile(path) || !file.open(QIODevice::ReadOnly)) {
        const QString description =
            QStringLiteral("The file “%1” couldn’t be opened.").arg(QFileInfo(path).fileName());
        emit errorRaised(description);
        // A path that is missing or not a file never reaches open(), which alone says why.
        const QString reason = file.error() != QFileDevice::NoError ? file.errorString()
                               : QFileInfo::exists(path)
                                   ? QStringLiteral("not a regular file")
                                   : QStringLiteral("No such file or directory");
        m_log([&] {
            return LogLine("project open failed").field("path", path).field("error", reason);
        });
        return;
    }
    auto decoded = OrsanProject::decode(file.readAll(), path);
    if (!decoded) {
        const OrsanProjectError& error = decoded.error();
        emit errorRaised(error.message(language));
        m_log([&] {
            return LogLine("project open refused")
                .field("path", path)
                .field("reason", error.caseText());
        });
        return;
    }
    openDocument(ProjectDocument{*std::move(decoded), path, false});
    noteRecentProject(path);
}

void ProjectDocumentService::openDocument(ProjectDocument document) {
    m_work.endOpenImportPlan();
    replaceDocument(std::move(document));
    m_work.adopt(m_document->project.session);
    findPendingRecovery();
    m_log([&] {
        return LogLine("project opened")
            .field("name", m_document->url ? QFileInfo(*m_document->url).completeBaseName()
                                           : m_document->project.projectName)
            .field("slots", m_work.timeline().items.size())
            .field("format", m_document->project.formatVersion);
    });
}

void ProjectDocumentService::noteRecentProject(const QString& path) {
    // Other instances of the program list projects of their own in the same file: the file is
    // changed by this entry only, never by a whole list that may be stale by the time it is
    // written.
    (void)RecentProjects::noteIn(m_defaults, path);
    PublishedValue::set(*this, m_recentProjects, RecentProjects::load(m_defaults),
                        &ProjectDocumentService::recentProjectsChanged);
}

void ProjectDocumentService::clearRecentProjects() {
    PublishedValue::set(*this, m_recentProjects, RecentProjects(),
                        &ProjectDocumentService::recentProjectsChanged);
    (void)m_recentProjects.store(m_defaults);
}

bool ProjectDocumentService::openRecentProject(const QString& path, AppLanguage language) {
    if (!MediaPathResolution::isRegularFile(path)) {
        chooseProject(language);
        return false;
    }
    if (confirmDiscardingChanges(language)) {
        openProject(path, language);
    }
    return true;
}

// ---------------------------------------------------------------- autosave and recovery

void ProjectDocumentService::autosaveIfDue(const QDateTime& now) {
    offerHeldCopiesOnceFree();
    if (!m_document || !m_document->hasUnsavedChanges) {
        return;
    }
    const bool isPlaying =
        std::holds_alternative<VisualTimelineSnapshot::Playing>(m_clock.snapshot().state);
    if (!m_autosave.hasChangesToRecover) {
        return;
    }
    // One copy at a time, until its result is in; the next tick looks again. A copy written
    // but not yet taken in holds the file its next copy replaces.
    if (m_recoveryWriteAwaitsResult) {
        return;
    }
    if (!m_autosave.shouldWrite(now, isPlaying)) {
        return;
    }
    // The session is taken here, on the main thread; encoding and writing the copy run on a
    // worker so that the tick never waits for the disk.
    OrsanProject project = m_document->project;
    project.session = currentSession();
    const std::optional<QString> projectFile = m_document->url;
    const QString folder = m_recoveryDirectory;
    const std::optional<QString> recoveryFile = recoveryFileForNextCopy();
    const uint64_t generation = m_recoveryGeneration;
    const uint64_t changeCount = m_changeCount;
    const QUuid projectID = project.projectID;
    // The copy written before may be replaced: it is this program's, held by it. The main thread
    // lets go of it only once this write is over.
    const std::shared_ptr<FileLock> previous = m_recoveryLock;
    // The worker touches nothing of the service; its result comes back through a continuation
    // that dies with the service.
    m_recoveryWriteGeneration = generation;
    m_recoveryWriteAwaitsResult = true;
    m_recoveryWrite =
        QtConcurrent::run(ParallelWorkPool::pool(), [project = std::move(project), projectFile,
                                                     folder, recoveryFile, previous] {
            const auto written = ProjectRecoveryStore::write(
                project, folder, projectFile, ProjectRecoveryStore::Occasion::whileRunning,
                recoveryFile, previous.get());
            return written ? RecoveryWriteResult{std::nullopt, written->lock, written->path,
                                                 written->heldElsewhere}
                           : RecoveryWriteResult{written.error().description, nullptr, {}, {}};
        });
    deliverWhenFinished(
        m_recoveryWrite, this,
        [this, projectID, generation, changeCount, now](const RecoveryWriteResult& result) {
            // Whoever moved the generation on has waited for this copy already.
            if (m_recoveryGeneration == generation) {
                m_recoveryWriteAwaitsResult = false;
            }
            if (m_recoveryGeneration != generation) {
                // Written for work that is over: not this program's copy any more, unless the
                // quit took it as its latest.
                if (result.lock && result.lock != m_recoveryLock) {
                    result.lock->release();
                }
                return;
            }
            if (result.error) {
                m_log(
                    [&] { return QStringLiteral("recovery write failed error=") + *result.error; });
                return;
            }
            // The copy just written replaced the one locked before.
            releaseRecoveryLock();
            m_recoveryLock = result.lock;
            noteCopyWrittenBeside(result.path, result.heldElsewhere);
            m_autosave.noteRecoveryWritten(now);
            // A change made while the copy was written is not in it.
            if (m_changeCount != changeCount) {
                m_autosave.hasChangesToRecover = true;
            }
            m_log([&] {
                return LogLine("recovery written")
                    .field("project", uuidText(projectID))
                    .field("count", m_autosave.writeCount);
            });
        });
}

bool ProjectDocumentService::writeRecoveryBeforeQuitting() {
    if (!m_document || !m_document->hasUnsavedChanges) {
        return false;
    }
    // A copy still being written holds the work as it was when it started; it lands first and
    // the last state is written over it. Written even when the tick already copied every
    // change: the last copy says that the program quit. The copy stays held all along, until
    // the program has gone: another instance looking meanwhile must neither offer it as left
    // by a crash nor delete it.
    keepRecoveryWriteInFlight();
    OrsanProject project = m_document->project;
    project.session = currentSession();
    // An offer not answered keeps the copy it offers, which still says how the program that
    // wrote it ended; the work goes to a copy of its own.
    const auto written = ProjectRecoveryStore::write(
        project, m_recoveryDirectory, m_document->url, ProjectRecoveryStore::Occasion::atQuit,
        recoveryFileForNextCopy(), m_recoveryLock.get());
    if (!written) {
        m_log([&] {
            return QStringLiteral("recovery write failed error=") + written.error().description;
        });
        return false;
    }
    releaseRecoveryLock();
    m_recoveryLock = written->lock;
    noteCopyWrittenBeside(written->path, written->heldElsewhere);
    m_autosave.noteRecoveryWritten(QDateTime::currentDateTimeUtc());
    m_log([&] {
        return LogLine("recovery written")
            .field("project", uuidText(project.projectID))
            .field("count", m_autosave.writeCount);
    });
    return true;
}

void ProjectDocumentService::findPendingRecovery() {
    if (!m_document || !m_document->url) {
        return;
    }
    const QUuid projectID = m_document->project.projectID;
    const QString& projectFile = *m_document->url;
    // What another instance holds is passed over now and offered once it lets go; this
    // instance's own copy is no other's work.
    std::optional<QString> ownCopy = m_ownRecoveryFile;
    if (!ownCopy && m_recoveryLock) {
        ownCopy =
            ProjectRecoveryStore::recoveryFilePath(projectID, m_recoveryDirectory, projectFile);
    }
    m_copiesHeldElsewhere =
        ProjectRecoveryStore::heldRecoveries(projectID, m_recoveryDirectory, projectFile);
    if (ownCopy) {
        std::erase(m_copiesHeldElsewhere, *ownCopy);
    }
    setPendingRecoveryURL(ProjectRecoveryStore::pendingRecovery(projectID, m_recoveryDirectory,
                                                                projectFile, m_copiesPassedOver));
}

void ProjectDocumentService::offerHeldCopiesOnceFree() {
    // Nothing to do in nearly every tick: no other instance held a copy of this project.
    if (m_copiesHeldElsewhere.empty() || m_pendingRecoveryURL) {
        return;
    }
    // Recovering replaces the open work: while it holds unsaved changes the offer waits until
    // they are saved (the copies are kept past the save) or the project is opened again.
    if (m_document && m_document->hasUnsavedChanges) {
        return;
    }
    if (std::all_of(m_copiesHeldElsewhere.begin(), m_copiesHeldElsewhere.end(),
                    [](const QString& copy) { return FileLock::isHeld(copy); })) {
        return;
    }
    findPendingRecovery();
}

void ProjectDocumentService::offerRecoveryOfNeverSavedProject() {
    // A project made with New Project and never saved lives only in its recovery copy; no
    // project file leads to it, so it is offered here or never.
    if (m_document) {
        return;
    }
    if (const auto copy = ProjectRecoveryStore::neverSavedRecovery(m_recoveryDirectory)) {
        setPendingRecoveryURL(copy);
        m_log(
            [&] { return LogLine("recovery offered").field("file", QFileInfo(*copy).fileName()); });
    }
}

void ProjectDocumentService::recoverPendingChanges() {
    if (!m_pendingRecoveryURL) {
        return;
    }
    // Without an open document the copy is of a project that was never saved: it becomes the
    // open project, still unsaved.
    const std::optional<QString> projectFile = m_document ? m_document->url : std::nullopt;
    const QString copyPath = *m_pendingRecoveryURL;
    // Never waiting: a pipe put where the copy was must not hold the answer.
    const auto bytes = ProjectRecoveryStore::read(copyPath);
    std::optional<OrsanProject> recovered;
    QString error;
    if (!bytes) {
        error = QStringLiteral("The recovery copy “%1” couldn’t be read: %2")
                    .arg(QFileInfo(copyPath).fileName(),
                         RegularFile::description(bytes.error(), copyPath));
    } else if (auto decoded = OrsanProject::decode(*bytes, projectFile)) {
        recovered = *std::move(decoded);
    } else {
        error = decoded.error().description();
    }
    if (!recovered) {
        emit errorRaised(error);
        // Kept aside rather than deleted, beside any copy set aside before: it may still hold
        // work someone can rescue by hand.
        (void)SetAsideFile::moveAside(copyPath);
        QFile::remove(ProjectRecoveryStore::quitRecordPath(copyPath));
        discardPendingRecovery();
        return;
    }
    // The work done while the offer waited is replaced by the recovered work: its own copy,
    // whose writing is over first, goes with it.
    finishRecoveryWriteInFlight();
    if (m_ownRecoveryFile && *m_ownRecoveryFile != copyPath) {
        ProjectRecoveryStore::discardFile(*m_ownRecoveryFile);
    }
    m_work.endOpenImportPlan();
    m_work.adopt(recovered->session);
    const QUuid projectID = recovered->projectID;
    setDocument(ProjectDocument{*std::move(recovered), projectFile, true});
    // The copy is the recovered work's until its next copy or save: this program holds it and
    // writes its next copies there, and it no longer stands for a program that quit. Unless
    // another instance answered the same offer first and holds the copy now: it is that
    // instance's live work, and this one's copies go to a file of their own.
    if (auto lock = ProjectRecoveryStore::takeOver(copyPath)) {
        m_recoveryLock = std::make_shared<FileLock>(*std::move(lock));
        m_ownRecoveryFile = copyPath;
    } else {
        m_ownRecoveryFile.reset();
    }
    setPendingRecoveryURL(std::nullopt);
    m_log([&] { return LogLine("recovery applied").field("project", uuidText(projectID)); });
    // A later copy, left while this one waited for its answer, is offered next.
    findPendingRecovery();
}

void ProjectDocumentService::discardPendingRecovery() {
    if (!m_document) {
        // The copy of a never-saved project offered at start-up.
        if (m_pendingRecoveryURL) {
            ProjectRecoveryStore::discardFile(*m_pendingRecoveryURL);
            m_log([&] {
                return LogLine("recovery discarded")
                    .field("file", QFileInfo(*m_pendingRecoveryURL).fileName());
            });
            setPendingRecoveryURL(std::nullopt);
        }
        return;
    }
    if (!m_pendingRecoveryURL) {
        return;
    }
    // Only the copy offered: the program's own copy holds the open work, and a later copy
    // left while this one waited is offered next.
    ProjectRecoveryStore::discardFile(*m_pendingRecoveryURL);
    if (QFileInfo(*m_pendingRecoveryURL).exists() || QFileInfo(*m_pendingRecoveryURL).isSymLink()) {
        // It could not be deleted (a read-only folder): the user let it go, so it is not
        // asked about again in this run.
        m_copiesPassedOver.push_back(*m_pendingRecoveryURL);
    }
    setPendingRecoveryURL(std::nullopt);
    m_log([&] {
        return LogLine("recovery discarded")
            .field("project", uuidText(m_document->project.projectID));
    });
    findPendingRecovery();
}
