// Feeds random bytes, cut into random packets, through the receive path of the MIDI
// input: the debug-command filter, the byte-stream parser and the HUI time-display
// decoder. Besides crashes and sanitizer reports it checks what must hold for any
// input: no message is empty or longer than the SysEx cap, the packet cut changes
// no message, the filter loses no byte, and every display text has the shape
// "XX:XX:XX:XX" with hexadecimal digits, and an unfinished SysEx gives way to a
// later ping. What the filter passes on then goes through the receive ring and the
// hand-over to the main thread, as the device offers it: what arrives is what was
// offered and not dropped by a full ring, in order.
#include "Diagnostics/DebugCommandStream.h"
#include "Midi/HUIPacketReader.h"
#include "Midi/HUITimeDisplayDecoder.h"
#include "Midi/MIDIByteStreamParser.h"
#include "Midi/MidiInputHandOver.h"
#include "Midi/MidiInputRing.h"

#include <QCoreApplication>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

bool isDisplayText(const QString& text) {
    if (text.size() != 11) {
        return false;
    }
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        if (i == 2 || i == 5 || i == 8) {
            if (c != u':') {
                return false;
            }
        } else if (!((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F'))) {
            return false;
        }
    }
    return true;
}

// Messages laid end to end, so that recording them costs no allocation per message
// (the buffers are reused from input to input).
struct MessageLog {
    std::vector<uint8_t> bytes;
    std::vector<std::size_t> ends;
    std::vector<QString> texts;
    HUITimeDisplayDecoder decoder;

    void reset() {
        bytes.clear();
        ends.clear();
        texts.clear();
        decoder = HUITimeDisplayDecoder();
    }
    void add(std::span<const uint8_t> message) {
        check(!message.empty());
        check(message.size() <= MIDIByteStreamParser::maximumSystemExclusiveLength);
        bytes.insert(bytes.end(), message.begin(), message.end());
        ends.push_back(bytes.size());
        if (auto text = decoder.ingest(message)) {
            check(isDisplayText(*text));
            texts.push_back(*text);
        }
    }
};

// One entry offered to the hand-over, or handed on by it.
struct HandOverEntry {
    bool isCommand = false;
    OrsanDebugCommand command = OrsanDebugCommand::toggleCompare;
    std::vector<uint8_t> bytes;
    uint64_t hostTime = 0;

    bool operator==(const HandOverEntry&) const = default;
};

// The hand-over wakes the thread that made it through its event loop.
void ensureApplication() {
    if (QCoreApplication::instance() == nullptr) {
        static int argc = 1;
        static char name[] = "midi_input_fuzzer";
        static char* argv[] = {name, nullptr};
        static QCoreApplication application(argc, argv);
    }
}

// Offers the entries to a ring of a few slots, letting the main thread take what waits only at
// the points the seed picks, so that the ring fills and drops. The entries handed on must be
// those offered while the ring had room, in order, packets cut to the ring's length; every
// entry offered is received, then handed on or dropped.
void checkHandOver(const std::vector<HandOverEntry>& offered, uint32_t seed) {
    ensureApplication();
    const std::size_t capacity = 1 + seed % 8;
    std::vector<HandOverEntry> handedOn;
    MidiInputHandOver handOver(
        [&handedOn](std::span<const uint8_t> bytes, uint64_t hostTime, auto&&...) {
            handedOn.push_back({false, {}, {bytes.begin(), bytes.end()}, hostTime});
        },
        [&handedOn](OrsanDebugCommand command, auto&&...) {
            handedOn.push_back({true, command, {}, 0});
        },
        {.capacity = capacity,
         .scheduler = nullptr,
         .log = [](const QString&) {},
         .onPacketAfterDrop = {}});
    const auto takeWaiting = [&handOver] {
        for (int round = 0; round < 1000; ++round) {
            const MidiInputHandOver::Counts counts = handOver.counts();
            if (counts.handedOn + counts.dropped == counts.received) {
                return;
            }
            QCoreApplication::processEvents(QEventLoop::AllEvents);
        }
        check(false);
    };

    std::vector<HandOverEntry> expected;
    std::size_t waiting = 0;
    for (const HandOverEntry& entry : offered) {
        seed = seed * 1664525u + 1013904223u;
        if ((seed >> 29) == 0) {
            takeWaiting();
            waiting = 0;
        }
        if (entry.isCommand) {
            handOver.offerDebugCommand(entry.command);
        } else {
            handOver.offerPacket(entry.bytes, entry.hostTime);
        }
        if (waiting < capacity) {
            HandOverEntry kept = entry;
            if (kept.bytes.size() > MidiInputRing::maximumPacketLength) {
                kept.bytes.resize(MidiInputRing::maximumPacketLength);
            }
            expected.push_back(std::move(kept));
            ++waiting;
        }
    }
    takeWaiting();
    const MidiInputHandOver::Counts counts = handOver.counts();
    check(counts.received == offered.size());
    check(counts.handedOn == expected.size());
    check(counts.dropped == offered.size() - expected.size());
    check(handedOn == expected);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) {
        // No stream to cut.
        return -1;
    }
    // The first byte seeds the packet lengths; the rest is the stream.
    uint32_t seed = data[0] * 2654435761u + 1;
    const std::span<const uint8_t> stream(data + 1, size - 1);

    static MessageLog chunkedLog;
    static MessageLog wholeLog;
    static DebugCommandStream::Take take;
    chunkedLog.reset();
    wholeLog.reset();

    MIDIByteStreamParser chunked;
    // The receive thread's reader, given each packet in the pieces the device hands it: the
    // displays that travel with the pieces are the texts the parser and decoder find, and its
    // pings are the pings among the messages.
    static std::vector<QString> readerTexts;
    readerTexts.clear();
    HUIPacketReader reader;
    int readerPings = 0;
    DebugCommandStream filter;
    std::vector<HandOverEntry> offered;
    std::size_t filteredBytes = 0;
    std::size_t commands = 0;
    for (std::size_t at = 0; at < stream.size();) {
        seed = seed * 1664525u + 1013904223u;
        // Mostly short packets, sometimes a long one past the SysEx cap.
        const std::size_t length =
            (seed >> 28) == 0 ? 1 + (seed >> 8) % 6000 : 1 + (seed >> 8) % 300;
        const auto packet = stream.subspan(at, std::min(length, stream.size() - at));
        at += packet.size();

        filter.ingest(packet, take);
        filteredBytes += take.bytes.size();
        commands += take.commands.size();
        for (const OrsanDebugCommand command : take.commands) {
            offered.push_back({true, command, {}, 0});
        }
        if (!take.bytes.empty()) {
            offered.push_back({false, {}, take.bytes, at});
        }

        chunked.ingestEach(packet,
                           [](std::span<const uint8_t> message) { chunkedLog.add(message); });
        for (std::size_t piece = 0; piece < packet.size();
             piece += MidiInputRing::maximumPacketLength) {
            const HUIPacketReader::Reading reading = reader.read(packet.subspan(
                piece, std::min(MidiInputRing::maximumPacketLength, packet.size() - piece)));
            readerPings += reading.pings;
            for (const HUITimeDisplayDecoder::Digits& digits :
                 reading.display.completedDisplays()) {
                readerTexts.push_back(HUITimeDisplayDecoder::text(digits));
            }
        }
    }
    check(readerTexts == chunkedLog.texts);
    int pings = 0;
    for (std::size_t i = 0, begin = 0; i < chunkedLog.ends.size(); begin = chunkedLog.ends[i++]) {
        const std::size_t end = chunkedLog.ends[i];
        pings += end - begin == 3 && chunkedLog.bytes[begin] == 0x90 &&
                 chunkedLog.bytes[begin + 1] == 0x00 && chunkedLog.bytes[begin + 2] == 0x00;
    }
    check(readerPings == pings);
    check(filteredBytes + filter.candidate().size() + 6 * commands == stream.size());

    // However the stream ended, a ping after at most one cap's worth of bytes is heard:
    // an unfinished SysEx cannot swallow the DAW for good.
    if (chunked.isCollectingSystemExclusive()) {
        static const std::vector<uint8_t> filler(MIDIByteStreamParser::maximumSystemExclusiveLength,
                                                 0x00);
        static const std::vector<uint8_t> ping = {0x90, 0x00, 0x00};
        MIDIByteStreamParser probe = chunked;
        bool heard = false;
        const auto listen = [&heard](std::span<const uint8_t> message) {
            heard = message.size() == 3 && message[0] == 0x90 && message[1] == 0x00 &&
                    message[2] == 0x00;
        };
        probe.ingestEach(filler, listen);
        probe.ingestEach(ping, listen);
        check(heard);
    }

    // The same stream in one piece gives the same messages and texts.
    MIDIByteStreamParser whole;
    whole.ingestEach(stream, [](std::span<const uint8_t> message) { wholeLog.add(message); });
    check(wholeLog.bytes == chunkedLog.bytes);
    check(wholeLog.ends == chunkedLog.ends);
    check(wholeLog.texts == chunkedLog.texts);

    checkHandOver(offered, data[0] * 2246822519u + 7);
    return 0;
}
