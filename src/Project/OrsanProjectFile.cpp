#include "Project/OrsanProjectFile.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileLock.h"
#include "Platform/RegularFile.h"
#include "Platform/SetAsideFile.h"
#include "Platform/SystemErrorText.h"
#include "Project/JSONResidue.h"
#include "Project/MediaPathResolution.h"
#include "Project/OrsanProjectCoding.h"
#include "Project/ProjectFileWork.h"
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

// What follows the file's path in the English text of a read-only file.
const QString kReadOnlySuffix = QStringLiteral(" is read-only");

Error fileSystemError(const QString& what, const QString& path, int error) {
    return Error{
        Error::Kind::fileSystem,
        QStringLiteral("Cannot %1 %2: %3").arg(what, path, SystemErrorText::english(error))};
}

// The project file's words for the step that failed: the temporary file could not be made or
// filled, or it could not replace the target.
Error stagingError(const AtomicFile::Failure& failure, const QString& temporary,
                   const QString& target) {
    using Step = AtomicFile::Failure::Step;
    switch (failure.step) {
    case Step::followingLink:
        return Error{Error::Kind::fileSystem,
                     QStringLiteral("Cannot save through the link %1 to %2: %3")
                         .arg(target, QFileInfo(target).symLinkTarget(),
                              SystemErrorText::english(failure.error))};
    case Step::creatingTemporaryFile:
        return fileSystemError(QStringLiteral("create"), temporary, failure.error);
    case Step::keepingGroup:
        return fileSystemError(QStringLiteral("keep the group of"), target, failure.error);
    case Step::writing:
    case Step::flushing:
    case Step::closing:
        return fileSystemError(QStringLiteral("write"), temporary, failure.error);
    case Step::renaming:
    case Step::replacingInPlace:
        return fileSystemError(QStringLiteral("replace"), target, failure.error);
    case Step::writingInPlace:
        return Error{Error::Kind::fileSystem,
                     QStringLiteral("Cannot write %1: %2; the whole new project is kept in %3")
                         .arg(target, SystemErrorText::english(failure.error), temporary)};
    }
    return fileSystemError(QStringLiteral("write"), temporary, failure.error);
}

// A regular file this user may not write, as the system judges it for this user (owner, group
// and other bits, access lists); or one its owner may not write, judged by its mode, since the
// superuser may write anything.
bool isReadOnly(const QString& path) {
    const QByteArray encoded = QFile::encodeName(path);
    struct stat info {};
    if (::stat(encoded.constData(), &info) != 0 || !S_ISREG(info.st_mode)) {
        return false;
    }
    return (info.st_mode & S_IWUSR) == 0 ||
           (::faccessat(AT_FDCWD, encoded.constData(), W_OK, AT_EACCESS) != 0 && errno == EACCES);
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
    case Kind::readOnly:
        return QStringLiteral("Файл проекта %1 доступен только для чтения")
            .arg(description.chopped(kReadOnlySuffix.size()));
    }
    return description;
}

OrsanProjectFile::Leftover OrsanProjectFile::leftoverBeside(const QString& finalTarget) {
    const QString leftover = temporaryPath(finalTarget);
    struct stat info {};
    if (::lstat(QFile::encodeName(leftover).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        FileLock::isHeld(leftover)) {
        return Leftover::none;
    }
    const auto bytes = RegularFile::read(leftover, ProjectFileWork::maximumBytes);
    if (!bytes) {
        return bytes.error() == RegularFile::Error::missing ? Leftover::none
                                                            : Leftover::workOfItsOwn;
    }
    const auto work = ProjectFileWork::of(*bytes);
    return work && work != ProjectFileWork::read(finalTarget) ? Leftover::workOfItsOwn
                                                              : Leftover::nothingNew;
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
    OrsanProject written = project;
    written.modifiedAt = QDateTime::currentDateTimeUtc();
    written.session.timeline = withRecomputedPaths(written.session.timeline, target);

    const auto bytes = encode(written, log);
    if (!bytes) {
        return std::unexpected(bytes.error());
    }

    // A project reached through a link stays reached through it: the linked file is written.
    const auto finalTarget = AtomicFile::finalTarget(target);
    if (!finalTarget) {
        return std::unexpected(stagingError(finalTarget.error(), QString(), target));
    }
    // A rename asks only the folder's permission: without this, a file the user made read-only,
    // or another user's file in a folder others may write, would be replaced without a word.
    if (isReadOnly(*finalTarget)) {
        return std::unexpected(Error{Error::Kind::readOnly, target + kReadOnlySuffix});
    }
    const QString temporary = temporaryPath(*finalTarget);
    // The temporary path is this write's: a save cut short there goes only when it holds nothing
    // the file lacks; any other is kept aside, never lost.
    if (leftoverBeside(*finalTarget) == Leftover::workOfItsOwn &&
        !SetAsideFile::moveAside(temporary, QStringLiteral("kept"))) {
        return std::unexpected(fileSystemError(QStringLiteral("keep"), temporary, errno));
    }
    // The user's file keeps what it carries (its other names, owner, access list) even where a
    // new file could not; written in place, it is never its new JSON followed by its old tail.
    auto staged = AtomicFile::stage(*finalTarget, temporary, *bytes,
                                    AtomicFile::WhereNotRemade::writeInPlace, ' ');
    if (!staged) {
        return std::unexpected(stagingError(staged.error(), temporary, *finalTarget));
    }
    if (beforeRename) {
        if (auto accepted = beforeRename(temporary); !accepted) {
            return std::unexpected(accepted.error());
        }
    }
    if (auto committed = staged->commit(); !committed) {
        return std::unexpected(stagingError(committed.error(), temporary, *finalTarget));
    }
    return written;
}

std::expected<QByteArray, OrsanProjectFile::Error>
OrsanProjectFile::copyBytes(const OrsanProject& project,
                            const std::optional<QString>& relativePathBase) {
    OrsanProject written = project;
    written.modifiedAt = QDateTime::currentDateTimeUtc();
    written.session.timeline = withRecomputedPaths(written.session.timeline, relativePathBase);
    return encode(written);
}
