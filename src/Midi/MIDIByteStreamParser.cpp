#include "Midi/MIDIByteStreamParser.h"

MIDIByteStreamParser::MIDIByteStreamParser() {
    // The whole cap up front, so that collecting never allocates on the MIDI thread.
    m_systemExclusive.reserve(maximumSystemExclusiveLength);
}

std::vector<MIDIByteStreamParser::Message>
MIDIByteStreamParser::ingest(std::span<const uint8_t> bytes) {
    std::vector<Message> messages;
    ingestEach(bytes, [&messages](std::span<const uint8_t> message) {
        messages.emplace_back(message.begin(), message.end());
    });
    return messages;
}
