#pragma once

#include "Model/AppModelTestSupport.h"
#include "support/EventLoopWaiting.h"
#include "support/ScopedEnvironmentVariable.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include <gtest/gtest.h>

namespace AppModelTestSupport {

// A model started with the debug-command channel open, as a tool drives it: commands arrive
// over the same virtual MIDI input as the DAW's packets.
class DebugChannel {
public:
    explicit DebugChannel(Harness& h)
        : m_harness(h) {}

    // Starts the harness's model, made now unless it was made already: the MIDI device opens the
    // channel as start-up makes it.
    AppModel& start() {
        AppModel& model = m_harness.model ? *m_harness.model : m_harness.make();
        model.start();
        return model;
    }

    // Sends the command and returns once the model has carried it out: a ping sent after it is
    // handled after it.
    void send(uint8_t command) {
        AppModel& model = *m_harness.model;
        const size_t pingsBefore = pingCount(model);
        m_harness.link->deliver({0xF0, 0x7D, 0x4F, 0x44, command, 0xF7});
        m_harness.link->deliver(ping);
        ASSERT_TRUE(waitUntil([&] { return pingCount(model) > pingsBefore; }));
    }
    void send(OrsanDebugCommand command) { send(static_cast<uint8_t>(command)); }

    // The lines a debug command and what it does write; the DAW's own traffic is left out.
    QStringList commandLines() {
        static const QStringList prefixes{
            "debug command received", "chrome held",          "import planner",    "slot compare",
            "timeline slot",          "windows photographed", "all windows opened"};
        return linesStartingWith(m_harness.logLines(), prefixes);
    }

private:
    static size_t pingCount(const AppModel& model) {
        const QByteArray bytes = QByteArray::fromHex("900000");
        return static_cast<size_t>(std::count_if(
            model.dawInput().logEntries().begin(), model.dawInput().logEntries().end(),
            [&](const MIDILogEntry& entry) { return entry.bytes == bytes; }));
    }

    ScopedEnvironmentVariable m_channel{"ORSAN_DEBUG_COMMANDS", QByteArray("1")};
    Harness& m_harness;
};

} // namespace AppModelTestSupport
