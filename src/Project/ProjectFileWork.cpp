/*
 * Reduces project files to comparable JSON trees; both readers end in of(), so unreadable and
 * incomplete files alike give none.
 */
#include "Project/ProjectFileWork.h"

#include "Platform/AtomicFile.h"
#include "Platform/FileLock.h"
#include "Platform/RegularFile.h"

std::optional<ProjectFileWork> ProjectFileWork::of(const QByteArray& bytes) {
    auto tree = JSONValue::parse(bytes);
    if (!tree) {
        return std::nullopt;
    }
    JSONValue::Object* members = tree->objectValue();
    if (members == nullptr) {
        return std::nullopt;
    }
    // members points into tree, so this edits the value returned below; only the top-level key
    // goes.
    members->erase("modifiedAt");
    return ProjectFileWork(*std::move(tree));
}

std::optional<ProjectFileWork> ProjectFileWork::read(const QString& path) {
    const auto bytes = RegularFile::read(path, maximumBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return of(*bytes);
}

std::optional<ProjectFileWork> ProjectFileWork::readOnceWritten(const QString& projectFile) {
    auto file = RegularFile::open(projectFile);
    // The wait and the read use the same open file, so a rename onto the path meanwhile cannot
    // swap in another one.
    if (!file || !FileLock::waitToRead(file->descriptor(), AtomicFile::writerPatience)) {
        return std::nullopt;
    }
    const auto bytes = file->readAll(maximumBytes);
    if (!bytes) {
        return std::nullopt;
    }
    return of(*bytes);
}
