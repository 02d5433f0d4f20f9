#pragma once

#include "Midi/HUITimeDisplayDecoder.h"
#include "Midi/MIDIByteStreamParser.h"

#include <cstdint>
#include <span>

// The one reader of the DAW's bytes: splits the stream into messages, counts the pings to
// answer and follows the time display, packet by packet. It allocates nothing, so the MIDI
// receive thread runs it; what it read of a packet travels with the packet to the main thread,
// which reads no byte again.
class HUIPacketReader {
public:
    struct Reading {
        // HUI pings (90 00 00) in the packet.
        int pings = 0;
        HUITimeDisplayDecoder::Snapshot display;
    };

    Reading read(std::span<const uint8_t> bytes);

private:
    MIDIByteStreamParser m_parser;
    HUITimeDisplayDecoder m_display;
};
