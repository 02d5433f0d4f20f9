#include "Platform/FileBookmark.h"

#include "Platform/JsonText.h"
#include "Platform/SystemErrorText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <dirent.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace {

const char* const pathKey = "path";
const char* const deviceKey = "device";
const char* const inodeKey = "inode";
const char* const sizeKey = "size";
const char* const modifiedKey = "modifiedNanoseconds";

QString absoluteCleanPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

struct Identity {
    uint64_t device = 0;
    uint64_t inode = 0;
    // A file keeps its size and modification time when it is renamed. A deleted file's inode
    // number is soon given to a new file in the same folder; these two tell them apart.
    // Absent in references made before they were recorded.
    std::optional<int64_t> size;
    std::optional<int64_t> modifiedNanoseconds;

    bool isSameFile(const Identity& other) const {
        return device == other.device && inode == other.inode &&
               (!size || !other.size || *size == *other.size) &&
               (!modifiedNanoseconds || !other.modifiedNanoseconds ||
                *modifiedNanoseconds == *other.modifiedNanoseconds);
    }
};

std::expected<Identity, int> identityOf(const QString& path) {
    // The system would read the path only up to the NUL, and name another file.
    if (path.contains(QChar(0))) {
        return std::unexpected(EINVAL);
    }
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::unexpected(errno);
    }
    return Identity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino),
                    static_cast<int64_t>(info.st_size),
                    static_cast<int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 +
                        static_cast<int64_t>(info.st_mtim.tv_nsec)};
}

// The entry of the folder that is the same file as the identity, when one is.
std::optional<QString> findByIdentity(const QString& folder, const Identity& wanted) {
    const QByteArray encodedFolder = QFile::encodeName(folder);
    std::unique_ptr<DIR, int (*)(DIR*)> directory(::opendir(encodedFolder.constData()),
                                                  &::closedir);
    if (!directory) {
        return std::nullopt;
    }
    while (const dirent* entry = ::readdir(directory.get())) {
        const QByteArray name(entry->d_name);
        if (name == "." || name == "..") {
            continue;
        }
        const QString candidate = folder + QLatin1Char('/') + QFile::decodeName(name);
        // The inode in the listing can belong to a mount point's underlying folder, so the
        // file itself is asked.
        const auto identity = identityOf(candidate);
        if (identity && identity->isSameFile(wanted)) {
            return candidate;
        }
    }
    return std::nullopt;
}

} // namespace

const FileBookmark::Calls& FileBookmark::system() {
    static const Calls calls{&FileBookmark::create, &FileBookmark::resolve,
                             &FileBookmark::startAccessing, &FileBookmark::stopAccessing};
    return calls;
}

std::expected<QByteArray, FileBookmark::Error> FileBookmark::create(const QString& path,
                                                                    CreationOption) {
    if (path.isEmpty()) {
        return std::unexpected(Error{QStringLiteral("No file was named.")});
    }
    const QString absolute = absoluteCleanPath(path);
    const auto identity = identityOf(absolute);
    if (!identity) {
        return std::unexpected(
            Error{QStringLiteral("Cannot make a bookmark of %1: %2")
                      .arg(absolute, SystemErrorText::english(identity.error()))});
    }
    nlohmann::json record;
    record[pathKey] = absolute.toStdString();
    record[deviceKey] = identity->device;
    record[inodeKey] = identity->inode;
    record[sizeKey] = *identity->size;
    record[modifiedKey] = *identity->modifiedNanoseconds;
    return QByteArray::fromStdString(record.dump());
}

std::expected<FileBookmark::Resolution, FileBookmark::Error>
FileBookmark::resolve(const QByteArray& data, ResolutionOption) {
    const auto record = JsonText::parse(data);
    const auto damaged = [] {
        return std::unexpected(Error{QStringLiteral("The bookmark data are damaged.")});
    };
    if (!record.is_object()) {
        return damaged();
    }
    const auto path = record.find(pathKey);
    const auto device = record.find(deviceKey);
    const auto inode = record.find(inodeKey);
    if (path == record.end() || !path->is_string() || device == record.end() ||
        !device->is_number_unsigned() || inode == record.end() || !inode->is_number_unsigned()) {
        return damaged();
    }
    const QString storedPath = QString::fromStdString(path->get<std::string>());
    if (!QDir::isAbsolutePath(storedPath) || storedPath.contains(QChar(0))) {
        return damaged();
    }
    Identity stored{device->get<uint64_t>(), inode->get<uint64_t>(), std::nullopt, std::nullopt};
    if (const auto size = record.find(sizeKey); size != record.end() && size->is_number_integer()) {
        stored.size = size->get<int64_t>();
    }
    if (const auto modified = record.find(modifiedKey);
        modified != record.end() && modified->is_number_integer()) {
        stored.modifiedNanoseconds = modified->get<int64_t>();
    }

    const auto current = identityOf(storedPath);
    if (current) {
        // A file at the old path that is not the old file (replaced by a new cut under the
        // same name) is what the user means; the fresh reference follows the new file.
        return Resolution{storedPath, !current->isSameFile(stored)};
    }
    if (current.error() != ENOENT && current.error() != ENOTDIR) {
        return std::unexpected(
            Error{QStringLiteral("Cannot reach %1: %2")
                      .arg(storedPath, SystemErrorText::english(current.error()))});
    }
    if (const auto renamed = findByIdentity(QFileInfo(storedPath).path(), stored)) {
        return Resolution{*renamed, true};
    }
    return std::unexpected(
        Error{QStringLiteral("The file %1 could not be found.").arg(storedPath)});
}

bool FileBookmark::startAccessing(const QString&) {
    return true;
}

void FileBookmark::stopAccessing(const QString&) {}
