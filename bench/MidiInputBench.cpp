// Throughput of the MIDI receive path (debug filter, parser, HUI decoder) on a
// realistic stream, and the cost of a diagnostics call while logging is off.
#include "Diagnostics/DebugCommandStream.h"
#include "Diagnostics/DiagnosticsLogger.h"
#include "Midi/HUITimeDisplayDecoder.h"
#include "Midi/MIDIByteStreamParser.h"
#include "Platform/UserDefaults.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>

namespace {

// One second of a rolling DAW at 25 fps: a ping, a full display, then one-digit updates.
std::vector<uint8_t> rollingSecond() {
    std::vector<uint8_t> stream{0x90, 0x00, 0x00};
    const std::vector<uint8_t> header{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11};
    stream.insert(stream.end(), header.begin(), header.end());
    for (uint8_t digit : {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}) {
        stream.push_back(digit);
    }
    stream.push_back(0xF7);
    for (uint8_t frame = 1; frame < 25; ++frame) {
        stream.insert(stream.end(), header.begin(), header.end());
        stream.push_back(frame % 10);
        stream.push_back(frame / 10);
        stream.push_back(0xF7);
        stream.push_back(0xF8);
    }
    return stream;
}

void BM_ReceivePathPerPacketOfOneSecond(benchmark::State& state) {
    const auto stream = rollingSecond();
    DebugCommandStream filter;
    DebugCommandStream::Take take;
    MIDIByteStreamParser parser;
    HUITimeDisplayDecoder decoder;
    int texts = 0;
    for (auto _ : state) {
        filter.ingest(stream, take);
        parser.ingestEach(take.bytes, [&](std::span<const uint8_t> message) {
            if (decoder.ingest(message)) {
                ++texts;
            }
        });
    }
    benchmark::DoNotOptimize(texts);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream.size()));
}
BENCHMARK(BM_ReceivePathPerPacketOfOneSecond);

void BM_DiagnosticsCallWhileOff(benchmark::State& state) {
    QTemporaryDir dir;
    UserDefaults defaults(dir.filePath(QStringLiteral("defaults.plist")));
    DiagnosticsLogger logger(defaults, dir.filePath(QStringLiteral("frame-sync.log")));
    const QString message = QStringLiteral("seek completion frame=12");
    for (auto _ : state) {
        logger.log(message);
    }
}
BENCHMARK(BM_DiagnosticsCallWhileOff);

} // namespace
