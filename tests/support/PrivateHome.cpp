/*
 * Lays out the folders on construction and hands their paths out as environment variables. The
 * folders vanish with the object, so it must outlive the programs started with that environment.
 */
#include "support/PrivateHome.h"

#include <QDir>
#include <QFile>

PrivateHome::PrivateHome() {
    const QString root = m_folder.path();
    for (const char* folder : {"config/Orsan", "state", "data", "cache", "runtime"}) {
        QDir().mkpath(root + u'/' + QLatin1String(folder));
    }
    // The XDG rules require the runtime folder to be accessible to its owner alone, whatever the
    // umask gave it.
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

QProcessEnvironment PrivateHome::environment(QProcessEnvironment base) const {
    const QString root = m_folder.path();
    base.insert(QStringLiteral("HOME"), root);
    base.insert(QStringLiteral("XDG_CONFIG_HOME"), root + QStringLiteral("/config"));
    base.insert(QStringLiteral("XDG_STATE_HOME"), root + QStringLiteral("/state"));
    base.insert(QStringLiteral("XDG_DATA_HOME"), root + QStringLiteral("/data"));
    base.insert(QStringLiteral("XDG_CACHE_HOME"), root + QStringLiteral("/cache"));
    base.insert(QStringLiteral("XDG_RUNTIME_DIR"), root + QStringLiteral("/runtime"));
    // Values already in the base for these names are replaced; its other variables pass through.
    return base;
}
