#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QUuid>

// One raw MIDI packet as the model handled it, for the short log of recent packets.
struct MIDILogEntry {
    QUuid id;
    // When the model handled the packet (UTC).
    QDateTime timestamp;
    QByteArray bytes;

    bool operator==(const MIDILogEntry&) const = default;
};
