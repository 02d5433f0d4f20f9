#pragma once

#include "Diagnostics/DiagnosticsLogger.h"
#include "Model/AppSettingsStore.h"
#include "Platform/UserDefaults.h"

#include <QTemporaryDir>

// What every service built alone in a test stands on: real defaults and standard defaults in a
// temporary folder, a real diagnostics logger writing there, and the settings store. A rig
// derives from it, so that these exist before the parts the rig builds over them.
struct ServiceGround {
    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    UserDefaults standard{dir.filePath(QStringLiteral("standard.plist"))};
    DiagnosticsLogger logger{standard, dir.filePath(QStringLiteral("frame-sync.log")),
                             [](int, const QString&) {}};
    AppSettingsStore store{defaults};
};
