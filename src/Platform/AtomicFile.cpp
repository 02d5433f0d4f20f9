#include "Platform/AtomicFile.h"

#include "Platform/DurableWrite.h"
#include "Platform/NoReplaceRename.h"
#include "Platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <mutex>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

using Failure = AtomicFile::Failure;
using Step = Failure::Step;
using Moment = AtomicFile::Moment;

std::mutex momentObserverMutex;
AtomicFile::MomentObserver momentObserver;

void observe(Moment moment, const QString& target) {
    AtomicFile::MomentObserver observer;
    {
        const std::lock_guard guard(momentObserverMutex);
        observer = momentObserver;
    }
    if (observer) {
        observer(moment, target);
    }
}

// Writes every byte, retrying short writes and interruptions, brings them to the disk and closes
// the descriptor, whatever the outcome.
std::expected<void, Failure> fill(int descriptor, const QByteArray& bytes, const QString& target) {
    if (const int error = DurableWrite::writeAll(descriptor, bytes); error != 0) {
        ::close(descriptor);
        return std::unexpected(Failure{Step::writing, error});
    }
    observe(Moment::temporaryWritten, target);
    if (::fsync(descriptor) != 0) {
        const int error = errno;
        ::close(descriptor);
        return std::unexpected(Failure{Step::flushing, error});
    }
    if (::close(descriptor) != 0) {
        return std::unexpected(Failure{Step::closing, errno});
    }
    observe(Moment::temporaryOnDisk, target);
    return {};
}

const char* stepText(Step step) {
    switch (step) {
    case Step::followingLink:
        return "following the link";
    case Step::creatingTemporaryFile:
        return "creating the temporary file";
    case Step::keepingGroup:
        return "keeping the file's group";
    case Step::writing:
        return "writing";
    case Step::flushing:
        return "flushing";
    case Step::closing:
        return "closing";
    case Step::renaming:
        return "renaming";
    case Step::replacingInPlace:
        return "replacing in place";
    case Step::writingInPlace:
        return "writing in place";
    case Step::waitingForWriter:
        return "waiting for another write of the file";
    case Step::losingTemporaryFile:
        return "finding the temporary file";
    case Step::writtenOverMeanwhile:
        return "writing in place while another program wrote the file";
    }
    return "writing";
}

// Whether the group of a file with this mode decides anything: its members may do what others
// may not, or may not do what others may.
bool groupDecides(mode_t mode) {
    return ((mode >> 3) & 07) != (mode & 07);
}

// Where the system keeps a file's access list (POSIX ACL) among its extended attributes.
constexpr char kAccessListAttribute[] = "system.posix_acl_access";

struct ExtendedAttribute {
    QByteArray name;
    QByteArray value;
};

// One extended attribute of the file at path; none when the file has none of that name.
std::expected<std::optional<QByteArray>, int> readAttribute(const QByteArray& path,
                                                            const char* name) {
    // The value may grow between asking its size and reading it; a few rounds settle it.
    for (int round = 0; round < 8; ++round) {
        const ssize_t size = ::getxattr(path.constData(), name, nullptr, 0);
        if (size < 0) {
            if (errno == ENODATA || errno == EOPNOTSUPP) {
                return std::nullopt;
            }
            return std::unexpected(errno);
        }
        QByteArray value(static_cast<qsizetype>(size), '\0');
        const ssize_t read = ::getxattr(path.constData(), name, value.data(), value.size());
        if (read >= 0) {
            value.resize(read);
            return value;
        }
        if (errno == ENODATA) {
            return std::nullopt;
        }
        if (errno != ERANGE) {
            return std::unexpected(errno);
        }
    }
    return std::unexpected(ERANGE);
}

// What a new file must carry to be what the file at path is, besides owners and mode: its access
// list and its user's own attributes ("user.*"). Other name spaces are the system's (security
// labels, which the system gives a new file itself) or the superuser's. None when they cannot be
// read.
std::optional<std::vector<ExtendedAttribute>> attributesToCarry(const QByteArray& path) {
    std::vector<ExtendedAttribute> carried;
    const auto accessList = readAttribute(path, kAccessListAttribute);
    if (!accessList) {
        return std::nullopt;
    }
    if (*accessList) {
        carried.push_back({kAccessListAttribute, **accessList});
    }
    QByteArray names;
    for (int round = 0;; ++round) {
        const ssize_t size = ::listxattr(path.constData(), nullptr, 0);
        if (size < 0) {
            if (errno == EOPNOTSUPP) {
                return carried;
            }
            return std::nullopt;
        }
        names.resize(size);
        const ssize_t listed = ::listxattr(path.constData(), names.data(), names.size());
        if (listed >= 0) {
            names.resize(listed);
            break;
        }
        if (errno != ERANGE || round == 8) {
            return std::nullopt;
        }
    }
    for (const QByteArray& name : names.split('\0')) {
        if (!name.startsWith("user.")) {
            continue;
        }
        const auto value = readAttribute(path, name.constData());
        if (!value) {
            return std::nullopt;
        }
        if (*value) {
            carried.push_back({name, **value});
        }
    }
    return carried;
}

// Gives the new file the attributes. An access list the new file took from its folder's default
// list goes when the old file had none, since it would let others in. False when one cannot be
// given or taken away.
bool giveAttributes(int descriptor, const std::vector<ExtendedAttribute>& attributes) {
    // The user's attributes first: the access list may take away the owner's write permission,
    // which setting them asks for.
    bool givesAccessList = false;
    for (const bool accessList : {false, true}) {
        for (const ExtendedAttribute& attribute : attributes) {
            if ((attribute.name == kAccessListAttribute) != accessList) {
                continue;
            }
            if (::fsetxattr(descriptor, attribute.name.constData(), attribute.value.constData(),
                            static_cast<size_t>(attribute.value.size()), 0) != 0) {
                return false;
            }
            givesAccessList = givesAccessList || accessList;
        }
    }
    return givesAccessList || ::fremovexattr(descriptor, kAccessListAttribute) == 0 ||
           errno == ENODATA || errno == EOPNOTSUPP;
}

// Which file a write in place is to write.
struct FileIdentity {
    dev_t device = 0;
    ino_t inode = 0;
};

// The file open at the descriptor; the errno when it cannot be told.
std::expected<FileIdentity, int> identityOf(int descriptor) {
    struct stat info {};
    if (::fstat(descriptor, &info) != 0) {
        return std::unexpected(errno);
    }
    return FileIdentity{info.st_dev, info.st_ino};
}

// A file that replaces another is made what that one was: its permissions, owner and group, its
// access list and its user's attributes, so that a rewrite never changes who may read or write
// it; a file made new keeps the private mode it was created with (the system's rule for new files
// in its folder). A file is made with its writer's own user and group. Only the superuser may give
// it another owner, and the group goes only to a member of it; a file with more names than one
// cannot be replaced under all of them. Where the new file cannot be made what the old one was,
// the target is written in place when the caller allows it (the returned identity says which
// file), the new file meanwhile this user's alone; otherwise it replaces the old one with what
// could be given, but is not written where the group decides who may write and cannot be kept.
// The descriptor is closed on failure.
std::expected<std::optional<FileIdentity>, Failure>
makeAsTarget(int descriptor, const QString& target, AtomicFile::WhereNotRemade whereNotRemade) {
    const QByteArray encoded = QFile::encodeName(target);
    struct stat targetInfo {};
    if (::stat(encoded.constData(), &targetInfo) != 0 || !S_ISREG(targetInfo.st_mode)) {
        return std::nullopt;
    }
    const bool mayWriteInPlace = whereNotRemade == AtomicFile::WhereNotRemade::writeInPlace;
    bool remade = !(mayWriteInPlace && targetInfo.st_nlink > 1);
    struct stat madeInfo {};
    if (remade && ::fstat(descriptor, &madeInfo) == 0 &&
        (madeInfo.st_uid != targetInfo.st_uid || madeInfo.st_gid != targetInfo.st_gid) &&
        ::fchown(descriptor, targetInfo.st_uid, targetInfo.st_gid) != 0) {
        if (mayWriteInPlace) {
            remade = false;
        } else if (::fchown(descriptor, static_cast<uid_t>(-1), targetInfo.st_gid) != 0 &&
                   groupDecides(targetInfo.st_mode)) {
            const int error = errno;
            ::close(descriptor);
            return std::unexpected(Failure{Step::keepingGroup, error});
        }
    }
    if (remade) {
        const auto attributes = attributesToCarry(encoded);
        remade = (attributes && giveAttributes(descriptor, *attributes)) || !mayWriteInPlace;
    }
    if (!remade) {
        // The copy beside the file holds its new content for this user, and for those the file
        // lets read it by its mode alone: the file's group when the copy has that group (a
        // shared folder gives new files its group), and everyone when the file lets everyone,
        // so that they find the complete content should the write be cut short. A file whose
        // access list decides who reads it is copied for this user alone.
        (void)::fremovexattr(descriptor, kAccessListAttribute);
        mode_t mode = 0600;
        struct stat copyInfo {};
        const auto accessList = readAttribute(encoded, kAccessListAttribute);
        if (accessList && !*accessList && ::fstat(descriptor, &copyInfo) == 0) {
            mode |= targetInfo.st_mode & S_IROTH;
            if (copyInfo.st_gid == targetInfo.st_gid) {
                mode |= targetInfo.st_mode & S_IRGRP;
            }
        }
        ::fchmod(descriptor, mode);
        return FileIdentity{targetInfo.st_dev, targetInfo.st_ino};
    }
    // After the change of owners, which clears the set-user and set-group bits, and the access
    // list, whose entries the mode's bits match.
    ::fchmod(descriptor, targetInfo.st_mode & 07777);
    return std::nullopt;
}

// The text a symbolic link holds; an errno when it cannot be read.
std::expected<QByteArray, int> linkText(const QByteArray& link) {
    QByteArray text(PATH_MAX, '\0');
    for (;;) {
        const ssize_t length = ::readlink(link.constData(), text.data(), text.size());
        if (length < 0) {
            return std::unexpected(errno);
        }
        if (length < text.size()) {
            text.resize(length);
            return text;
        }
        text.resize(text.size() * 2);
    }
}

// The path the link at `link` names, read as the system reads it: a relative text from the folder
// the link really lies in (a "..", as the system takes it, leaves that folder, not the path by
// which the link was reached), each folder on the way with its own links followed. The last name
// is kept as it stands, being perhaps a link of its own. Folders that do not exist yet are kept by
// name, for a write to make; a ".." past one, or a link on the way that leads nowhere, the system
// could not follow either (ENOENT).
std::expected<QString, int> linkDestination(const QString& link) {
    const QByteArray encoded = QFile::encodeName(link);
    const auto text = linkText(encoded);
    if (!text) {
        return std::unexpected(text.error());
    }
    if (text->isEmpty()) {
        return std::unexpected(ENOENT);
    }
    QString folder = QStringLiteral("/");
    if (!text->startsWith('/')) {
        std::unique_ptr<char, decltype(&std::free)> real(
            ::realpath(QFile::encodeName(QFileInfo(link).absolutePath()).constData(), nullptr),
            &std::free);
        if (!real) {
            return std::unexpected(errno);
        }
        folder = QFile::decodeName(real.get());
    }
    const auto joined = [](const QString& folder, const QString& name) {
        return folder.endsWith(u'/') ? folder + name : folder + u'/' + name;
    };
    const QStringList names = QFile::decodeName(*text).split(u'/', Qt::SkipEmptyParts);
    for (qsizetype i = 0; i < names.size(); ++i) {
        const QString& name = names[i];
        if (name == QStringLiteral(".")) {
            continue;
        }
        if (name == QStringLiteral("..")) {
            // The folder is real, with no link in it: its parent is the system's "..".
            const qsizetype slash = folder.lastIndexOf(u'/');
            folder = slash <= 0 ? QStringLiteral("/") : folder.left(slash);
            continue;
        }
        const QString step = joined(folder, name);
        if (i + 1 == names.size()) {
            return step;
        }
        std::unique_ptr<char, decltype(&std::free)> real(
            ::realpath(QFile::encodeName(step).constData(), nullptr), &std::free);
        if (real) {
            folder = QFile::decodeName(real.get());
            continue;
        }
        const int error = errno;
        struct stat stepInfo {};
        if (error != ENOENT || ::lstat(QFile::encodeName(step).constData(), &stepInfo) == 0) {
            return std::unexpected(error);
        }
        const QStringList rest = names.mid(i + 1);
        if (rest.contains(QStringLiteral(".."))) {
            return std::unexpected(ENOENT);
        }
        QString named = step;
        for (const QString& restName : rest) {
            if (restName != QStringLiteral(".")) {
                named = joined(named, restName);
            }
        }
        return named;
    }
    return folder;
}

QString failureText(const Failure& failure) {
    return QStringLiteral("%1: %2").arg(QString::fromLatin1(stepText(failure.step)),
                                        SystemErrorText::localized(failure.error));
}

} // namespace

AtomicFile::Staged::Staged(QString target, QString temporaryPath)
    : m_target(std::move(target))
    , m_temporaryPath(std::move(temporaryPath)) {}

AtomicFile::Staged::Staged(Staged&& other) noexcept
    : m_target(std::move(other.m_target))
    , m_temporaryPath(std::move(other.m_temporaryPath))
    , m_device(other.m_device)
    , m_inode(other.m_inode)
    , m_isPending(std::exchange(other.m_isPending, false))
    , m_inPlace(std::move(other.m_inPlace))
    , m_lock(std::move(other.m_lock))
    , m_hold(std::move(other.m_hold)) {}

AtomicFile::Staged::~Staged() {
    // Only the file this write made goes: a program that takes no turns may have put its own at
    // the name.
    if (m_isPending && temporaryIsOwn()) {
        ::unlink(QFile::encodeName(m_temporaryPath).constData());
    }
}

bool AtomicFile::Staged::temporaryIsOwn() const {
    struct stat info {};
    return ::lstat(QFile::encodeName(m_temporaryPath).constData(), &info) == 0 &&
           S_ISREG(info.st_mode) && info.st_dev == m_device && info.st_ino == m_inode;
}

std::expected<void, Failure> AtomicFile::Staged::commit() {
    if (m_inPlace) {
        auto written = commitInPlace();
        if (written) {
            // The file is whole and the copy beside it gone: other writes of it may begin.
            m_hold.reset();
            m_lock.reset();
        }
        return written;
    }
    // A program that takes no turns (an earlier version's save, which clears its temporary name
    // and writes its own there) may have removed this write's file or put another at its name:
    // that one is never renamed, and the write has not been made.
    if (!temporaryIsOwn()) {
        m_isPending = false;
        return std::unexpected(Failure{Step::losingTemporaryFile, ENOENT});
    }
    // A target that had no file when it was held has no lock to keep another writer's new file
    // from taking the name meanwhile: then the name is taken only while free.
    const bool mayReplace = !m_hold || m_hold->targetExisted;
    const bool renamed = mayReplace ? ::rename(QFile::encodeName(m_temporaryPath).constData(),
                                               QFile::encodeName(m_target).constData()) == 0
                                    : NoReplaceRename::rename(m_temporaryPath, m_target);
    if (!renamed) {
        const int error = errno;
        // The destructor removes the temporary file.
        return std::unexpected(Failure{Step::renaming, error});
    }
    m_isPending = false;
    observe(Moment::renamed, m_target);
    // Makes the rename last across a power cut.
    DurableWrite::syncFolder(QFileInfo(m_target).absolutePath());
    // The file at the target is the one this write locked as its temporary file: until here no
    // other write of it began, nor did a reader that waits for writers read it.
    m_hold.reset();
    m_lock.reset();
    return {};
}

// The temporary file holds the complete new content, on the disk, before the target is touched;
// it goes only once the target holds that content whole and on the disk, so that a crash at any
// moment leaves one complete copy. A content that may be followed by white space is written over
// the whole of a longer old file first, then cut to its length: a crash between the two leaves
// the new content and white space. A write ended part way (the kernel ends one early for a
// killed process) leaves the new content's beginning and the old one's end, which only the copy
// beside makes whole again. Readers that wait for writers never see that state: the write holds
// the target throughout (holdTarget).
std::expected<void, Failure> AtomicFile::Staged::commitInPlace() {
    const QByteArray target = QFile::encodeName(m_target);
    // Read back once written where this user may read it too: a program that takes no turns
    // may write the file at the same time.
    bool readsBack = true;
    int descriptor = ::open(target.constData(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (descriptor < 0 && errno == EACCES) {
        readsBack = false;
        descriptor = ::open(target.constData(), O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    }
    if (descriptor < 0) {
        return std::unexpected(Failure{Step::replacingInPlace, errno});
    }
    struct stat info {};
    if (::fstat(descriptor, &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_dev != m_inPlace->device || info.st_ino != m_inPlace->inode) {
        // Another file has come to stand at the path since it was judged.
        ::close(descriptor);
        return std::unexpected(Failure{Step::replacingInPlace, ESTALE});
    }
    // The copy's name lasts before the target changes: after a power cut from here on, the
    // complete content is found beside a file that may be torn.
    DurableWrite::syncFolder(QFileInfo(m_temporaryPath).absolutePath());
    const QByteArray& content = m_inPlace->bytes;
    QByteArray filled;
    if (m_inPlace->meaninglessTail && content.size() < info.st_size) {
        filled = content;
        filled.append(static_cast<qsizetype>(info.st_size) - content.size(),
                      *m_inPlace->meaninglessTail);
    }
    const QByteArray& bytes = filled.isEmpty() ? content : filled;
    // The room first: a disk that filled half way through would leave the file torn.
    if (!bytes.isEmpty()) {
        int reserved = 0;
        do {
            reserved = ::fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, bytes.size());
        } while (reserved != 0 && errno == EINTR);
        if (reserved != 0 && errno != EOPNOTSUPP && errno != ENOSYS) {
            const int error = errno;
            ::close(descriptor);
            return std::unexpected(Failure{Step::replacingInPlace, error});
        }
    }
    observe(Moment::roomReserved, m_target);
    // From here on the target changes: the copy beside it stays until the target is whole.
    m_isPending = false;
    const auto stopped = [descriptor](int error) {
        ::close(descriptor);
        return std::unexpected(Failure{Step::writingInPlace, error});
    };
    off_t offset = 0;
    while (offset < bytes.size()) {
        const ssize_t written = ::pwrite(descriptor, bytes.constData() + offset,
                                         static_cast<size_t>(bytes.size() - offset), offset);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return stopped(errno);
        }
        offset += written;
    }
    observe(Moment::targetWritten, m_target);
    if (::fsync(descriptor) != 0) {
        return stopped(errno);
    }
    observe(Moment::targetSynced, m_target);
    if (::ftruncate(descriptor, content.size()) != 0) {
        return stopped(errno);
    }
    observe(Moment::targetCut, m_target);
    if (::fsync(descriptor) != 0) {
        return stopped(errno);
    }
    // The write is made only where the file at the target's name is the one written, holding
    // this content whole: otherwise a program that takes no turns replaced it or wrote into it
    // meanwhile, and the copy beside keeps the content.
    struct stat now {};
    bool whole = ::lstat(target.constData(), &now) == 0 && now.st_dev == info.st_dev &&
                 now.st_ino == info.st_ino;
    if (whole && readsBack) {
        struct stat written {};
        whole = ::fstat(descriptor, &written) == 0 && written.st_size == content.size();
        QByteArray read(content.size(), '\0');
        off_t at = 0;
        while (whole && at < content.size()) {
            const ssize_t got =
                ::pread(descriptor, read.data() + at, static_cast<size_t>(content.size() - at), at);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            whole = got > 0;
            at += std::max<ssize_t>(got, 0);
        }
        whole = whole && read == content;
    }
    if (!whole) {
        ::close(descriptor);
        return std::unexpected(Failure{Step::writtenOverMeanwhile, ESTALE});
    }
    if (::close(descriptor) != 0) {
        return std::unexpected(Failure{Step::writingInPlace, errno});
    }
    observe(Moment::targetOnDisk, m_target);
    if (temporaryIsOwn()) {
        ::unlink(QFile::encodeName(m_temporaryPath).constData());
    }
    return {};
}

const char* AtomicFile::momentName(Moment moment) {
    switch (moment) {
    case Moment::awaitingWriter:
        return "awaitingWriter";
    case Moment::targetHeld:
        return "targetHeld";
    case Moment::temporaryCreated:
        return "temporaryCreated";
    case Moment::temporaryWritten:
        return "temporaryWritten";
    case Moment::temporaryOnDisk:
        return "temporaryOnDisk";
    case Moment::renamed:
        return "renamed";
    case Moment::roomReserved:
        return "roomReserved";
    case Moment::targetWritten:
        return "targetWritten";
    case Moment::targetSynced:
        return "targetSynced";
    case Moment::targetCut:
        return "targetCut";
    case Moment::targetOnDisk:
        return "targetOnDisk";
    }
    return "unknown";
}

void AtomicFile::setMomentObserver(MomentObserver observer) {
    const std::lock_guard guard(momentObserverMutex);
    momentObserver = std::move(observer);
}

std::expected<QString, Failure> AtomicFile::finalTarget(const QString& path,
                                                        LinkToNothing linkToNothing) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(encoded.constData(), &info) != 0 || !S_ISLNK(info.st_mode)) {
        // A new file, or one that is no link: written where it is named.
        return path;
    }
    // Renaming onto the link would put a file in its place and leave the linked file as it
    // was; as editors do, the file the links lead to is written instead.
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(encoded.constData(), nullptr),
                                                         &std::free);
    if (resolved) {
        return QFile::decodeName(resolved.get());
    }
    const int error = errno;
    if (error != ENOENT || linkToNothing == LinkToNothing::refuse) {
        return std::unexpected(Failure{Step::followingLink, error});
    }
    // The links are followed one by one to the last, whose named file is missing; as many as
    // the system itself follows before it calls them a circle.
    QString link = QFileInfo(path).absoluteFilePath();
    for (int hop = 0; hop < 40; ++hop) {
        const auto next = linkDestination(link);
        if (!next) {
            return std::unexpected(Failure{Step::followingLink, next.error()});
        }
        struct stat nextInfo {};
        if (::lstat(QFile::encodeName(*next).constData(), &nextInfo) != 0) {
            if (errno != ENOENT) {
                return std::unexpected(Failure{Step::followingLink, errno});
            }
            // The named file, in its folder as the system reaches it; a write makes a folder
            // that is missing.
            return *next;
        }
        if (!S_ISLNK(nextInfo.st_mode)) {
            // Something appeared there meanwhile: the system's reading decides.
            return finalTarget(path, LinkToNothing::refuse);
        }
        link = *next;
    }
    return std::unexpected(Failure{Step::followingLink, ELOOP});
}

std::expected<void, QString> AtomicFile::write(const QString& linkOrPath, const QByteArray& bytes) {
    const auto target = finalTarget(linkOrPath);
    if (!target) {
        return std::unexpected(failureText(target.error()));
    }
    const QString& path = *target;
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (!QDir().mkpath(folder)) {
        return std::unexpected(QStringLiteral("cannot create folder ") + folder);
    }
    QByteArray temporaryName =
        QFile::encodeName(folder + QStringLiteral("/.") + info.fileName()) + ".XXXXXX";
    const int descriptor = mkostemp(temporaryName.data(), O_CLOEXEC);
    if (descriptor < 0) {
        return std::unexpected(failureText({Step::creatingTemporaryFile, errno}));
    }
    Staged staged(path, QFile::decodeName(temporaryName));
    if (auto own = identityOf(descriptor); own) {
        staged.m_device = own->device;
        staged.m_inode = own->inode;
    } else {
        ::close(descriptor);
        return std::unexpected(failureText({Step::creatingTemporaryFile, own.error()}));
    }
    observe(Moment::temporaryCreated, path);
    if (auto made = makeAsTarget(descriptor, path, WhereNotRemade::replace); !made) {
        return std::unexpected(failureText(made.error()));
    }
    if (auto filled = fill(descriptor, bytes, path); !filled) {
        return std::unexpected(failureText(filled.error()));
    }
    if (auto committed = staged.commit(); !committed) {
        return std::unexpected(failureText(committed.error()));
    }
    return {};
}

std::expected<AtomicFile::TargetHold, Failure>
AtomicFile::holdTarget(const QString& target, std::chrono::milliseconds patience) {
    const auto deadline = std::chrono::steady_clock::now() + patience;
    bool awaited = false;
    const auto awaiting = [&] {
        if (!std::exchange(awaited, true)) {
            observe(Moment::awaitingWriter, target);
        }
    };
    for (;;) {
        // Rounded up: the wait may end no sooner than the patience promises.
        const auto left = std::max(std::chrono::milliseconds(0),
                                   std::chrono::ceil<std::chrono::milliseconds>(
                                       deadline - std::chrono::steady_clock::now()));
        auto lock = FileLock::waitForFile(target, left, awaiting);
        if (!lock) {
            switch (lock.error()) {
            case FileLock::FileRefusal::held:
                return std::unexpected(Failure{Step::waitingForWriter, EWOULDBLOCK});
            case FileLock::FileRefusal::missing: {
                struct stat info {};
                if (::lstat(QFile::encodeName(target).constData(), &info) == 0) {
                    // No regular file, nor one to write: what commit makes of it decides.
                    observe(Moment::targetHeld, target);
                    return TargetHold{std::nullopt, true};
                }
                observe(Moment::targetHeld, target);
                return TargetHold{std::nullopt, false};
            }
            case FileLock::FileRefusal::unavailable:
                observe(Moment::targetHeld, target);
                return TargetHold{std::nullopt, true};
            }
        }
        // A write that held the file before renamed a new one over it: the file now at the
        // target is the one to hold, which its writer holds until its write has ended.
        if (lock->locks(target)) {
            observe(Moment::targetHeld, target);
            return TargetHold{*std::move(lock), true};
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return std::unexpected(Failure{Step::waitingForWriter, EWOULDBLOCK});
        }
    }
}

std::expected<AtomicFile::Staged, Failure>
AtomicFile::stage(const QString& target, const QString& temporaryPath, const QByteArray& bytes,
                  WhereNotRemade whereNotRemade, std::optional<char> meaninglessTail,
                  std::optional<TargetHold> hold) {
    const QByteArray temporary = QFile::encodeName(temporaryPath);
    const int descriptor =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return std::unexpected(Failure{Step::creatingTemporaryFile, errno});
    }
    Staged staged(target, temporaryPath);
    if (auto own = identityOf(descriptor); own) {
        staged.m_device = own->device;
        staged.m_inode = own->inode;
    } else {
        ::close(descriptor);
        return std::unexpected(Failure{Step::creatingTemporaryFile, own.error()});
    }
    staged.m_lock = FileLock::hold(temporaryPath);
    staged.m_hold = std::move(hold);
    observe(Moment::temporaryCreated, target);
    const auto made = makeAsTarget(descriptor, target, whereNotRemade);
    if (!made) {
        return std::unexpected(made.error());
    }
    if (auto filled = fill(descriptor, bytes, target); !filled) {
        return std::unexpected(filled.error());
    }
    if (*made) {
        staged.m_inPlace = Staged::InPlace{bytes, meaninglessTail, (*made)->device, (*made)->inode};
    }
    return staged;
}
