#include "Model/AppModel.h"

#include "Diagnostics/LogLine.h"
#include "Platform/DeliverWhenFinished.h"
#include "Platform/FileLock.h"
#include "Platform/ParallelWorkPool.h"
#include "Platform/UuidText.h"
#include "Project/OrsanProjectFile.h"
#include "Project/ProjectRecoveryStore.h"
#include "Waveform/VisualTimelinePositionProvider.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

// ---------------------------------------------------------------- autosave and recovery

void AppModel::autosaveIfDue(const QDateTime& now) {
    if (!m_document || !m_document->hasUnsavedChanges) {
        return;
    }
    // While the user has not answered whether to recover a copy, that copy is the work they
    // are asked about: no copy of the open project may take its place. Copies resume once the
    // offer is answered.
    if (m_pendingRecoveryURL) {
        return;
    }
    const bool isPlaying = std::holds_alternative<VisualTimelineSnapshot::Playing>(
        m_visualTimelineProvider->snapshot().state);
    if (!m_autosave.hasChangesToRecover) {
        return;
    }
    // One copy at a time; the next tick looks again.
    if (m_recoveryWrite.isValid() && !m_recoveryWrite.isFinished()) {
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
    const uint64_t generation = m_recoveryGeneration;
    const uint64_t changeCount = m_changeCount;
    const QUuid projectID = project.projectID;
    // The worker touches nothing of the model; its result comes back through a continuation
    // that dies with the model.
    m_recoveryWrite = QtConcurrent::run(
        ParallelWorkPool::pool(), [project = std::move(project), projectFile, folder] {
            const auto written = ProjectRecoveryStore::write(project, folder, projectFile);
            return written ? RecoveryWriteResult{std::nullopt, written->lock}
                           : RecoveryWriteResult{written.error().description, nullptr};
        });
    deliverWhenFinished(
        m_recoveryWrite, this,
        [this, projectID, generation, changeCount, now](const RecoveryWriteResult& result) {
            if (m_recoveryGeneration != generation) {
                // Written for work that is over: not this program's copy any more.
                if (result.lock) {
                    result.lock->release();
                }
                return;
            }
            if (result.error) {
                log([&] { return QStringLiteral("recovery write failed error=") + *result.error; });
                return;
            }
            // The copy just written replaced the one locked before.
            releaseRecoveryLock();
            m_recoveryLock = result.lock;
            m_autosave.noteRecoveryWritten(now);
            // A change made while the copy was written is not in it.
            if (m_changeCount != changeCount) {
                m_autosave.hasChangesToRecover = true;
            }
            log([&] {
                return LogLine("recovery written")
                    .field("project", uuidText(projectID))
                    .field("count", m_autosave.writeCount);
            });
        });
}

bool AppModel::writeRecoveryBeforeQuitting() {
    if (!m_document || !m_document->hasUnsavedChanges) {
        return false;
    }
    // An offer not answered: the copy on disk is still the work it offers, and it still says
    // how the program that wrote it ended.
    if (m_pendingRecoveryURL) {
        return false;
    }
    // A copy still being written holds the work as it was when it started; it lands first and
    // the last state is written over it. Written even when the tick already copied every
    // change: the last copy says that the program quit.
    finishRecoveryWriteInFlight();
    OrsanProject project = m_document->project;
    project.session = currentSession();
    const auto written = ProjectRecoveryStore::write(project, m_recoveryDirectory, m_document->url,
                                                     ProjectRecoveryStore::Occasion::atQuit);
    if (!written) {
        log([&] {
            return QStringLiteral("recovery write failed error=") + written.error().description;
        });
        return false;
    }
    releaseRecoveryLock();
    m_recoveryLock = written->lock;
    m_autosave.noteRecoveryWritten(QDateTime::currentDateTimeUtc());
    log([&] {
        return LogLine("recovery written")
            .field("project", uuidText(project.projectID))
            .field("count", m_autosave.writeCount);
    });
    return true;
}

void AppModel::findPendingRecovery() {
    if (!m_document || !m_document->url) {
        return;
    }
    setPendingRecoveryURL(ProjectRecoveryStore::pendingRecovery(
        m_document->project.projectID, m_recoveryDirectory, *m_document->url));
}

void AppModel::offerRecoveryOfNeverSavedProject() {
    // A project made with New Project and never saved lives only in its recovery copy; no
    // project file leads to it, so it is offered here or never.
    if (m_document) {
        return;
    }
    if (const auto copy = ProjectRecoveryStore::neverSavedRecovery(m_recoveryDirectory)) {
        setPendingRecoveryURL(copy);
        log([&] { return LogLine("recovery offered").field("file", QFileInfo(*copy).fileName()); });
    }
}

void AppModel::recoverPendingChanges() {
    if (!m_pendingRecoveryURL) {
        return;
    }
    // Without an open document the copy is of a project that was never saved: it becomes the
    // open project, still unsaved.
    const std::optional<QString> projectFile = m_document ? m_document->url : std::nullopt;
    const QString copyPath = *m_pendingRecoveryURL;
    QFile file(copyPath);
    std::optional<OrsanProject> recovered;
    QString error;
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("The recovery copy “%1” couldn’t be read: %2")
                    .arg(QFileInfo(copyPath).fileName(), file.errorString());
    } else if (auto decoded = OrsanProject::decode(file.readAll(), projectFile)) {
        recovered = *std::move(decoded);
    } else {
        error = decoded.error().description();
    }
    file.close();
    if (!recovered) {
        m_mainWindow->showError(error);
        // Kept aside rather than deleted: it may still hold work someone can rescue by hand.
        const QString aside = copyPath + QStringLiteral(".unreadable");
        QFile::remove(aside);
        QFile::rename(copyPath, aside);
        QFile::remove(ProjectRecoveryStore::quitRecordPath(copyPath));
        discardPendingRecovery();
        return;
    }
    finishOpenImportPlan();
    adopt(recovered->session);
    adoptedSessionDidChange();
    const QUuid projectID = recovered->projectID;
    setDocument(ProjectDocument{*std::move(recovered), projectFile, true});
    // The copy is the recovered work's until its next copy or save: this program holds it, and
    // it no longer stands for a program that quit.
    releaseRecoveryLock();
    if (auto lock = ProjectRecoveryStore::takeOver(copyPath)) {
        m_recoveryLock = std::make_shared<FileLock>(*std::move(lock));
    }
    setPendingRecoveryURL(std::nullopt);
    log([&] { return LogLine("recovery applied").field("project", uuidText(projectID)); });
}

void AppModel::discardPendingRecovery() {
    if (!m_document) {
        // The copy of a never-saved project offered at start-up.
        if (m_pendingRecoveryURL) {
            ProjectRecoveryStore::discardFile(*m_pendingRecoveryURL);
            log([&] {
                return LogLine("recovery discarded")
                    .field("file", QFileInfo(*m_pendingRecoveryURL).fileName());
            });
            setPendingRecoveryURL(std::nullopt);
        }
        return;
    }
    finishRecoveryWriteInFlight();
    ProjectRecoveryStore::discard(m_document->project.projectID, m_recoveryDirectory,
                                  m_document->url);
    setPendingRecoveryURL(std::nullopt);
    log([&] {
        return LogLine("recovery discarded")
            .field("project", uuidText(m_document->project.projectID));
    });
}
