#include "Project/ProjectRecoveryStore.h"

#include "Platform/AtomicFile.h"
#include "Platform/DurableWrite.h"
#include "Platform/NoReplaceRename.h"
#include "Platform/RegularFile.h"
#include "Platform/SetAsideFile.h"
#include "Platform/SystemErrorText.h"
#include "Platform/UuidText.h"
#include "Project/ProjectFileWork.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStandardPaths>
#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <limits>
#include <mutex>
#include <sys/stat.h>
#include <tuple>
#include <unistd.h>

namespace {

const QString extension = QStringLiteral(".orsan-recovery");

// An owner record holds one path; far less than this.
constexpr int64_t maximumOwnerRecordBytes = 64 * 1024;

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

using Error = ProjectRecoveryStore::Error;

// Whether anything has the name, a link included (never followed).
bool fileExists(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0;
}

// Whether what has the name may be a recovery file: anything but a link, which the store never
// makes (what it leads to is no copy of the program's).
bool standsAsCopy(const QString& path) {
    struct stat info {};
    return ::lstat(QFile::encodeName(path).constData(), &info) == 0 && !S_ISLNK(info.st_mode);
}

Error recoveryFileError(const QString& what, const QString& path, int error) {
    return Error{
        Error::Kind::fileSystem,
        QStringLiteral("Cannot %1 %2: %3").arg(what, path, SystemErrorText::english(error))};
}

// Puts a small file of the store's own at path (a record beside a recovery file): written under
// a fresh hidden name and renamed onto path, so that nothing at path is ever written through. A
// link, or anything else there that is no regular file, is set aside first. Synced, the bytes
// and the name are on disk when it returns.
std::expected<void, QString> placeRecord(const QString& path, const QByteArray& bytes,
                                         bool synced) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(encoded.constData(), &info) == 0 && !S_ISREG(info.st_mode)) {
        (void)SetAsideFile::moveAside(path);
    }
    const QFileInfo named(path);
    QByteArray temporary =
        QFile::encodeName(named.absolutePath() + QStringLiteral("/.") + named.fileName()) +
        ".XXXXXX";
    // Made new (O_EXCL) and private to this user.
    const int descriptor = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return std::unexpected(recoveryFileError(QStringLiteral("write"), path, errno).description);
    }
    // In use until it has its name: a program ended before that leaves it unheld, to be removed
    // (clearLeftovers), and one at work on it keeps it.
    const std::optional<FileLock> inUse = FileLock::hold(QFile::decodeName(temporary));
    if (const int error = DurableWrite::fillAndClose(descriptor, bytes, synced); error != 0) {
        ::unlink(temporary.constData());
        return std::unexpected(recoveryFileError(QStringLiteral("write"), path, error).description);
    }
    if (::rename(temporary.constData(), encoded.constData()) != 0) {
        const int error = errno;
        ::unlink(temporary.constData());
        return std::unexpected(recoveryFileError(QStringLiteral("write"), path, error).description);
    }
    if (synced) {
        DurableWrite::syncFolder(named.absolutePath());
    }
    return {};
}

// Takes a record of the store's away: its own file is deleted; a link or anything else put in its
// place is set aside, never followed and never lost.
void removeRecord(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(encoded.constData(), &info) != 0) {
        return;
    }
    if (S_ISREG(info.st_mode)) {
        ::unlink(encoded.constData());
    } else {
        (void)SetAsideFile::moveAside(path);
    }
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

// The last place in the order a copy may have: far past any clock's nanoseconds now, and far
// enough below the largest number that counting on from it never overflows. A record beyond it
// is no order the program wrote.
constexpr int64_t latestOrder = std::numeric_limits<int64_t>::max() / 2;

constexpr int64_t nanosecondsPerSecond = 1'000'000'000;

using WrittenOrder = ProjectRecoveryStore::WrittenOrder;

// The place an order record's count of nanoseconds since 1970 stands for.
WrittenOrder orderOf(int64_t recorded) {
    return {recorded / nanosecondsPerSecond, recorded % nanosecondsPerSecond};
}

// The place of a file's modification time, to the nanosecond, whatever the date: seconds and
// nanoseconds are compared as they are, never multiplied into one count that a date before 1678
// would overflow.
std::optional<WrittenOrder> modifiedMoment(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::nullopt;
    }
    const WrittenOrder moment{static_cast<int64_t>(info.st_mtim.tv_sec),
                              static_cast<int64_t>(info.st_mtim.tv_nsec)};
    // A date set far ahead (a file dated in the year 9999) stands last, never past the end.
    return std::min(moment, orderOf(latestOrder));
}

// The count an order record holds for a place: none before 1970 (the clock's count never is),
// none past the latest.
int64_t recordedNanoseconds(const WrittenOrder& order) {
    if (order.seconds < 0) {
        return 0;
    }
    if (order >= orderOf(latestOrder)) {
        return latestOrder;
    }
    return order.seconds * nanosecondsPerSecond + order.nanoseconds;
}

// The order an order record holds: its whole text a number of decimal digits that the program
// could have written. Anything else (a record cut short, damaged, or written over with other
// bytes) records nothing.
std::optional<int64_t> recordedOrder(const QByteArray& record) {
    const char* const begin = record.constData();
    const char* const end = begin + record.size();
    if (begin == end || !std::all_of(begin, end, [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    int64_t order = 0;
    const auto [stop, error] = std::from_chars(begin, end, order);
    if (error != std::errc() || stop != end || order > latestOrder) {
        return std::nullopt;
    }
    return order;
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
    const auto bytes = RegularFile::read(path, ProjectFileWork::maximumBytes);
    if (!bytes) {
        return false;
    }
    const auto project = OrsanProject::decode(*bytes, path);
    return project && project->projectID == projectID;
}

// What tells the project file at path from any other, moved or renamed as it may be since: the
// file system's device and file number, and the moment the file was made where the system keeps
// it (a number a deleted file gave up may be given to a new one). None when there is no file.
std::optional<QByteArray> fileIdentity(const QString& path) {
    struct statx info {};
    if (::statx(AT_FDCWD, QFile::encodeName(path).constData(), 0, STATX_INO | STATX_BTIME, &info) !=
            0 ||
        !S_ISREG(info.stx_mode)) {
        return std::nullopt;
    }
    QByteArray identity = QByteArray::number(info.stx_dev_major) + ':' +
                          QByteArray::number(info.stx_dev_minor) + ' ' +
                          QByteArray::number(static_cast<qulonglong>(info.stx_ino));
    if ((info.stx_mask & STATX_BTIME) != 0) {
        identity += ' ' + QByteArray::number(static_cast<qlonglong>(info.stx_btime.tv_sec)) + '.' +
                    QByteArray::number(info.stx_btime.tv_nsec);
    }
    return identity;
}

// A file as a file record names it: "<major>:<minor> <file number>[ <seconds>.<nanoseconds>]", the
// device, the file number and, where the file system keeps it, the moment the file was made.
struct RecordedFile {
    uint64_t major = 0;
    uint64_t minor = 0;
    uint64_t fileNumber = 0;
    std::optional<std::pair<int64_t, uint64_t>> madeAt;
};

template <typename Number>
std::optional<Number> wholeNumber(const QByteArray& text) {
    const char* const begin = text.constData();
    const char* const end = begin + text.size();
    Number number{};
    const auto [stop, error] = std::from_chars(begin, end, number);
    if (begin == end || error != std::errc() || stop != end) {
        return std::nullopt;
    }
    return number;
}

// None for anything but a record as fileIdentity writes one.
std::optional<RecordedFile> recordedFile(const QByteArray& record) {
    const QList<QByteArray> fields = record.split(' ');
    if (fields.size() != 2 && fields.size() != 3) {
        return std::nullopt;
    }
    const QList<QByteArray> device = fields[0].split(':');
    if (device.size() != 2) {
        return std::nullopt;
    }
    const auto major = wholeNumber<uint64_t>(device[0]);
    const auto minor = wholeNumber<uint64_t>(device[1]);
    const auto fileNumber = wholeNumber<uint64_t>(fields[1]);
    if (!major || !minor || !fileNumber) {
        return std::nullopt;
    }
    RecordedFile file{*major, *minor, *fileNumber, std::nullopt};
    if (fields.size() == 3) {
        const QList<QByteArray> moment = fields[2].split('.');
        const auto seconds = moment.size() == 2 ? wholeNumber<int64_t>(moment[0]) : std::nullopt;
        const auto nanoseconds =
            moment.size() == 2 ? wholeNumber<uint64_t>(moment[1]) : std::nullopt;
        if (!seconds || !nanoseconds) {
            return std::nullopt;
        }
        file.madeAt = std::pair(*seconds, *nanoseconds);
    }
    return file;
}

// What a recovery file's file record says of the project file at path.
enum class RecordSays {
    // It is the file the copy was written for, wherever it lies now.
    thisFile,
    // It is another file (a duplicate made by copying that file, or a file made anew).
    anotherFile,
    // Nothing: there is no record to read (a copy written by an earlier version, or before its
    // record reached the disk), or no record the program wrote; or the file's disk came back at
    // another device number, and no moment the file was made tells it from another file of that
    // number.
    nothing,
};

RecordSays whatTheRecordSays(const QString& recoveryFile, const QString& path) {
    const auto bytes = RegularFile::read(ProjectRecoveryStore::fileRecordPath(recoveryFile), 256);
    const auto identity = fileIdentity(path);
    if (!identity) {
        return RecordSays::anotherFile;
    }
    const auto recorded = bytes ? recordedFile(*bytes) : std::nullopt;
    const auto current = recordedFile(*identity);
    if (!recorded || !current) {
        return RecordSays::nothing;
    }
    if (recorded->fileNumber != current->fileNumber) {
        return RecordSays::anotherFile;
    }
    const bool sameDevice = recorded->major == current->major && recorded->minor == current->minor;
    if (recorded->madeAt && current->madeAt) {
        // A number a deleted file gave up may be given to a new one; the moment it was made
        // tells them apart, on whatever device number the disk has now.
        return recorded->madeAt == current->madeAt ? RecordSays::thisFile : RecordSays::anotherFile;
    }
    return sameDevice ? RecordSays::thisFile : RecordSays::nothing;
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

// The record earlier versions kept beside a copy that a save had not seen; it goes with its copy.
QString savedOverRecordPath(const QString& recoveryFile) {
    return recoveryFile + QStringLiteral("-saved-over");
}

// Whether the project file holds the copy's work too: then the copy has nothing to recover.
bool holdsSavedWork(const QString& recoveryFile, const std::optional<ProjectFileWork>& saved) {
    return saved && ProjectFileWork::read(recoveryFile) == saved;
}

void removeWithOwner(const QString& recoveryFile) {
    if (isHeldElsewhere(recoveryFile)) {
        return;
    }
    QFile::remove(recoveryFile);
    removeRecord(ProjectRecoveryStore::ownerRecordPath(recoveryFile));
    removeRecord(ProjectRecoveryStore::fileRecordPath(recoveryFile));
    removeRecord(ProjectRecoveryStore::quitRecordPath(recoveryFile));
    removeRecord(ProjectRecoveryStore::orderRecordPath(recoveryFile));
    removeRecord(ProjectRecoveryStore::leftRecordPath(recoveryFile));
    removeRecord(savedOverRecordPath(recoveryFile));
}

// A name beside the recovery file that nothing has yet, nor its owner record, nor a write at
// work on it: "<stem>.<n>.orsan-recovery" numbered from 2; a numbered copy's own number is not
// numbered again, so that every copy of the family is found beside the first.
QString freeNumberedCopy(const QString& recoveryFile) {
    QString stem = stemOf(recoveryFile);
    if (copyNumber(recoveryFile) >= 2) {
        stem.truncate(stem.lastIndexOf(QLatin1Char('.')));
    }
    for (int number = 2;; ++number) {
        const QString candidate = stem + QLatin1Char('.') + QString::number(number) + extension;
        if (!fileExists(candidate) &&
            !fileExists(ProjectRecoveryStore::ownerRecordPath(candidate)) &&
            !fileExists(OrsanProjectFile::temporaryPath(candidate))) {
            return candidate;
        }
    }
}

// Every recovery file of the identity in the folder, whichever project file it was written for:
// "<UUID>", "<UUID>-<path digest>", each perhaps numbered, with the extension. Links are no copies.
std::vector<QString> identityFiles(const QUuid& projectID, const QString& folder) {
    const QString identity = uuidText(projectID);
    static const QRegularExpression rest(QStringLiteral("^(-[0-9a-f]{16})?(\\.[0-9]+)?$"));
    std::vector<QString> files;
    const QStringList names = QDir(folder).entryList(
        {identity + QStringLiteral("*") + extension},
        QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive, QDir::Name);
    for (const QString& name : names) {
        const QString file = QDir(folder).filePath(name);
        const QString middle =
            name.mid(identity.size(), name.size() - identity.size() - extension.size());
        if (rest.match(middle).hasMatch() && standsAsCopy(file)) {
            files.push_back(file);
        }
    }
    return files;
}

// The place in the order of a copy of the project written now: the clock's nanoseconds, but
// past every copy of the project there is.
int64_t nextOrder(const QUuid& projectID, const QString& folder) {
    const auto now = std::chrono::system_clock::now().time_since_epoch();
    int64_t order = std::min(
        latestOrder, int64_t{std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()});
    for (const QString& file : identityFiles(projectID, folder)) {
        // Every order read is at most the latest, so that one past it is still a number.
        order = std::max(
            order, std::min(latestOrder,
                            recordedNanoseconds(ProjectRecoveryStore::writtenOrder(file)) + 1));
    }
    return order;
}

// The path a write ended before its owner record took its name meant to record: what the
// record's temporary file beside the copy holds.
std::optional<QByteArray> unplacedOwnerRecord(const QString& recoveryFile) {
    const QFileInfo record(ProjectRecoveryStore::ownerRecordPath(recoveryFile));
    const QStringList names =
        QDir(record.path())
            .entryList({QStringLiteral(".") + record.fileName() + QStringLiteral(".??????")},
                       QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    for (const QString& name : names) {
        const auto bytes =
            RegularFile::read(QDir(record.path()).filePath(name), maximumOwnerRecordBytes);
        if (bytes && !bytes->isEmpty()) {
            return *bytes;
        }
    }
    return std::nullopt;
}

// A copy whose write ended before it took its name (".<name>.orsan-writing" beside the copy it
// was meant for), held by nobody. Written whole, it may hold work no other copy holds: it takes a
// numbered name of its own beside that copy, with the owner record its write was giving it, and
// is offered like any other. Written half, or holding that copy's own work, it holds nothing and
// goes. What cannot be placed is set aside, never lost.
void keepInterruptedCopy(const QString& temporary, const QString& recoveryFile) {
    const std::optional<FileLock> held = FileLock::hold(temporary);
    if (!held) {
        return;
    }
    const QByteArray encoded = QFile::encodeName(temporary);
    const auto work = ProjectFileWork::read(temporary);
    if (!work || work == ProjectFileWork::read(recoveryFile)) {
        ::unlink(encoded.constData());
        return;
    }
    const QString kept = freeNumberedCopy(recoveryFile);
    auto owner = RegularFile::read(ProjectRecoveryStore::ownerRecordPath(recoveryFile),
                                   maximumOwnerRecordBytes);
    const std::optional<QByteArray> ownerPath =
        owner ? std::optional(*owner) : unplacedOwnerRecord(recoveryFile);
    if (ownerPath && !placeRecord(ProjectRecoveryStore::ownerRecordPath(kept), *ownerPath, true)) {
        (void)SetAsideFile::moveAside(temporary, QStringLiteral("kept"));
        return;
    }
    // Which file it was written for, where the copy it was meant for still says so; without it,
    // the project the copy holds decides which moved file it goes to.
    if (owner) {
        if (const auto file =
                RegularFile::read(ProjectRecoveryStore::fileRecordPath(recoveryFile), 256)) {
            (void)placeRecord(ProjectRecoveryStore::fileRecordPath(kept), *file, true);
        }
    }
    if (!NoReplaceRename::rename(temporary, kept)) {
        removeRecord(ProjectRecoveryStore::ownerRecordPath(kept));
        removeRecord(ProjectRecoveryStore::fileRecordPath(kept));
        (void)SetAsideFile::moveAside(temporary, QStringLiteral("kept"));
        return;
    }
    DurableWrite::syncFolder(QFileInfo(kept).absolutePath());
}

// A copy's bytes, complete on disk in a new file of the store's own beside the recovery file it
// is meant for (".<name>.orsan-writing"), and locked from before its first byte, so that no
// other writer takes it for a leftover.
struct StagedCopy {
    QString path;
    // None on a file system that keeps no locks.
    std::optional<FileLock> lock;
};

// None when another write is at work on that name.
std::expected<std::optional<StagedCopy>, Error> stageCopy(const QString& recoveryFile,
                                                          const QByteArray& bytes) {
    const QString temporary = OrsanProjectFile::temporaryPath(recoveryFile);
    const QByteArray encoded = QFile::encodeName(temporary);
    struct stat info {};
    if (::lstat(encoded.constData(), &info) == 0) {
        if (S_ISREG(info.st_mode) && FileLock::isHeld(temporary)) {
            return std::optional<StagedCopy>();
        }
        if (S_ISREG(info.st_mode)) {
            // A leftover of an interrupted write: its work is kept beside, when it has any.
            keepInterruptedCopy(temporary, recoveryFile);
        } else {
            // Anything else put there: the name goes, never a file a link leads to.
            ::unlink(encoded.constData());
        }
    }
    const int descriptor =
        ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (descriptor < 0) {
        if (errno == EEXIST) {
            return std::optional<StagedCopy>();
        }
        return std::unexpected(recoveryFileError(QStringLiteral("create"), temporary, errno));
    }
    StagedCopy staged{temporary, FileLock::hold(temporary)};
    if (const int error = DurableWrite::fillAndClose(descriptor, bytes, true); error != 0) {
        ::unlink(encoded.constData());
        return std::unexpected(recoveryFileError(QStringLiteral("write"), temporary, error));
    }
    return std::optional<StagedCopy>(std::move(staged));
}

// What becomes of a copy whose work the project file holds.
enum class WorkTheFileHolds {
    // The project's own copy: it has nothing to recover, and is deleted with its records.
    goes,
    // Another file's: it stays for that file.
    stays,
};

// The copy of `copies` to offer: the oldest, in the order the copies were written whatever their
// dates (a copy written while an earlier one waited for its answer comes after it), of those that
// no program holds (another program's live copy), the user has not let go of (passedOver), and
// whose work the project file does not hold.
std::optional<QString> oldestPending(std::vector<QString> copies, const QString& projectFile,
                                     const std::vector<QString>& passedOver,
                                     WorkTheFileHolds workTheFileHolds) {
    std::erase_if(copies, [&passedOver](const QString& file) {
        return isHeldElsewhere(file) ||
               std::find(passedOver.begin(), passedOver.end(), file) != passedOver.end();
    });
    if (copies.empty()) {
        return std::nullopt;
    }
    const std::optional<ProjectFileWork> saved = ProjectFileWork::readOnceWritten(projectFile);
    using Age = std::tuple<WrittenOrder, int, QString>;
    std::optional<Age> oldest;
    for (const QString& file : copies) {
        if (holdsSavedWork(file, saved)) {
            if (workTheFileHolds == WorkTheFileHolds::goes) {
                removeWithOwner(file);
            }
            continue;
        }
        const Age age{ProjectRecoveryStore::writtenOrder(file), copyNumber(file), file};
        if (!oldest || age < *oldest) {
            oldest = age;
        }
    }
    if (!oldest) {
        return std::nullopt;
    }
    return std::get<QString>(*oldest);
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

QString ProjectRecoveryStore::fileRecordPath(const QString& recoveryFile) {
    return recoveryFile + QStringLiteral("-file");
}

QString ProjectRecoveryStore::quitRecordPath(const QString& recoveryFile) {
    return recoveryFile + QStringLiteral("-quit");
}

QString ProjectRecoveryStore::orderRecordPath(const QString& recoveryFile) {
    return recoveryFile + QStringLiteral("-order");
}

QString ProjectRecoveryStore::leftRecordPath(const QString& recoveryFile) {
    return recoveryFile + QStringLiteral("-left");
}

ProjectRecoveryStore::WrittenOrder ProjectRecoveryStore::writtenOrder(const QString& recoveryFile) {
    if (const auto record = RegularFile::read(orderRecordPath(recoveryFile), 64)) {
        if (const std::optional<int64_t> order = recordedOrder(*record)) {
            return orderOf(*order);
        }
    }
    return modifiedMoment(recoveryFile).value_or(WrittenOrder{});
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
        removeRecord(quitRecordPath(recoveryFile));
    }
    return lock;
}

QString ProjectRecoveryStore::recoveryFilePath(const QUuid& projectID, const QString& folder,
                                               const std::optional<QString>& projectFile) {
    const QString primary = primaryPath(projectID, folder);
    if (!projectFile || !fileExists(primary)) {
        return primary;
    }
    const auto owned = copiesOf(projectID, folder, projectFile);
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
    const auto bytes = OrsanProjectFile::copyBytes(project, projectFile);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }
    // Only the writer's own copy is replaced. Anything else at the name is somebody's work (a
    // live copy, or one left behind and not yet answered), and a name another write is at work
    // on soon will be: the work goes to a numbered copy beside it.
    std::optional<QString> leftAlone;
    const auto passOver = [&] {
        if (!leftAlone && standsAsCopy(target)) {
            leftAlone = target;
        }
        target = freeNumberedCopy(target);
    };
    bool replacesOwn = false;
    std::optional<StagedCopy> staged;
    while (!staged) {
        replacesOwn = writersLock && writersLock->locks(target);
        if (!replacesOwn && fileExists(target)) {
            passOver();
            continue;
        }
        auto made = stageCopy(target, *bytes);
        if (!made) {
            return std::unexpected(made.error());
        }
        if (!*made) {
            passOver();
            continue;
        }
        staged = *std::move(made);
    }
    for (;;) {
        // The owner record goes first: a recovery file is never without the record of the
        // project it was written for.
        const QString ownerRecord = ownerRecordPath(target);
        const std::optional<QByteArray> identity =
            projectFile ? fileIdentity(*projectFile) : std::nullopt;
        if (projectFile) {
            if (auto recorded =
                    placeRecord(ownerRecord, canonicalProjectPath(*projectFile).toUtf8(), true);
                !recorded) {
                ::unlink(QFile::encodeName(staged->path).constData());
                return std::unexpected(Error{Error::Kind::fileSystem, recorded.error()});
            }
        } else {
            removeRecord(ownerRecord);
        }
        // Which file the path named as the copy was written: a project moved or renamed since
        // is still that file, a duplicate made of it is not. Without the record (a power cut
        // before its bytes reached the disk) the project the copy holds decides, as for a copy of
        // an earlier version.
        if (!identity || !placeRecord(fileRecordPath(target), *identity, /*synced=*/false)) {
            removeRecord(fileRecordPath(target));
        }
        // Gone before the copy changes: a copy the running program wrote never passes for the
        // last one of a quit, even when the program ends before it writes again; nor does it
        // keep the place in the order of the copy it replaces.
        removeRecord(quitRecordPath(target));
        removeRecord(orderRecordPath(target));
        // Nor does the user's leaving of the copy it replaces hold for the work it writes.
        removeRecord(leftRecordPath(target));
        observeWrite(WriteStage::beforeRename, target);
        const bool placed = replacesOwn ? ::rename(QFile::encodeName(staged->path).constData(),
                                                   QFile::encodeName(target).constData()) == 0
                                        : NoReplaceRename::rename(staged->path, target);
        if (placed) {
            break;
        }
        const int error = errno;
        if (!replacesOwn && error == EEXIST) {
            // Another write took the name meanwhile.
            passOver();
            continue;
        }
        ::unlink(QFile::encodeName(staged->path).constData());
        return std::unexpected(recoveryFileError(QStringLiteral("replace"), target, error));
    }
    // After every copy of the project written before it; its name reaches the disk with the
    // copy's. Without the record (a power cut before its bytes did) the copy stands by its date.
    (void)placeRecord(
        orderRecordPath(target),
        QByteArray::number(static_cast<qlonglong>(nextOrder(project.projectID, folder))),
        /*synced=*/false);
    DurableWrite::syncFolder(folder);
    if (occasion == Occasion::atQuit) {
        // Without the record the next launch only says less: that the program did not quit.
        (void)placeRecord(quitRecordPath(target), {}, /*synced=*/false);
    }
    Written result{target, nullptr, leftAlone};
    if (staged->lock) {
        result.lock = std::make_shared<FileLock>(*std::move(staged->lock));
    }
    return result;
}

std::vector<QString> ProjectRecoveryStore::copiesOf(const QUuid& projectID, const QString& folder,
                                                    const std::optional<QString>& projectFile) {
    std::vector<QString> files;
    const QString primary = primaryPath(projectID, folder);
    // Copies written while an offer waited have no counterpart without a project file.
    const std::vector<QString> primaryFamily =
        projectFile ? withNumberedCopies(primary) : std::vector<QString>{primary};
    for (const QString& file : primaryFamily) {
        if (standsAsCopy(file) && belongsTo(file, projectFile)) {
            files.push_back(file);
        }
    }
    if (projectFile) {
        for (const QString& file : withNumberedCopies(copyPath(projectID, folder, *projectFile))) {
            if (standsAsCopy(file) && belongsTo(file, projectFile)) {
                files.push_back(file);
            }
        }
    }
    // A project moved or renamed after its recovery was written finds nothing under its new
    // path. The identity's files are then its own where the path they were written for no longer
    // holds this project (while it does, a copy was opened: they stay that file's) and they were
    // written for this very file: their file record names it. A duplicate of the project made by
    // copying its file is another file: they are never its own (strayCopies). Where the record
    // cannot tell (a copy of an earlier version, which wrote none; a damaged record; a disk that
    // came back at another device number), the project's identity and content do: a copy that
    // holds this project, written for a place that holds it no more, is its own.
    if (files.empty() && projectFile) {
        for (const QString& file : identityFiles(projectID, folder)) {
            const auto owner = ownerOf(file);
            if (!owner || holdsProject(*owner, projectID)) {
                continue;
            }
            const RecordSays record = whatTheRecordSays(file, *projectFile);
            if (record == RecordSays::thisFile ||
                (record == RecordSays::nothing && holdsProject(file, projectID))) {
                files.push_back(file);
            }
        }
    }
    return files;
}

std::vector<QString> ProjectRecoveryStore::strayCopies(const QUuid& projectID,
                                                       const QString& folder,
                                                       const QString& projectFile) {
    const auto own = copiesOf(projectID, folder, projectFile);
    const QString opened = canonicalProjectPath(projectFile);
    std::vector<QString> strays;
    for (const QString& file : identityFiles(projectID, folder)) {
        const auto owner = ownerOf(file);
        if (owner && *owner != opened && !holdsProject(*owner, projectID) &&
            std::find(own.begin(), own.end(), file) == own.end()) {
            strays.push_back(file);
        }
    }
    return strays;
}

std::optional<QString> ProjectRecoveryStore::pendingStray(const QUuid& projectID,
                                                          const QString& folder,
                                                          const QString& projectFile,
                                                          const std::vector<QString>& passedOver) {
    // Its work this file holds already: nothing of it is lost, and it stays for its own file.
    return oldestPending(strayCopies(projectID, folder, projectFile), projectFile, passedOver,
                         WorkTheFileHolds::stays);
}

std::optional<QString> ProjectRecoveryStore::writtenFor(const QString& recoveryFile) {
    return ownerOf(recoveryFile);
}

void ProjectRecoveryStore::discard(const QUuid& projectID, const QString& folder,
                                   const std::optional<QString>& projectFile,
                                   const std::vector<QString>& spared) {
    for (const QString& file : copiesOf(projectID, folder, projectFile)) {
        if (std::find(spared.begin(), spared.end(), file) == spared.end()) {
            removeWithOwner(file);
        }
    }
}

std::optional<QString> ProjectRecoveryStore::neverSavedRecovery(const QString& folder) {
    std::optional<QString> newest;
    std::optional<WrittenOrder> newestOrder;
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
        // The one written last, whatever the files' dates.
        const WrittenOrder order = writtenOrder(file);
        if (!newestOrder || order > *newestOrder) {
            newest = file;
            newestOrder = order;
        }
    }
    return newest;
}

void ProjectRecoveryStore::noteLeftForItsFile(const QString& recoveryFile,
                                              const std::optional<QString>& offeredWith) {
    const QString record = leftRecordPath(recoveryFile);
    QByteArray paths = RegularFile::read(record, maximumOwnerRecordBytes).value_or(QByteArray());
    if (offeredWith) {
        const QByteArray path = canonicalProjectPath(*offeredWith).toUtf8();
        if (!paths.split('\n').contains(path)) {
            paths += path + '\n';
        }
    }
    // Without the record the copy is only offered no more at start-up, as before the answer.
    (void)placeRecord(record, paths, /*synced=*/true);
}

std::optional<QString> ProjectRecoveryStore::unreachableLeftCopy(const QString& folder) {
    // Whether a file of the project that the copy of it was written for or offered with is left
    // where it was, or renamed in the folder of the one it was written for.
    const auto aFileRemains = [](const QString& copy, const QString& owner,
                                 const QByteArray& offeredWith, const QUuid& projectID) {
        if (holdsProject(owner, projectID)) {
            return true;
        }
        for (const QByteArray& path : offeredWith.split('\n')) {
            if (!path.isEmpty() && holdsProject(QString::fromUtf8(path), projectID)) {
                return true;
            }
        }
        const QDir place = QFileInfo(owner).dir();
        const QStringList names = place.entryList(QDir::Files | QDir::Hidden | QDir::System);
        return std::any_of(names.begin(), names.end(), [&](const QString& name) {
            const QString candidate = place.filePath(name);
            return whatTheRecordSays(copy, candidate) == RecordSays::thisFile &&
                   holdsProject(candidate, projectID);
        });
    };
    using Age = std::tuple<WrittenOrder, int, QString>;
    std::optional<Age> oldest;
    const QStringList names =
        QDir(folder).entryList({QStringLiteral("*") + extension},
                               QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    for (const QString& name : names) {
        const QString file = QDir(folder).filePath(name);
        struct stat status {};
        if (::lstat(QFile::encodeName(file).constData(), &status) != 0 ||
            !S_ISREG(status.st_mode)) {
            continue;
        }
        const auto offeredWith = RegularFile::read(leftRecordPath(file), maximumOwnerRecordBytes);
        const auto owner = ownerOf(file);
        if (!offeredWith || !owner || isHeldElsewhere(file)) {
            continue;
        }
        // A copy that does not read is offered all the same: its answer sets it aside, where
        // whatever is left of its work can be rescued by hand.
        std::optional<QUuid> projectID;
        if (const auto bytes = read(file)) {
            if (const auto project = OrsanProject::decode(*bytes, file)) {
                projectID = project->projectID;
            }
        }
        if (projectID && aFileRemains(file, *owner, *offeredWith, *projectID)) {
            continue;
        }
        const Age age{writtenOrder(file), copyNumber(file), file};
        if (!oldest || age < *oldest) {
            oldest = age;
        }
    }
    if (!oldest) {
        return std::nullopt;
    }
    return std::get<QString>(*oldest);
}

void ProjectRecoveryStore::discardFile(const QString& recoveryFile) {
    removeWithOwner(recoveryFile);
}

void ProjectRecoveryStore::discardOwn(const QString& recoveryFile, const FileLock& lock) {
    if (!lock.locks(recoveryFile)) {
        return;
    }
    // The copy first: its records never stand without it for anyone to take for a copy's.
    QFile::remove(recoveryFile);
    removeRecord(ownerRecordPath(recoveryFile));
    removeRecord(fileRecordPath(recoveryFile));
    removeRecord(quitRecordPath(recoveryFile));
    removeRecord(orderRecordPath(recoveryFile));
    removeRecord(leftRecordPath(recoveryFile));
    removeRecord(savedOverRecordPath(recoveryFile));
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
    return oldestPending(copiesOf(projectID, folder, projectFile), projectFile, passedOver,
                         WorkTheFileHolds::goes);
}

std::vector<QString> ProjectRecoveryStore::heldRecoveries(const QUuid& projectID,
                                                          const QString& folder,
                                                          const QString& projectFile) {
    auto owned = copiesOf(projectID, folder, projectFile);
    std::erase_if(owned, [](const QString& file) { return !isHeldElsewhere(file); });
    return owned;
}

std::expected<QByteArray, RegularFile::Error>
ProjectRecoveryStore::read(const QString& recoveryFile) {
    return RegularFile::read(recoveryFile, ProjectFileWork::maximumBytes);
}

void ProjectRecoveryStore::clearLeftovers(const QString& folder) {
    // The copies first: a record's temporary file may say whose one is.
    const QString staging = QStringLiteral(".orsan-writing");
    const QStringList copies =
        QDir(folder).entryList({QStringLiteral(".*") + extension + staging},
                               QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    for (const QString& name : copies) {
        const QString file = QDir(folder).filePath(name);
        struct stat info {};
        if (::lstat(QFile::encodeName(file).constData(), &info) == 0 && S_ISREG(info.st_mode) &&
            !FileLock::isHeld(file)) {
            keepInterruptedCopy(file, QDir(folder).filePath(name.mid(1).chopped(staging.size())));
        }
    }
    static const QRegularExpression temporaryName(QStringLiteral(
        "^\\..+\\.orsan-recovery-(owner|file|quit|order|left|saved-over)\\.[A-Za-z0-9]{6}$"));
    const QStringList names =
        QDir(folder).entryList({QStringLiteral(".*.orsan-recovery-*.??????")},
                               QDir::Files | QDir::Hidden | QDir::System | QDir::CaseSensitive);
    for (const QString& name : names) {
        const QString file = QDir(folder).filePath(name);
        struct stat info {};
        if (!temporaryName.match(name).hasMatch() ||
            ::lstat(QFile::encodeName(file).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        // Held while it goes: none of it is in use, and no writer takes it up meanwhile.
        if (const std::optional<FileLock> unused = FileLock::hold(file)) {
            ::unlink(QFile::encodeName(file).constData());
        }
    }
}

std::expected<std::optional<QString>, QString>
ProjectRecoveryStore::takeCutShortSave(const QString& projectFile, const QString& folder) {
    const auto finalTarget = AtomicFile::finalTarget(projectFile);
    if (!finalTarget) {
        return std::nullopt;
    }
    const std::vector<QString> beside = OrsanProjectFile::contentsBeside(*finalTarget);
    // A save at work holds the file: what lies beside it is that save's to judge.
    if (beside.empty() || FileLock::isHeld(*finalTarget)) {
        return std::nullopt;
    }
    const std::optional<ProjectFileWork> saved = ProjectFileWork::readOnceWritten(*finalTarget);
    const QString firstName = QFileInfo(OrsanProjectFile::temporaryPath(*finalTarget)).fileName();
    std::optional<QString> taken;
    std::optional<QString> failure;
    std::vector<ProjectFileWork> takenWork;
    for (const QString& file : beside) {
        struct stat info {};
        if (::lstat(QFile::encodeName(file).constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
            continue;
        }
        // Held while it is taken: a save that begins meanwhile finds it in use. One another
        // program is at work on is left to it; one this user may not read fails to read. Where
        // the file system keeps no locks, it goes only while it is still the file that was read.
        const auto held = FileLock::waitForFile(file, std::chrono::milliseconds(0));
        if ((!held && held.error() != FileLock::FileRefusal::unavailable) ||
            (held && !held->locks(file))) {
            continue;
        }
        const auto remove = [&, read = info] {
            struct stat now {};
            if (held ? held->locks(file)
                     : ::lstat(QFile::encodeName(file).constData(), &now) == 0 &&
                           now.st_dev == read.st_dev && now.st_ino == read.st_ino) {
                ::unlink(QFile::encodeName(file).constData());
            }
        };
        const auto bytes = RegularFile::read(file, ProjectFileWork::maximumBytes);
        if (!bytes) {
            continue;
        }
        const auto work = ProjectFileWork::of(*bytes);
        if (!work) {
            // Written half. Beside a file that does not read it stays, for whatever can be
            // rescued from it by hand.
            if (saved) {
                remove();
            }
            continue;
        }
        const auto project = OrsanProject::decode(*bytes, projectFile);
        if (!project) {
            // Not a project this program reads (one of a later version): it stays.
            continue;
        }
        // A file the user can open holds that work already: the project file, a copy taken
        // before, or a recovery copy of the project.
        const auto copyHolds = [&] {
            for (const QString& copy : copiesOf(project->projectID, folder, projectFile)) {
                if (ProjectFileWork::read(copy) == work) {
                    return true;
                }
            }
            return false;
        };
        if (work == saved || std::ranges::find(takenWork, *work) != takenWork.end() ||
            copyHolds()) {
            remove();
            continue;
        }
        const auto written = write(*project, folder, projectFile);
        if (!written) {
            // It stays beside the project file until a copy can be written.
            failure = written.error().description;
            continue;
        }
        // Nobody's live copy: left, as a crash leaves one, for the offer.
        if (written->lock) {
            written->lock->release();
        }
        remove();
        takenWork.push_back(*work);
        // What a save cut short left under a save's own name is the latest work; what was kept
        // aside was set aside by a later save.
        const bool keptAside =
            QFileInfo(file).fileName().mid(firstName.size()).contains(QStringLiteral(".kept"));
        if (!taken && !keptAside) {
            taken = written->path;
        }
    }
    if (!taken && failure) {
        return std::unexpected(*failure);
    }
    return taken;
}

std::optional<QString>
ProjectRecoveryStore::lastWrittenCopyFor(const QString& projectFile, const QString& folder,
                                         const std::optional<QUuid>& projectID) {
    std::vector<QString> candidates;
    if (projectID) {
        candidates = copiesOf(*projectID, folder, projectFile);
    } else {
        const QString owner = canonicalProjectPath(projectFile);
        const QStringList names = QDir(folder).entryList(
            {QStringLiteral("*") + extension}, QDir::Files | QDir::Hidden | QDir::CaseSensitive);
        for (const QString& name : names) {
            const QString file = QDir(folder).filePath(name);
            if (standsAsCopy(file) && ownerOf(file) == owner) {
                candidates.push_back(file);
            }
        }
    }
    using Order = std::tuple<WrittenOrder, int>;
    std::optional<std::pair<Order, QString>> last;
    for (const QString& file : candidates) {
        if (isHeldElsewhere(file)) {
            continue;
        }
        const Order order{writtenOrder(file), copyNumber(file)};
        if (!last || order > last->first) {
            last = std::pair(order, file);
        }
    }
    if (!last) {
        return std::nullopt;
    }
    return last->second;
}
