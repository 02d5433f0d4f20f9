#include "Platform/AtomicFile.h"

#include "Platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstdlib>
#include <fcntl.h>
#include <memory>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace {

using Failure = AtomicFile::Failure;
using Step = Failure::Step;

// Writes every byte, retrying short writes and interruptions, brings them to the disk and closes
// the descriptor, whatever the outcome.
std::expected<void, Failure> fill(int descriptor, const QByteArray& bytes) {
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            const int error = errno;
            ::close(descriptor);
            return std::unexpected(Failure{Step::writing, error});
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    if (::fsync(descriptor) != 0) {
        const int error = errno;
        ::close(descriptor);
        return std::unexpected(Failure{Step::flushing, error});
    }
    if (::close(descriptor) != 0) {
        return std::unexpected(Failure{Step::closing, errno});
    }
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
    }
    return "writing";
}

// Whether the group of a file with this mode decides anything: its members may do what others
// may not, or may not do what others may.
bool groupDecides(mode_t mode) {
    return ((mode >> 3) & 07) != (mode & 07);
}

// A file that replaces another takes its permissions, group and owner, so that a rewrite never
// changes who may read or write it; a file made new keeps the private mode it was created with.
// A file is made with its writer's own user and group. Only the superuser may give it another
// owner, so in a folder others share the saver becomes the owner; the group goes to any member
// of it. Where the group decides who may write and cannot be kept, the file is not written.
std::expected<void, Failure> takeOwnersAndModeOfTarget(int descriptor, const QString& target) {
    struct stat targetInfo {};
    if (::stat(QFile::encodeName(target).constData(), &targetInfo) != 0 ||
        !S_ISREG(targetInfo.st_mode)) {
        return {};
    }
    struct stat madeInfo {};
    if (::fstat(descriptor, &madeInfo) == 0 &&
        (madeInfo.st_uid != targetInfo.st_uid || madeInfo.st_gid != targetInfo.st_gid)) {
        if (::fchown(descriptor, targetInfo.st_uid, targetInfo.st_gid) != 0 &&
            ::fchown(descriptor, static_cast<uid_t>(-1), targetInfo.st_gid) != 0 &&
            groupDecides(targetInfo.st_mode)) {
            const int error = errno;
            ::close(descriptor);
            return std::unexpected(Failure{Step::keepingGroup, error});
        }
    }
    // After the change of owners, which clears the set-user and set-group bits.
    ::fchmod(descriptor, targetInfo.st_mode & 07777);
    return {};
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
    , m_isPending(std::exchange(other.m_isPending, false)) {}

AtomicFile::Staged::~Staged() {
    if (m_isPending) {
        ::unlink(QFile::encodeName(m_temporaryPath).constData());
    }
}

std::expected<void, Failure> AtomicFile::Staged::commit() {
    const QByteArray temporary = QFile::encodeName(m_temporaryPath);
    if (::rename(temporary.constData(), QFile::encodeName(m_target).constData()) != 0) {
        const int error = errno;
        // The destructor removes the temporary file.
        return std::unexpected(Failure{Step::renaming, error});
    }
    m_isPending = false;
    // Makes the rename last across a power cut; a failure here changes nothing the caller could
    // act on, so it is not reported.
    const int folder = ::open(QFile::encodeName(QFileInfo(m_target).absolutePath()).constData(),
                              O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder >= 0) {
        ::fsync(folder);
        ::close(folder);
    }
    return {};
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
        // Absolute, a relative link read against its own folder.
        const QString next = QFileInfo(link).symLinkTarget();
        if (next.isEmpty()) {
            break;
        }
        struct stat nextInfo {};
        if (::lstat(QFile::encodeName(next).constData(), &nextInfo) != 0) {
            if (errno != ENOENT) {
                return std::unexpected(Failure{Step::followingLink, errno});
            }
            // Written in the named file's folder as the system reaches it (its own links
            // followed); a write makes a folder that is missing.
            const QFileInfo named(next);
            const QString folder = QFileInfo(named.absolutePath()).canonicalFilePath();
            return (folder.isEmpty() ? named.absolutePath() : folder) + u'/' + named.fileName();
        }
        if (!S_ISLNK(nextInfo.st_mode)) {
            // Something appeared there meanwhile: the system's reading decides.
            return finalTarget(path, LinkToNothing::refuse);
        }
        link = next;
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
    if (auto kept = takeOwnersAndModeOfTarget(descriptor, path); !kept) {
        return std::unexpected(failureText(kept.error()));
    }
    if (auto filled = fill(descriptor, bytes); !filled) {
        return std::unexpected(failureText(filled.error()));
    }
    if (auto committed = staged.commit(); !committed) {
        return std::unexpected(failureText(committed.error()));
    }
    return {};
}

std::expected<AtomicFile::Staged, Failure>
AtomicFile::stage(const QString& target, const QString& temporaryPath, const QByteArray& bytes) {
    const QByteArray temporary = QFile::encodeName(temporaryPath);
    ::unlink(temporary.constData());
    const int descriptor =
        ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return std::unexpected(Failure{Step::creatingTemporaryFile, errno});
    }
    Staged staged(target, temporaryPath);
    if (auto kept = takeOwnersAndModeOfTarget(descriptor, target); !kept) {
        return std::unexpected(kept.error());
    }
    if (auto filled = fill(descriptor, bytes); !filled) {
        return std::unexpected(filled.error());
    }
    return staged;
}
