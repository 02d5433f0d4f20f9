#pragma once

#include <QString>
#include <QStringList>
#include <cstdint>
#include <vector>

// Runs the hui_peer program against the JACK server this process points at
// (JackServerGuard) and collects what it sent and received, in order.
struct HuiPeer {
    struct Event {
        bool isReceived = false;
        std::vector<uint8_t> bytes;
        bool operator==(const Event&) const = default;
    };

    struct Run {
        int exitCode = -1;
        std::vector<Event> events;
        QString errorOutput;
        // With a witness: what left the peer's output, as a second client heard it.
        std::vector<std::vector<uint8_t>> witnessed;
        // The peer's other lines, such as how late a roll ran ("rolled 100 late_max_us=850").
        QStringList notes;

        std::vector<std::vector<uint8_t>> received() const;
        // Replies received after the index-th sent message and before the next one.
        std::vector<std::vector<uint8_t>> receivedAfterSend(int index) const;
    };

    // steps: "send:90,00,00", "sleep:MS", "display:HH:MM:SS:FF" or "roll:HH:MM:SS:FF,COUNT,FPS"
    // (see the hui_peer program). lingerMs: how long to listen after the last step.
    // withWitness: a second JACK client listens to what the peer sends.
    static Run run(const QStringList& steps, int lingerMs = 600,
                   const QString& portName = QStringLiteral("Orsan"), bool withWitness = false);
};
