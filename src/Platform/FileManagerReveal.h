#pragma once

#include <QDBusConnection>
#include <QObject>
#include <QString>
#include <QUrl>
#include <chrono>
#include <functional>

// Shows a file (or a folder) selected in the user's file manager: the freedesktop
// FileManager1 service's ShowItems with the item's URI. Where no file manager offers that
// service, or it refuses or does not answer, the folder that holds the item is opened with the
// desktop's handler instead, so the user still lands next to it.
//
// Main thread only; the answer of the file manager is awaited without blocking.
class FileManagerReveal : public QObject {
    Q_OBJECT
public:
    static inline const QString service = QStringLiteral("org.freedesktop.FileManager1");
    static inline const QString path = QStringLiteral("/org/freedesktop/FileManager1");
    static inline const QString interface = QStringLiteral("org.freedesktop.FileManager1");
    // A file manager started for the request may take a while to answer.
    static constexpr std::chrono::milliseconds answerTimeout{10000};

    // Opens a folder the desktop's way (QDesktopServices) by default.
    using FolderOpener = std::function<void(const QUrl& folder)>;
    static FolderOpener desktopFolderOpener();

    explicit FileManagerReveal(QDBusConnection bus = QDBusConnection::sessionBus(),
                               FolderOpener openFolder = desktopFolderOpener(),
                               QObject* parent = nullptr);

    // A relative path is taken from the working folder.
    void reveal(const QString& itemPath);

private:
    void openContainingFolder(const QString& absolutePath);

    QDBusConnection m_bus;
    FolderOpener m_openFolder;
};
