#pragma once

// What a benchmark needs to make a real application model: defaults in a temporary folder, the
// desktop's answers scripted, and MIDI over a loopback port. Every file the model writes (log,
// recovery copies, analysed waveforms) stays in the temporary folder.

#include "Model/AppModel.h"
#include "Platform/LoopbackMidiPort.h"
#include "Platform/UserDefaults.h"
#include "support/ScriptedMotionPreference.h"
#include "support/ScriptedPanelsAndAlerts.h"

#include <QTemporaryDir>

#include <memory>

struct BenchModelParts {
    AppModel::Options modelOptions() {
        AppModel::Options options;
        options.openMidiPort = LoopbackMidiPort::opener(link);
        options.diagnosticsLogFilePath = dir.filePath(QStringLiteral("frame-sync.log"));
        options.recoveryDirectory = dir.filePath(QStringLiteral("Recovery"));
        options.waveformCacheDirectory = dir.filePath(QStringLiteral("Waveforms"));
        options.systemLog = [](int, const QString&) {};
        return options;
    }
    std::unique_ptr<AppModel> makeModel(const AppModel::Options& options) {
        return std::make_unique<AppModel>(defaults, standard, panels, motion, options);
    }

    QTemporaryDir dir;
    UserDefaults defaults{dir.filePath(QStringLiteral("defaults.plist"))};
    UserDefaults standard{dir.filePath(QStringLiteral("standard.plist"))};
    ScriptedMotionPreference motion;
    ScriptedPanelsAndAlerts panels;
    std::shared_ptr<LoopbackMidiPort::Link> link = std::make_shared<LoopbackMidiPort::Link>();
};
