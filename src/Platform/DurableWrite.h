#pragma once

#include <QByteArray>
#include <QString>

// What every writer of a file that must outlast a crash or a power cut does with its descriptor
// and its folder.
struct DurableWrite {
    // Writes every byte, retrying short writes and interruptions; the errno of the write that
    // failed, 0 when none did. The descriptor stays open.
    static int writeAll(int descriptor, const QByteArray& bytes);
    // writeAll, then, when synced, brings the bytes to the disk, and closes the descriptor
    // whatever the outcome; the errno of the step that failed, 0 when none did.
    static int fillAndClose(int descriptor, const QByteArray& bytes, bool synced);
    // Makes the names in the folder last across a power cut; a failure changes nothing a caller
    // could act on, so it is not reported.
    static void syncFolder(const QString& folder);
};
