#pragma once

#include "Diagnostics/DiagnosticsLogger.h"

#include <QString>
#include <functional>
#include <utility>

// The diagnostics log as the model's services write to it: a line is only built while the
// logger would write it.
class ModelLog {
public:
    explicit ModelLog(DiagnosticsLogger& logger)
        : m_logger(&logger) {}

    template <typename BuildLine>
    void operator()(BuildLine&& buildLine) const {
        if (isWriting()) {
            m_logger->log(std::forward<BuildLine>(buildLine)());
        }
    }

    // Lines reach the log now ("DebugLoggingEnabled" and "OrsanVerboseSyncLog" are on).
    bool isWriting() const { return m_logger->isEnabled() && m_logger->isVerbose(); }
    // Passes a component's lines to the log as they come, built or not.
    std::function<void(const QString& line)> sink() const {
        DiagnosticsLogger* logger = m_logger;
        return [logger](const QString& line) { logger->log(line); };
    }
    DiagnosticsLogger& logger() const { return *m_logger; }

private:
    DiagnosticsLogger* m_logger;
};
