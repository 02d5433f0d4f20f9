#pragma once

#include "Platform/VirtualMidiPort.h"

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

// An in-process virtual MIDI port for tests of everything above the port: the
// test holds the far end (a Link) and plays the DAW through it. Packets are
// delivered on the thread that calls Link::deliver, as the system port delivers
// them on its receive thread. The link is shared by the test's threads, which
// deliver and read what was sent, and the port on its owner's thread, which
// opens, sends and closes.
class LoopbackMidiPort final : public VirtualMidiPort {
public:
    class Link {
    public:
        // Hands one packet to the open port's receive function on the calling
        // thread and returns after it; false when no port is open.
        bool deliver(std::span<const uint8_t> bytes);
        bool deliver(std::initializer_list<uint8_t> bytes) {
            return deliver(std::span<const uint8_t>(bytes.begin(), bytes.size()));
        }

        // Messages the port sent, oldest first; taking them empties the list.
        std::vector<std::vector<uint8_t>> takeSent();
        size_t sentCount() const;

        // Makes the next opening fail at this step with the given error.
        void failNextOpening(OpenError error);

        bool isOpen() const;
        // Names of the last port opened over this link.
        QString portName() const;
        QString clientName() const;
        int openCount() const;

    private:
        friend class LoopbackMidiPort;

        mutable std::mutex m_mutex;
        ReceiveFunction m_receive;
        bool m_isOpen = false;
        // Serialises deliveries, as a receive thread does.
        std::mutex m_deliveryMutex;
        std::vector<std::vector<uint8_t>> m_sent;
        std::optional<OpenError> m_nextFailure;
        QString m_portName;
        QString m_clientName;
        int m_openCount = 0;
    };

    ~LoopbackMidiPort() override;

    // An opener whose ports all talk to this link.
    static Opener opener(std::shared_ptr<Link> link);

    void send(std::span<const uint8_t> bytes) override;
    Backend backend() const override { return Backend::loopback; }

private:
    explicit LoopbackMidiPort(std::shared_ptr<Link> link);

    std::shared_ptr<Link> m_link;
};
