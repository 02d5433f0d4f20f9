#pragma once

#include <QString>
#include <cstdint>
#include <optional>

// Application actions that an automated run can trigger over MIDI, one byte each
// (the fifth byte of the SysEx F0 7D 4F 44 <command> F7).
enum class OrsanDebugCommand : uint8_t {
    toggleCompare = 1,
    holdChrome = 2,
    openImportPlanner = 3,
    confirmImportPlanner = 4,
    dropIntoFirstTimelineSlot = 5,
    dropIntoLastTimelineSlot = 6,
    photographWindows = 7,
    openAllWindows = 8,
};

// The command a byte stands for; none outside 1…8.
std::optional<OrsanDebugCommand> orsanDebugCommandFromRawValue(uint8_t rawValue);

// The lower-case text of log lines, such as "toggle compare".
QString orsanDebugCommandName(OrsanDebugCommand command);

// Whether the channel is on: the environment variable "ORSAN_DEBUG_COMMANDS" is
// exactly "1", "true" or "yes". Reads the environment each time it is asked; the
// MIDI device asks once, when it is made.
bool orsanDebugCommandChannelEnabled();
