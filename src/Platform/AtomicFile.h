#pragma once

#include <QByteArray>
#include <QString>
#include <expected>

// Whole-file writes that readers never see half done: the bytes go to a temporary file beside
// the target, reach the disk (fsync), and the temporary file is renamed over the target; the
// folder is synced too so that the rename lasts. A target that is a symbolic link stays one:
// the file it leads to is replaced, in that file's folder.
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
        };
        Step step = Step::creatingTemporaryFile;
        int error = 0;

        bool operator==(const Failure&) const = default;
    };

    // A complete temporary file on disk, waiting to replace its target. Dropped without
    // commit(), it is removed and the target stays as it was.
    class Staged {
    public:
        Staged(Staged&& other) noexcept;
        Staged& operator=(Staged&&) = delete;
        ~Staged();

        // Renames the temporary file onto the target, whether or not the target exists, and
        // syncs the folder. The temporary file is gone afterwards, whatever the outcome.
        std::expected<void, Failure> commit();

    private:
        friend class AtomicFile;
        Staged(QString target, QString temporaryPath);

        QString m_target;
        QString m_temporaryPath;
        bool m_isPending = true;
    };

    // What a write through a link that leads to no file does.
    enum class LinkToNothing {
        // Fails (followingLink), so that nothing is written in the link's place.
        refuse,
        // Makes the file the link names (a dotfiles link whose file is not there yet).
        makeTheNamedFile,
    };

    // The file a write to path replaces: path itself, or, when path is a symbolic link, the
    // file its links lead to (relative links read against their own folders). A link that
    // leads nowhere fails (followingLink) or gives the path the last link names, as asked; links
    // in a circle always fail.
    static std::expected<QString, Failure>
    finalTarget(const QString& path, LinkToNothing linkToNothing = LinkToNothing::refuse);

    // Writes under a fresh hidden name beside the target (the final target of a link), with the
    // permissions, group and, where the system lets this user give it, owner of the file it
    // replaces (a file made new is readable by the owner alone), and renames it over the target.
    // Creates missing parent folders. The error text names the step that failed and the system's
    // reason.
    static std::expected<void, QString> write(const QString& path, const QByteArray& bytes);

    // Writes the bytes into temporaryPath, which must lie in the target's folder (the target
    // being a final target, no link): a leftover of
    // an interrupted write there is removed first, and the file is made afresh with the
    // target's permissions and group (and owner where the system allows) when the target is a
    // regular file, so that replacing it does not change who may read or write it. Fails
    // (keepingGroup) rather than give the file to another group where that would. Creates no
    // folders.
    static std::expected<Staged, Failure> stage(const QString& target, const QString& temporaryPath,
                                                const QByteArray& bytes);
};
