#include "support/StoredStartsTable.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numeric>
#include <stdexcept>

namespace storedStarts {

using Fraction = StoredStartsTable::Fraction;
using Row = StoredStartsTable::Row;

long double spread(uint64_t seed, uint64_t k) {
    return StoredStartsTable::spread(seed, k);
}

long double seconds(Fraction f) {
    return static_cast<long double>(f.numerator) / static_cast<long double>(f.denominator);
}

// How a movie's clocks store a true time: `place` periods of `rate` from the origin and `extra`
// seconds more. Halves go up, as FFmpeg's muxers round.
struct Store {
    Fraction rate;
    Fraction tick;
    // Through a millisecond clock first, which lay `offset` ticks before the track's.
    bool throughMilliseconds = false;
    int64_t offset = 0;

    int64_t operator()(long double place, long double extra = 0) const {
        if (throughMilliseconds) {
            const long double ms =
                std::floor(place * rate.denominator * 1000 / rate.numerator + extra * 1000 + 0.5L);
            return static_cast<int64_t>(
                       std::floor(ms * tick.denominator / (1000.0L * tick.numerator) + 0.5L)) +
                   offset;
        }
        const long double exact = place * rate.denominator * tick.denominator /
                                  (static_cast<long double>(rate.numerator) * tick.numerator);
        return static_cast<int64_t>(
                   std::floor(exact + extra * tick.denominator / tick.numerator + 0.5L)) +
               offset;
    }

    // A period in ticks, rounded as a muxer stores a frame's duration.
    int64_t periodTicks() const {
        return static_cast<int64_t>(
            std::floor(static_cast<long double>(rate.denominator) * tick.denominator /
                           (static_cast<long double>(rate.numerator) * tick.numerator) +
                       0.5L));
    }
};

std::string rateName(Fraction rate) {
    if (rate.denominator == 1) {
        return std::to_string(rate.numerator);
    }
    char text[32];
    if (rate.denominator == 1001) {
        std::snprintf(text, sizeof text, "%.5Lg", seconds(rate));
    } else {
        std::snprintf(text, sizeof text, "%lld/%lld", static_cast<long long>(rate.numerator),
                      static_cast<long long>(rate.denominator));
    }
    return text;
}

std::string clockName(Fraction tick) {
    if (tick.numerator == 1) {
        return std::to_string(tick.denominator) + " Hz";
    }
    return std::to_string(tick.numerator) + "/" + std::to_string(tick.denominator) + " s ticks";
}

struct Maker {
    Fraction rate;
    Fraction tick;
    std::string prefix;
    std::vector<Row>* rows = nullptr;
    std::string family;

    Store store() const { return Store{rate, tick}; }
    long double period() const { return 1 / seconds(rate); }
    int64_t aSecond() const {
        return std::max<int64_t>(1, static_cast<int64_t>(std::ceil(seconds(rate))));
    }
    // About two seconds of frames, never fewer than 48.
    int64_t frames() const { return std::max<int64_t>(48, 2 * aSecond()); }

    void add(const std::string& what, std::vector<int64_t> starts, std::vector<int64_t> places) {
        // Stored in increasing order, each frame's place going with it.
        std::vector<size_t> order(starts.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return starts[a] < starts[b]; });
        Row row;
        row.family = family;
        row.name = family + " " + rateName(rate) + " at " + clockName(tick) + " " + what;
        row.rate = rate;
        row.tick = tick;
        for (const size_t i : order) {
            row.starts.push_back(starts[i]);
            row.places.push_back(places[i]);
        }
        rows->push_back(std::move(row));
    }

    // Frames at places 0 … count − 1, each `extra(k)` seconds late, stored by `s`.
    void addFrames(const std::string& what, int64_t count, const Store& s,
                   const std::function<long double(int64_t)>& extra) {
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        for (int64_t k = 0; k < count; ++k) {
            starts.push_back(s(static_cast<long double>(k), extra(k)));
            places.push_back(k);
        }
        add(what, std::move(starts), std::move(places));
    }
};

const auto none = [](int64_t) { return 0.0L; };

// Reels of `lengths` frames joined by the concat demuxer: each placed at the end of the reels
// before it on the movie header's millisecond clock (the last frame lasting a period on the
// track's clock, rounded up to the millisecond), that time at its nearest tick, and `late` ticks
// more. Gives the starts and the places.
std::pair<std::vector<int64_t>, std::vector<int64_t>>
joinedReels(const Store& s, const std::vector<int64_t>& lengths, int64_t late = 0) {
    std::vector<int64_t> starts;
    std::vector<int64_t> places;
    long double offsetMs = 0;
    int64_t place = 0;
    for (size_t r = 0; r < lengths.size(); ++r) {
        const int64_t placed =
            r == 0 ? 0
                   : static_cast<int64_t>(std::floor(
                         offsetMs * s.tick.denominator / (1000.0L * s.tick.numerator) + 0.5L)) +
                         late;
        for (int64_t i = 0; i < lengths[r]; ++i) {
            starts.push_back(placed + s(static_cast<long double>(i)));
            places.push_back(place + i);
        }
        place += lengths[r];
        // The reel's duration in its movie header: to the end of its last frame, rounded up to
        // the millisecond.
        const int64_t end = s(static_cast<long double>(lengths[r] - 1)) + s.periodTicks();
        offsetMs += std::ceil(
            static_cast<long double>(end) * s.tick.numerator * 1000 / s.tick.denominator - 1e-9L);
    }
    return {starts, places};
}

// How late a join after a first reel of `length` frames lands: its millisecond less the reel's
// end, in milliseconds.
long double joinLateness(const Store& s, int64_t length) {
    const int64_t end = s(static_cast<long double>(length - 1)) + s.periodTicks();
    const long double ms =
        static_cast<long double>(end) * s.tick.numerator * 1000 / s.tick.denominator;
    return std::ceil(ms - 1e-9L) - ms;
}

void addFamily(Maker& m) {
    const Store s = m.store();
    const long double period = m.period();
    const long double tickSeconds = seconds(m.tick);
    const int64_t n = m.frames();
    const int64_t middle = n / 2;
    const uint64_t seed = static_cast<uint64_t>(m.rate.numerator) * 7919 +
                          static_cast<uint64_t>(m.tick.denominator) * 104729 +
                          static_cast<uint64_t>(m.tick.numerator);
    const std::string& f = m.family;
    if (f == "constant") {
        m.addFrames("", n, s, none);
    } else if (f == "few digits") {
        // A rate of 1001 written with three decimals, as "-r 23.976" writes it.
        if (m.rate.denominator != 1001) {
            return;
        }
        const Fraction written = m.rate.numerator == 24000   ? Fraction{23976, 1000}
                                 : m.rate.numerator == 30000 ? Fraction{2997, 100}
                                                             : Fraction{5994, 100};
        const Store w{written, m.tick};
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        for (int64_t k = 0; k < 1000; ++k) {
            starts.push_back(w(static_cast<long double>(k)));
            places.push_back(k);
        }
        m.add(std::to_string(written.numerator) + "/" + std::to_string(written.denominator), starts,
              places);
    } else if (f == "one-tick shift") {
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        for (int64_t k = 0; k < n; ++k) {
            starts.push_back(s(static_cast<long double>(k)) + (k >= middle ? 1 : 0));
            places.push_back(k);
        }
        m.add("from the middle", starts, places);
        // One frame stored a tick or two late, or a millisecond early, alone.
        for (const int64_t late : {1, 2}) {
            starts.clear();
            places.clear();
            for (int64_t k = 0; k < n; ++k) {
                starts.push_back(s(static_cast<long double>(k)) + (k == middle ? late : 0));
                places.push_back(k);
            }
            m.add("a frame " + std::to_string(late) + " ticks late", starts, places);
        }
        m.addFrames("a frame a millisecond early", n, s,
                    [&](int64_t k) { return k == middle ? -0.001L : 0.0L; });
    } else if (f == "millisecond then tick") {
        for (const int64_t offset : {int64_t{0}, int64_t{7}}) {
            Store through = s;
            through.throughMilliseconds = true;
            through.offset = offset;
            m.addFrames("moved " + std::to_string(offset) + " ticks", n, through, none);
        }
    } else if (f == "joins") {
        const int64_t second = m.aSecond();
        // Reels whose joins land from a small part of a millisecond to most of one late.
        for (const auto& lengths : std::vector<std::vector<int64_t>>{
                 {second + 3, second}, {second + 1, second + 2, second}}) {
            auto [starts, places] = joinedReels(s, lengths);
            std::string what = "reels";
            for (const int64_t length : lengths) {
                what += " " + std::to_string(length);
            }
            m.add(what, starts, places);
        }
        // A first reel whose join lands about 0.1 ms late.
        int64_t tenth = second;
        for (int64_t length = second; length < 3 * second; ++length) {
            if (std::fabs(joinLateness(s, length) - 0.1L) <
                std::fabs(joinLateness(s, tenth) - 0.1L)) {
                tenth = length;
            }
        }
        auto [starts, places] = joinedReels(s, {tenth, second});
        m.add("late 0.1 ms", starts, places);
        // Two ticks off the millisecond: no join puts a reel there.
        auto [off, offPlaces] = joinedReels(s, {second + 3, second}, 2);
        m.add("two ticks off the millisecond", off, offPlaces);
    } else if (f == "head cut") {
        // A stream copy cut seven frames in: the times move by the cut.
        constexpr int64_t cut = 7;
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        for (int64_t k = cut; k < n; ++k) {
            starts.push_back(s(static_cast<long double>(k)) - s(cut));
            places.push_back(k);
        }
        m.add("a reel", starts, places);
        const int64_t second = m.aSecond();
        auto [joined, joinedPlaces] = joinedReels(s, {second + cut + 2, second});
        std::vector<int64_t> cutStarts;
        std::vector<int64_t> cutPlaces;
        for (size_t k = cut; k < joined.size(); ++k) {
            cutStarts.push_back(joined[k] - joined[cut] + 5);
            cutPlaces.push_back(joinedPlaces[k]);
        }
        m.add("joined reels", cutStarts, cutPlaces);
    } else if (f == "drops and repeats") {
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        for (int64_t k = 0; k < n; ++k) {
            if (k != middle) {
                starts.push_back(s(static_cast<long double>(k)));
                places.push_back(k);
            }
        }
        m.add("a frame dropped", starts, places);
        starts.clear();
        places.clear();
        for (int64_t k = 0; k < n; ++k) {
            if (k % 10 != 9) {
                starts.push_back(s(static_cast<long double>(k)));
                places.push_back(k);
            }
        }
        m.add("every tenth dropped", starts, places);
        starts.clear();
        places.clear();
        for (int64_t k = 0; k < n; ++k) {
            // Shown at the start of the one before, which the muxer moves a tick on.
            starts.push_back(k == middle ? s(static_cast<long double>(k - 1)) + 1
                                         : s(static_cast<long double>(k)));
            places.push_back(k == middle ? k - 1 : k);
        }
        m.add("a frame repeated", starts, places);
    } else if (f == "inserted frames") {
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        for (int64_t k = 0; k < n; ++k) {
            starts.push_back(s(static_cast<long double>(k)));
            places.push_back(k);
            if (k == middle) {
                starts.push_back(s(static_cast<long double>(k) + 0.5L));
                places.push_back(k);
            }
        }
        m.add("one halfway", starts, places);
    } else if (f == "jitter") {
        for (const long double amount : {tickSeconds, 0.00025L, 0.001L, 0.004L}) {
            // Late by half a period or more, a frame is another frame.
            if (2 * amount >= period) {
                continue;
            }
            const uint64_t rowSeed = seed + static_cast<uint64_t>(amount * 1e7L);
            m.addFrames("late up to " +
                            std::to_string(static_cast<int>(std::lround(amount * 1e6L))) + "us",
                        n, s, [&](int64_t k) { return amount * spread(rowSeed, k); });
        }
        // Either way, over ten seconds, as a capture clock wanders.
        for (const long double amount : {0.00025L, 0.0005L}) {
            const uint64_t rowSeed = seed + static_cast<uint64_t>(amount * 3e7L);
            m.addFrames("within " + std::to_string(static_cast<int>(std::lround(amount * 1e6L))) +
                            "us either way",
                        5 * n, s, [&](int64_t k) { return amount * (2 * spread(rowSeed, k) - 1); });
        }
    } else if (f == "slow drift") {
        for (const long double drift : {tickSeconds / 3, tickSeconds, 0.0005L}) {
            if (4 * drift >= period) {
                continue;
            }
            const std::string amount =
                std::to_string(static_cast<int>(std::lround(drift * 1e6L))) + "us";
            // Over a thousand frames: slow.
            m.addFrames("growing " + amount, 1000, s, [&](int64_t k) {
                const long double x = static_cast<long double>(k) / 1000;
                return drift * x * x;
            });
            m.addFrames("there and back " + amount, 1000, s, [&](int64_t k) {
                return drift * std::sin(6.283185307179586L * static_cast<long double>(k) / 1000);
            });
        }
    } else if (f == "recorder clock off") {
        for (const long double ppm : {30.0L, -30.0L, 100.0L, -100.0L}) {
            m.addFrames(std::to_string(static_cast<int>(ppm)) + "ppm", 1440, s, [&](int64_t k) {
                return -static_cast<long double>(k) * period * ppm * 1e-6L;
            });
        }
    } else if (f == "rate off") {
        for (const long double percent : {0.2L, -0.5L, 1.0L, -2.5L}) {
            char what[16];
            std::snprintf(what, sizeof what, "%+.1Lf%%", percent);
            m.addFrames(what, n, s, [&](int64_t k) {
                return -static_cast<long double>(k) * period * percent / (100 + percent);
            });
        }
    } else if (f == "half-period moves") {
        for (const long double move : {0.5L, -0.5L}) {
            m.addFrames(move > 0 ? "late" : "early", n, s,
                        [&](int64_t k) { return k == middle ? move * period : 0.0L; });
        }
        // A short clip, the frame moved a third of the way in.
        m.addFrames("a 40-frame clip", 40, s,
                    [&](int64_t k) { return k == 13 ? 0.5L * period : 0.0L; });
    } else if (f == "pulldown") {
        // Film frames shown for two and three fields of 2.5 times the rate.
        if (m.rate.numerator != 24000 && m.rate.numerator != 24) {
            return;
        }
        const Fraction fields{m.rate.numerator * 5, m.rate.denominator * 2};
        const Store onFields{fields, m.tick};
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        for (int64_t k = 0; k < n; ++k) {
            starts.push_back(onFields(static_cast<long double>(5 * k / 2)));
            places.push_back(k);
        }
        m.add("2:3", starts, places);
    } else if (f == "screen recorder") {
        // Frames only where the screen changed: on the rate's grid, some a period or two late,
        // each stored up to 0.1 ms after its place.
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        int64_t place = 0;
        for (int64_t k = 0; k < n; ++k) {
            starts.push_back(s(static_cast<long double>(place), 0.0001L * spread(seed, k)));
            places.push_back(place);
            const long double draw = spread(seed + 1, k);
            place += draw < 0.8L ? 1 : (draw < 0.95L ? 2 : 3);
        }
        m.add("", starts, places);
    } else if (f == "few frames") {
        for (const int64_t count : {1, 2, 3, 5, 10}) {
            m.addFrames(std::to_string(count), count, s, none);
        }
    }
}

std::vector<Fraction> tableRates() {
    return {{24000, 1001}, {24, 1}, {25, 1},  {30000, 1001}, {30, 1},     {50, 1}, {60000, 1001},
            {60, 1},       {48, 1}, {120, 1}, {199, 8},      {2399, 100}, {15, 1}};
}

// A clock of one tick a frame (-video_track_timescale 25 at 25 fps) tells frames missing or
// shown twice, and nothing of how long each lasts: only the families of whole frames are on it.
bool onOneTickAFrame(const std::string& family) {
    return family == "constant" || family == "drops and repeats" || family == "screen recorder" ||
           family == "few frames";
}

std::vector<Fraction> tableClocks(Fraction rate, const std::string& family) {
    std::vector<Fraction> clocks = {StoredStartsTable::ffmpegsOwnClock(rate)};
    if (onOneTickAFrame(family)) {
        clocks.push_back({rate.denominator, rate.numerator});
    }
    for (const int64_t hz : {600, 1000, 12288, 15360, 24000, 30000, 48000, 60000, 90000}) {
        const Fraction clock{1, hz};
        if (std::find(clocks.begin(), clocks.end(), clock) == clocks.end()) {
            clocks.push_back(clock);
        }
    }
    return clocks;
}

} // namespace storedStarts

const std::vector<std::string>& StoredStartsTable::families() {
    static const std::vector<std::string> names = {"constant",
                                                   "few digits",
                                                   "one-tick shift",
                                                   "millisecond then tick",
                                                   "joins",
                                                   "head cut",
                                                   "drops and repeats",
                                                   "inserted frames",
                                                   "jitter",
                                                   "slow drift",
                                                   "recorder clock off",
                                                   "rate off",
                                                   "half-period moves",
                                                   "pulldown",
                                                   "screen recorder",
                                                   "few frames"};
    return names;
}

long double StoredStartsTable::spread(uint64_t seed, uint64_t k) {
    uint64_t x = seed * 0x9E3779B97F4A7C15ULL + k;
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    x ^= x >> 33;
    return static_cast<long double>(x >> 11) / static_cast<long double>(uint64_t{1} << 53);
}

StoredStartsTable::Fraction StoredStartsTable::ffmpegsOwnClock(Fraction rate) {
    int64_t ticks = rate.numerator / std::gcd(rate.numerator, rate.denominator);
    while (ticks < 10000) {
        ticks *= 2;
    }
    return {1, ticks};
}

std::vector<StoredStartsTable::Row> StoredStartsTable::rows() {
    std::vector<Row> rows;
    for (const std::string& family : families()) {
        for (const Fraction rate : storedStarts::tableRates()) {
            for (const Fraction tick : storedStarts::tableClocks(rate, family)) {
                storedStarts::Maker maker{rate, tick, {}, &rows, family};
                storedStarts::addFamily(maker);
            }
        }
    }
    return rows;
}

std::vector<StoredStartsTable::Row> StoredStartsTable::rowsOf(const std::string& family,
                                                              Fraction rate, Fraction tick) {
    std::vector<Row> rows;
    storedStarts::Maker maker{rate, tick, {}, &rows, family};
    storedStarts::addFamily(maker);
    return rows;
}

std::vector<StoredStartsTable::Row> StoredStartsTable::hours() {
    using storedStarts::Store;
    std::vector<Row> rows;
    constexpr int64_t frames = 648000;
    const auto add = [&](const std::string& family, const std::string& what, Fraction rate,
                         Fraction tick, const std::function<long double(int64_t)>& extra) {
        storedStarts::Maker maker{rate, tick, {}, &rows, family};
        maker.addFrames(what, frames, Store{rate, tick}, extra);
    };
    add("constant", "hours", {25, 1}, {1, 1000}, storedStarts::none);
    add("few digits", "hours", {24000, 1001}, {1, 90000}, [](int64_t k) {
        // 23976/1000 fps: each frame 1000/23976 − 1001/24000 s later than the last.
        return static_cast<long double>(k) * (1000.0L / 23976 - 1001.0L / 24000);
    });
    add("jitter", "hours within 2000us either way", {30000, 1001}, {1, 600}, [](int64_t k) {
        return 0.002L * (2 * storedStarts::spread(11, static_cast<uint64_t>(k)) - 1);
    });
    {
        storedStarts::Maker maker{{24, 1}, {1, 48000}, {}, &rows, "joins"};
        // Reels a frame longer than half an hour, so that each join lands late.
        std::vector<int64_t> lengths(14, 43201);
        lengths.push_back(frames - 14 * 43201);
        auto [starts, places] = storedStarts::joinedReels(Store{{24, 1}, {1, 48000}}, lengths);
        maker.add("hours of half-hour reels", starts, places);
    }
    return rows;
}
