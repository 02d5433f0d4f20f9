#pragma once

#include <QByteArray>
#include <QString>

// Counts how often a file is replaced by a rename onto its path, the way atomic writes
// land, from the kernel's own record of its folder's changes (inotify): a test can tell
// one write from two even when both wrote the same bytes. The folder must exist.
class FileReplacementCounter {
public:
    explicit FileReplacementCounter(const QString& filePath);
    ~FileReplacementCounter();
    FileReplacementCounter(const FileReplacementCounter&) = delete;
    FileReplacementCounter& operator=(const FileReplacementCounter&) = delete;

    // False when the folder could not be watched.
    bool isWatching() const { return m_descriptor >= 0; }
    // Replacements since construction.
    int count();

private:
    int m_descriptor = -1;
    QByteArray m_fileName;
    int m_count = 0;
};
