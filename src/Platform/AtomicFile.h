#pragma once

#include <QByteArray>
#include <QString>
#include <expected>

// Whole-file writes that readers never see half done: the bytes go to a fresh
// temporary file beside the target, reach the disk (fsync), and the temporary file
// is renamed over the target; the folder is synced too so that the rename lasts.
class AtomicFile {
public:
    // Creates missing parent folders. The error text names the step that failed and
    // the system's reason.
    static std::expected<void, QString> write(const QString& path, const QByteArray& bytes);
};
