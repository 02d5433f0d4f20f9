#include "Project/OrsanProjectFile.h"

#include "Platform/SystemErrorText.h"
#include "Project/JSONResidue.h"
#include "Project/MediaPathResolution.h"
#include "Project/OrsanProjectCoding.h"
#include "Project/ResidueGuard.h"

#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using Error = OrsanProjectFile::Error;

Error fileSystemError(const QString& what, const QString& path, int error) {
    return Error{
        Error::Kind::fileSystem,
        QStringLiteral("Cannot %1 %2: %3").arg(what, path, SystemErrorText::english(error))};
}

void removeQuietly(const QByteArray& path) {
    ::unlink(path.constData());
}

// The whole buffer, retrying short writes and interruptions.
bool writeAll(int descriptor, const QByteArray& bytes) {
    const char* data = bytes.constData();
    size_t left = static_cast<size_t>(bytes.size());
    while (left > 0) {
        const ssize_t written = ::write(descriptor, data, left);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        left -= static_cast<size_t>(written);
    }
    return true;
}

// The complete file on disk at path, created afresh; the target's permissions when it has
// any, so that saving does not change who may read the project.
std::expected<void, Error> writeTemporaryFile(const QString& path, const QByteArray& target,
                                              const QByteArray& bytes) {
    const QByteArray encoded = QFile::encodeName(path);
    const int descriptor =
        ::open(encoded.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (descriptor < 0) {
        return std::unexpected(fileSystemError(QStringLiteral("create"), path, errno));
    }
    struct stat targetInfo {};
    if (::stat(target.constData(), &targetInfo) == 0 && S_ISREG(targetInfo.st_mode)) {
        ::fchmod(descriptor, targetInfo.st_mode & 07777);
    }
    if (!writeAll(descriptor, bytes) || ::fsync(descriptor) != 0) {
        const int error = errno;
        ::close(descriptor);
        removeQuietly(encoded);
        return std::unexpected(fileSystemError(QStringLiteral("write"), path, error));
    }
    if (::close(descriptor) != 0) {
        const int error = errno;
        removeQuietly(encoded);
        return std::unexpected(fileSystemError(QStringLiteral("write"), path, error));
    }
    return {};
}

// Makes a finished rename last across a power cut; a failure here changes nothing the user
// could act on, so it is not reported.
void syncFolder(const QString& folder) {
    const int descriptor =
        ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (descriptor >= 0) {
        ::fsync(descriptor);
        ::close(descriptor);
    }
}

} // namespace

QString OrsanProjectFile::Error::message(AppLanguage language) const {
    if (language != AppLanguage::russian) {
        return description;
    }
    switch (kind) {
    case Kind::encoding:
        return QStringLiteral("Проект не удалось записать в формате JSON: ") + description;
    case Kind::fileSystem:
        return QStringLiteral("Файл проекта не удалось записать: ") + description;
    case Kind::callback:
        return description;
    }
    return description;
}

QString OrsanProjectFile::temporaryPath(const QString& target) {
    const QFileInfo info(target);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".orsan-writing");
}

VideoTimeline OrsanProjectFile::withRecomputedPaths(const VideoTimeline& timeline,
                                                    const std::optional<QString>& projectFile) {
    VideoTimeline result = timeline;
    for (PictureSlot& slot : result.items) {
        for (PictureVersion& version : slot.versions) {
            if (!version.mediaInfo) {
                continue;
            }
            const QString& url = version.mediaInfo->url;
            version.lastKnownPath = url;
            if (projectFile) {
                version.relativePath = MediaPathResolution::relativePath(*projectFile, url);
            }
            const double seconds = version.mediaInfo->duration.seconds();
            version.storedDurationSeconds =
                std::isfinite(seconds) ? std::optional<double>(seconds) : std::nullopt;
        }
    }
    return result;
}

std::expected<QByteArray, OrsanProjectFile::Error>
OrsanProjectFile::encode(OrsanProject& project, const DiagnosticLog& log) {
    auto understood = project.understoodTree();
    if (!understood) {
        return std::unexpected(
            Error{Error::Kind::encoding, QString::fromUtf8(understood.error().what())});
    }
    if (const std::vector<QString> dropped = ResidueGuard::trim(project.residue, *understood);
        !dropped.empty() && log) {
        QStringList keys;
        for (const QString& key : dropped) {
            keys.append(key);
        }
        log(QStringLiteral("project residue dropped keys=") + keys.join(u','));
    }
    auto bytes = OrsanProjectCoding::fileBytes(
        JSONResidue::merging(project.residue, *std::move(understood)));
    if (!bytes) {
        return std::unexpected(
            Error{Error::Kind::encoding, QString::fromUtf8(bytes.error().what())});
    }
    return *std::move(bytes);
}

std::expected<OrsanProject, OrsanProjectFile::Error>
OrsanProjectFile::write(const OrsanProject& project, const QString& target,
                        const BeforeRename& beforeRename, const DiagnosticLog& log) {
    return write(project, target, std::optional<QString>(target), beforeRename, log);
}

std::expected<OrsanProject, OrsanProjectFile::Error>
OrsanProjectFile::write(const OrsanProject& project, const QString& target,
                        const std::optional<QString>& relativePathBase,
                        const BeforeRename& beforeRename, const DiagnosticLog& log) {
    OrsanProject written = project;
    written.modifiedAt = QDateTime::currentDateTimeUtc();
    written.session.timeline = withRecomputedPaths(written.session.timeline, relativePathBase);

    const auto bytes = encode(written, log);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }

    const QString temporary = temporaryPath(target);
    const QByteArray encodedTemporary = QFile::encodeName(temporary);
    const QByteArray encodedTarget = QFile::encodeName(target);
    // A leftover of a write that was cut short must not block this one.
    removeQuietly(encodedTemporary);
    if (auto written = writeTemporaryFile(temporary, encodedTarget, *bytes); !written) {
        return std::unexpected(written.error());
    }
    if (beforeRename) {
        if (auto accepted = beforeRename(temporary); !accepted) {
            removeQuietly(encodedTemporary);
            return std::unexpected(accepted.error());
        }
    }
    // One step whether or not the target exists: readers see the old file or the new one.
    if (::rename(encodedTemporary.constData(), encodedTarget.constData()) != 0) {
        const int error = errno;
        removeQuietly(encodedTemporary);
        return std::unexpected(fileSystemError(QStringLiteral("replace"), target, error));
    }
    syncFolder(QFileInfo(target).path());
    return written;
}
