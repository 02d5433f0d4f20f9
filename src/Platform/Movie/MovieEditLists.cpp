#include "Platform/Movie/MovieEditLists.h"

#include "Platform/RegularFile.h"

#include <algorithm>
#include <cerrno>
#include <functional>
#include <unistd.h>

namespace {

// Reads up to `size` bytes at `offset`; fewer at the end of the file, none on failure.
using ReadAt = std::function<QByteArray(int64_t offset, int64_t size)>;

// The parts of a box that are read: none of those is larger than this. An edit list of more entries
// than fit (some 87 000 edits) is not one an editor wrote; FFmpeg's own reading then decides.
constexpr int64_t kLargestBoxRead = int64_t{1} << 20;
// Boxes walked at one level at most: what holds more (a file of some other kind whose bytes read
// as tiny boxes) is not read on.
constexpr size_t kMostBoxes = 4096;
// The boxes a QuickTime or MP4 file begins with; a file that begins otherwise is of another kind.
constexpr const char* kFirstBoxes[] = {"ftyp", "moov", "mdat", "free", "skip", "wide",
                                       "pnot", "uuid", "styp", "sidx", "moof"};

uint64_t bigEndian(const QByteArray& bytes, qsizetype at, int size) {
    uint64_t value = 0;
    for (int i = 0; i < size; ++i) {
        value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
    }
    return value;
}

struct Box {
    QByteArray type;
    // Where its content begins and where the box ends, in the file.
    int64_t content = 0;
    int64_t end = 0;
};

// The boxes between `from` and `to`, their headers only, up to the first of type `until` where
// given.
std::optional<std::vector<Box>> boxesIn(const ReadAt& readAt, int64_t from, int64_t to,
                                        const char* until = nullptr) {
    std::vector<Box> boxes;
    while (from + 8 <= to) {
        if (boxes.size() >= kMostBoxes) {
            return std::nullopt;
        }
        const QByteArray header = readAt(from, 16);
        if (header.size() < 8) {
            return std::nullopt;
        }
        uint64_t size = bigEndian(header, 0, 4);
        Box box;
        box.type = header.mid(4, 4);
        box.content = from + 8;
        if (size == 1) {
            if (header.size() < 16) {
                return std::nullopt;
            }
            size = bigEndian(header, 8, 8);
            box.content = from + 16;
        } else if (size == 0) {
            // The last box, up to the end of what holds it.
            size = static_cast<uint64_t>(to - from);
        }
        if (size < static_cast<uint64_t>(box.content - from) ||
            size > static_cast<uint64_t>(to - from)) {
            return std::nullopt;
        }
        box.end = from + static_cast<int64_t>(size);
        boxes.push_back(box);
        if (until != nullptr && box.type == until) {
            break;
        }
        from = box.end;
    }
    return boxes;
}

// The content of a small box, whole; none where it is larger than anything read here or cut off.
std::optional<QByteArray> contentOf(const ReadAt& readAt, const Box& box) {
    const int64_t size = box.end - box.content;
    if (size > kLargestBoxRead) {
        return std::nullopt;
    }
    QByteArray content = readAt(box.content, size);
    if (content.size() != size) {
        return std::nullopt;
    }
    return content;
}

// The timescale of a movie or media header: after version and flags, the creation and modification
// times (64 bits each in version 1, 32 in version 0).
std::optional<int64_t> headerTimescale(const QByteArray& content) {
    if (content.size() < 4) {
        return std::nullopt;
    }
    const qsizetype at = 4 + (content[0] == 1 ? 16 : 8);
    if (content.size() < at + 4) {
        return std::nullopt;
    }
    const int64_t timescale = static_cast<int64_t>(bigEndian(content, at, 4));
    return timescale > 0 ? std::optional<int64_t>(timescale) : std::nullopt;
}

// The track header's flags and ID: the ID lies where the movie header has its timescale.
struct TrackHeader {
    uint32_t flags = 0;
    uint32_t trackID = 0;
};
std::optional<TrackHeader> trackHeader(const QByteArray& content) {
    if (content.size() < 4) {
        return std::nullopt;
    }
    const qsizetype at = 4 + (content[0] == 1 ? 16 : 8);
    if (content.size() < at + 4) {
        return std::nullopt;
    }
    return TrackHeader{static_cast<uint32_t>(bigEndian(content, 1, 3)),
                       static_cast<uint32_t>(bigEndian(content, at, 4))};
}

// The handler box's type: after version and flags, a predefined word.
QByteArray handlerType(const QByteArray& content) {
    return content.size() >= 12 ? content.mid(8, 4) : QByteArray();
}

std::optional<std::vector<MovieEditLists::Edit>> editsOf(const QByteArray& content) {
    if (content.size() < 8) {
        return std::nullopt;
    }
    const bool wide = content[0] == 1;
    const int64_t count = static_cast<int64_t>(bigEndian(content, 4, 4));
    const int64_t entrySize = wide ? 20 : 12;
    // A list whose count and size disagree is damaged: which of the two is wrong, nothing tells
    // (FFmpeg's own reading believes the size), so it is not read.
    if (count != (content.size() - 8) / entrySize || (content.size() - 8) % entrySize != 0) {
        return std::nullopt;
    }
    std::vector<MovieEditLists::Edit> edits;
    edits.reserve(static_cast<size_t>(count));
    for (int64_t i = 0; i < count; ++i) {
        const qsizetype at = 8 + static_cast<qsizetype>(i * entrySize);
        MovieEditLists::Edit edit;
        int64_t mediaTime = 0;
        if (wide) {
            const uint64_t duration = bigEndian(content, at, 8);
            if (duration > static_cast<uint64_t>(INT64_MAX)) {
                return std::nullopt;
            }
            edit.duration = static_cast<int64_t>(duration);
            mediaTime = static_cast<int64_t>(bigEndian(content, at + 8, 8));
        } else {
            edit.duration = static_cast<int64_t>(bigEndian(content, at, 4));
            mediaTime = static_cast<int32_t>(static_cast<uint32_t>(bigEndian(content, at + 4, 4)));
        }
        edit.rate = static_cast<int32_t>(
            static_cast<uint32_t>(bigEndian(content, at + (wide ? 16 : 8), 4)));
        // Media run backwards are beyond what is presented here.
        if (edit.rate < 0) {
            return std::nullopt;
        }
        // −1 is an empty edit; no other negative time stands for anything in the media.
        if (mediaTime >= 0) {
            edit.mediaTime = mediaTime;
        }
        edits.push_back(edit);
    }
    return edits;
}

// The first box of the type among the boxes; the ones after it of the same type (which no
// writer makes) are not read.
const Box* firstOf(const std::vector<Box>& boxes, const char* type) {
    const auto found = std::find_if(boxes.begin(), boxes.end(),
                                    [type](const Box& box) { return box.type == type; });
    return found == boxes.end() ? nullptr : &*found;
}

std::optional<MovieEditLists::Track> trackIn(const ReadAt& readAt, const Box& trak) {
    const auto children = boxesIn(readAt, trak.content, trak.end);
    if (!children) {
        return std::nullopt;
    }
    MovieEditLists::Track track;
    const Box* headerBox = firstOf(*children, "tkhd");
    const auto headerContent = headerBox ? contentOf(readAt, *headerBox) : std::nullopt;
    const auto header = headerContent ? trackHeader(*headerContent) : std::nullopt;
    if (!header) {
        return std::nullopt;
    }
    track.trackID = header->trackID;
    track.isEnabled = (header->flags & 1) != 0;
    if (const Box* edts = firstOf(*children, "edts")) {
        const auto lists = boxesIn(readAt, edts->content, edts->end);
        if (!lists) {
            return std::nullopt;
        }
        if (const Box* elst = firstOf(*lists, "elst")) {
            const auto content = contentOf(readAt, *elst);
            const auto edits = content ? editsOf(*content) : std::nullopt;
            if (!edits) {
                return std::nullopt;
            }
            track.edits = *edits;
        }
    }
    const Box* mdia = firstOf(*children, "mdia");
    const auto media = mdia ? boxesIn(readAt, mdia->content, mdia->end) : std::nullopt;
    if (!media) {
        return std::nullopt;
    }
    const Box* mediaHeader = firstOf(*media, "mdhd");
    const auto mediaHeaderContent = mediaHeader ? contentOf(readAt, *mediaHeader) : std::nullopt;
    const auto timescale = mediaHeaderContent ? headerTimescale(*mediaHeaderContent) : std::nullopt;
    if (!timescale) {
        return std::nullopt;
    }
    track.mediaTimescale = *timescale;
    // A handler that cannot be read leaves the track's kind unknown, nothing more.
    if (const Box* handler = firstOf(*media, "hdlr")) {
        if (const auto content = contentOf(readAt, *handler)) {
            track.handler = handlerType(*content);
        }
    }
    return track;
}

std::optional<MovieEditLists> readBoxes(const ReadAt& readAt, int64_t fileSize) {
    const QByteArray first = readAt(4, 4);
    if (std::none_of(std::begin(kFirstBoxes), std::end(kFirstBoxes),
                     [&first](const char* type) { return first == type; })) {
        return std::nullopt;
    }
    // A movie box comes before the fragments of a fragmented movie: no need to walk them.
    const auto top = boxesIn(readAt, 0, fileSize, "moov");
    if (!top) {
        return std::nullopt;
    }
    const auto moov =
        std::find_if(top->begin(), top->end(), [](const Box& box) { return box.type == "moov"; });
    if (moov == top->end()) {
        return std::nullopt;
    }
    const auto children = boxesIn(readAt, moov->content, moov->end);
    if (!children) {
        return std::nullopt;
    }
    MovieEditLists lists;
    const Box* movieHeader = firstOf(*children, "mvhd");
    const auto movieHeaderContent = movieHeader ? contentOf(readAt, *movieHeader) : std::nullopt;
    const auto movieTimescale =
        movieHeaderContent ? headerTimescale(*movieHeaderContent) : std::nullopt;
    if (!movieTimescale) {
        return std::nullopt;
    }
    lists.movieTimescale = *movieTimescale;
    for (const Box& box : *children) {
        if (box.type == "trak") {
            // A track that cannot be read makes the whole unreadable: the tracks after it would
            // stand in the place of another.
            auto track = trackIn(readAt, box);
            if (!track) {
                return std::nullopt;
            }
            lists.tracks.push_back(std::move(*track));
        }
    }
    if (lists.tracks.empty()) {
        return std::nullopt;
    }
    return lists;
}

} // namespace

std::optional<MovieEditLists> MovieEditLists::read(const QString& path) {
    auto file = RegularFile::open(path);
    if (!file) {
        return std::nullopt;
    }
    const int descriptor = file->descriptor();
    const ReadAt readAt = [descriptor](int64_t offset, int64_t size) {
        QByteArray bytes(static_cast<qsizetype>(size), Qt::Uninitialized);
        int64_t done = 0;
        while (done < size) {
            const ssize_t got = ::pread(descriptor, bytes.data() + done,
                                        static_cast<size_t>(size - done), offset + done);
            if (got < 0 && errno == EINTR) {
                continue;
            }
            if (got <= 0) {
                break;
            }
            done += got;
        }
        bytes.truncate(static_cast<qsizetype>(done));
        return bytes;
    };
    return readBoxes(readAt, file->size());
}

std::optional<MovieEditLists> MovieEditLists::fromBytes(const QByteArray& bytes) {
    const ReadAt readAt = [&bytes](int64_t offset, int64_t size) {
        if (offset < 0 || offset >= bytes.size()) {
            return QByteArray();
        }
        return bytes.mid(static_cast<qsizetype>(offset), static_cast<qsizetype>(size));
    };
    return readBoxes(readAt, bytes.size());
}
