#include "Project/ProjectRecoveryCopies.h"

#include "Platform/DeliverWhenFinished.h"
#include "Platform/FileLock.h"
#include "Platform/ParallelWorkPool.h"
#include "Platform/RegularFile.h"
#include "Platform/SetAsideFile.h"
#include "Platform/UuidText.h"

#include <QFile>
#include <QFileInfo>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <sys/stat.h>
#include <utility>

namespace {

bool nameIsTaken(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

bool contains(const std::vector<QString>& files, const QString& file) {
    return std::find(files.begin(), files.end(), file) != files.end();
}

QString writtenLine(const QUuid& projectID, int64_t count) {
    return QStringLiteral("recovery written project=") + uuidText(projectID) +
           QStringLiteral(" count=") + QString::number(count);
}

QString writeFailedLine(const QString& error) {
    return QStringLiteral("recovery write failed error=") + error;
}

} // namespace

ProjectRecoveryCopies::ProjectRecoveryCopies(QString folder,
                                             const std::optional<ProjectDocument>& document,
                                             std::function<ProjectSession()> liveSession, Log log,
                                             QObject* parent)
    : QObject(parent)
    , m_folder(std::move(folder))
    , m_document(document)
    , m_liveSession(std::move(liveSession))
    , m_log(std::move(log)) {}

ProjectRecoveryCopies::~ProjectRecoveryCopies() = default;

void ProjectRecoveryCopies::log(const std::function<QString()>& line) const {
    if (m_log) {
        m_log(line);
    }
}

void ProjectRecoveryCopies::noteChange() {
    ++m_changeCount;
    m_autosave.noteChange();
}

// ---------------------------------------------------------------- writing

void ProjectRecoveryCopies::autosaveIfDue(const QDateTime& now, bool isPlaying) {
    offerOnceFree();
    if (!m_document || !m_document->hasUnsavedChanges || !m_autosave.hasChangesToRecover) {
        return;
    }
    // One copy at a time, until its result is in; the next tick looks again. A copy written
    // but not yet taken in is the one its next copy replaces.
    if (m_writing) {
        return;
    }
    if (!m_autosave.shouldWrite(now, isPlaying)) {
        return;
    }
    // The session is taken here, on the main thread; encoding and writing the copy run on a
    // worker so that the tick never waits for the disk.
    OrsanProject project = m_document->project;
    project.session = m_liveSession();
    const QUuid projectID = project.projectID;
    const std::optional<QString> projectFile = m_document->url;
    const QString folder = m_folder;
    const std::optional<QString> ownPath = m_own ? std::optional(m_own->path) : std::nullopt;
    // The copy written before is this instance's to replace; the main thread lets go of it only
    // once this write is over.
    const std::shared_ptr<FileLock> ownLock = m_own ? m_own->lock : nullptr;
    QFuture<WriteResult> future = QtConcurrent::run(
        ParallelWorkPool::pool(),
        [project = std::move(project), folder, projectFile, ownPath, ownLock]() -> WriteResult {
            auto written = ProjectRecoveryStore::write(project, folder, projectFile,
                                                       ProjectRecoveryStore::Occasion::whileRunning,
                                                       ownPath, ownLock.get());
            if (!written) {
                return std::unexpected(written.error().description);
            }
            return *std::move(written);
        });
    auto token = std::make_shared<const int>(0);
    m_writing = Writing{token, future, projectID, m_changeCount, now};
    // The worker touches nothing of this object; its result comes back through a watcher that
    // dies with it.
    deliverWhenFinished(future, this, [this, token](const WriteResult& result) {
        // Whoever waited for this copy took it in already.
        if (!m_writing || m_writing->token != token) {
            return;
        }
        const Writing writing = *std::exchange(m_writing, std::nullopt);
        takeWritten(writing, result, /*counts=*/true);
    });
}

void ProjectRecoveryCopies::settleWriting(bool counts) {
    if (!m_writing) {
        return;
    }
    // Taken out first: its result, delivered later through the event loop, finds nothing to do.
    const Writing writing = *std::exchange(m_writing, std::nullopt);
    QFuture<WriteResult> future = writing.future;
    future.waitForFinished();
    if (future.resultCount() > 0) {
        takeWritten(writing, future.result(), counts);
    }
}

void ProjectRecoveryCopies::takeWritten(const Writing& writing, const WriteResult& result,
                                        bool counts) {
    if (!result) {
        if (counts) {
            log([&] { return writeFailedLine(result.error()); });
        }
        return;
    }
    takeAsOwn(*result);
    if (!counts) {
        return;
    }
    m_autosave.noteRecoveryWritten(writing.startedAt);
    // A change made while the copy was written is not in it.
    if (m_changeCount != writing.changeCount) {
        m_autosave.hasChangesToRecover = true;
    }
    log([&] { return writtenLine(writing.projectID, m_autosave.writeCount); });
}

void ProjectRecoveryCopies::takeAsOwn(const ProjectRecoveryStore::Written& written) {
    // The copy held before was replaced by this one, or was no longer this instance's.
    if (m_own && m_own->lock && m_own->lock != written.lock) {
        m_own->lock->release();
    }
    m_own = OwnCopy{written.path, written.lock};
    // The file meant for the copy was another's: its work is offered once free.
    if (written.leftAlone && m_document && m_document->url &&
        !contains(m_othersCopies, *written.leftAlone)) {
        m_othersCopies.push_back(*written.leftAlone);
    }
}

void ProjectRecoveryCopies::dropOwn(bool deletes) {
    if (!m_own) {
        return;
    }
    if (m_own->lock) {
        if (deletes) {
            ProjectRecoveryStore::discardOwn(m_own->path, *m_own->lock);
        }
        m_own->lock->release();
    }
    m_own.reset();
}

bool ProjectRecoveryCopies::writeBeforeQuitting() {
    if (!m_document || !m_document->hasUnsavedChanges) {
        return false;
    }
    // A copy still being written holds the work as it was when it started; it lands first and
    // the last state is written over it. Written even when the tick already copied every
    // change: the last copy says that the program quit. The copy stays held all along, until
    // the program has gone: another instance looking meanwhile must neither offer it as left
    // by a crash nor delete it.
    settleWriting(/*counts=*/false);
    OrsanProject project = m_document->project;
    project.session = m_liveSession();
    const auto written = ProjectRecoveryStore::write(
        project, m_folder, m_document->url, ProjectRecoveryStore::Occasion::atQuit,
        m_own ? std::optional(m_own->path) : std::nullopt, m_own ? m_own->lock.get() : nullptr);
    if (!written) {
        log([&] { return writeFailedLine(written.error().description); });
        return false;
    }
    takeAsOwn(*written);
    m_autosave.noteRecoveryWritten(QDateTime::currentDateTimeUtc());
    log([&] { return writtenLine(project.projectID, m_autosave.writeCount); });
    return true;
}

// ---------------------------------------------------------------- saving and leaving

void ProjectRecoveryCopies::prepareSave(const QUuid& projectID, const QString& projectFile) {
    // A copy begun before the save lands before it, never after; it holds the work as it was,
    // so it counts for nothing, and it goes with the save as this instance's own.
    settleWriting(/*counts=*/false);
    // Its place is this save's: its work, which the file lacks, is kept among the copies.
    (void)takeCutShortSave(projectFile);
    // The other copies' work is not in the save. They are judged by what they hold against the
    // file as the save leaves it, once free.
    std::vector<QString> others = ProjectRecoveryStore::copiesOf(projectID, m_folder, projectFile);
    std::erase_if(others, [this](const QString& copy) {
        return (m_own && copy == m_own->path) || contains(m_passedOver, copy);
    });
    m_othersCopies = std::move(others);
}

std::optional<QString> ProjectRecoveryCopies::takeCutShortSave(const QString& projectFile) {
    const auto taken = ProjectRecoveryStore::takeCutShortSave(projectFile, m_folder);
    if (!taken) {
        // It stays beside the project file; the next save keeps it aside.
        log([&] {
            return QStringLiteral("recovery of a save cut short failed error=") + taken.error();
        });
        return std::nullopt;
    }
    if (*taken) {
        log([&] {
            return QStringLiteral("recovery of a save cut short file=") +
                   QFileInfo(**taken).fileName();
        });
    }
    return *taken;
}

void ProjectRecoveryCopies::noteSaved() {
    // The work of this instance's own copy is in the file now.
    dropOwn(/*deletes=*/true);
    m_autosave.noteSaved(QDateTime::currentDateTimeUtc());
    setOffered(std::nullopt);
}

void ProjectRecoveryCopies::noteUnsavedWorkLetGo(bool letGo) {
    if (letGo && m_document && !m_document->url) {
        m_unsavedWorkLetGo = m_document->project.projectID;
    } else {
        m_unsavedWorkLetGo.reset();
    }
}

void ProjectRecoveryCopies::leaveWork() {
    const std::optional<QUuid> letGo = std::exchange(m_unsavedWorkLetGo, std::nullopt);
    // A copy of a never-saved project could never be offered once another project is open.
    const bool deletesOwn =
        letGo && m_document && !m_document->url && m_document->project.projectID == *letGo;
    // No copy of the work being left lands after this point.
    settleWriting(/*counts=*/false);
    dropOwn(deletesOwn);
    m_autosave = ProjectAutosave{};
    m_othersCopies.clear();
    setOffered(std::nullopt);
}

// ---------------------------------------------------------------- the offer

void ProjectRecoveryCopies::offerAfterOpening() {
    if (m_document && m_document->url) {
        (void)takeCutShortSave(*m_document->url);
    }
    offerNext();
}

std::optional<ProjectRecoveryCopies::StandIn>
ProjectRecoveryCopies::standInFor(const QString& projectFile,
                                  const std::optional<QUuid>& projectID) {
    const auto read = [&](const QString& copy) -> std::optional<OrsanProject> {
        const auto bytes = ProjectRecoveryStore::read(copy);
        if (!bytes) {
            return std::nullopt;
        }
        auto project = OrsanProject::decode(*bytes, projectFile);
        if (!project) {
            return std::nullopt;
        }
        return *std::move(project);
    };
    // Taken in as a copy whatever comes of it: a save of another project is that project's copy.
    if (const std::optional<QString> cutShort = takeCutShortSave(projectFile)) {
        if (auto project = read(*cutShort);
            project && (!projectID || project->projectID == *projectID)) {
            return StandIn{*std::move(project), *cutShort, true, true};
        }
    }
    const std::optional<QString> copy =
        ProjectRecoveryStore::lastWrittenCopyFor(projectFile, m_folder, projectID);
    if (!copy) {
        return std::nullopt;
    }
    auto project = read(*copy);
    if (!project || (projectID && project->projectID != *projectID)) {
        return std::nullopt;
    }
    return StandIn{*std::move(project), *copy, false, projectID.has_value()};
}

void ProjectRecoveryCopies::openedFrom(const QString& copy) {
    if (auto lock = ProjectRecoveryStore::takeOver(copy)) {
        m_own = OwnCopy{copy, std::make_shared<FileLock>(*std::move(lock))};
    }
    if (m_document && m_document->url) {
        m_othersCopies = ProjectRecoveryStore::copiesOf(m_document->project.projectID, m_folder,
                                                        *m_document->url);
        std::erase(m_othersCopies, copy);
    }
}

void ProjectRecoveryCopies::offerNext() {
    if (!m_document || !m_document->url) {
        return;
    }
    // Recovering replaces the open work: while it holds changes that are in no file, no copy is
    // offered; the copies wait for its save, which keeps them.
    if (m_document->hasUnsavedChanges) {
        return;
    }
    const QUuid projectID = m_document->project.projectID;
    const QString& projectFile = *m_document->url;
    // What another instance holds is passed over now and offered once it lets go; this
    // instance's own copy is no other's work.
    m_othersCopies = ProjectRecoveryStore::heldRecoveries(projectID, m_folder, projectFile);
    if (m_own) {
        std::erase(m_othersCopies, m_own->path);
    }
    if (auto own =
            ProjectRecoveryStore::pendingRecovery(projectID, m_folder, projectFile, m_passedOver)) {
        setOffered(own);
        return;
    }
    // The work of another file of the project, whose own path no longer leads to it: offered
    // apart from this file, never as its own.
    std::vector<QString> passedOver = m_passedOver;
    passedOver.insert(passedOver.end(), m_leftForTheirFiles.begin(), m_leftForTheirFiles.end());
    const auto stray =
        ProjectRecoveryStore::pendingStray(projectID, m_folder, projectFile, passedOver);
    setOffered(stray, stray ? ProjectRecoveryStore::writtenFor(*stray) : std::nullopt);
}

void ProjectRecoveryCopies::offerOnceFree() {
    // Nothing to do in nearly every tick: no other instance's copy waits.
    if (m_othersCopies.empty() || m_offered) {
        return;
    }
    if (!m_document || !m_document->url || m_document->hasUnsavedChanges) {
        return;
    }
    if (std::all_of(m_othersCopies.begin(), m_othersCopies.end(),
                    [](const QString& copy) { return FileLock::isHeld(copy); })) {
        return;
    }
    offerNext();
}

void ProjectRecoveryCopies::offerNeverSavedWork() {
    // A project made with New Project and never saved lives only in its recovery copy; no
    // project file leads to it, so it is offered here or never.
    ProjectRecoveryStore::clearLeftovers(m_folder);
    if (m_document) {
        return;
    }
    if (const auto copy = ProjectRecoveryStore::neverSavedRecovery(m_folder)) {
        setOffered(copy);
        log([&] { return QStringLiteral("recovery offered file=") + QFileInfo(*copy).fileName(); });
        return;
    }
    // Work the user left for its own file, of which no file is left to offer it: offered apart,
    // here or never.
    if (const auto copy = ProjectRecoveryStore::unreachableLeftCopy(m_folder)) {
        setOffered(copy, ProjectRecoveryStore::writtenFor(*copy));
        log([&] { return QStringLiteral("recovery offered file=") + QFileInfo(*copy).fileName(); });
    }
}

void ProjectRecoveryCopies::setOffered(const std::optional<QString>& copy,
                                       const std::optional<QString>& apartFrom) {
    // Known before the change is told: the prompt shows it.
    m_offeredWasWrittenAtQuit = copy && ProjectRecoveryStore::wasWrittenAtQuit(*copy);
    m_offeredApartFrom = copy ? apartFrom : std::nullopt;
    if (m_offered == copy) {
        return;
    }
    m_offered = copy;
    emit offerChanged(m_offered);
}

std::expected<void, QString> ProjectRecoveryCopies::recover(const Install& install) {
    if (!m_offered) {
        return {};
    }
    // Without an open document the copy is of a project that was never saved: it becomes the
    // open project, still unsaved. Another file's work opens apart from the open file.
    const bool apart = m_offeredApartFrom.has_value();
    const std::optional<QString> projectFile =
        m_document && !apart ? m_document->url : std::nullopt;
    const QString copy = *m_offered;
    // Never waiting: a pipe put where the copy was must not hold the answer.
    const auto bytes = ProjectRecoveryStore::read(copy);
    std::optional<OrsanProject> recovered;
    QString error;
    if (!bytes) {
        error = QStringLiteral("The recovery copy “%1” couldn’t be read: %2")
                    .arg(QFileInfo(copy).fileName(), RegularFile::description(bytes.error(), copy));
    } else if (auto decoded = OrsanProject::decode(*bytes, projectFile)) {
        recovered = *std::move(decoded);
    } else {
        error = decoded.error().description();
    }
    if (!recovered) {
        // Kept aside rather than deleted, beside any copy set aside before: it may still hold
        // work someone can rescue by hand.
        (void)SetAsideFile::moveAside(copy);
        QFile::remove(ProjectRecoveryStore::quitRecordPath(copy));
        QFile::remove(ProjectRecoveryStore::orderRecordPath(copy));
        QFile::remove(ProjectRecoveryStore::fileRecordPath(copy));
        QFile::remove(ProjectRecoveryStore::leftRecordPath(copy));
        m_offeredApartFrom.reset();
        discardOffered();
        return std::unexpected(error);
    }
    // The work done while the offer waited is replaced by the recovered work: its own copy,
    // whose writing is over first, goes with it.
    settleWriting(/*counts=*/false);
    dropOwn(/*deletes=*/true);
    const QUuid projectID = recovered->projectID;
    install(*std::move(recovered), projectFile);
    // The copy is the recovered work's until its next copy or save: this instance holds it and
    // writes its next copies there, and it no longer stands for a program that quit. Unless
    // another instance answered the same offer first and holds the copy now: it is that
    // instance's live work, and this one's copies go beside it.
    if (auto lock = ProjectRecoveryStore::takeOver(copy)) {
        m_own = OwnCopy{copy, std::make_shared<FileLock>(*std::move(lock))};
        std::erase(m_othersCopies, copy);
    }
    setOffered(std::nullopt);
    log([&] { return QStringLiteral("recovery applied project=") + uuidText(projectID); });
    return {};
}

void ProjectRecoveryCopies::discardOffered() {
    if (!m_offered) {
        return;
    }
    const QString copy = *m_offered;
    if (m_offeredApartFrom) {
        // Another file's work: left for that file, which finds it as its own once opened where
        // it now lies.
        const QString file = *m_offeredApartFrom;
        m_leftForTheirFiles.push_back(copy);
        // Kept on disk: once no file of the project is left to offer it, a start does.
        ProjectRecoveryStore::noteLeftForItsFile(copy, m_document ? m_document->url
                                                                  : std::optional<QString>());
        std::erase(m_othersCopies, copy);
        setOffered(std::nullopt);
        log([&] {
            return QStringLiteral("recovery left for its file file=") + QFileInfo(copy).fileName() +
                   QStringLiteral(" project=") + file;
        });
        offerNext();
        return;
    }
    // Only the copy offered: this instance's own copy holds the open work, and a later copy
    // left while this one waited is offered next.
    ProjectRecoveryStore::discardFile(copy);
    if (nameIsTaken(copy)) {
        // It could not be deleted (a read-only folder): the user let it go, so it is not asked
        // about again in this run.
        m_passedOver.push_back(copy);
    }
    std::erase(m_othersCopies, copy);
    setOffered(std::nullopt);
    if (!m_document) {
        // The copy of a never-saved project offered at start-up.
        log([&] {
            return QStringLiteral("recovery discarded file=") + QFileInfo(copy).fileName();
        });
        return;
    }
    log([&] {
        return QStringLiteral("recovery discarded project=") +
               uuidText(m_document->project.projectID);
    });
    offerNext();
}
