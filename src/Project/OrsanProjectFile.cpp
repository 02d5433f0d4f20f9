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

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <fcntl.h>
#include <sys/stat.h>
#include <tuple>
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
    case Step::waitingForWriter:
        return Error{
            Error::Kind::inUse,
            QStringLiteral("Cannot save %1: another save of it has not ended").arg(target)};
    case Step::losingTemporaryFile:
        return Error{Error::Kind::fileSystem,
                     QStringLiteral("Cannot save %1: another program removed or replaced the new "
                                    "project beside it (%2)")
                         .arg(target, temporary)};
    case Step::writtenOverMeanwhile:
        return Error{Error::Kind::fileSystem,
                     QStringLiteral("Cannot save %1: another program wrote it at the same time; "
                                    "the whole new project is kept in %2")
                         .arg(target, temporary)};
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

// Whether this user may open the file for reading; a failure for any other reason says nothing.
bool mayRead(const QString& path) {
    const int descriptor =
        ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOFOLLOW | O_CLOEXEC);
    if (descriptor < 0) {
        return errno != EACCES;
    }
    ::close(descriptor);
    return true;
}

// Whether a file beside the project other than `except` holds the work: the file itself, or a
// complete copy beside it.
bool heldElsewhere(const ProjectFileWork& work, const QString& finalTarget, const QString& except) {
    if (ProjectFileWork::read(finalTarget) == work) {
        return true;
    }
    for (const QString& beside : OrsanProjectFile::contentsBeside(finalTarget)) {
        if (beside != except && ProjectFileWork::read(beside) == work) {
            return true;
        }
    }
    return false;
}

// The first name beside the file where this save's content may go: one with nothing, or, where
// the file stands (held by this save, so that no other save is at work beside it), one a save
// ended before it left there, which goes, its work kept aside when nothing else beside the file
// holds it. A name another program holds (a copy being taken) is passed over; a copy this user
// may not read is kept aside whole. A save of a new file, which has no file to hold, takes only a
// free name. Where the file system keeps no locks, what lies beside is judged as it stands.
//
// The first name is judged so too, but never taken: earlier versions save through it without
// taking turns, clearing whatever is there and renaming whatever they find there at the end.
std::expected<QString, Error> nameForThisSave(const QString& finalTarget, bool newFile) {
    constexpr int kMostNames = 64;
    for (int number = 1; number <= kMostNames; ++number) {
        const QString candidate = OrsanProjectFile::temporaryPath(finalTarget, number);
        const QByteArray encoded = QFile::encodeName(candidate);
        const bool takes = number >= OrsanProjectFile::firstOwnNumber;
        struct stat info {};
        if (::lstat(encoded.constData(), &info) != 0) {
            if (errno == ENOENT && takes) {
                return candidate;
            }
            continue;
        }
        if (newFile) {
            continue;
        }
        if (!S_ISREG(info.st_mode)) {
            // Anything else put at the program's own name goes, never a file a link leads to.
            if (::unlink(encoded.constData()) == 0 && takes) {
                return candidate;
            }
            continue;
        }
        const auto leftover = FileLock::waitForFile(candidate, std::chrono::milliseconds(0));
        if (!leftover && leftover.error() != FileLock::FileRefusal::unavailable) {
            continue;
        }
        if (!leftover && !mayRead(candidate)) {
            // Another user's copy, which no save of the file is writing now: kept aside whole,
            // for that user to take.
            if (!SetAsideFile::moveAside(candidate, QStringLiteral("kept"))) {
                if (!takes) {
                    continue;
                }
                return std::unexpected(fileSystemError(QStringLiteral("keep"), candidate, errno));
            }
            if (takes) {
                return candidate;
            }
            continue;
        }
        if (leftover && !leftover->locks(candidate)) {
            continue;
        }
        const auto work = ProjectFileWork::read(candidate);
        if (work && !heldElsewhere(*work, finalTarget, candidate)) {
            if (!SetAsideFile::moveAside(candidate, QStringLiteral("kept"))) {
                if (!takes) {
                    continue;
                }
                return std::unexpected(fileSystemError(QStringLiteral("keep"), candidate, errno));
            }
        } else if (::unlink(encoded.constData()) != 0 && errno != ENOENT) {
            continue;
        }
        if (takes) {
            return candidate;
        }
    }
    return std::unexpected(fileSystemError(QStringLiteral("create"),
                                           OrsanProjectFile::stagingPath(finalTarget), EEXIST));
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
    case Kind::inUse:
        return QStringLiteral("Файл проекта не удалось сохранить: другое сохранение этого файла "
                              "ещё не закончилось. ") +
               description;
    }
    return description;
}

OrsanProjectFile::Leftover OrsanProjectFile::leftoverBeside(const QString& finalTarget,
                                                            const QString& leftover) {
    struct stat info {};
    // A save that holds the file may not have locked its copy yet.
    if (::lstat(QFile::encodeName(leftover).constData(), &info) != 0 || !S_ISREG(info.st_mode) ||
        FileLock::isHeld(leftover) || FileLock::isHeld(finalTarget)) {
        return Leftover::none;
    }
    const auto bytes = RegularFile::read(leftover, ProjectFileWork::maximumBytes);
    if (!bytes) {
        return bytes.error() == RegularFile::Error::missing ? Leftover::none
                                                            : Leftover::workOfItsOwn;
    }
    const auto work = ProjectFileWork::of(*bytes);
    return work && work != ProjectFileWork::readOnceWritten(finalTarget) ? Leftover::workOfItsOwn
                                                                         : Leftover::nothingNew;
}

QString OrsanProjectFile::temporaryPath(const QString& target) {
    const QFileInfo info(target);
    return info.path() + QStringLiteral("/.") + info.fileName() + QStringLiteral(".orsan-writing");
}

QString OrsanProjectFile::stagingPath(const QString& target) {
    return temporaryPath(target, firstOwnNumber);
}

QString OrsanProjectFile::temporaryPath(const QString& target, int number) {
    return number <= 1 ? temporaryPath(target)
                       : temporaryPath(target) + QLatin1Char('-') + QString::number(number);
}

std::vector<QString> OrsanProjectFile::contentsBeside(const QString& finalTarget) {
    const QFileInfo info(finalTarget);
    const QString first = QFileInfo(temporaryPath(finalTarget)).fileName();
    static const QRegularExpression rest(QStringLiteral("^(?:-([0-9]+))?(\\.kept(?:-[0-9]+)?)?$"));
    struct Found {
        bool kept;
        int number;
        QString name;
    };
    std::vector<Found> found;
    QDirIterator names(info.path(), QDir::Files | QDir::Hidden | QDir::System);
    while (names.hasNext()) {
        const QString name = names.nextFileInfo().fileName();
        if (!name.startsWith(first)) {
            continue;
        }
        const auto match = rest.match(QStringView(name).mid(first.size()));
        if (match.hasMatch()) {
            found.push_back(
                {match.hasCaptured(2), match.hasCaptured(1) ? match.captured(1).toInt() : 1, name});
        }
    }
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        return std::tie(a.kept, a.number, a.name) < std::tie(b.kept, b.number, b.name);
    });
    std::vector<QString> paths;
    for (const Found& file : found) {
        paths.push_back(info.path() + QLatin1Char('/') + file.name);
    }
    return paths;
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
                        const BeforeRename& beforeRename, const DiagnosticLog& log,
                        std::chrono::milliseconds patience, const Replacing& replacing) {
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
    // A save that finds its name beside the file taken by another's new file (two saves of a
    // new file, each its own), or finds the file gone meanwhile, begins again in its turn.
    constexpr int kMostTurns = 8;
    for (int turn = 1;; ++turn) {
        // From here until the save has ended, no other save of the file begins: what lies beside
        // it is this save's to judge, and the file changes hands with no one.
        auto hold = AtomicFile::holdTarget(*finalTarget, patience);
        if (!hold) {
            return std::unexpected(stagingError(hold.error(), QString(), *finalTarget));
        }
        // The wait may have let another save replace the file: what it replaces is judged as it
        // stands now, whole.
        if (isReadOnly(*finalTarget)) {
            return std::unexpected(Error{Error::Kind::readOnly, target + kReadOnlySuffix});
        }
        if (replacing) {
            if (auto accepted = replacing(*finalTarget); !accepted) {
                return std::unexpected(accepted.error());
            }
        }
        const bool targetExisted = hold->targetExisted;
        const auto temporary = nameForThisSave(*finalTarget, !targetExisted);
        if (!temporary) {
            return std::unexpected(temporary.error());
        }
        // The user's file keeps what it carries (its other names, owner, access list) even
        // where a new file could not: then it is written in place.
        auto staged =
            AtomicFile::stage(*finalTarget, *temporary, *bytes,
                              AtomicFile::WhereNotRemade::writeInPlace, ' ', *std::move(hold));
        if (!staged) {
            if (staged.error() ==
                    AtomicFile::Failure{AtomicFile::Failure::Step::creatingTemporaryFile, EEXIST} &&
                turn < kMostTurns) {
                continue;
            }
            return std::unexpected(stagingError(staged.error(), *temporary, *finalTarget));
        }
        if (beforeRename) {
            if (auto accepted = beforeRename(*temporary); !accepted) {
                return std::unexpected(accepted.error());
            }
        }
        if (auto committed = staged->commit(); !committed) {
            if (!targetExisted &&
                committed.error() ==
                    AtomicFile::Failure{AtomicFile::Failure::Step::renaming, EEXIST} &&
                turn < kMostTurns) {
                continue;
            }
            return std::unexpected(stagingError(committed.error(), *temporary, *finalTarget));
        }
        return written;
    }
}

std::expected<QByteArray, OrsanProjectFile::Error>
OrsanProjectFile::copyBytes(const OrsanProject& project,
                            const std::optional<QString>& relativePathBase) {
    OrsanProject written = project;
    written.modifiedAt = QDateTime::currentDateTimeUtc();
    written.session.timeline = withRecomputedPaths(written.session.timeline, relativePathBase);
    return encode(written);
}
