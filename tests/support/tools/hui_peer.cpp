// A DAW stand-in for tests: connects over JACK to the virtual MIDI ports named
// by --port (default "Orsan"), runs a script of sends and pauses, and prints what
// it sent and received in the order it happened:
//
//   hui_peer [--port NAME] [--settle MS] [--linger MS] STEP...
//   STEP: send:90,00,00   one message (hex bytes, comma separated)
//         sleep:MS        a pause
//
// Output lines: "sent 90 00 00" and "received 90 00 7F". Exit status 0 when the
// script ran, 2 when the ports were not found, 3 on a usage error.
#include <rtmidi/RtMidi.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

std::mutex eventsMutex;
std::vector<std::string> events;

std::string hexText(const unsigned char* bytes, size_t count) {
    std::string text;
    char buffer[4];
    for (size_t i = 0; i < count; ++i) {
        std::snprintf(buffer, sizeof buffer, i == 0 ? "%02X" : " %02X", bytes[i]);
        text += buffer;
    }
    return text;
}

void record(std::string line) {
    std::lock_guard lock(eventsMutex);
    events.push_back(std::move(line));
}

void received(double, std::vector<unsigned char>* message, void*) {
    record("received " + hexText(message->data(), message->size()));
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

// The first port whose full JACK name ("client:port") ends in ":" + name.
int findPort(RtMidi& midi, const std::string& name) {
    const std::string suffix = ":" + name;
    const unsigned count = midi.getPortCount();
    for (unsigned i = 0; i < count; ++i) {
        const std::string portName = midi.getPortName(i);
        if (portName.size() >= suffix.size() &&
            portName.compare(portName.size() - suffix.size(), suffix.size(), suffix) == 0) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace

int main(int argc, char** argv) {
    std::string portName = "Orsan";
    int settleMs = 60;
    int lingerMs = 300;
    std::vector<std::string> steps;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--port" && i + 1 < argc) {
            portName = argv[++i];
        } else if (argument == "--settle" && i + 1 < argc) {
            settleMs = std::atoi(argv[++i]);
        } else if (argument == "--linger" && i + 1 < argc) {
            lingerMs = std::atoi(argv[++i]);
        } else {
            steps.push_back(argument);
        }
    }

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
        input.openPort(static_cast<unsigned>(source), "in");
        output.openPort(static_cast<unsigned>(destination), "out");
        // New connections take effect from the next process cycles.
        std::this_thread::sleep_for(std::chrono::milliseconds(settleMs));

        for (const std::string& step : steps) {
            if (step.rfind("send:", 0) == 0) {
                std::vector<unsigned char> bytes;
                if (!parseBytes(step.substr(5), &bytes)) {
                    std::cerr << "hui_peer: bad bytes in " << step << "\n";
                    return 3;
                }
                record("sent " + hexText(bytes.data(), bytes.size()));
                output.sendMessage(&bytes);
            } else if (step.rfind("sleep:", 0) == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(std::atoi(step.c_str() + 6)));
            } else {
                std::cerr << "hui_peer: unknown step " << step << "\n";
                return 3;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(lingerMs));
        input.closePort();
        output.closePort();
        // RtMidi's JACK output frees its ring buffer before closing its client; a process
        // cycle that began before the port closed may still be reading it. Let it finish.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    } catch (const RtMidiError& error) {
        std::cerr << "hui_peer: " << error.getMessage() << "\n";
        return 2;
    }

    std::lock_guard lock(eventsMutex);
    for (const std::string& line : events) {
        std::cout << line << "\n";
    }
    return 0;
}
