#pragma once

#include "Model/AppModel.h"

#include <QDir>

// The model's options for a test program that keeps everything it writes (log, recovery copies,
// waveform cache, overlay presets) in one folder of its own, and shows no file manager.
inline AppModel::Options folderModelOptions(const QDir& folder) {
    AppModel::Options options;
    options.diagnosticsLogFilePath = folder.filePath(QStringLiteral("frame-sync.log"));
    options.recoveryDirectory = folder.filePath(QStringLiteral("Recovery"));
    options.waveformCacheDirectory = folder.filePath(QStringLiteral("Waveforms"));
    options.overlayPresetDirectory = folder.filePath(QStringLiteral("Overlay Presets"));
    options.revealInFileManager = [](const QString&) {};
    return options;
}
