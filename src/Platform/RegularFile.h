#pragma once

#include "Platform/AppLanguage.h"

#include <QByteArray>
#include <QString>
#include <cstdint>
#include <expected>

// A regular file open for reading, reached without ever waiting: the file is opened
// non-blocking and checked before anything is read, so that a pipe, a device or a folder put
// where a file was expected fails at once instead of holding the thread that reads it.
class RegularFile {
public:
    enum class Error {
        // Nothing at the path, or a part of it that is not a folder.
        missing,
        // A folder, a device, a pipe, a socket or anything else that is not a regular file.
        notRegularFile,
        // The file or a folder on the way to it may not be read by this user.
        permissionDenied,
        tooLarge,
        readFailed,
    };

    RegularFile(RegularFile&& other) noexcept;
    RegularFile& operator=(RegularFile&& other) noexcept;
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;
    ~RegularFile();

    // Opens path (links followed) when it is a regular file.
    static std::expected<RegularFile, Error> open(const QString& path);

    // The whole content of a regular file, at most maximumBytes.
    static std::expected<QByteArray, Error> read(const QString& path, int64_t maximumBytes);

    // The rest of the file, at most maximumBytes in all; a file that grows past the bound while
    // it is read is tooLarge.
    std::expected<QByteArray, Error> readAll(int64_t maximumBytes);

    int descriptor() const { return m_descriptor; }
    // The size when the file was opened.
    int64_t size() const { return m_size; }

    // English, for a diagnostics line or a system error text: "“<name>” is not a regular file."
    // and the like.
    static QString description(Error error, const QString& path);
    // The same for a user, in the given language.
    static QString description(Error error, const QString& path, AppLanguage language);

private:
    RegularFile(int descriptor, int64_t size)
        : m_descriptor(descriptor)
        , m_size(size) {}

    int m_descriptor = -1;
    int64_t m_size = 0;
};
