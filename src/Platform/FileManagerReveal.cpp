/*
 * Asks a file manager over D-Bus to show an item and falls back to opening the folder around it.
 * reveal() makes the path absolute once and both routes use that string. The fallback runs at once
 * when the bus is not connected, or later from the watcher when the call ends in an error, a
 * timeout included.
 */
#include "Platform/FileManagerReveal.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QFileInfo>

FileManagerReveal::FolderOpener FileManagerReveal::desktopFolderOpener() {
    return [](const QUrl& folder) { QDesktopServices::openUrl(folder); };
}

FileManagerReveal::FileManagerReveal(QDBusConnection bus, FolderOpener openFolder, QObject* parent)
    : QObject(parent)
    , m_bus(std::move(bus))
    , m_openFolder(std::move(openFolder)) {}

void FileManagerReveal::reveal(const QString& itemPath) {
    const QString absolutePath = QFileInfo(itemPath).absoluteFilePath();
    if (!m_bus.isConnected()) {
        openContainingFolder(absolutePath);
        return;
    }
    QDBusMessage showItems =
        QDBusMessage::createMethodCall(service, path, interface, QStringLiteral("ShowItems"));
    showItems << QStringList{QUrl::fromLocalFile(absolutePath).toString(QUrl::FullyEncoded)}
              << QString();
    // A child of this object, so destroying it also drops a pending answer and its fallback.
    auto* watcher = new QDBusPendingCallWatcher(
        m_bus.asyncCall(showItems, static_cast<int>(answerTimeout.count())), this);
    connect(watcher, &QDBusPendingCallWatcher::finished, this,
            [this, absolutePath](QDBusPendingCallWatcher* finished) {
                // Deferred because the watcher is still emitting this signal.
                finished->deleteLater();
                if (finished->isError()) {
                    openContainingFolder(absolutePath);
                }
            });
}

void FileManagerReveal::openContainingFolder(const QString& absolutePath) {
    m_openFolder(QUrl::fromLocalFile(QFileInfo(absolutePath).absolutePath()));
}
