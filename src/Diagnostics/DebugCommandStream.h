#pragma once

#include "Diagnostics/OrsanDebugCommand.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

// Takes debug-command SysEx messages (F0 7D 4F 44 <command> F7) out of a MIDI byte
// stream and passes every other byte on unchanged and in order. Bytes that may
// begin such a message are withheld until they either complete one or cannot, so
// a command may straddle packets; an F0 at the very end of a packet therefore
// reaches the owner with the next packet. Real-time bytes pass at once, even from
// inside a command. Not thread-safe; the MIDI device guards it with its own lock.
class DebugCommandStream {
public:
    struct Take {
        std::vector<uint8_t> bytes;
        std::vector<OrsanDebugCommand> commands;
        bool operator==(const Take&) const = default;
    };

    Take ingest(std::span<const uint8_t> bytes);
    // The same into a caller's Take, cleared first and reusing its storage, so that
    // a receive thread need not allocate once the vectors have grown.
    void ingest(std::span<const uint8_t> bytes, Take& take);

    // The bytes withheld so far.
    std::span<const uint8_t> candidate() const { return {m_candidate.data(), m_candidateLength}; }

private:
    void passOnCandidate(Take& take);

    std::array<uint8_t, 6> m_candidate{};
    std::size_t m_candidateLength = 0;
};
