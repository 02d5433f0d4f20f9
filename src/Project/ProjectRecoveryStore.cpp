#include "Project/ProjectRecoveryStore.h"

#include "Platform/AtomicFile.h"
#include "Platform/RegularFile.h"
#include "Platform/UuidText.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <algorithm>
#include <cstdint>
#include <mutex>
#include <sys/stat.h>
#include <tuple>

namespace {

const QString extension = QStringLiteral(".orsan-recovery");

// An owner record holds one path; far less than this.
constexpr int64_t maximumOwnerRecordBytes = 64 * 1024;
// As for the other JSON files the program reads.
constexpr int64_t maximumProjectFileBytes = int64_t{1024} * 1024 * 1024;

QString canonicalProjectPath(const QString& path) {
    const QString clean = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    const QString canonical = QFileInfo(clean).canonicalFilePath();
    return canonical.isEmpty() ? clean : canonical;
}

QString primaryPath(const QUuid& projectID, const QString& folder) {
    return QDir(folder).filePath(ProjectRecoveryStore::fileName(projectID));
}

// The file a copy of a project writes when its identity's own file belongs to another copy.
QString copyPath(const QUuid& projectID, const QString& folder, const QString& projectFile) {
    const QByteArray digest = QCryptographicHash::hash(canonicalProjectPath(projectFile).toUtf8(),
                                                       QCryptographicHash::Sha256)
                                  .toHex()
                                  .left(16);
    return QDir(folder).filePath(uuidText(projectID) + QLatin1Char('-') +
                                 QString::fromLatin1(digest) + extension);
}

bool fileExists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

QString stemOf(const QString& recoveryFile) {
    return recoveryFile.left(recoveryFile.size() - extension.size());
}

// "<stem>.<n>.orsan-recovery": the copies written beside a recovery file while an offer waited.
std::vector<QString> numberedCopiesOf(const QString& recoveryFile) {
    const QFileInfo info(recoveryFile);
    const QString prefix = stemOf(info.fileName()) + QLatin1Char('.');
    std::vector<QString> copies;
    const QStringList names =
        QDir(info.path())
            .entryList({prefix + QStringLiteral("*") + extension},
                       QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    for (const QString& name : names) {
        const QStringView number =
            QStringView(name).mid(prefix.size(), name.size() - prefix.size() - extension.size());
        if (!number.isEmpty() &&
            std::all_of(number.begin(), number.end(), [](QChar c) { return c.isDigit(); })) {
            copies.push_back(QDir(info.path()).filePath(name));
        }
    }
    return copies;
}

// 1 for a recovery file, n for "<stem>.<n>.orsan-recovery".
int copyNumber(const QString& recoveryFile) {
    const QString stem = stemOf(recoveryFile);
    const qsizetype dot = stem.lastIndexOf(QLatin1Char('.'));
    bool isNumber = false;
    const int number = dot < 0 ? 0 : stem.mid(dot + 1).toInt(&isNumber);
    return isNumber && number >= 2 ? number : 1;
}

std::optional<int64_t> modifiedNanoseconds(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    return static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
           static_cast<int64_t>(info.st_mtim.tv_nsec);
}

// The recovery file with the copies written beside it.
std::vector<QString> withNumberedCopies(const QString& recoveryFile) {
    std::vector<QString> family{recoveryFile};
    const std::vector<QString> numbered = numberedCopiesOf(recoveryFile);
    family.insert(family.end(), numbered.begin(), numbered.end());
    return family;
}

// The project file a recovery file was written for; none without an owner record. Read as a
// regular file only: a pipe in its place must not hold the opening or saving of the project.
std::optional<QString> ownerOf(const QString& recoveryFile) {
    const auto record = RegularFile::read(ProjectRecoveryStore::ownerRecordPath(recoveryFile),
                                          maximumOwnerRecordBytes);
    if (!record) {
        return std::nullopt;
    }
    return QString::fromUtf8(*record);
}

// Whether the project file at path still is a project of this identity. A project file whose
// own identity is unreadable has the identity of its path, as when it was opened.
bool holdsProject(const QString& path, const QUuid& projectID) {
    const auto bytes = RegularFile::read(path, maximumProjectFileBytes);
    if (!bytes) {
        return false;
    }
    const auto project = OrsanProject::decode(*bytes, path);
    return project && project->projectID == projectID;
}

bool belongsTo(const QString& recoveryFile, const std::optional<QString>& projectFile) {
    const auto owner = ownerOf(recoveryFile);
    if (!owner) {
        return true;
    }
    return projectFile && *owner == canonicalProjectPath(*projectFile);
}

// A file another program holds is its live copy: never offered, never deleted.
bool isHeldElsewhere(const QString& recoveryFile) {
    return FileLock::isHeld(recoveryFile);
}

void removeWithOwner(const QString& recoveryFile) {
    if (isHeldElsewhere(recoveryFile)) {
        return;
    }
    QFile::remove(recoveryFile);
    QFile::remove(ProjectRecoveryStore::ownerRecordPath(recoveryFile));
    QFile::remove(ProjectRecoveryStore::quitRecordPath(recoveryFile));
    QFile::remove(ProjectRecoveryStore::savedOverRecordPath(recoveryFile));
}

// A name beside the recovery file that no file has yet, "<stem>.<n>.orsan-recovery" numbered
// from 2; a numbered copy's own number is not numbered again, so that every copy of the family
// is found beside the first.
QString freeNumberedCopy(const QString& recoveryFile) {
    QString stem = stemOf(recoveryFile);
    if (copyNumber(recoveryFile) >= 2) {
        stem.truncate(stem.lastIndexOf(QLatin1Char('.')));
    }
    for (int number = 2;; ++number) {
        const QString candidate = stem + QLatin1Char('.') + QString::number(number) + extension;
        if (!fileExists(candidate) &&
            !fileExists(ProjectRecoveryStore::ownerRecordPath(candidate))) {
            return candidate;
        }
    }
}

std::mutex writeObserverMutex;
ProjectRecoveryStore::WriteObserver writeObserver;

void observeWrite(ProjectRecoveryStore::WriteStage stage, const QString& recoveryFile) {
    ProjectRecoveryStore::WriteObserver observer;
    {
        const std::lock_guard guard(writeObserverMutex);
        observer = writeObserver;
    }
    if (observer) {
        observer(stage, recoveryFile);
    }
}

} // namespace

QString ProjectRecoveryStore::defaultDirectory() {
    QString base = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    if (base.isEmpty()) {
        base = QDir::tempPath();
    }
    return QDir(base).filePath(QStringLiteral("Orsan/Recovery"));
}

QString ProjectRecoveryStore::fileName(const QUuid& projectID) {
    return uuidText(projectID) + extension;
}

QString ProjectRecoveryStore::ownerRecordPath(const QString& recoveryFile) {
    return recoveryFile + QStringLiteral("-owner");
}

QString ProjectRecoveryStore::quitRecordPath(const QString& recoveryFile) {
    return recoveryFile + QStringLiteral("-quit");
}

QString ProjectRecoveryStore::savedOverRecordPath(const QString& recoveryFile) {
    return recoveryFile + QStringLiteral("-saved-over");
}

void ProjectRecoveryStore::keepPastSave(const QString& recoveryFile) {
    // Without the record the copy is judged by its date at the next look, as before: written
    // for this user alone, like the copy itself.
    QFile record(savedOverRecordPath(recoveryFile));
    if (record.open(QIODevice::WriteOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        record.close();
    }
}

void ProjectRecoveryStore::setWriteObserver(WriteObserver observer) {
    const std::lock_guard guard(writeObserverMutex);
    writeObserver = std::move(observer);
}

bool ProjectRecoveryStore::wasWrittenAtQuit(const QString& recoveryFile) {
    return fileExists(quitRecordPath(recoveryFile));
}

std::optional<FileLock> ProjectRecoveryStore::takeOver(const QString& recoveryFile) {
    std::optional<FileLock> lock = FileLock::hold(recoveryFile);
    if (lock) {
        QFile::remove(quitRecordPath(recoveryFile));
    }
    return lock;
}

QString ProjectRecoveryStore::recoveryFilePath(const QUuid& projectID, const QString& folder,
                                               const std::optional<QString>& projectFile) {
    const QString primary = primaryPath(projectID, folder);
    if (!projectFile || !fileExists(primary)) {
        return primary;
    }
    const auto owned = ownedFiles(projectID, folder, projectFile);
    if (std::find(owned.begin(), owned.end(), primary) != owned.end()) {
        return primary;
    }
    return copyPath(projectID, folder, *projectFile);
}

QString ProjectRecoveryStore::waitingCopyPath(const QUuid& projectID, const QString& folder,
                                              const QString& projectFile) {
    return freeNumberedCopy(recoveryFilePath(projectID, folder, projectFile));
}

std::expected<ProjectRecoveryStore::Written, ProjectRecoveryStore::Error>
ProjectRecoveryStore::write(const OrsanProject& project, const QString& folder,
                            const std::optional<QString>& projectFile, Occasion occasion,
                            const std::optional<QString>& recoveryFile,
                            const FileLock* writersLock) {
    if (!QDir().mkpath(folder)) {
        return std::unexpected(Error{Error::Kind::fileSystem,
                                     QStringLiteral("Cannot create the folder %1").arg(folder)});
    }
    QString target =
        recoveryFile.value_or(recoveryFilePath(project.projectID, folder, projectFile));
    observeWrite(WriteStage::beginning, target);
    // The file about to be replaced is locked for the whole write, so that no other program
    // takes it meanwhile. One that another program holds already is its live work (whoever
    // asked for it, the caller included): it stays as it is, with its records, and this work
    // goes to a copy of its own.
    std::optional<QString> heldElsewhere;
    std::optional<FileLock> replaced;
    if (!writersLock || !writersLock->locks(target)) {
        replaced = FileLock::hold(target);
        if (!replaced && FileLock::isHeld(target)) {
            heldElsewhere = target;
            target = freeNumberedCopy(target);
        }
    }
    const QString ownerRecord = ownerRecordPath(target);
    // The owner record goes first: a recovery file is never without the record of the
    // project it was written for.
    if (projectFile) {
        if (auto recorded =
                AtomicFile::write(ownerRecord, canonicalProjectPath(*projectFile).toUtf8());
            !recorded) {
            return std::unexpected(Error{Error::Kind::fileSystem, recorded.error()});
        }
    } else {
        QFile::remove(ownerRecord);
    }
    // Gone before the copy changes: a copy the running program wrote never passes for the
    // last one of a quit, even when the program ends before it writes again.
    const QString quitRecord = quitRecordPath(target);
    QFile::remove(quitRecord);
    // Locked before it takes its name, so that no other program ever finds it unlocked.
    std::optional<FileLock> lock;
    auto written = OrsanProjectFile::write(
        project, target, projectFile,
        [&lock, &target](const QString& temporary) -> std::expected<void, Error> {
            lock = FileLock::hold(temporary);
            observeWrite(WriteStage::beforeRename, target);
            return {};
        });
    if (!written) {
        return std::unexpected(written.error());
    }
    if (occasion == Occasion::atQuit) {
        // Without the record the next launch only says less: that the program did not quit.
        QFile record(quitRecord);
        if (record.open(QIODevice::WriteOnly)) {
            record.close();
        }
    }
    Written result{target, nullptr, heldElsewhere};
    if (lock) {
        result.lock = std::make_shared<FileLock>(*std::move(lock));
    }
    return result;
}

std::vector<QString> ProjectRecoveryStore::ownedFiles(const QUuid& projectID, const QString& folder,
                                                      const std::optional<QString>& projectFile) {
    std::vector<QString> files;
    const QString primary = primaryPath(projectID, folder);
    // Copies written while an offer waited have no counterpart without a project file.
    const std::vector<QString> primaryFamily =
        projectFile ? withNumberedCopies(primary) : std::vector<QString>{primary};
    for (const QString& file : primaryFamily) {
        if (fileExists(file) && belongsTo(file, projectFile)) {
            files.push_back(file);
        }
    }
    if (projectFile) {
        for (const QString& file : withNumberedCopies(copyPath(projectID, folder, *projectFile))) {
            if (fileExists(file) && belongsTo(file, projectFile)) {
                files.push_back(file);
            }
        }
    }
    // A project moved or renamed after its recovery was written finds nothing under its new
    // path. The identity's own files are then its own when the path they were written for no
    // longer holds this project; while it does (a copy was opened), they stay the original's.
    if (files.empty() && projectFile) {
        for (const QString& file : primaryFamily) {
            if (!fileExists(file)) {
                continue;
            }
            if (const auto owner = ownerOf(file); owner && !holdsProject(*owner, projectID)) {
                files.push_back(file);
            }
        }
    }
    return files;
}

void ProjectRecoveryStore::discard(const QUuid& projectID, const QString& folder,
                                   const std::optional<QString>& projectFile,
                                   const std::vector<QString>& spared) {
    for (const QString& file : ownedFiles(projectID, folder, projectFile)) {
        if (std::find(spared.begin(), spared.end(), file) == spared.end()) {
            removeWithOwner(file);
        }
    }
}

std::optional<QString> ProjectRecoveryStore::neverSavedRecovery(const QString& folder) {
    std::optional<QString> newest;
    std::optional<QDateTime> newestDate;
    // Exactly the names the store writes, letter case too: "X.ORSAN-RECOVERY" is not one.
    const QFileInfoList files = QDir(folder).entryInfoList(
        {QStringLiteral("*") + extension}, QDir::Files | QDir::Hidden | QDir::CaseSensitive);
    for (const QFileInfo& info : files) {
        const QString file = info.filePath();
        struct stat status {};
        if (::lstat(QFile::encodeName(file).constData(), &status) != 0 ||
            !S_ISREG(status.st_mode) || fileExists(ownerRecordPath(file)) ||
            isHeldElsewhere(file)) {
            continue;
        }
        const auto date = modificationDate(file);
        if (date && (!newestDate || *date > *newestDate)) {
            newest = file;
            newestDate = date;
        }
    }
    return newest;
}

void ProjectRecoveryStore::discardFile(const QString& recoveryFile) {
    removeWithOwner(recoveryFile);
}

std::optional<QDateTime> ProjectRecoveryStore::modificationDate(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    const qint64 milliseconds = static_cast<qint64>(info.st_mtim.tv_sec) * 1000 +
                                static_cast<qint64>(info.st_mtim.tv_nsec / 1'000'000);
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

std::optional<QString>
ProjectRecoveryStore::pendingRecovery(const QUuid& projectID, const QString& folder,
                                      const QString& projectFile,
                                      const std::vector<QString>& passedOver) {
    auto owned = ownedFiles(projectID, folder, projectFile);
    std::erase_if(owned, [&passedOver](const QString& file) {
        return isHeldElsewhere(file) ||
               std::find(passedOver.begin(), passedOver.end(), file) != passedOver.end();
    });
    const auto projectDate = modificationDate(projectFile);
    // The oldest first: a copy written while an earlier one waited for its answer comes after
    // it, also when the clock gave both the same time.
    using Age = std::tuple<int64_t, int, QString>;
    std::optional<Age> oldest;
    bool hasDated = false;
    for (const QString& file : owned) {
        const auto date = modificationDate(file);
        if (!date) {
            continue;
        }
        hasDated = true;
        if (projectDate && *date <= *projectDate && !fileExists(savedOverRecordPath(file))) {
            continue;
        }
        const Age age{modifiedNanoseconds(file).value_or(0), copyNumber(file), file};
        if (!oldest || age < *oldest) {
            oldest = age;
        }
    }
    if (oldest) {
        return std::get<QString>(*oldest);
    }
    if (!hasDated) {
        return std::nullopt;
    }
    for (const QString& file : owned) {
        removeWithOwner(file);
    }
    return std::nullopt;
}

std::vector<QString> ProjectRecoveryStore::heldRecoveries(const QUuid& projectID,
                                                          const QString& folder,
                                                          const QString& projectFile) {
    auto owned = ownedFiles(projectID, folder, projectFile);
    std::erase_if(owned, [](const QString& file) { return !isHeldElsewhere(file); });
    return owned;
}

std::expected<QByteArray, RegularFile::Error>
ProjectRecoveryStore::read(const QString& recoveryFile) {
    return RegularFile::read(recoveryFile, maximumProjectFileBytes);
}
