#include "Platform/FileBookmark.h"

#include "Platform/JsonText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <memory>
#include <nlohmann/json.hpp>
#include <sys/stat.h>

namespace {

const char* const pathKey = "path";
const char* const deviceKey = "device";
const char* const inodeKey = "inode";

QString systemErrorText(int error) {
    // English whatever the locale: the text goes to logs and to the English alert.
    const char* text = strerrordesc_np(error);
    return text != nullptr ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(error);
}

QString absoluteCleanPath(const QString& path) {
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

struct Identity {
    uint64_t device = 0;
    uint64_t inode = 0;
};

std::expected<Identity, int> identityOf(const QString& path) {
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0) {
        return std::unexpected(errno);
    }
    return Identity{static_cast<uint64_t>(info.st_dev), static_cast<uint64_t>(info.st_ino)};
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
        if (identity && identity->device == wanted.device && identity->inode == wanted.inode) {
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
        return std::unexpected(Error{QStringLiteral("Cannot make a bookmark of %1: %2")
                                         .arg(absolute, systemErrorText(identity.error()))});
    }
    nlohmann::json record;
    record[pathKey] = absolute.toStdString();
    record[deviceKey] = identity->device;
    record[inodeKey] = identity->inode;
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
    if (!QDir::isAbsolutePath(storedPath)) {
        return damaged();
    }
    const Identity stored{device->get<uint64_t>(), inode->get<uint64_t>()};

    const auto current = identityOf(storedPath);
    if (current) {
        // A file at the old path that is not the old file (replaced by a new cut under the
        // same name) is what the user means; the fresh reference follows the new file.
        const bool sameFile = current->device == stored.device && current->inode == stored.inode;
        return Resolution{storedPath, !sameFile};
    }
    if (current.error() != ENOENT && current.error() != ENOTDIR) {
        return std::unexpected(Error{QStringLiteral("Cannot reach %1: %2")
                                         .arg(storedPath, systemErrorText(current.error()))});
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
