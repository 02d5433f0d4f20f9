#pragma once

#include "Platform/FileLock.h"

#include <QByteArray>
#include <QString>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <sys/types.h>

// Whole-file writes that readers never see half done: the bytes go to a temporary file beside
// the target, reach the disk (fsync), and the temporary file is renamed over the target; the
// folder is synced too so that the rename lasts. A target that is a symbolic link stays one:
// the file it leads to is replaced, in that file's folder. The new file is made what the old one
// was: its permissions, owner and group, its access list and its user's extended attributes
// ("user.*"). Where that cannot be (a file with more names than one, or an owner, group or
// access list this user cannot give), a write may ask for the file to be written in place, its
// complete new content first put beside it, so that a crash mid-write still leaves one whole.
// Content whose format lets white space follow it (JSON) is written in place over the whole old
// length and only then cut to its own, so that a write ended between its steps leaves the new
// content and white space; one ended within its write into the file (a process killed there, a
// power cut) may leave any mix of old and new, which the complete copy beside it leads back from.
//
// Writers of one file that hold it (holdTarget) write one at a time, whoever they are and
// whichever way they write: the hold is a lock on the file itself, which dies with its process,
// and a new file that takes the target's name is locked by its writer before it has the name.
// Readers that wait for writers (FileLock::waitToRead) never see a write in place half done.
class AtomicFile {
public:
    // The step that failed and the system's reason (errno).
    struct Failure {
        enum class Step {
            // The target is a symbolic link that leads to no file (or round in a circle).
            followingLink,
            creatingTemporaryFile,
            // The file replaced has a group whose members may do what others may not, and the
            // writer cannot give that group to the new file (it is no member of it).
            keepingGroup,
            writing,
            flushing,
            closing,
            renaming,
            // Written in place: the target could not be opened for writing, or has no room for
            // the new content; it is as it was.
            replacingInPlace,
            // Written in place: the target was being written and may be incomplete; the complete
            // new content stays in the temporary file.
            writingInPlace,
            // Another write held the target for the whole wait (holdTarget); nothing was written.
            waitingForWriter,
            // The temporary file this write made is no longer at its name (a program that takes
            // no turns removed or replaced it): nothing was renamed, and whatever stands at that
            // name is left as it is.
            losingTemporaryFile,
            // Written in place: another program that takes no turns replaced the target or wrote
            // into it meanwhile, so that it does not hold this write's content; the complete new
            // content stays in the temporary file.
            writtenOverMeanwhile,
        };
        Step step = Step::creatingTemporaryFile;
        int error = 0;

        bool operator==(const Failure&) const = default;
    };

    // How long a write waits for another write of the same file to end, and a reader for a write
    // to end before it reads: far longer than a save of the largest project takes, short enough
    // that a writer stuck for good (a stopped process) is reported while the user waits.
    static constexpr std::chrono::milliseconds writerPatience{5000};

    // A writer's hold on its target (holdTarget), kept by the staged write until it has ended.
    struct TargetHold {
        // The lock on the file at the target. None where no file stood there (a new file takes
        // the name only while nothing else has it), or where it cannot be locked (a file system
        // without locks, a file this user may write but not read).
        std::optional<FileLock> lock;
        // Whether a file stood at the target when it was held.
        bool targetExisted = false;
    };

    // A complete temporary file on disk, waiting to replace its target. Dropped without
    // commit(), it is removed and the target stays as it was.
    class Staged {
    public:
        Staged(Staged&& other) noexcept;
        Staged& operator=(Staged&&) = delete;
        ~Staged();

        // Renames the temporary file onto the target, whether or not the target exists, and
        // syncs the folder; or, for a file to be written in place, writes the content into it,
        // syncs it and removes the temporary file. The temporary file is gone afterwards, unless
        // a write in place stopped half way or was written over (writingInPlace,
        // writtenOverMeanwhile): it then holds the only complete copy of the new content. A write
        // that holds its target lets go of it at the end; where no file stood at the target when
        // it was held and one has come meanwhile, nothing is replaced (renaming, EEXIST). Only
        // the file this write made is renamed: where another stands at its name, nothing is
        // (losingTemporaryFile). A write in place that ends with the target holding anything but
        // its content, whole, says so (writtenOverMeanwhile).
        std::expected<void, Failure> commit();

        // The target is written in place rather than replaced.
        bool writesInPlace() const { return m_inPlace.has_value(); }

    private:
        friend class AtomicFile;
        // What a write in place needs: the content, what may follow it, and which file was
        // judged, so that no other file that has come to stand at the path meanwhile is written.
        struct InPlace {
            QByteArray bytes;
            std::optional<char> meaninglessTail;
            dev_t device = 0;
            ino_t inode = 0;
        };
        Staged(QString target, QString temporaryPath);
        std::expected<void, Failure> commitInPlace();
        // Whether the file at the temporary name is the one this write made.
        bool temporaryIsOwn() const;

        QString m_target;
        QString m_temporaryPath;
        // The file this write made at the temporary name.
        dev_t m_device = 0;
        ino_t m_inode = 0;
        bool m_isPending = true;
        std::optional<InPlace> m_inPlace;
        // Held on the temporary file while it lives, so that nobody takes it for the leftover of
        // a write that ended; none on a file system that keeps no locks. Renamed onto the
        // target, the file keeps it until the write ends: the hold passes to the new file.
        std::optional<FileLock> m_lock;
        // The writer's hold on the target, when it took one.
        std::optional<TargetHold> m_hold;
    };

    // The moments a staged write passes, in order, each once the step it names is done. A test
    // stops the program at one of them, as a crash would; none is reported otherwise.
    enum class Moment {
        // Another write holds the target: this one waits for it to end. Passed only then, once.
        awaitingWriter,
        // The target is held (holdTarget): no other write that holds it begins until this one
        // ends. Passed only by writes that hold their target.
        targetHeld,
        // The temporary file has its name and nothing in it.
        temporaryCreated,
        // Its bytes are written, not yet on the disk.
        temporaryWritten,
        // Complete on the disk and closed.
        temporaryOnDisk,
        // Renamed over the target; the folder not yet synced.
        renamed,
        // Written in place: room for the new content is reserved, the target not yet touched.
        roomReserved,
        // Written in place: the new content is written over the target, not yet on the disk.
        targetWritten,
        // Written in place: the new content is on the disk, the target not yet cut to its length.
        targetSynced,
        // Written in place: the target is cut to the new content's length.
        targetCut,
        // Written in place: the target is on the disk and closed, the temporary file not yet
        // removed.
        targetOnDisk,
    };
    // The moment's name, as tests name it.
    static const char* momentName(Moment moment);
    // Called at each moment of every staged write with the write's target, while set.
    using MomentObserver = std::function<void(Moment moment, const QString& target)>;
    static void setMomentObserver(MomentObserver observer);

    // What a replacement does where a new file cannot be all the old one was: the file has more
    // names than one (hard links), or an owner, group or access list this user cannot give.
    enum class WhereNotRemade {
        // The new file replaces it all the same, with what could be given, except that where
        // the group decides who may do what and cannot be kept, nothing is written
        // (keepingGroup). For the program's own files: a link made to one of them must never
        // lead its writes into another file.
        replace,
        // The target is written in place (commit()), keeping its names, owners, access list and
        // attributes; meanwhile the temporary file, readable by this user alone, holds the
        // complete new content.
        writeInPlace,
    };

    // What a write through a link that leads to no file does.
    enum class LinkToNothing {
        // Fails (followingLink), so that nothing is written in the link's place.
        refuse,
        // Makes the file the link names (a dotfiles link whose file is not there yet).
        makeTheNamedFile,
    };

    // The file a write to path replaces: path itself, or, when path is a symbolic link, the
    // file its links lead to, read as the system reads them (a relative link against the folder
    // it really lies in, whatever links led there). A link that leads nowhere fails
    // (followingLink) or gives the path the last link names, as asked; links in a circle always
    // fail.
    static std::expected<QString, Failure>
    finalTarget(const QString& path, LinkToNothing linkToNothing = LinkToNothing::refuse);

    // Writes under a fresh hidden name beside the target (the final target of a link), made as
    // the file it replaces was, as far as the system lets this user (WhereNotRemade::replace; a
    // file made new is readable by the owner alone), and renames it over the target. Readers of
    // these files (settings, presets) never see one half written. Creates missing parent folders.
    // The error text names the step that failed and the system's reason.
    static std::expected<void, QString> write(const QString& path, const QByteArray& bytes);

    // Holds the final target for one write, waiting at most patience for another write that
    // holds it to end (waitingForWriter when it does not). The lock is taken on the file that
    // stands at the target once it is had: a file that a rename put there meanwhile is held in
    // its turn.
    static std::expected<TargetHold, Failure> holdTarget(const QString& target,
                                                         std::chrono::milliseconds patience);

    // Writes the bytes into temporaryPath, which must lie in the target's folder (the target
    // being a final target, no link) and have no file (creatingTemporaryFile, EEXIST, when it
    // has: the caller decides what a file there is); the file is made as what the target is when
    // the target is a regular file, so that replacing it does not change who may read or write
    // it; where it cannot be, as whereNotRemade says. The file is locked (FileLock) while it is
    // staged. Creates no folders. meaninglessTail is a byte the content's format lets follow it
    // without changing what it says (white space after JSON): a write in place over a longer
    // file fills the old length with it before the file is cut to the new. hold, taken by
    // holdTarget, is kept until the staged write ends.
    static std::expected<Staged, Failure>
    stage(const QString& target, const QString& temporaryPath, const QByteArray& bytes,
          WhereNotRemade whereNotRemade = WhereNotRemade::replace,
          std::optional<char> meaninglessTail = std::nullopt,
          std::optional<TargetHold> hold = std::nullopt);
};
