#pragma once

#include <QByteArray>
#include <QString>
#include <expected>
#include <functional>

// A persistent reference to a file: a small JSON record of the file's absolute path and its
// device and inode numbers. Resolving finds the file at its path, or, when it was renamed
// within its folder, by its inode there; either way a reference that no longer describes the
// file exactly is reported stale so that the caller can store a fresh one.
//
// Linux has no sandbox, so "scoped access" to a file is always granted; the calls exist so
// that the code which pairs every start with a stop reads the same as where access matters.
class FileBookmark {
public:
    enum class CreationOption {
        none,
        // Asks for a reference that also carries the right to read the file.
        withSecurityScope,
    };
    enum class ResolutionOption {
        withSecurityScope,
        withoutUserInterface,
    };

    struct Error {
        // English, for logs and alerts.
        QString description;
        bool operator==(const Error&) const = default;
    };

    struct Resolution {
        QString path;
        bool isStale = false;
        bool operator==(const Resolution&) const = default;
    };

    // The platform calls behind the bookmark operations, replaceable in tests.
    struct Calls {
        std::function<std::expected<QByteArray, Error>(const QString& path, CreationOption)> create;
        std::function<std::expected<Resolution, Error>(const QByteArray& data, ResolutionOption)>
            resolve;
        std::function<bool(const QString& path)> startAccessing;
        std::function<void(const QString& path)> stopAccessing;
    };
    static const Calls& system();

    // Fails when the path names nothing that exists.
    static std::expected<QByteArray, Error> create(const QString& path, CreationOption option);
    // Fails for data that are not a bookmark of ours and when the file cannot be found.
    static std::expected<Resolution, Error> resolve(const QByteArray& data,
                                                    ResolutionOption option);
    static bool startAccessing(const QString& path);
    static void stopAccessing(const QString& path);
};
