/*
 * Turns a received byte into a command, gives a command its log text, and reads the switch that
 * turns the channel on.
 */
#include "Diagnostics/OrsanDebugCommand.h"

#include <QByteArray>
#include <QtGlobal>

std::optional<OrsanDebugCommand> orsanDebugCommandFromRawValue(uint8_t rawValue) {
    // The cast below is unchecked, so these bounds must match the enumerators, which run from 1 to
    // 8 without a gap; a ninth command needs the upper bound raised.
    if (rawValue < 1 || rawValue > 8) {
        return std::nullopt;
    }
    return static_cast<OrsanDebugCommand>(rawValue);
}

QString orsanDebugCommandName(OrsanDebugCommand command) {
    switch (command) {
    case OrsanDebugCommand::toggleCompare:
        return QStringLiteral("toggle compare");
    case OrsanDebugCommand::holdChrome:
        return QStringLiteral("hold chrome");
    case OrsanDebugCommand::openImportPlanner:
        return QStringLiteral("open import planner");
    case OrsanDebugCommand::confirmImportPlanner:
        return QStringLiteral("confirm import planner");
    case OrsanDebugCommand::dropIntoFirstTimelineSlot:
        return QStringLiteral("drop into first timeline slot");
    case OrsanDebugCommand::dropIntoLastTimelineSlot:
        return QStringLiteral("drop into last timeline slot");
    case OrsanDebugCommand::photographWindows:
        return QStringLiteral("photograph windows");
    case OrsanDebugCommand::openAllWindows:
        return QStringLiteral("open all windows");
    }
    // Reached only by a value that is no enumerator, which a cast can produce.
    return QString();
}

bool orsanDebugCommandChannelEnabled() {
    if (!qEnvironmentVariableIsSet("ORSAN_DEBUG_COMMANDS")) {
        return false;
    }
    const QByteArray value = qgetenv("ORSAN_DEBUG_COMMANDS");
    // Compared byte for byte: "TRUE" or "1 " with a trailing space leaves the channel off.
    return value == "1" || value == "true" || value == "yes";
}
