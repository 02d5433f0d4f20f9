#pragma once

#include "Platform/FileLock.h"
#include "Platform/RegularFile.h"
#include "Project/OrsanProject.h"
#include "Project/OrsanProjectFile.h"

#include <QDateTime>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <expected>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

// Recovery copies of open projects with unsaved changes: project files named by the
// project's identity, "<UUID>.orsan-recovery", in the folder "Orsan/Recovery" of the
// application-support folder.
//
// Copies of one project file share an identity. So that one copy's opening or saving never
// offers or deletes the unsaved work of another, each recovery file is kept with an owner
// record ("<file>-owner") holding the canonical path of the project file it was written for;
// it is offered and discarded only for that project. When the identity's file already
// belongs to another project file, a copy writes its own "<UUID>-<path digest>.orsan-recovery"
// instead of replacing it. A recovery file without an owner record (written for a project
// that was never saved) belongs to whoever has that identity. When nothing belongs to a
// project file, a recovery file of the identity becomes its own if it was written for this very
// file (its file record, "<file>-file", names the file by device, file number and the moment it
// was made) and the path in its owner record no longer holds that project (the project was moved
// or renamed): it is offered, discarded and written for the project file at its new place. Where
// the file record cannot tell (none, as earlier versions wrote copies; damaged; or naming the file
// on a device number its disk no longer has, with no moment it was made to tell it by), the copy is
// the project file's own when it holds the project. A copy written for another file whose path no
// longer holds the project (a duplicate made by copying the file, or the original moved to another
// disk) is never put into the opened file: it is offered apart from it, and left for its own file
// when the user says so ("<file>-left"); a start offers it once no file of the project is left.
//
// While the user has not answered the offer of a recovery file, the work of the open project
// goes to a copy of its own beside it ("<name>.<n>.orsan-recovery", numbered from 2 under a
// name no file has), so that neither replaces the other; a project with several recovery files
// offers them one after the other, the oldest first.
//
// Each write records its place in the order the copies of the project were written
// ("<file>-order"): the clock's nanoseconds as it writes, but always past every copy of the project
// already written, so that the copy written last is known whatever the clock did or whatever date a
// file was given since.
//
// A recovery file that a running program writes is locked (FileLock) by it for as long as it
// works on it: another instance of the program, started while the first runs, neither offers
// nor deletes it. A program that ends by quitting writes its last copy with a quit record
// ("<file>-quit") beside it, so that the next launch can tell a quit from a crash; any later
// copy written while the program runs goes without it.
//
// A write replaces only the recovery file its writer holds. Any other file at the name it is
// meant for is somebody's work (another program's live copy, or one a program left behind that
// has not been offered and answered yet): it stays as it is, with its records, and the work
// goes to a numbered copy of its own beside it, a name the write takes only while nothing else
// has it.
//
// Whether a copy holds unsaved work is decided by what it holds, never by its date: a copy whose
// work the project file holds too (its JSON says the same, whenever each was written) has nothing
// to recover and is deleted without a question; any other is offered. So a project file dated by
// a file server whose clock runs ahead, or a save that never saw another program's copy, takes no
// copy's work for saved.
//
// The store writes only files it makes itself, in its own folder: a link there is never
// written through. A link named as a recovery file is no recovery file (it is neither offered
// nor deleted, and a write takes another name); one named as a record is set aside
// ("<name>.unreadable") before the record takes its place.
struct ProjectRecoveryStore {
    using Error = OrsanProjectFile::Error;

    // When a copy is written.
    enum class Occasion {
        // By the running program (the autosave tick).
        whileRunning,
        // As the program quits: the last copy, with the quit record beside it.
        atQuit,
    };

    // What a write made: the recovery file, locked by the writer from before the file took
    // its name; the lock goes with the last owner of the pointer.
    struct Written {
        QString path;
        std::shared_ptr<FileLock> lock;
        // The recovery file the write was meant for, left alone because it was not the writer's
        // (another program's live copy, or one left behind); the work went to path, a numbered
        // copy beside it.
        std::optional<QString> leftAlone;
    };

    // Moments inside a write: as it begins (before it looks at the file it is meant for), and
    // once the new copy is complete and locked, just before it takes its name.
    enum class WriteStage { beginning, beforeRename };
    // Called at each stage of every write, with the file the write is meant for, then the one
    // it writes. Lets a test look at the folder as another program would in that moment; none
    // is set otherwise.
    using WriteObserver = std::function<void(WriteStage stage, const QString& recoveryFile)>;
    static void setWriteObserver(WriteObserver observer);

    // ~/.local/share/Orsan/Recovery, or Orsan/Recovery in the temporary folder when there is
    // no data folder. Creates nothing.
    static QString defaultDirectory();

    // "<UUID>.orsan-recovery".
    static QString fileName(const QUuid& projectID);

    // Creates the folder, then writes the project as a project file to the recovery file for
    // its identity and project file (none for a project never saved). The versions' relative
    // paths are computed against the project file's folder.
    // recoveryFile, when given, is the file to write in place of the usual one (the writer's own
    // copy, or the copy its work was recovered from). writersLock, when given, is the writer's
    // lock on its own copy: that file it replaces. Any other file at that name, held or not, is
    // left as it is (Written::leftAlone), and the work goes to a numbered copy beside it.
    static std::expected<Written, Error> write(const OrsanProject& project, const QString& folder,
                                               const std::optional<QString>& projectFile,
                                               Occasion occasion = Occasion::whileRunning,
                                               const std::optional<QString>& recoveryFile = {},
                                               const FileLock* writersLock = nullptr);

    // Deletes the recovery files of the identity that belong to the project file; reports
    // nothing, a missing file included. A file another program holds is left alone, and so
    // are the files in spared.
    static void discard(const QUuid& projectID, const QString& folder,
                        const std::optional<QString>& projectFile,
                        const std::vector<QString>& spared = {});

    // The file's modification time (UTC); none when it cannot be read.
    static std::optional<QDateTime> modificationDate(const QString& path);

    // On opening a saved project, and after each answer to an offer: the oldest recovery file
    // of its identity that belongs to it and holds work the project file does not. Those whose
    // work the file holds are discarded. Files another program (or this one) holds are neither
    // offered nor discarded, nor are those in passedOver (the user let them go already).
    static std::optional<QString> pendingRecovery(const QUuid& projectID, const QString& folder,
                                                  const QString& projectFile,
                                                  const std::vector<QString>& passedOver = {});
    // The recovery files of the project file that a program holds (another one, or another
    // open file of this one): its live work, which pendingRecovery passes over.
    static std::vector<QString> heldRecoveries(const QUuid& projectID, const QString& folder,
                                               const QString& projectFile);
    // The content of a recovery file, read as a regular file only and without ever waiting.
    static std::expected<QByteArray, RegularFile::Error> read(const QString& recoveryFile);

    // At start-up: the recovery file written last of a project that was never saved (one without an
    // owner record), which nothing else would ever offer, since no project file leads to it.
    // Only regular files count, and none that a running program holds.
    static std::optional<QString> neverSavedRecovery(const QString& folder);
    // At start-up: the oldest copy the user left for its own file (offered apart, answered with
    // Leave) of whose project no file is left where the program can tell one: the place it was
    // written for holds the project no more, nor does a file in that place's folder that its file
    // record names (renamed there), nor any file it was offered with. Nothing else would offer
    // it. Only regular files count, and none that a running program holds.
    static std::optional<QString> unreachableLeftCopy(const QString& folder);
    // The user left the recovery file, offered apart from the project file offeredWith (none when
    // no project was open), for its own file: the left record says so, and names that file.
    static void noteLeftForItsFile(const QString& recoveryFile,
                                   const std::optional<QString>& offeredWith);
    // What programs ended in the midst of a write left in the folder, all but what a program is
    // writing now: a copy that had not taken its name yet keeps its work under a numbered name
    // beside the copy it was meant for (with the owner record it was to have), or goes when it
    // holds none; the temporary files of records, which hold a path and no work, go. A write
    // meeting such a copy at the name it writes keeps it so too.
    static void clearLeftovers(const QString& folder);

    // A save of the project file cut short leaves its complete content beside the file
    // (OrsanProjectFile::contentsBeside of the file, links followed: under a save's own name, or
    // kept aside by a later save). Each one whose work no file the user can open holds (the
    // project file, a recovery copy of the project, one taken before) becomes a recovery copy of
    // the project file like any other, offered with them, and goes from beside the project; one
    // whose work such a file holds goes. None is touched while a save holds the file, nor one a
    // program is at work on, nor one written half beside a file that does not read. Gives the
    // copy taken from what a save left under its own name (the first name first): the latest
    // work. None when there is none; the reason when one holds work and could not be taken (it
    // stays, and is taken once a copy can be written).
    static std::expected<std::optional<QString>, QString>
    takeCutShortSave(const QString& projectFile, const QString& folder);
    // The recovery file of the project written last, in the order the program wrote them (never
    // by their dates), that no program holds: the work to open when the project file does not
    // read. projectID is the project the file says it is: its copies that belong to the file.
    // Without one, every copy whose owner record names the file, whichever project it holds.
    static std::optional<QString> lastWrittenCopyFor(const QString& projectFile,
                                                     const QString& folder,
                                                     const std::optional<QUuid>& projectID);
    // Where a copy stands in the order the program wrote the copies of a project: a moment, in
    // seconds and nanoseconds since 1970, later for later copies. A copy's write records it
    // ("<file>-order", the clock's nanoseconds); one without the record (written by an earlier
    // version, or by a write that ended before recording it) stands by its modification time,
    // whatever the date (tmpfs and btrfs keep dates before 1678, further back than a count of
    // nanoseconds in 64 bits reaches), but never past the latest place a record may hold.
    struct WrittenOrder {
        int64_t seconds = 0;
        // 0 … 999 999 999.
        int64_t nanoseconds = 0;
        auto operator<=>(const WrittenOrder&) const = default;
    };
    static WrittenOrder writtenOrder(const QString& recoveryFile);
    // Deletes one recovery file with its owner and quit records; reports nothing. A file
    // another program holds is left alone.
    static void discardFile(const QString& recoveryFile);
    // Deletes the recovery file its holder holds with lock, with its records; nothing when the
    // lock is no longer on the file at that name.
    static void discardOwn(const QString& recoveryFile, const FileLock& lock);

    // Whether the recovery file was last written as the program quit.
    static bool wasWrittenAtQuit(const QString& recoveryFile);
    // The running program takes the recovery file over (its work was recovered from it): the
    // file is locked for it, and no longer says it was written at a quit. None when another
    // program holds it.
    static std::optional<FileLock> takeOver(const QString& recoveryFile);

    // The recovery file a write for this identity and project file goes to.
    static QString recoveryFilePath(const QUuid& projectID, const QString& folder,
                                    const std::optional<QString>& projectFile);
    // The numbered copy a write for the project file goes to when the usual file is not the
    // writer's: beside the usual one, under a name no file has yet.
    static QString waitingCopyPath(const QUuid& projectID, const QString& folder,
                                   const QString& projectFile);
    // The owner record beside a recovery file.
    static QString ownerRecordPath(const QString& recoveryFile);
    // The file record beside a recovery file: which file (device, file number, the moment it was
    // made) the owner record's path named as the copy was written.
    static QString fileRecordPath(const QString& recoveryFile);
    // The quit record beside a recovery file.
    static QString quitRecordPath(const QString& recoveryFile);
    // The order record beside a recovery file.
    static QString orderRecordPath(const QString& recoveryFile);
    // The left record beside a recovery file: the user left it for its own file, offered apart
    // from the project files it names, one path a line.
    static QString leftRecordPath(const QString& recoveryFile);

    // The recovery files of the identity that belong to the project file (none for a project
    // never saved), held or not.
    static std::vector<QString> copiesOf(const QUuid& projectID, const QString& folder,
                                         const std::optional<QString>& projectFile);
    // The recovery files of the identity written for another file whose path no longer holds
    // the project (moved, renamed or deleted since), which are not the project file's own: the
    // work of another file of the same project (a duplicate made by copying the file, or the
    // original moved to another disk). Never put into this file; offered apart from it.
    static std::vector<QString> strayCopies(const QUuid& projectID, const QString& folder,
                                            const QString& projectFile);
    // The oldest of the stray copies that no program holds, the user has not left for its own
    // file (passedOver), and whose work the project file does not hold.
    static std::optional<QString> pendingStray(const QUuid& projectID, const QString& folder,
                                               const QString& projectFile,
                                               const std::vector<QString>& passedOver = {});
    // The project file a recovery file was written for, as its owner record names it; none for
    // a project never saved.
    static std::optional<QString> writtenFor(const QString& recoveryFile);
};
