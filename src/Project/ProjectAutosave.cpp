/*
 * Decides when a recovery copy is due; the caller does the writing and reports back through
 * noteRecoveryWritten, without which shouldWrite keeps answering true.
 */
#include "Project/ProjectAutosave.h"

bool ProjectAutosave::shouldWrite(const QDateTime& now, bool isPlaying) {
    if (!hasChangesToRecover) {
        return false;
    }
    // With no earlier write, a change is due at once; after one, 29,999 ms is too early.
    const bool due = !lastWriteAt || lastWriteAt->msecsTo(now) >= minimumIntervalMilliseconds ||
                     isDeferredByPlayback;
    if (!due) {
        return false;
    }
    if (isPlaying) {
        isDeferredByPlayback = true;
        return false;
    }
    return true;
}

void ProjectAutosave::noteRecoveryWritten(const QDateTime& at) {
    ++writeCount;
    hasChangesToRecover = false;
    isDeferredByPlayback = false;
    lastWriteAt = at;
}

void ProjectAutosave::noteSaved(const QDateTime& at) {
    hasChangesToRecover = false;
    isDeferredByPlayback = false;
    lastWriteAt = at;
}
