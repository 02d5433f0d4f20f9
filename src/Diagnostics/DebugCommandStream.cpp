/*
 * Sorts a byte stream into commands and ordinary bytes with one small buffer that lives across
 * calls. An F0 opens a candidate, each further byte is checked against the expected message, and
 * the candidate ends either as a command or by being passed on whole.
 */
#include "Diagnostics/DebugCommandStream.h"

#include <algorithm>

namespace {

constexpr std::array<uint8_t, 4> kSignature = {0xF0, 0x7D, 0x4F, 0x44};
constexpr std::size_t kMessageLength = 6;

} // namespace

DebugCommandStream::Take DebugCommandStream::ingest(std::span<const uint8_t> bytes) {
    Take take;
    ingest(bytes, take);
    return take;
}

void DebugCommandStream::ingest(std::span<const uint8_t> bytes, Take& take) {
    take.bytes.clear();
    take.commands.clear();
    for (const uint8_t b : bytes) {
        // Handled before the candidate is looked at, so such a byte overtakes withheld bytes and
        // never breaks up a message.
        if (b >= 0xF8) {
            take.bytes.push_back(b);
            continue;
        }
        if (m_candidateLength == 0) {
            if (b == 0xF0) {
                m_candidate[0] = b;
                m_candidateLength = 1;
            } else {
                take.bytes.push_back(b);
            }
            continue;
        }
        // Never past the array: a sixth byte either completes a command or flushes the candidate,
        // and both set the length back to 0.
        m_candidate[m_candidateLength++] = b;
        const std::size_t n = m_candidateLength;
        const bool signatureSoFar =
            std::equal(m_candidate.begin(), m_candidate.begin() + std::min(n, kSignature.size()),
                       kSignature.begin());
        if (n == kMessageLength && signatureSoFar && m_candidate[5] == 0xF7) {
            // A well-formed message with an unknown command byte, such as F0 7D 4F 44 09 F7, falls
            // through and is passed on as ordinary bytes.
            if (auto command = orsanDebugCommandFromRawValue(m_candidate[4])) {
                take.commands.push_back(*command);
                m_candidateLength = 0;
                continue;
            }
        }
        if (n < kMessageLength && signatureSoFar) {
            continue;
        }
        // Not a command after all: everything withheld goes out as it came, the byte
        // that decided it included (even an F0, which starts nothing new here).
        passOnCandidate(take);
    }
}

void DebugCommandStream::passOnCandidate(Take& take) {
    take.bytes.insert(take.bytes.end(), m_candidate.begin(),
                      m_candidate.begin() + static_cast<std::ptrdiff_t>(m_candidateLength));
    m_candidateLength = 0;
}
