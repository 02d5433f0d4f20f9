// Replays a fuzz target's seed corpus without libFuzzer, so that the normal build compiles every
// target and its tests run every seed: each argument is a file or a folder of files, and every
// file is one input, given to the target whole. A target that finds a fault aborts; this program
// then fails with it. Inputs run in name order, so that a failure repeats the same way.
//
// A target answers -1 for an input it refuses before the code it exists for (libFuzzer keeps such
// inputs out of its corpus). A seed exists to reach that code, so a refused seed fails the replay,
// unless it is meant to be refused and says so: it lies in a folder named "refused" inside a
// corpus folder (libFuzzer reads corpus folders with their subfolders too).
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

struct Seed {
    std::filesystem::path file;
    bool isMeantToBeRefused = false;
};

enum class Outcome { reached, refused, unreadable };

Outcome replay(const std::filesystem::path& file) {
    std::ifstream stream(file, std::ios::binary);
    if (!stream) {
        std::fprintf(stderr, "cannot read %s\n", file.c_str());
        return Outcome::unreadable;
    }
    const std::vector<char> bytes((std::istreambuf_iterator<char>(stream)),
                                  std::istreambuf_iterator<char>());
    std::fprintf(stderr, "replaying %s (%zu bytes)\n", file.c_str(), bytes.size());
    return LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()) ==
                   -1
               ? Outcome::refused
               : Outcome::reached;
}

std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        if (entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    std::ranges::sort(files);
    return files;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE-OR-FOLDER...\n", argv[0]);
        return 2;
    }
    std::vector<Seed> seeds;
    for (int index = 1; index < argc; ++index) {
        const std::filesystem::path argument(argv[index]);
        if (!std::filesystem::is_directory(argument)) {
            seeds.push_back({argument, argument.parent_path().filename() == "refused"});
            continue;
        }
        for (const auto& file : filesIn(argument)) {
            seeds.push_back({file, false});
        }
        if (const auto refused = argument / "refused"; std::filesystem::is_directory(refused)) {
            for (const auto& file : filesIn(refused)) {
                seeds.push_back({file, true});
            }
        }
    }
    size_t refusedWrongly = 0;
    for (const Seed& seed : seeds) {
        switch (replay(seed.file)) {
        case Outcome::unreadable:
            return 1;
        case Outcome::refused:
            if (!seed.isMeantToBeRefused) {
                std::fprintf(stderr,
                             "refused before the code it is for: %s (a seed meant to be refused "
                             "goes into a folder named \"refused\")\n",
                             seed.file.c_str());
                ++refusedWrongly;
            }
            break;
        case Outcome::reached:
            break;
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "no inputs to replay\n");
        return 1;
    }
    std::fprintf(stderr, "%zu inputs replayed, %zu refused that should not be\n", seeds.size(),
                 refusedWrongly);
    return refusedWrongly == 0 ? 0 : 1;
}
