// A DAW stand-in for tests: connects over JACK to the virtual MIDI ports named
// by --port (default "Orsan"), runs a script of sends and pauses, and prints what
// it sent and received in the order it happened:
//
//   hui_peer [--port NAME] [--settle MS] [--linger MS] [--witness] [--give-up S] STEP...
//   STEP: send:90,00,00   one message (hex bytes, comma separated)
//         sleep:MS        a pause
//         display:HH:MM:SS:FF
//                         the time display showing that timecode, all eight digits in
//                         one message, as the DAW sends it when it locates
//         roll:HH:MM:SS:FF,COUNT,FPS
//                         the DAW rolling: COUNT time displays, frame after frame from the
//                         timecode on, the k-th due k/FPS s after the step begins. The
//                         times are taken from the start, not from the previous send, so
//                         a late wake-up does not delay every later frame; the roll keeps
//                         the DAW's clock as long as the peer gets the processor at all.
//                         Stopping is the end of the roll: a DAW that stops sends no
//                         more displays.
//         scrub:HH:MM:SS:FF,COUNT,INTERVAL_MS,STRIDE,SPAN
//                         the DAW scrubbing: COUNT time displays INTERVAL_MS apart (from the
//                         start, as a roll), the k-th showing the timecode plus
//                         (k × STRIDE) mod SPAN frames at 25 fps: a jump of STRIDE frames at each
//                         step, back by SPAN − STRIDE where it wraps, never a roll's pace.
//
// With --witness, a second JACK client of its own listens to what the peer sends, as it
// leaves the peer's output port, and prints each message as "witnessed F0 ...": a record of
// what the DAW put on the wire that does not depend on the program under test.
//
// Output lines: "sent 90 00 00", "received 90 00 7F" and "witnessed ..."; after a roll,
// "rolled COUNT late_max_us=N start_ns=T", how late its latest display left against its due time
// and when the first was due on the host's monotonic clock (after a scrub, "scrubbed COUNT
// late_max_us=N start_ns=T"). Exit
// status 0 when the script ran, 2 when the ports were not found, 3 on a usage error, 4 when
// more messages arrived than the peer keeps, 5 when the script did not end within --give-up
// seconds (default 150): the peer then says on stderr where it stood, since a JACK client the
// server stopped serving leaves RtMidi's send waiting for room in its ring for good.
#include <rtmidi/RtMidi.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <unistd.h>

namespace {

// Every line gets its place in the output from one counter, so that lines recorded on the
// three threads (the script's, and the JACK threads of the peer's input and the witness)
// come out in the order they happened.
std::atomic<uint64_t> nextPlace{0};

// The script's own lines, written by its thread only.
std::vector<std::pair<uint64_t, std::string>> scriptLines;

// What one JACK input heard. Its callback runs on JACK's real-time thread, which must not
// wait for a lock the script's thread holds (a busy machine may hold that thread back for
// many cycles, and JACK then drops the cycles' messages for every client) nor allocate: the
// messages go into slots made up front, and are turned into text at the end.
class HeardLog {
public:
    explicit HeardLog(const char* prefix)
        : m_prefix(prefix)
        , m_entries(capacity) {}

    // Called by one JACK thread.
    void add(const std::vector<unsigned char>& message) {
        const size_t index = m_count.load(std::memory_order_relaxed);
        if (index == capacity) {
            m_overflow.store(true);
            return;
        }
        Entry& entry = m_entries[index];
        entry.place = nextPlace.fetch_add(1);
        entry.length = std::min(message.size(), entry.bytes.size());
        std::copy_n(message.begin(), entry.length, entry.bytes.begin());
        m_count.store(index + 1, std::memory_order_release);
    }

    void appendLines(std::vector<std::pair<uint64_t, std::string>>& lines) const;
    bool overflowed() const { return m_overflow.load(); }
    size_t size() const { return m_count.load(std::memory_order_acquire); }

private:
    static constexpr size_t capacity = 16384;
    struct Entry {
        uint64_t place = 0;
        size_t length = 0;
        std::array<unsigned char, 256> bytes{};
    };
    const char* m_prefix;
    std::vector<Entry> m_entries;
    std::atomic<size_t> m_count{0};
    std::atomic<bool> m_overflow{false};
};

std::string hexText(const unsigned char* bytes, size_t count) {
    std::string text;
    char buffer[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += buffer;
    }
    return text;
}

void HeardLog::appendLines(std::vector<std::pair<uint64_t, std::string>>& lines) const {
    const size_t count = m_count.load(std::memory_order_acquire);
    for (size_t i = 0; i < count; ++i) {
        const Entry& entry = m_entries[i];
        lines.emplace_back(entry.place, m_prefix + hexText(entry.bytes.data(), entry.length));
    }
}

HeardLog receivedLog("received ");
HeardLog witnessedLog("witnessed ");

// Where the script stands and how many messages it has sent, for the watchdog's report.
std::atomic<const char*> stage{"opening the JACK clients"};
std::atomic<int> sentCount{0};

// Ends the process with what it had reached when the script has not ended by then. Reads only
// atomics: the script's thread may be stuck anywhere, also inside RtMidi.
void giveUpAfter(std::chrono::seconds limit) {
    std::thread([limit] {
        std::this_thread::sleep_for(limit);
        std::fprintf(stderr,
                     "hui_peer: gave up after %lld s while %s; %d messages sent, %zu received, "
                     "%zu witnessed\n",
                     static_cast<long long>(limit.count()), stage.load(), sentCount.load(),
                     receivedLog.size(), witnessedLog.size());
        std::fflush(stderr);
        // Where every thread stands, JACK's and RtMidi's among them, so that a peer stuck in a
        // library on a test machine says where; gdb is only there where the tests' packages are.
        const std::string backtraces = "command -v gdb >/dev/null 2>&1 && gdb -q -batch -p " +
                                       std::to_string(getpid()) +
                                       " -ex 'thread apply all bt' </dev/null 1>&2 2>/dev/null";
        (void)std::system(backtraces.c_str());
        std::fflush(stderr);
        std::_Exit(5);
    }).detach();
}

void record(std::string line) {
    scriptLines.emplace_back(nextPlace.fetch_add(1), std::move(line));
}

void received(double, std::vector<unsigned char>* message, void*) {
    receivedLog.add(*message);
}

void witnessed(double, std::vector<unsigned char>* message, void*) {
    witnessedLog.add(*message);
}

bool parseBytes(const std::string& text, std::vector<unsigned char>* bytes) {
    size_t start = 0;
    while (start <= text.size()) {
        const size_t end = text.find(',', start);
        const std::string item = text.substr(start, end == std::string::npos ? end : end - start);
        char* stop = nullptr;
        const long value = std::strtol(item.c_str(), &stop, 16);
        if (item.empty() || *stop != '\0' || value < 0 || value > 0xFF) {
            return false;
        }
        bytes->push_back(static_cast<unsigned char>(value));
        if (end == std::string::npos) {
            break;
        }
        start = end + 1;
    }
    return true;
}

// The first port whose full JACK name ("client:port") ends in ":" + name and, when given,
// begins with prefix.
int findPort(RtMidi& midi, const std::string& name, const std::string& prefix = {}) {
    const std::string suffix = ":" + name;
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const std::string portName = midi.getPortName(i);
        if (portName.size() >= suffix.size() &&
            portName.compare(portName.size() - suffix.size(), suffix.size(), suffix) == 0 &&
            portName.rfind(prefix, 0) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// HH:MM:SS:FF as a frame count at the rate; -1 when the text is not that form.
long long framesOf(const std::string& text, int fps) {
    int hours = 0;
    int minutes = 0;
    int seconds = 0;
    int frames = 0;
    char end = 0;
    if (text.size() != 11 ||
        std::sscanf(text.c_str(), "%2d:%2d:%2d:%2d%c", &hours, &minutes, &seconds, &frames, &end) !=
            4 ||
        minutes > 59 || seconds > 59 || frames >= fps) {
        return -1;
    }
    return ((hours * 60LL + minutes) * 60LL + seconds) * fps + frames;
}

// The HUI time display of all eight digits, rightmost digit first.
std::vector<unsigned char> timeDisplay(long long frameCount, int fps) {
    const long long frames = frameCount % fps;
    const long long totalSeconds = frameCount / fps;
    const long long values[4] = {totalSeconds / 3600 % 100, totalSeconds / 60 % 60,
                                 totalSeconds % 60, frames};
    std::vector<unsigned char> bytes{0xF0, 0x00, 0x00, 0x66, 0x05, 0x00, 0x11};
    for (int field = 3; field >= 0; --field) {
        bytes.push_back(static_cast<unsigned char>(values[field] % 10));
        bytes.push_back(static_cast<unsigned char>(values[field] / 10));
    }
    bytes.push_back(0xF7);
    return bytes;
}

void send(RtMidiOut& output, std::vector<unsigned char>& bytes) {
    record("sent " + hexText(bytes.data(), bytes.size()));
    output.sendMessage(&bytes);
    sentCount.fetch_add(1);
}

// Sends `count` time displays at `fps`, the k-th showing frame `frame(k)`, due `due(k)` after the
// step begins: the times are taken from the start, not from the previous send, so a late wake-up
// does not delay every later display. Then records "<what> COUNT late_max_us=N start_ns=T": how
// late its latest display left against its due time, and when the first was due on the host's
// monotonic clock.
template <typename Due, typename Frame>
void sendOnSchedule(RtMidiOut& output, const std::string& what, int count, int fps, Due due,
                    Frame frame) {
    using Clock = std::chrono::steady_clock;
    const Clock::time_point start = Clock::now();
    Clock::duration latest{0};
    for (int k = 0; k < count; ++k) {
        const Clock::time_point at = start + std::chrono::duration_cast<Clock::duration>(due(k));
        std::this_thread::sleep_until(at);
        latest = std::max(latest, Clock::now() - at);
        std::vector<unsigned char> bytes = timeDisplay(frame(k), fps);
        send(output, bytes);
    }
    record(what + " " + std::to_string(count) + " late_max_us=" +
           std::to_string(std::chrono::duration_cast<std::chrono::microseconds>(latest).count()) +
           " start_ns=" +
           std::to_string(
               std::chrono::duration_cast<std::chrono::nanoseconds>(start.time_since_epoch())
                   .count()));
}

// Sends the roll; false on a usage error.
bool roll(RtMidiOut& output, const std::string& arguments) {
    const size_t firstComma = arguments.find(',');
    const size_t secondComma =
        firstComma == std::string::npos ? firstComma : arguments.find(',', firstComma + 1);
    if (secondComma == std::string::npos) {
        return false;
    }
    const int count = std::atoi(arguments.c_str() + firstComma + 1);
    const int fps = std::atoi(arguments.c_str() + secondComma + 1);
    if (count < 1 || fps < 1 || fps > 60) {
        return false;
    }
    const long long first = framesOf(arguments.substr(0, firstComma), fps);
    if (first < 0) {
        return false;
    }
    sendOnSchedule(
        output, "rolled", count, fps,
        [fps](int k) { return std::chrono::nanoseconds(1'000'000'000LL * k / fps); },
        [first](int k) { return first + k; });
    return true;
}

// Sends the scrub; false on a usage error.
bool scrub(RtMidiOut& output, const std::string& arguments) {
    constexpr int fps = 25;
    std::vector<std::string> fields;
    for (size_t from = 0;;) {
        const size_t comma = arguments.find(',', from);
        fields.push_back(arguments.substr(from, comma - from));
        if (comma == std::string::npos) {
            break;
        }
        from = comma + 1;
    }
    if (fields.size() != 5) {
        return false;
    }
    const long long first = framesOf(fields[0], fps);
    const int count = std::atoi(fields[1].c_str());
    const int intervalMs = std::atoi(fields[2].c_str());
    const int stride = std::atoi(fields[3].c_str());
    const int span = std::atoi(fields[4].c_str());
    if (first < 0 || count < 1 || intervalMs < 1 || span < 1) {
        return false;
    }
    sendOnSchedule(
        output, "scrubbed", count, fps,
        [intervalMs](int k) { return std::chrono::nanoseconds(1'000'000LL * intervalMs * k); },
        [first, stride, span](int k) { return first + (1LL * k * stride) % span; });
    return true;
}

} // namespace

int main(int argc, char** argv) {
    std::string portName = "Orsan";
    // New connections take effect from the next process cycles; a loaded machine may stall
    // for a fifth of a second before the first of them runs.
    int settleMs = 250;
    int lingerMs = 300;
    bool withWitness = false;
    int giveUpSeconds = 150;
    std::vector<std::string> steps;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--port" && i + 1 < argc) {
            portName = argv[++i];
        } else if (argument == "--settle" && i + 1 < argc) {
            settleMs = std::atoi(argv[++i]);
        } else if (argument == "--linger" && i + 1 < argc) {
            lingerMs = std::atoi(argv[++i]);
        } else if (argument == "--witness") {
            withWitness = true;
        } else if (argument == "--give-up" && i + 1 < argc) {
            giveUpSeconds = std::atoi(argv[++i]);
        } else {
            steps.push_back(argument);
        }
    }

    giveUpAfter(std::chrono::seconds(giveUpSeconds));
    try {
        RtMidiIn input(RtMidi::UNIX_JACK, "Orsan HUI Peer");
        RtMidiOut output(RtMidi::UNIX_JACK, "Orsan HUI Peer");
        input.ignoreTypes(false, false, false);
        input.setCallback(&received, nullptr);

        const int source = findPort(input, portName);
        const int destination = findPort(output, portName);
        if (source < 0 || destination < 0) {
            std::cerr << "hui_peer: no JACK MIDI ports named \"" << portName << "\"\n";
            return 2;
        }
        stage = "connecting to the ports";
        input.openPort(static_cast<unsigned>(source), "in");
        output.openPort(static_cast<unsigned>(destination), "out");
        std::unique_ptr<RtMidiIn> witness;
        if (withWitness) {
            witness = std::make_unique<RtMidiIn>(RtMidi::UNIX_JACK, "Orsan HUI Witness");
            witness->ignoreTypes(false, false, false);
            witness->setCallback(&witnessed, nullptr);
            const int peerOutput = findPort(*witness, "out", "Orsan HUI Peer");
            if (peerOutput < 0) {
                std::cerr << "hui_peer: the witness found no output of the peer\n";
                return 2;
            }
            witness->openPort(static_cast<unsigned>(peerOutput), "in");
        }
        // New connections take effect from the next process cycles.
        stage = "settling";
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));

        stage = "running the script";
        for (const std::string& step : steps) {
            if (step.rfind("send:", 0) == 0) {
                std::vector<unsigned char> bytes;
                if (!parseBytes(step.substr(5), &bytes)) {
                    std::cerr << "hui_peer: bad bytes in " << step << "\n";
                    return 3;
                }
                send(output, bytes);
            } else if (step.rfind("display:", 0) == 0) {
                const long long frames = framesOf(step.substr(8), 30);
                if (frames < 0) {
                    std::cerr << "hui_peer: bad timecode in " << step << "\n";
                    return 3;
                }
                // The digits are the same at any rate the frames fit in.
                std::vector<unsigned char> bytes = timeDisplay(frames, 30);
                send(output, bytes);
            } else if (step.rfind("roll:", 0) == 0) {
                if (!roll(output, step.substr(5))) {
                    std::cerr << "hui_peer: bad roll " << step << "\n";
                    return 3;
                }
            } else if (step.rfind("scrub:", 0) == 0) {
                if (!scrub(output, step.substr(6))) {
                    std::cerr << "hui_peer: bad scrub " << step << "\n";
                    return 3;
                }
            } else if (step.rfind("sleep:", 0) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(step.c_str() + 6)));
            } else {
                std::cerr << "hui_peer: unknown step " << step << "\n";
                return 3;
            }
        }
        stage = "lingering";
        std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
        stage = "closing the ports";
        if (witness) {
            witness->closePort();
        }
        input.closePort();
        output.closePort();
        // RtMidi's JACK output frees its ring buffer before closing its client; a process
        // cycle that began before the port closed may still be reading it. Let it finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } catch (const RtMidiError& error) {
        std::cerr << "hui_peer: " << error.getMessage() << "\n";
        return 2;
    }

    stage = "writing its output";
    std::vector<std::pair<uint64_t, std::string>> lines = scriptLines;
    receivedLog.appendLines(lines);
    witnessedLog.appendLines(lines);
    std::sort(lines.begin(), lines.end());
    for (const auto& line : lines) {
        std::cout << line.second << "\n";
    }
    if (receivedLog.overflowed() || witnessedLog.overflowed()) {
        std::cerr << "hui_peer: more messages heard than it can keep\n";
        return 4;
    }
    return 0;
}
