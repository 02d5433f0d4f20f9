#pragma once

#include <QString>
#include <chrono>
#include <expected>
#include <functional>
#include <optional>

// An advisory lock (flock) on a file, held from hold() until destruction: other processes, and
// other open files of this one, see the file in use. The lock belongs to the file as it was
// opened, so a file replaced by a rename is a new file, unlocked until its writer locks it; the
// kernel lets go of the lock when the process ends, however it ends.
class FileLock {
public:
    FileLock(FileLock&& other) noexcept;
    FileLock& operator=(FileLock&& other) noexcept;
    FileLock(const FileLock&) = delete;
    FileLock& operator=(const FileLock&) = delete;
    ~FileLock();

    // Locks the regular file at path exclusively without waiting; none when it cannot be
    // opened, is no regular file or is locked already.
    static std::optional<FileLock> hold(const QString& path);

    // Why a folder's lock was not had.
    enum class FolderRefusal {
        // Another holder kept it for the whole wait.
        held,
        // The folder cannot be opened, or its file system keeps no such locks: no other writer
        // can hold it either.
        unavailable,
    };

    // Locks the folder at path exclusively, waiting at most patience for another holder to let
    // go (none: one try). Writers that read a file of the folder, change it and rename a new one
    // over it hold it meanwhile, so that none replaces what another wrote after its reading.
    static std::expected<FileLock, FolderRefusal> waitForFolder(const QString& path,
                                                                std::chrono::milliseconds patience);

    // Why a file's lock was not had.
    enum class FileRefusal {
        // Another holder kept it for the whole wait.
        held,
        // No regular file is at the path.
        missing,
        // The file cannot be opened by this user, or its file system keeps no such locks.
        unavailable,
    };

    // Locks the regular file at path exclusively, waiting at most patience for another holder
    // to let go; waiting is called once, as the wait begins. Polled rather than blocking, so that
    // a holder that never lets go (a stopped process) costs only the patience; one that ends,
    // however it ends, lets go at once.
    static std::expected<FileLock, FileRefusal>
    waitForFile(const QString& path, std::chrono::milliseconds patience,
                const std::function<void()>& waiting = {});

    // Waits at most patience for the exclusive holder of the file open at descriptor (a writer)
    // to let go, then holds the file shared on that descriptor until it is closed, so that no
    // such writer begins meanwhile while other readers still may. False when a holder kept it
    // for the whole wait; true at once where the file system keeps no such locks.
    static bool waitToRead(int descriptor, std::chrono::milliseconds patience);

    // Lets go of the lock at once, for every owner of this object; nothing happens when it was
    // let go already.
    void release();

    // Whether a lock is held on the regular file at path, by another process or another open
    // file of this one. Never waits; a file that is missing or cannot be opened is not held.
    static bool isHeld(const QString& path);

    // Whether this lock is on the file now at path: the holder may replace that file, which to
    // everyone else is held. A link at path is never the locked file, whatever it leads to.
    bool locks(const QString& path) const;

private:
    explicit FileLock(int descriptor)
        : m_descriptor(descriptor) {}

    int m_descriptor = -1;
};
