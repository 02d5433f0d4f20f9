// Feeds random bytes to the edit list reader as the whole of a movie file, and reads the same
// bytes a second, independent way (below: a recursive walk over the bytes in place, written from
// the layout of the boxes, not from the reader) to check what the reader gives:
//  - where the reader reads the movie, the second reading does too and finds the same movie
//    timescale and the same tracks in the file's order, each with its ID, enabled flag, handler,
//    media timescale and every edit (duration, media time or none, pace);
//  - where the reader refuses it, the second reading refuses it as well, unless the file passes
//    one of the reader's bounds (a box it reads larger than 1 MiB, more than 4096 boxes at one
//    level), which the second reading does not have;
//  - the arithmetic that places each edit's media on the timeline (its pace in 128 bits) neither
//    overflows nor goes back on itself: at the item time it gives for a media time, the edit has
//    reached that media time.
#include "Platform/Movie/MovieEditLists.h"
#include "Platform/Movie/MovieTimeline.h"

#include <QByteArray>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <span>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

using Bytes = std::span<const uint8_t>;

uint64_t number(Bytes bytes, size_t at, size_t size) {
    uint64_t value = 0;
    for (size_t i = 0; i < size; ++i) {
        value = value << 8 | bytes[at + i];
    }
    return value;
}

bool isType(Bytes type, const char* name) {
    for (size_t i = 0; i < 4; ++i) {
        if (type[i] != static_cast<uint8_t>(name[i])) {
            return false;
        }
    }
    return true;
}

struct Reading {
    // Where a bound of the reader that this reading does not keep was passed.
    bool pastABound = false;
};

// One box: its four-character type and its content.
struct Child {
    Bytes type;
    Bytes content;
};

// The boxes that make up `bytes`, up to the first of `until` where given; none where one of them
// is malformed. Fewer than 8 bytes left at the end are no box.
std::optional<std::vector<Child>> children(Bytes bytes, Reading& reading,
                                           const char* until = nullptr) {
    std::vector<Child> found;
    size_t at = 0;
    while (bytes.size() - at >= 8) {
        if (found.size() >= 4096) {
            reading.pastABound = true;
        }
        uint64_t size = number(bytes, at, 4);
        size_t header = 8;
        if (size == 1) {
            if (bytes.size() - at < 16) {
                return std::nullopt;
            }
            size = number(bytes, at + 8, 8);
            header = 16;
        } else if (size == 0) {
            size = bytes.size() - at;
        }
        if (size < header || size > bytes.size() - at) {
            return std::nullopt;
        }
        found.push_back({bytes.subspan(at + 4, 4), bytes.subspan(at + header, size - header)});
        if (until != nullptr && isType(found.back().type, until)) {
            break;
        }
        at += size;
    }
    return found;
}

const Child* first(const std::vector<Child>& boxes, const char* type) {
    for (const Child& box : boxes) {
        if (isType(box.type, type)) {
            return &box;
        }
    }
    return nullptr;
}

// The content of a box the reader reads whole.
Bytes whole(const Child& box, Reading& reading) {
    if (box.content.size() > (size_t{1} << 20)) {
        reading.pastABound = true;
    }
    return box.content;
}

// Version 1 has 64-bit times before the field: 16 bytes of them, else 8.
size_t afterTimes(Bytes content) {
    return 4 + (content[0] == 1 ? 16 : 8);
}

std::optional<uint32_t> fieldAfterTimes(Bytes content) {
    if (content.size() < 4 || content.size() < afterTimes(content) + 4) {
        return std::nullopt;
    }
    return static_cast<uint32_t>(number(content, afterTimes(content), 4));
}

std::optional<std::vector<MovieEditLists::Edit>> edits(Bytes content) {
    if (content.size() < 8) {
        return std::nullopt;
    }
    const size_t entry = content[0] == 1 ? 20 : 12;
    const uint64_t count = number(content, 4, 4);
    const size_t room = content.size() - 8;
    if (room % entry != 0 || room / entry != count) {
        return std::nullopt;
    }
    std::vector<MovieEditLists::Edit> list;
    for (size_t i = 0; i < count; ++i) {
        const Bytes e = content.subspan(8 + i * entry, entry);
        MovieEditLists::Edit edit;
        int64_t mediaTime = 0;
        if (entry == 20) {
            if (e[0] >= 0x80) {
                return std::nullopt;
            }
            edit.duration = static_cast<int64_t>(number(e, 0, 8));
            mediaTime = static_cast<int64_t>(number(e, 8, 8));
        } else {
            edit.duration = static_cast<int64_t>(number(e, 0, 4));
            mediaTime = static_cast<int32_t>(static_cast<uint32_t>(number(e, 4, 4)));
        }
        if (e[entry - 4] >= 0x80) {
            return std::nullopt;
        }
        edit.rate = static_cast<int32_t>(number(e, entry - 4, 4));
        if (mediaTime >= 0) {
            edit.mediaTime = mediaTime;
        }
        list.push_back(edit);
    }
    return list;
}

std::optional<MovieEditLists::Track> track(Bytes trak, Reading& reading) {
    const auto parts = children(trak, reading);
    if (!parts) {
        return std::nullopt;
    }
    MovieEditLists::Track result;
    const Child* header = first(*parts, "tkhd");
    if (header == nullptr) {
        return std::nullopt;
    }
    const Bytes headerContent = whole(*header, reading);
    const auto id = fieldAfterTimes(headerContent);
    if (!id) {
        return std::nullopt;
    }
    result.trackID = *id;
    result.isEnabled = (headerContent[3] & 1) != 0;
    if (const Child* edts = first(*parts, "edts")) {
        const auto lists = children(edts->content, reading);
        if (!lists) {
            return std::nullopt;
        }
        if (const Child* elst = first(*lists, "elst")) {
            const auto list = edits(whole(*elst, reading));
            if (!list) {
                return std::nullopt;
            }
            result.edits = *list;
        }
    }
    const Child* mdia = first(*parts, "mdia");
    const auto media = mdia != nullptr ? children(mdia->content, reading) : std::nullopt;
    const Child* mdhd = media ? first(*media, "mdhd") : nullptr;
    const auto timescale = mdhd != nullptr ? fieldAfterTimes(whole(*mdhd, reading)) : std::nullopt;
    if (!timescale || *timescale == 0) {
        return std::nullopt;
    }
    result.mediaTimescale = *timescale;
    if (const Child* hdlr = first(*media, "hdlr")) {
        const Bytes content = hdlr->content;
        if (content.size() > (size_t{1} << 20)) {
            // The reader leaves the kind unknown; so does this reading.
        } else if (content.size() >= 12) {
            result.handler = QByteArray(reinterpret_cast<const char*>(content.data()) + 8, 4);
        }
    }
    return result;
}

std::optional<MovieEditLists> movie(Bytes file, Reading& reading) {
    static const char* const kinds[] = {"ftyp", "moov", "mdat", "free", "skip", "wide",
                                        "pnot", "uuid", "styp", "sidx", "moof"};
    if (file.size() < 8) {
        return std::nullopt;
    }
    bool known = false;
    for (const char* kind : kinds) {
        known = known || isType(file.subspan(4, 4), kind);
    }
    if (!known) {
        return std::nullopt;
    }
    const auto top = children(file, reading, "moov");
    const Child* moov = top ? first(*top, "moov") : nullptr;
    const auto parts = moov != nullptr ? children(moov->content, reading) : std::nullopt;
    const Child* mvhd = parts ? first(*parts, "mvhd") : nullptr;
    const auto timescale = mvhd != nullptr ? fieldAfterTimes(whole(*mvhd, reading)) : std::nullopt;
    if (!timescale || *timescale == 0) {
        return std::nullopt;
    }
    MovieEditLists result;
    result.movieTimescale = *timescale;
    for (const Child& part : *parts) {
        if (isType(part.type, "trak")) {
            auto read = track(part.content, reading);
            if (!read) {
                return std::nullopt;
            }
            result.tracks.push_back(std::move(*read));
        }
    }
    if (result.tracks.empty()) {
        return std::nullopt;
    }
    return result;
}

// Each edit that presents media, as a segment from item time 0 on the media's own clock: at the
// item time the segment gives for a media time, it has reached that media time.
void checkPlacing(const MovieEditLists& lists) {
    for (const MovieEditLists::Track& track : lists.tracks) {
        if (track.mediaTimescale > std::numeric_limits<int32_t>::max() ||
            lists.movieTimescale > std::numeric_limits<int32_t>::max()) {
            continue;
        }
        const int32_t clock = static_cast<int32_t>(track.mediaTimescale);
        for (const MovieEditLists::Edit& edit : track.edits) {
            if (!edit.mediaTime) {
                continue;
            }
            MovieTimeline::Segment segment;
            segment.itemStart = MediaTime::zero();
            segment.itemEnd = MediaTime(edit.duration, static_cast<int32_t>(lists.movieTimescale));
            segment.mediaStart = *edit.mediaTime;
            segment.rate = edit.rate;
            const StreamTicks end = segment.mediaAt(segment.itemEnd, 1, clock, /*roundUp=*/true);
            check(end >= segment.mediaStart);
            for (const StreamTicks media : {segment.mediaStart, ticksSum(segment.mediaStart, 1),
                                            ticksSum(segment.mediaStart, edit.duration), end}) {
                const MediaTime item = segment.itemTimeOf(media, 1, clock);
                if (item.isNumeric()) {
                    check(segment.mediaAt(item, 1, clock) >= media);
                } else {
                    // A segment that holds its media never reaches later ones; a time past what
                    // a media time holds is as far.
                    check(item.isPositiveInfinity());
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const std::optional<MovieEditLists> read = MovieEditLists::fromBytes(bytes);
    Reading reading;
    const std::optional<MovieEditLists> again = movie(Bytes(data, size), reading);
    if (!read) {
        check(!again || reading.pastABound);
        // Nothing read to compare.
        return -1;
    }
    check(again.has_value() && *read == *again);
    for (const MovieEditLists::Track& track : read->tracks) {
        for (const MovieEditLists::Edit& edit : track.edits) {
            check(edit.rate >= 0 && edit.duration >= 0 &&
                  (!edit.mediaTime || *edit.mediaTime >= 0));
        }
    }
    checkPlacing(*read);
    return 0;
}
