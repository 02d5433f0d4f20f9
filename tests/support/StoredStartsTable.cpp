#include "support/StoredStartsTable.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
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

// What the table did to a row beyond placing its frames (see Row).
struct Made {
    std::vector<int> stretch;
    std::optional<Fraction> madeAt;
    std::optional<Fraction> meant;
    long double offBySeconds = 0;
    bool throughMilliseconds = false;
    long double spreadSeconds = 0;
    long double shiftSeconds = 0;
};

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

    void add(const std::string& what, std::vector<int64_t> starts, std::vector<int64_t> places,
             Made made = {}) {
        if (made.stretch.empty()) {
            made.stretch.assign(starts.size(), 0);
        }
        // Stored in increasing order, each frame's place and stretch going with it.
        std::vector<size_t> order(starts.size());
        std::iota(order.begin(), order.end(), 0);
        std::stable_sort(order.begin(), order.end(),
                         [&](size_t a, size_t b) { return starts[a] < starts[b]; });
        Row row;
        row.family = family;
        row.name = family + " " + rateName(rate) + " at " + clockName(tick) + " " + what;
        row.rate = rate;
        row.tick = tick;
        row.madeAt = made.madeAt.value_or(rate);
        row.meant = made.meant;
        row.offBySeconds = made.offBySeconds;
        row.throughMilliseconds = made.throughMilliseconds;
        row.spreadSeconds = made.spreadSeconds;
        row.shiftSeconds = made.shiftSeconds;
        for (const size_t i : order) {
            row.starts.push_back(starts[i]);
            row.places.push_back(places[i]);
            row.stretch.push_back(made.stretch[i]);
        }
        rows->push_back(std::move(row));
    }

    // Frames at places 0 … count − 1, each `extra(k)` seconds late, stored by `s`.
    void addFrames(const std::string& what, int64_t count, const Store& s,
                   const std::function<long double(int64_t)>& extra, Made made = {}) {
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        for (int64_t k = 0; k < count; ++k) {
            starts.push_back(s(static_cast<long double>(k), extra(k)));
            places.push_back(k);
        }
        add(what, std::move(starts), std::move(places), std::move(made));
    }
};

constexpr long double kStructural = std::numeric_limits<long double>::infinity();

// The most a frame of `count` lasts other than a period, each frame `extra(k)` seconds late.
long double mostChange(int64_t count, const std::function<long double(int64_t)>& extra) {
    long double most = 0;
    for (int64_t k = 1; k < count; ++k) {
        most = std::max(most, std::fabs(extra(k) - extra(k - 1)));
    }
    return most;
}

// Every frame in stretch 0 but `off`, which the table moved off its place.
std::vector<int> allButOne(int64_t count, int64_t off) {
    std::vector<int> stretch(static_cast<size_t>(count), 0);
    stretch[static_cast<size_t>(off)] = -1;
    return stretch;
}

const auto none = [](int64_t) { return 0.0L; };

// Reels of `lengths` frames joined by the concat demuxer: each placed at the end of the reels
// before it on the movie header's millisecond clock (the last frame lasting a period on the
// track's clock, rounded up to the millisecond), that time at its nearest tick, and `late` ticks
// more. Gives the starts, the places and each frame's reel.
struct Reels {
    std::vector<int64_t> starts;
    std::vector<int64_t> places;
    std::vector<int> reel;
};

Reels joinedReels(const Store& s, const std::vector<int64_t>& lengths, int64_t late = 0) {
    Reels reels;
    long double offsetMs = 0;
    int64_t place = 0;
    for (size_t r = 0; r < lengths.size(); ++r) {
        const int64_t placed =
            r == 0 ? 0
                   : static_cast<int64_t>(std::floor(
                         offsetMs * s.tick.denominator / (1000.0L * s.tick.numerator) + 0.5L)) +
                         late;
        for (int64_t i = 0; i < lengths[r]; ++i) {
            reels.starts.push_back(placed + s(static_cast<long double>(i)));
            reels.places.push_back(place + i);
            reels.reel.push_back(static_cast<int>(r));
        }
        place += lengths[r];
        // The reel's duration in its movie header: to the end of its last frame, rounded up to
        // the millisecond.
        const int64_t end = s(static_cast<long double>(lengths[r] - 1)) + s.periodTicks();
        offsetMs += std::ceil(
            static_cast<long double>(end) * s.tick.numerator * 1000 / s.tick.denominator - 1e-9L);
    }
    return reels;
}

// How late a join after a first reel of `length` frames lands: its millisecond less the reel's
// end, in milliseconds.
long double joinLateness(const Store& s, int64_t length) {
    const int64_t end = s(static_cast<long double>(length - 1)) + s.periodTicks();
    const long double ms =
        static_cast<long double>(end) * s.tick.numerator * 1000 / s.tick.denominator;
    return std::ceil(ms - 1e-9L) - ms;
}

// A rate as its parts give it times a factor written as a fraction.
Fraction scaled(Fraction rate, int64_t by, int64_t over) {
    const int64_t numerator = rate.numerator * by;
    const int64_t denominator = rate.denominator * over;
    const int64_t common = std::gcd(numerator, denominator);
    return {numerator / common, denominator / common};
}

bool isKnown(Fraction rate) {
    for (const Fraction& known : FrameTimingOracle::knownRates()) {
        if (known.numerator * rate.denominator == rate.numerator * known.denominator) {
            return true;
        }
    }
    return false;
}

// A device's frames: each lasting a period of `meant` made `1 + part` times longer, the part
// drawn anew every 20 to 60 frames between `least` and `most` (its clock wandering a little off
// the rate, as a phone's does), stored at the nearest tick; without frame `dropped` where one is
// given. The places count the device's own frames.
void addWandering(Maker& m, const std::string& what, int64_t count, long double least,
                  long double most, uint64_t seed, std::optional<int64_t> dropped) {
    const long double periodTicks = static_cast<long double>(m.rate.denominator) *
                                    m.tick.denominator /
                                    (static_cast<long double>(m.rate.numerator) * m.tick.numerator);
    std::vector<int64_t> starts;
    std::vector<int64_t> places;
    long double at = 0;
    long double part = 0;
    int64_t left = 0;
    uint64_t draw = 0;
    long double mostPart = 0;
    for (int64_t k = 0; k < count; ++k) {
        if (!dropped || k != *dropped) {
            starts.push_back(static_cast<int64_t>(std::floor(at + 0.5L)));
            places.push_back(k);
        }
        if (left == 0) {
            part = least + (most - least) * StoredStartsTable::spread(seed, draw++);
            left = 20 + static_cast<int64_t>(41 * StoredStartsTable::spread(seed + 1, draw++));
            mostPart = std::max(mostPart, std::fabs(part));
        }
        --left;
        at += periodTicks * (1 + part);
    }
    Made made;
    made.meant = m.rate;
    made.offBySeconds = dropped ? kStructural : mostPart * m.period();
    // The rate its frames average, to a part in a billion.
    const long double averageTicks = at / static_cast<long double>(count);
    made.madeAt = Fraction{static_cast<int64_t>(std::llround(1e9L * m.tick.denominator /
                                                             (averageTicks * m.tick.numerator))),
                           1000000000};
    m.add(what, std::move(starts), std::move(places), std::move(made));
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
        if (m.rate.denominator != 1001 || !isKnown(m.rate)) {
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
        Made made;
        made.madeAt = written;
        m.add(std::to_string(written.numerator) + "/" + std::to_string(written.denominator), starts,
              places, std::move(made));
    } else if (f == "one-tick shift") {
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        Made shifted;
        for (int64_t k = 0; k < n; ++k) {
            starts.push_back(s(static_cast<long double>(k)) + (k >= middle ? 1 : 0));
            places.push_back(k);
        }
        shifted.offBySeconds = tickSeconds;
        shifted.shiftSeconds = tickSeconds;
        m.add("from the middle", starts, places, std::move(shifted));
        // One frame stored a tick or two late, or a millisecond early, alone.
        for (const int64_t late : {1, 2}) {
            starts.clear();
            places.clear();
            for (int64_t k = 0; k < n; ++k) {
                starts.push_back(s(static_cast<long double>(k)) + (k == middle ? late : 0));
                places.push_back(k);
            }
            m.add("a frame " + std::to_string(late) + " ticks late", starts, places,
                  Made{allButOne(n, middle), {}, {}, late * tickSeconds, false});
        }
        m.addFrames(
            "a frame a millisecond early", n, s,
            [&](int64_t k) { return k == middle ? -0.001L : 0.0L; },
            Made{allButOne(n, middle), {}, {}, 0.001L, false});
    } else if (f == "millisecond then tick") {
        for (const int64_t offset : {int64_t{0}, int64_t{7}}) {
            Store through = s;
            through.throughMilliseconds = true;
            through.offset = offset;
            Made made;
            made.throughMilliseconds = true;
            m.addFrames("moved " + std::to_string(offset) + " ticks", n, through, none,
                        std::move(made));
        }
    } else if (f == "joins") {
        const int64_t second = m.aSecond();
        // Reels whose joins land from a small part of a millisecond to most of one late.
        for (const auto& lengths : std::vector<std::vector<int64_t>>{
                 {second + 3, second}, {second + 1, second + 2, second}}) {
            Reels reels = joinedReels(s, lengths);
            std::string what = "reels";
            for (const int64_t length : lengths) {
                what += " " + std::to_string(length);
            }
            m.add(what, reels.starts, reels.places, Made{reels.reel, {}, {}, 0, true});
        }
        // A first reel whose join lands about 0.1 ms late.
        int64_t tenth = second;
        for (int64_t length = second; length < 3 * second; ++length) {
            if (std::fabs(joinLateness(s, length) - 0.1L) <
                std::fabs(joinLateness(s, tenth) - 0.1L)) {
                tenth = length;
            }
        }
        Reels late = joinedReels(s, {tenth, second});
        m.add("late 0.1 ms", late.starts, late.places, Made{late.reel, {}, {}, 0, true});
        // Two ticks off the millisecond: no join puts a reel there, and the frame before lasts
        // as long as the join is late and two ticks more.
        Reels off = joinedReels(s, {second + 3, second}, 2);
        m.add("two ticks off the millisecond", off.starts, off.places,
              Made{off.reel, {}, {}, joinLateness(s, second + 3) / 1000 + 2 * tickSeconds, true});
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
        Reels joined = joinedReels(s, {second + cut + 2, second});
        std::vector<int64_t> cutStarts;
        std::vector<int64_t> cutPlaces;
        Made made;
        made.throughMilliseconds = true;
        for (size_t k = cut; k < joined.starts.size(); ++k) {
            cutStarts.push_back(joined.starts[k] - joined.starts[cut] + 5);
            cutPlaces.push_back(joined.places[k]);
            made.stretch.push_back(joined.reel[k]);
        }
        m.add("joined reels", cutStarts, cutPlaces, std::move(made));
    } else if (f == "drops and repeats") {
        const auto dropping = [&](const std::string& what,
                                  const std::function<bool(int64_t)>& drop) {
            std::vector<int64_t> starts;
            std::vector<int64_t> places;
            for (int64_t k = 0; k < n; ++k) {
                if (!drop(k)) {
                    starts.push_back(s(static_cast<long double>(k)));
                    places.push_back(k);
                }
            }
            m.add(what, starts, places, Made{{}, {}, {}, kStructural, false});
        };
        dropping("a frame dropped", [&](int64_t k) { return k == middle; });
        dropping("two frames dropped", [&](int64_t k) { return k == n / 3 || k == 2 * n / 3; });
        dropping("every tenth dropped", [&](int64_t k) { return k % 10 == 9; });
        // Shown at the start of the one before, which the muxer moves a tick on: on a clock of
        // a tick a frame, where the frame it stands for starts.
        if (s(static_cast<long double>(middle - 1)) + 1 == s(static_cast<long double>(middle))) {
            return;
        }
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        for (int64_t k = 0; k < n; ++k) {
            starts.push_back(k == middle ? s(static_cast<long double>(k - 1)) + 1
                                         : s(static_cast<long double>(k)));
            places.push_back(k == middle ? k - 1 : k);
        }
        m.add("a frame repeated", starts, places,
              Made{allButOne(n, middle), {}, {}, kStructural, false});
    } else if (f == "inserted frames") {
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        Made made;
        made.offBySeconds = kStructural;
        for (int64_t k = 0; k < n; ++k) {
            starts.push_back(s(static_cast<long double>(k)));
            places.push_back(k);
            made.stretch.push_back(0);
            if (k == middle) {
                starts.push_back(s(static_cast<long double>(k) + 0.5L));
                places.push_back(k);
                made.stretch.push_back(-1);
            }
        }
        m.add("one halfway", starts, places, std::move(made));
    } else if (f == "jitter") {
        // One to four ticks and one to four milliseconds, and a quarter of one.
        std::vector<long double> amounts{0.00025L, 0.001L, 0.002L, 0.003L, 0.004L};
        for (const long double ticks : {1.0L, 2.0L, 3.0L, 4.0L}) {
            if (std::none_of(amounts.begin(), amounts.end(), [&](long double amount) {
                    return std::fabs(amount - ticks * tickSeconds) < 1e-9L;
                })) {
                amounts.push_back(ticks * tickSeconds);
            }
        }
        for (const long double amount : amounts) {
            // Late by half a period or more, a frame is another frame.
            if (2 * amount >= period) {
                continue;
            }
            const uint64_t rowSeed = seed + static_cast<uint64_t>(amount * 1e7L);
            const auto late = [&](int64_t k) { return amount * spread(rowSeed, k); };
            m.addFrames("late up to " +
                            std::to_string(static_cast<int>(std::lround(amount * 1e6L))) + "us",
                        n, s, late, Made{{}, {}, {}, mostChange(n, late), false, amount});
        }
        // Either way, over ten seconds, as a capture clock wanders.
        for (const long double amount : {0.00025L, 0.0005L}) {
            const uint64_t rowSeed = seed + static_cast<uint64_t>(amount * 3e7L);
            const auto wandering = [&](int64_t k) { return amount * (2 * spread(rowSeed, k) - 1); };
            m.addFrames("within " + std::to_string(static_cast<int>(std::lround(amount * 1e6L))) +
                            "us either way",
                        5 * n, s, wandering,
                        Made{{}, {}, {}, mostChange(5 * n, wandering), false, 2 * amount});
        }
    } else if (f == "slow drift") {
        for (const long double drift : {tickSeconds / 3, tickSeconds, 0.0005L}) {
            if (4 * drift >= period) {
                continue;
            }
            const std::string amount =
                std::to_string(static_cast<int>(std::lround(drift * 1e6L))) + "us";
            // Over a thousand frames: slow. The most a frame's duration changes is the drift's
            // steepest step.
            m.addFrames(
                "growing " + amount, 1000, s,
                [&](int64_t k) {
                    const long double x = static_cast<long double>(k) / 1000;
                    return drift * x * x;
                },
                Made{{}, {}, {}, drift * 2 / 1000, false});
            m.addFrames(
                "there and back " + amount, 1000, s,
                [&](int64_t k) {
                    return drift *
                           std::sin(6.283185307179586L * static_cast<long double>(k) / 1000);
                },
                Made{{}, {}, {}, drift * 6.3L / 1000, false});
        }
        // A recorder's clock wandering either way over a minute, once or three times, by half a
        // millisecond to six: each frame's duration changes slowly, and the rate stays.
        for (const long double wander : {0.0005L, 0.002L, 0.004L, 0.006L}) {
            for (const int cycles : {1, 3}) {
                const int64_t count = 60 * m.aSecond();
                const auto wandering = [&](int64_t k) {
                    return wander *
                           std::sin(6.283185307179586L * cycles * static_cast<long double>(k) /
                                    static_cast<long double>(count));
                };
                m.addFrames(
                    "wandering " +
                        std::to_string(static_cast<int>(std::lround(wander * 1e4L)) / 10) + "." +
                        std::to_string(static_cast<int>(std::lround(wander * 1e4L)) % 10) +
                        " ms, " + std::to_string(cycles) + " cycles in a minute",
                    count, s, wandering, Made{{}, {}, {}, mostChange(count, wandering), false});
            }
        }
    } else if (f == "recorder clock off") {
        for (const long double ppm : {10.0L, -10.0L, 30.0L, -30.0L, 100.0L, -100.0L}) {
            // The rate the recorder meant where it is a known one; else its frames are of a rate
            // a few parts in a million off theirs.
            Made made;
            if (isKnown(m.rate)) {
                made.meant = m.rate;
                made.offBySeconds = period * std::fabs(ppm) * 1e-6L;
            } else {
                made.madeAt = scaled(m.rate, 1000000 + static_cast<int64_t>(ppm), 1000000);
            }
            m.addFrames(
                std::to_string(static_cast<int>(ppm)) + "ppm", 1440, s,
                [&](int64_t k) { return -static_cast<long double>(k) * period * ppm * 1e-6L; },
                std::move(made));
        }
    } else if (f == "rate off") {
        for (const int64_t tenths : {2, -5, 10, -25}) {
            char what[16];
            std::snprintf(what, sizeof what, "%+.1f%%", static_cast<double>(tenths) / 10);
            Made made;
            made.madeAt = scaled(m.rate, 1000 + tenths, 1000);
            m.addFrames(
                what, n, s,
                [&](int64_t k) {
                    return -static_cast<long double>(k) * period * tenths / (1000.0L + tenths);
                },
                std::move(made));
        }
    } else if (f == "half-period moves") {
        for (const long double move : {0.5L, -0.5L}) {
            m.addFrames(
                move > 0 ? "late" : "early", n, s,
                [&](int64_t k) { return k == middle ? move * period : 0.0L; },
                Made{allButOne(n, middle), {}, {}, kStructural, false});
        }
        // A short clip, the frame moved a third of the way in.
        m.addFrames(
            "a 40-frame clip", 40, s, [&](int64_t k) { return k == 13 ? 0.5L * period : 0.0L; },
            Made{allButOne(40, 13), {}, {}, kStructural, false});
    } else if (f == "pulldown") {
        // Film frames shown for two and three fields of 2.5 times the rate.
        if (m.rate.numerator != 24000 && m.rate.numerator != 24) {
            return;
        }
        const Fraction fields{m.rate.numerator * 5, m.rate.denominator * 2};
        const Store onFields{fields, m.tick};
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        Made made;
        made.offBySeconds = kStructural;
        for (int64_t k = 0; k < n; ++k) {
            starts.push_back(onFields(static_cast<long double>(5 * k / 2)));
            places.push_back(k);
            // The odd frames begin a field short of their place.
            made.stretch.push_back(k % 2 == 0 ? 0 : -1);
        }
        m.add("2:3", starts, places, std::move(made));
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
        m.add("", starts, places, Made{{}, {}, {}, kStructural, false, 0.0001L});
        // On a millisecond clock, each step the period's milliseconds rounded down or up at
        // random (16 or 17 at 60 fps), never more than a millisecond off the grid, and one frame
        // in twenty missing (33 ms): 10 s.
        if (m.tick.numerator == 1 && m.tick.denominator == 1000) {
            const long double periodMs = 1000 * period;
            std::vector<int64_t> msStarts;
            std::vector<int64_t> msPlaces;
            int64_t at = 0;
            int64_t slot = 0;
            const int64_t count = 10 * m.aSecond();
            for (int64_t k = 0; k < count; ++k) {
                msStarts.push_back(at);
                msPlaces.push_back(slot);
                const int64_t periods = spread(seed + 5, k) < 0.05L ? 2 : 1;
                slot += periods;
                const long double target = static_cast<long double>(slot) * periodMs;
                const int64_t down = static_cast<int64_t>(std::floor(target));
                int64_t next = spread(seed + 6, k) < 0.5L ? down : down + 1;
                next = std::clamp<int64_t>(next, static_cast<int64_t>(std::ceil(target - 1)),
                                           static_cast<int64_t>(std::floor(target + 1)));
                at = next;
            }
            m.add("on 1 kHz, steps rounded either way at random, one in twenty missing", msStarts,
                  msPlaces, Made{{}, {}, {}, kStructural, false, 0.001L});
        }
        // A still screen: a frame only every 2 to 30 periods, at random, on the rate's grid. On a
        // clock of about a tick a period the frames of a still screen fall on nearly every tick
        // of a neighbour's grid too, and the rate is not yet told there: such clocks are left out.
        if (period >= 2 * tickSeconds) {
            std::vector<int64_t> stillStarts;
            std::vector<int64_t> stillPlaces;
            int64_t slot = 0;
            for (int64_t k = 0; k < 200; ++k) {
                stillStarts.push_back(s(static_cast<long double>(slot)));
                stillPlaces.push_back(slot);
                slot += 2 + static_cast<int64_t>(29 * spread(seed + 7, k));
            }
            m.add("a still screen, a frame every 2 to 30 periods", stillStarts, stillPlaces,
                  Made{{}, {}, {}, kStructural, false, 0});
        }
    } else if (f == "few frames") {
        for (const int64_t count : {1, 2, 3, 5, 10}) {
            m.addFrames(std::to_string(count), count, s, none);
        }
    } else if (f == "phone") {
        // A phone's 24, 25, 30 or 60 fps on a 600 Hz clock (whole ticks a frame, a tick more now
        // and then as its clock runs a little slow, a tick less where it runs fast) or a 90 kHz
        // one: 10 s, a minute and five minutes, with and without a frame dropped.
        const int64_t hz = m.tick.numerator == 1 ? m.tick.denominator : 0;
        const int64_t fps = m.rate.denominator == 1 ? m.rate.numerator : 0;
        if ((hz != 600 && hz != 90000) || (fps != 24 && fps != 25 && fps != 30 && fps != 60) ||
            (hz == 90000 && fps != 30)) {
            return;
        }
        // How much longer than a period its frames last, as parts of one: averaging 29.95 to
        // 29.995 fps at 30 (23.99 to 23.995 at 24, 24.98 to 24.995 at 25, 59.95 to 59.995 at
        // 60), 30.02 fast; on 90 kHz steps of 3000 and 3001 ticks, or 2999 and 3000.
        struct Drift {
            const char* name;
            long double least;
            long double most;
        };
        std::vector<Drift> drifts;
        if (hz == 90000) {
            drifts = {{"3000 and 3001 ticks", 0, 0.00033L}, {"2999 and 3000 ticks", -0.00033L, 0}};
        } else if (fps == 30) {
            drifts = {{"averaging 29.95", 0.0012L, 0.0019L},
                      {"averaging 29.97", 0.0002L, 0.0018L},
                      {"averaging 29.98", 0.0002L, 0.0011L},
                      {"averaging 29.995", 0, 0.00033L},
                      {"averaging 30.02", -0.0011L, -0.0002L}};
        } else {
            // 23.99 to 23.995 at 24 (0.02 % to 0.04 % slow), and the like at 25 and 60.
            const long double least = fps == 24 ? 0.0002L : fps == 25 ? 0.0002L : 0.0001L;
            const long double most = fps == 24 ? 0.0004L : fps == 25 ? 0.0008L : 0.0008L;
            drifts = {{"averaging a little slow", least, most}};
        }
        int row = 0;
        for (const Drift& drift : drifts) {
            for (const int64_t secondsLong : {10, 60, 300}) {
                for (const bool drops : {false, true}) {
                    const int64_t count = secondsLong * fps;
                    addWandering(m,
                                 std::string(drift.name) + " " + std::to_string(secondsLong) +
                                     " s" + (drops ? " a frame dropped" : ""),
                                 count, drift.least, drift.most, seed + 31 * ++row,
                                 drops ? std::optional<int64_t>(std::min<int64_t>(count / 3, 2000))
                                       : std::nullopt);
                }
            }
        }
        // On 600 Hz, each step the period's whole ticks or a tick either way at random (19, 20
        // or 21 at 30 fps), as a phone's clock catches up: never more than three ticks off the
        // phase it began at. 10 s and a minute.
        if (hz == 600) {
            const int64_t ticks = 600 / fps;
            for (const int64_t secondsLong : {10, 60}) {
                std::vector<int64_t> starts;
                std::vector<int64_t> places;
                int64_t at = 0;
                const int64_t count = secondsLong * fps;
                for (int64_t k = 0; k < count; ++k) {
                    starts.push_back(at);
                    places.push_back(k);
                    const long double draw =
                        spread(seed + 977 * static_cast<uint64_t>(secondsLong), k);
                    int64_t step = draw < 1.0L / 3 ? -1 : draw < 2.0L / 3 ? 0 : 1;
                    const int64_t off = at + step - (k + 1) * ticks;
                    step -= off > 3 ? 1 : off < -3 ? -1 : 0;
                    at += ticks + step;
                }
                Made made;
                made.meant = m.rate;
                made.offBySeconds = tickSeconds;
                const long double averageTicks =
                    static_cast<long double>(starts.back()) / static_cast<long double>(count - 1);
                made.madeAt = Fraction{std::llround(1e9L * 600 / averageTicks), 1000000000};
                m.add("steps a tick either way at random " + std::to_string(secondsLong) + " s",
                      std::move(starts), std::move(places), std::move(made));
            }
        }
    } else if (f == "muxer's rounded durations") {
        // Every frame stored as the period rounded to the track's clock, as a muxer writing one
        // duration for every sample does: frames of that rate, a little off the one meant.
        const int64_t ticks = s.periodTicks();
        if (ticks < 1 || ticks * m.rate.numerator * m.tick.numerator ==
                             m.rate.denominator * m.tick.denominator) {
            return;
        }
        std::vector<int64_t> starts;
        std::vector<int64_t> places;
        for (int64_t k = 0; k < 3 * n; ++k) {
            starts.push_back(k * ticks);
            places.push_back(k);
        }
        Made made;
        made.madeAt = scaled({m.tick.denominator, m.tick.numerator}, 1, ticks);
        m.add(std::to_string(ticks) + " ticks each", starts, places, std::move(made));
    } else if (f == "held frame") {
        // One frame held half a period longer, the frames after it late by half a period; and a
        // first frame a quarter of a period longer, as a fragmented cut's muxer stretches it.
        constexpr int64_t frames = 360;
        const int64_t held = frames / 3;
        Made made;
        made.offBySeconds = kStructural;
        for (int64_t k = 0; k < frames; ++k) {
            made.stretch.push_back(k <= held ? 0 : 1);
        }
        m.addFrames(
            "a frame held 1.5 periods", frames, s,
            [&](int64_t k) { return k > held ? 0.5L * period : 0.0L; }, made);
        made.stretch.assign(frames, 1);
        made.stretch[0] = 0;
        m.addFrames(
            "the first frame 1.25 periods", frames, s,
            [&](int64_t k) { return k > 0 ? 0.25L * period : 0.0L; }, made);
    }
}

std::vector<Fraction> tableRates() {
    return {{24000, 1001}, {24, 1},       {25, 1},  {30000, 1001}, {30, 1},
            {50, 1},       {60000, 1001}, {60, 1},  {48, 1},       {48000, 1001},
            {100, 1},      {120, 1},      {199, 8}, {2399, 100},   {15, 1}};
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
        // A rate of 1001 on the clock of its whole neighbour (-video_track_timescale 24 at
        // 23.976 fps): a tick a frame, and now and then a tick more.
        if (rate.denominator == 1001) {
            clocks.push_back({1, (rate.numerator + 999) / 1000});
        }
    }
    for (const int64_t hz : {600, 1000, 12288, 12800, 15360, 24000, 30000, 48000, 60000, 90000}) {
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
                                                   "few frames",
                                                   "phone",
                                                   "muxer's rounded durations",
                                                   "held frame"};
    return names;
}

FrameTimingOracle::Made StoredStartsTable::madeOf(const Row& row) {
    return {row.madeAt,        row.meant,        row.places,
            row.stretch,       row.offBySeconds, row.throughMilliseconds,
            row.spreadSeconds, row.shiftSeconds};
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
    using Made = storedStarts::Made;
    const auto add = [&](const std::string& family, const std::string& what, Fraction rate,
                         Fraction tick, const std::function<long double(int64_t)>& extra,
                         Made made) {
        storedStarts::Maker maker{rate, tick, {}, &rows, family};
        maker.addFrames(what, frames, Store{rate, tick}, extra, std::move(made));
    };
    add("constant", "hours", {25, 1}, {1, 1000}, storedStarts::none, {});
    add(
        "few digits", "hours", {24000, 1001}, {1, 90000},
        [](int64_t k) {
            // 23976/1000 fps: each frame 1000/23976 − 1001/24000 s later than the last.
            return static_cast<long double>(k) * (1000.0L / 23976 - 1001.0L / 24000);
        },
        Made{{}, Fraction{23976, 1000}, {}, 0, false});
    add(
        "jitter", "hours within 2000us either way", {30000, 1001}, {1, 600},
        [](int64_t k) {
            return 0.002L * (2 * storedStarts::spread(11, static_cast<uint64_t>(k)) - 1);
        },
        Made{{}, {}, {}, 0.004L, false, 0.004L});
    {
        storedStarts::Maker maker{{24, 1}, {1, 48000}, {}, &rows, "joins"};
        // Reels a frame longer than half an hour, so that each join lands late.
        std::vector<int64_t> lengths(14, 43201);
        lengths.push_back(frames - 14 * 43201);
        storedStarts::Reels reels = storedStarts::joinedReels(Store{{24, 1}, {1, 48000}}, lengths);
        storedStarts::Made made;
        made.stretch = reels.reel;
        made.throughMilliseconds = true;
        maker.add("hours of half-hour reels", reels.starts, reels.places, std::move(made));
    }
    return rows;
}
