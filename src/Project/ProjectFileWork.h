#pragma once

#include "Platform/JSONValue.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <optional>

// The work a project file or a recovery copy holds: what its JSON says, apart from the moment it
// was written ("modifiedAt"), which every write stamps anew. Two files hold the same work when
// they say the same thing, however their text is laid out. A file that is no complete JSON object
// (one cut short, torn by a crash, or no project at all) holds no work that can be compared: it
// is the same as nothing.
class ProjectFileWork {
public:
    // The largest project file the program reads, as for its other JSON files.
    static constexpr int64_t maximumBytes = int64_t{1024} * 1024 * 1024;

    // None when the bytes are no complete JSON object.
    static std::optional<ProjectFileWork> of(const QByteArray& bytes);
    // The work of the regular file at path, read without ever waiting; none when it cannot be
    // read or holds no complete JSON object.
    static std::optional<ProjectFileWork> read(const QString& path);
    // The work of a project file, read once no save is at work on it (a save in place holds it
    // while the file is half written), waiting for one at most AtomicFile::writerPatience; none
    // as read() gives none, or when a save held it for the whole wait.
    static std::optional<ProjectFileWork> readOnceWritten(const QString& projectFile);

    bool operator==(const ProjectFileWork&) const = default;

private:
    explicit ProjectFileWork(JSONValue tree)
        : m_tree(std::move(tree)) {}

    JSONValue m_tree;
};
