#pragma once

#include <QDateTime>
#include <cstdint>
#include <optional>

// When the open project's recovery copy is written: while there are unsaved changes, at most
// once every 30 seconds and never while the picture plays. A write that falls due during
// playback is made at the first test after playback stops. Opening or creating a project
// starts a fresh record.
struct ProjectAutosave {
    static constexpr int64_t minimumIntervalMilliseconds = 30'000;

    // Recovery files written for the current document since it was opened or created.
    int64_t writeCount = 0;
    // A change was made since the last recovery write or save.
    bool hasChangesToRecover = false;
    // A write fell due while the picture was playing and waits for playback to stop.
    bool isDeferredByPlayback = false;
    // The last recovery write or save.
    std::optional<QDateTime> lastWriteAt;

    // Whether a recovery file must be written now; a write due during playback is deferred.
    bool shouldWrite(const QDateTime& now, bool isPlaying);

    // Any edit or setting change while a document is open.
    void noteChange() { hasChangesToRecover = true; }
    // A recovery file was written at the given time.
    void noteRecoveryWritten(const QDateTime& at);
    // The project was saved: a pending or deferred write is dropped and the next change waits
    // 30 seconds from the save.
    void noteSaved(const QDateTime& at);

    bool operator==(const ProjectAutosave&) const = default;
};
