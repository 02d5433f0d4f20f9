#pragma once

#include "Platform/AppLanguage.h"
#include "Platform/AtomicFile.h"
#include "Project/OrsanProject.h"

#include <QString>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>
#include <vector>

// Writes project files so that the target is always either the complete old file or the
// complete new one: the bytes go to ".<name>.orsan-writing-2" in the target's folder, reach the
// disk, and that file is renamed onto the target. A project file that a new file could not
// replace as it is (one with other names, hard links, or an owner, group or access list this
// user cannot give: a colleague's file in a shared folder) is written in place instead, once the
// complete new content is on the disk beside it; a crash then leaves that copy whole. Ended
// between its steps, a write in place leaves the new JSON and white space; ended within its write
// into the file (a killed process, a power cut), it may leave the new JSON followed by the old
// one's last bytes, or any mix of the two, and the copy beside leads back.
//
// Saves of one file, by any users and instances of the program, take their turns: each holds the
// file from before it looks beside it until it has ended (AtomicFile::holdTarget), and a reader
// that waits for them (FileLock::waitToRead) finds one whole save. A complete copy a save cut
// short left beside the file is removed by the next save only when the file, or another copy
// beside it, holds its work; otherwise it is kept aside (".<name>.orsan-writing.kept", numbered
// when taken) until the recovery copies can take it. A name beside the file that another program
// holds (a copy being taken) is passed over for the next number, ".<name>.orsan-writing-3" and so
// on. ".<name>.orsan-writing" itself is left to earlier versions, which save through it without
// taking turns; what they left there is judged like any other copy beside the file.
struct OrsanProjectFile {
    struct Error {
        enum class Kind {
            // The project could not be turned into JSON; no file was touched.
            encoding,
            // A file operation failed; the target is as it was.
            fileSystem,
            // The callback before the rename refused.
            callback,
            // The project file to be replaced is one the user made read-only (no write
            // permission for its owner) or one this user may not write; it is kept as it is.
            readOnly,
            // Another save of the file (another user's, another instance's) held it for the
            // whole wait; nothing was written.
            inUse,
        };
        Kind kind = Kind::fileSystem;
        // English; names the file and the system's reason (readOnly: "<file> is read-only";
        // inUse: "Cannot save <file>: another save of it has not ended").
        QString description;

        QString message(AppLanguage language) const;
        bool operator==(const Error&) const = default;
    };

    // Called with the complete temporary file before it replaces the target; a failure
    // leaves the target untouched.
    using BeforeRename = std::function<std::expected<void, Error>(const QString& temporaryPath)>;
    // Receives the diagnostics lines of a write.
    using DiagnosticLog = std::function<void(const QString& line)>;
    // Called with the file the save replaces (the final target) once the save holds it, before
    // anything beside it or in it changes: what stands there now is what the save replaces, whole
    // (no other save of it is at work), and the caller may keep it or refuse to replace it. Called
    // again should the save begin anew in its turn; a failure ends the save, nothing written.
    using Replacing = std::function<std::expected<void, Error>(const QString& finalTarget)>;

    // Stamps modifiedAt, refreshes the stored paths and durations of every inspected version
    // (relative paths against the target's folder), merges the residue back and writes the
    // file. Returns the project as written (modifiedAt with its full precision; the file holds
    // whole seconds). Leftovers of the residue that would make the file unreadable are left out
    // of the file and of the returned project, and one line to log names them:
    // "project residue dropped keys=<dotted paths, comma-separated>". Another save of the file
    // at work is waited for, at most patience (inUse); what it left there is judged by replacing
    // once the file is this save's.
    static std::expected<OrsanProject, Error>
    write(const OrsanProject& project, const QString& target, const BeforeRename& beforeRename = {},
          const DiagnosticLog& log = {},
          std::chrono::milliseconds patience = AtomicFile::writerPatience,
          const Replacing& replacing = {});
    // The bytes a write puts into the file for the project, as they are (dates and paths are
    // not touched). The leftovers of its residue that would make the file unreadable are taken
    // out of project.residue, and the line naming them goes to log.
    static std::expected<QByteArray, Error> encode(OrsanProject& project,
                                                   const DiagnosticLog& log = {});

    // ".<name>.orsan-writing" beside the target: the name earlier versions save through.
    static QString temporaryPath(const QString& target);
    // The names a save's content may lie under beside the target: number 1 is temporaryPath,
    // then ".<name>.orsan-writing-2" and so on.
    static QString temporaryPath(const QString& target, int number);
    // The first number a save of this version puts its content under. The first name is left to
    // earlier versions, which take no turns: a save of theirs clears it and renames what it finds
    // there, which must never be this version's content.
    static constexpr int firstOwnNumber = 2;
    // ".<name>.orsan-writing-2": where a save puts its content unless a save cut short left
    // something there that is still at work or cannot be cleared.
    static QString stagingPath(const QString& target);

    // Every file beside the project file (finalTarget, no link) that holds a save's complete
    // content, or held it: the temporary files (temporaryPath, any number) and those kept aside
    // (".kept", numbered as SetAsideFile numbers them), whether a save is at work on one or not;
    // the first name first, then the other temporary files, then those kept aside.
    static std::vector<QString> contentsBeside(const QString& finalTarget);

    // What lies beside the file where a save put its complete new content (one of
    // contentsBeside), when no save is at work on it.
    enum class Leftover {
        // Nothing, or a file a save is writing now (or the file is held by a save at work).
        none,
        // What a save left that holds nothing the file lacks: written half (no complete JSON), or
        // holding the file's own work.
        nothingNew,
        // The complete content of a save cut short whose work the file does not hold (a save
        // stopped while the file was written in place, or before its rename), or a file this
        // user may not read: it may hold work that is nowhere else.
        workOfItsOwn,
    };
    // finalTarget is the project file itself, no link.
    static Leftover leftoverBeside(const QString& finalTarget, const QString& beside);

    // The bytes of a copy the program keeps of the project (a recovery copy), stamped as a write
    // stamps them: modifiedAt now, the inspected versions' paths refreshed, relative ones against
    // the folder of relativePathBase (with none they keep what they hold). Writing them is the
    // caller's: the copy's own store decides which file they go to.
    static std::expected<QByteArray, Error>
    copyBytes(const OrsanProject& project, const std::optional<QString>& relativePathBase);

private:
    static VideoTimeline withRecomputedPaths(const VideoTimeline& timeline,
                                             const std::optional<QString>& projectFile);
};
