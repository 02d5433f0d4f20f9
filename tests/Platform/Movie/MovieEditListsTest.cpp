/*
 * Builds small QuickTime movies in memory, box by box, and checks what MovieEditLists reads out of
 * them. Small builders nest into each other: bigEndian writes numbers, box wraps content, and
 * track and movie put the boxes together. The first test runs a table of whole and damaged files
 * through fromBytes and compares the tracks it returns, or expects no result. The second reads a
 * generated movie through read and holds it against fromBytes on the same bytes.
 */
#include "Platform/Movie/MovieEditLists.h"

#include "support/TestMovies.h"

#include <QFile>
#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace {

using Edit = MovieEditLists::Edit;

// Fills from the last byte backwards, taking the low eight bits each time, so 24000 in four bytes
// becomes 00 00 5D C0. Bits that don't fit in the given size are dropped without notice.
QByteArray bigEndian(uint64_t value, int size) {
    QByteArray bytes(size, '\0');
    for (int i = size - 1; i >= 0; --i) {
        bytes[i] = static_cast<char>(value & 0xff);
        value >>= 8;
    }
    return bytes;
}

// The size field counts its own four bytes and the four of the type, hence the 8 added: one byte
// of content gives a size of 9. The type must have at least four characters, as exactly four are
// read.
QByteArray box(const char* type, const QByteArray& content) {
    return bigEndian(static_cast<uint64_t>(content.size()) + 8, 4) + QByteArray(type, 4) + content;
}

// A movie or media header of version 0: creation and modification times, then the timescale.
QByteArray header(const char* type, uint32_t timescale) {
    // The 12 zeros are four bytes of version and flags and two times of four bytes each, which
    // puts the timescale at offset 12 of the content.
    return box(type, QByteArray(12, '\0') + bigEndian(timescale, 4) + QByteArray(84, '\0'));
}

// Enabled unless told otherwise, as most tracks are.
QByteArray trackHeader(uint32_t id, bool wide = false, bool enabled = true) {
    // The top byte is the version and the lowest bit the enabled flag, so 3 is enabled and 2 is
    // not. Version 1 has times of eight bytes instead of four, which moves the track ID from
    // offset 12 to offset 20.
    QByteArray content = bigEndian((wide ? 0x01000000u : 0u) | (enabled ? 3u : 2u), 4) +
                         QByteArray(wide ? 16 : 8, '\0');
    return box("tkhd", content + bigEndian(id, 4) + QByteArray(68, '\0'));
}

// An entry of an edit list: its duration, its media time (−1 for an empty edit) and its pace.
struct Entry {
    int64_t duration = 0;
    int64_t mediaTime = 0;
    // Fixed point with 16 fractional bits: 0x10000 is normal pace, 0x18000 one and a half, 0x8000
    // half.
    uint32_t rate = 0x10000;
};

// A claimedCount of 0 means the true number of entries; another value is written as it stands, so
// that the count can contradict the entries that follow.
QByteArray editList(const std::vector<Entry>& edits, bool wide, uint32_t claimedCount = 0) {
    QByteArray content = bigEndian(wide ? 0x01000000u : 0u, 4) +
                         bigEndian(claimedCount != 0 ? claimedCount : edits.size(), 4);
    for (const Entry& entry : edits) {
        // Negative times go through the unsigned cast as two's complement, so −1 comes out as all
        // FF bytes in either width. In the narrow form a duration has to fit in 32 bits. An entry
        // takes 12 bytes, or 20 when wide.
        content += bigEndian(static_cast<uint64_t>(entry.duration), wide ? 8 : 4) +
                   bigEndian(static_cast<uint64_t>(entry.mediaTime), wide ? 8 : 4) +
                   bigEndian(entry.rate, 4);
    }
    return box("edts", box("elst", content));
}

QByteArray handler(const char* type) {
    return box("hdlr", QByteArray(8, '\0') + QByteArray(type, 4) + QByteArray(12, '\0'));
}

// The edits are a finished box from editList, or empty bytes for a track that has no edit list at
// all.
QByteArray track(uint32_t id, uint32_t mediaTimescale, const QByteArray& edits,
                 bool wideHeader = false, bool enabled = true, const char* type = "vide") {
    return box("trak", trackHeader(id, wideHeader, enabled) + edits +
                           box("mdia", header("mdhd", mediaTimescale) + handler(type)));
}

// Media comes before the movie box, so a reader has to step over it by its size to find the
// tracks.
QByteArray movie(const QByteArray& tracks) {
    return box("ftyp", "qt  ") + box("mdat", QByteArray(32, 'x')) +
           box("moov", header("mvhd", 1000) + tracks);
}

Edit edit(int64_t duration, std::optional<int64_t> mediaTime,
          int32_t rate = MovieEditLists::kOwnPace) {
    return Edit{duration, mediaTime, rate};
}

} // namespace

// Edit lists as files hold them, and as damaged files break them: what is read, track by track in
// the file's order, or that nothing is (FFmpeg then applies the edit lists as it reads them).
TEST(MovieEditLists, ReadsEachTracksEditsOrNothingFromADamagedMovieBox) {
    const QByteArray twoTracks =
        movie(track(1, 24000, editList({{500, -1}, {4004, 2002}}, false)) +
              track(2, 48000, editList({{36001378, -1}, {4032, 1024}}, true), true, false, "soun"));
    // A size field of 1 says that the real size follows the type in eight bytes. It counts the
    // whole 16-byte header, so eight bytes of media make 24.
    QByteArray largeMediaFirst = box("ftyp", "qt  ");
    largeMediaFirst += bigEndian(1, 4) + QByteArray("mdat") + bigEndian(16 + 8, 8) +
                       QByteArray(8, 'x') + box("moov", header("mvhd", 600) + track(7, 600, {}));
    // The movie box last, its size 0: it runs to the end of the file.
    QByteArray toTheEnd = box("ftyp", "qt  ") + bigEndian(0, 4) + QByteArray("moov") +
                          header("mvhd", 1000) + track(3, 90000, editList({{1000, 11235}}, false));
    // An edit list one entry longer than its count says.
    QByteArray longerThanItsCount = editList({{500, -1}, {1000, 0}}, false, 1);
    const struct {
        const char* name;
        QByteArray bytes;
        // No value means that fromBytes must refuse the whole file, while a track with an empty
        // list must still be reported. A list of pairs, not a map, keeps two tracks of the same ID
        // apart and checks their order.
        std::optional<std::vector<std::pair<uint32_t, std::vector<Edit>>>> tracks;
    } cases[] = {
        {"an empty edit, then one inside a frame; 64-bit edits hours long",
         twoTracks,
         {{{1, {edit(500, std::nullopt), edit(4004, 2002)}},
           {2, {edit(36001378, std::nullopt), edit(4032, 1024)}}}}},
        {"a track without an edit list, after media of a 64-bit size",
         largeMediaFirst,
         {{{7, {}}}}},
        {"a movie box that runs to the end of the file", toTheEnd, {{{3, {edit(1000, 11235)}}}}},
        {"a media time below −1 is no media time",
         movie(track(1, 25, editList({{40, -2}, {40, 0}}, false))),
         {{{1, {edit(40, std::nullopt), edit(40, 0)}}}}},
        {"edits at twice, half and no pace, and at one and a half in a 64-bit list",
         movie(track(1, 25, editList({{40, 0, 0x20000}, {80, 2, 0x8000}, {120, 3, 0}}, false)) +
               track(2, 25, editList({{40, 0, 0x18000}}, true))),
         {{{1, {edit(40, 0, 0x20000), edit(80, 2, 0x8000), edit(120, 3, 0)}},
           {2, {edit(40, 0, 0x18000)}}}}},
        {"two tracks of one ID, and an ID past what a signed number holds, each with its own",
         movie(track(1, 25, editList({{500, -1}, {40, 0}}, false)) +
               track(1, 48000, editList({{40, 1024}}, false), false, true, "soun") +
               track(0xFFFFFFFFu, 25, editList({{40, 3}}, false))),
         {{{1, {edit(500, std::nullopt), edit(40, 0)}},
           {1, {edit(40, 1024)}},
           {0xFFFFFFFFu, {edit(40, 3)}}}}},
        {"no movie box", box("ftyp", "qt  ") + box("mdat", "x"), std::nullopt},
        {"more edits claimed than the list holds",
         movie(track(1, 24000, editList({{500, -1}}, false, 1000))), std::nullopt},
        {"fewer edits claimed than the list holds",
         movie(box("trak", trackHeader(1) + longerThanItsCount +
                               box("mdia", header("mdhd", 25) + handler("vide")))),
         std::nullopt},
        {"media run backwards", movie(track(1, 25, editList({{40, 5, 0xFFFF0000u}}, false))),
         std::nullopt},
        {"a box larger than what holds it",
         box("ftyp", "qt  ") + bigEndian(4096, 4) + QByteArray("moov") + header("mvhd", 1000),
         std::nullopt},
        {"a track without a media header",
         movie(box("trak", trackHeader(1) + editList({{500, -1}}, false))), std::nullopt},
        {"nothing at all", QByteArray(), std::nullopt},
        {"a file of another kind", QByteArray("\x47\x40\x11\x10") + movie({}), std::nullopt},
        {"bytes that read as ever more tiny boxes",
         box("ftyp", "qt  ") + QByteArray(8, '\0').replace(3, 1, "\x08").repeated(5000) +
             movie(track(1, 25, {})),
         std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<MovieEditLists> lists = MovieEditLists::fromBytes(c.bytes);
        // Stops the test on a mismatch, since the lines below dereference both sides once one of
        // them is known to hold a value.
        ASSERT_EQ(lists.has_value(), c.tracks.has_value());
        if (!lists) {
            continue;
        }
        // The loop indexes both lists by the same i, so their lengths must agree first.
        ASSERT_EQ(lists->tracks.size(), c.tracks->size());
        for (size_t i = 0; i < lists->tracks.size(); ++i) {
            EXPECT_EQ(lists->tracks[i].trackID, (*c.tracks)[i].first) << i;
            EXPECT_EQ(lists->tracks[i].edits, (*c.tracks)[i].second) << i;
        }
    }
    const auto two = MovieEditLists::fromBytes(twoTracks);
    ASSERT_TRUE(two);
    EXPECT_EQ(two->movieTimescale, 1000);
    // Durations count in the movie's timescale and media times in the track's own: the edit of
    // 4004 from 2002 lasts 4.004 s and starts about 0.083 s into the media.
    EXPECT_EQ(two->tracks[0].mediaTimescale, 24000);
    EXPECT_EQ(two->tracks[1].mediaTimescale, 48000);
    // The handler and the enabled flag of each track, as its boxes say.
    EXPECT_EQ(two->tracks[0].handler, QByteArray("vide"));
    EXPECT_TRUE(two->tracks[0].isEnabled);
    EXPECT_EQ(two->tracks[1].handler, QByteArray("soun"));
    // This track also has the wide header, so its flag and ID are read from version 1 here.
    EXPECT_FALSE(two->tracks[1].isEnabled);
    EXPECT_EQ(MovieEditLists::fromBytes(largeMediaFirst)->movieTimescale, 600);
}

// From a file on disk, as from its bytes: a movie whose picture an -itsoffset moved half a second
// later has an empty edit of 500 ms before it, and its sound none.
TEST(MovieEditLists, AFileIsReadAsItsBytesAre) {
    TestMovies::EditedMovie offset;
    offset.rateNumerator = 24000;
    offset.rateDenominator = 1001;
    offset.variant = TestMovies::EditedMovie::Variant::pictureOffset;
    const QString path = TestMovies::path(offset);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const auto fromFile = MovieEditLists::read(path);
    ASSERT_TRUE(fromFile);
    // Compares the two optionals as a whole, not only the edits checked below.
    EXPECT_EQ(fromFile, MovieEditLists::fromBytes(file.readAll()));
    ASSERT_EQ(fromFile->tracks.size(), 2u);
    ASSERT_FALSE(fromFile->tracks[0].edits.empty());
    // Half the timescale is half a second whatever units the file was written in; at 1000 units a
    // second it is 500.
    EXPECT_EQ(fromFile->tracks[0].edits.front().duration, fromFile->movieTimescale / 2);
    // An edit without a media time shows nothing of the track, which is what delays the picture.
    EXPECT_FALSE(fromFile->tracks[0].edits.front().mediaTime);
    ASSERT_FALSE(fromFile->tracks[1].edits.empty());
    EXPECT_TRUE(fromFile->tracks[1].edits.front().mediaTime);
    EXPECT_FALSE(MovieEditLists::read(QStringLiteral("/nonexistent/movie.mov")));
}
