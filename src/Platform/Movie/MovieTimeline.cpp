/*
 * Places each picture and sound stream of an opened input on one item-time axis, and converts
 * between item times and stream ticks there. MovieTimeline::of gathers every stream's stretches on
 * the movie's own time first, because the origin is known only after all streams have been read,
 * and then subtracts that origin to make the stored segments. Segment::mediaAt and
 * Segment::itemTimeOf later run the mapping in both directions. They scale in 128 bits, and a
 * result out of range is held at the end of the tick type or becomes +∞ instead of wrapping.
 */
#include "Platform/Movie/MovieTimeline.h"

#include <algorithm>
#include <cstring>
#include <limits>

extern "C" {
#include <libavformat/avformat.h>
}

namespace {

using Wide = __int128;

// Saturates where a plain cast would wrap, so an oversized result stays on its own side of the
// timeline.
StreamTicks clampedToTicks(Wide value) {
    if (value > std::numeric_limits<StreamTicks>::max()) {
        return std::numeric_limits<StreamTicks>::max();
    }
    if (value < std::numeric_limits<StreamTicks>::min()) {
        return std::numeric_limits<StreamTicks>::min();
    }
    return static_cast<StreamTicks>(value);
}

// Cover art is a video stream to the demuxer too; the disposition keeps it from being chosen or
// placed as the picture.
bool isPicture(const AVStream* stream) {
    return stream->codecpar->codec_type == AVMEDIA_TYPE_VIDEO &&
           (stream->disposition & AV_DISPOSITION_ATTACHED_PIC) == 0;
}

bool isSound(const AVStream* stream) {
    return stream->codecpar->codec_type == AVMEDIA_TYPE_AUDIO;
}

// A quotient rounded toward −∞, or toward +∞ where asked; the divisor is positive.
Wide divided(Wide numerator, Wide denominator, bool roundUp) {
    // Integer division truncates toward zero, so each rounding corrects one sign only: −7 / 2
    // gives −3 with remainder −1 and becomes −4 when rounding down, while 7 / 2 gives 3 with
    // remainder 1 and becomes 4 when rounding up.
    Wide quotient = numerator / denominator;
    const Wide remainder = numerator % denominator;
    if (remainder != 0) {
        if (roundUp && remainder > 0) {
            ++quotient;
        } else if (!roundUp && remainder < 0) {
            --quotient;
        }
    }
    return quotient;
}

// Euclid's algorithm. The result is 0 only when both arguments are 0, so a caller with a nonzero
// denominator may divide by it.
Wide greatestCommonDivisor(Wide a, Wide b) {
    while (b != 0) {
        const Wide rest = a % b;
        a = b;
        b = rest;
    }
    return a < 0 ? -a : a;
}

// Where a stretch of a track's media lies on the movie's own timeline.
struct Placed {
    MediaTime movieStart;
    MediaTime movieEnd;
    StreamTicks mediaStart = 0;
    int32_t rate = MovieEditLists::kOwnPace;
};

// The stretches of a track's edit list on the movie's timeline, empty edits left out. An edit
// whose duration is 0 presents nothing, but for the last one of a fragmented movie's list, whose
// length the fragments tell: it goes on to the end of the media.
std::vector<Placed> placedEdits(const MovieEditLists::Track& track, int64_t movieTimescale,
                                const AVRational& timeBase) {
    std::vector<Placed> placed;
    const auto movieTime = [&](int64_t ticks) {
        return MediaTime(ticks, static_cast<int32_t>(movieTimescale));
    };
    int64_t at = 0;
    for (size_t i = 0; i < track.edits.size(); ++i) {
        const MovieEditLists::Edit& edit = track.edits[i];
        const int64_t end = ticksSum(at, edit.duration);
        const bool last = i + 1 == track.edits.size();
        // An edit without a media time is an empty edit: it makes no stretch, but its duration
        // still counts.
        if (edit.mediaTime && (edit.duration > 0 || last)) {
            Placed stretch;
            stretch.movieStart = movieTime(at);
            stretch.movieEnd = edit.duration > 0 ? movieTime(end) : MediaTime::positiveInfinity();
            // The edit gives its media time in the track's media timescale, while segments count
            // in the stream's time base, so it is converted here, rounded down.
            stretch.mediaStart = MovieTimeline::ticksIn(
                MediaTime(*edit.mediaTime, static_cast<int32_t>(track.mediaTimescale)),
                timeBase.num, timeBase.den);
            stretch.rate = edit.rate;
            placed.push_back(stretch);
        }
        // Advances past skipped edits too, which is how an empty edit delays what follows: at
        // timescale 1000, an empty edit of 500 and then one of 2000 give a single stretch from 0.5
        // s to 2.5 s.
        at = end;
    }
    return placed;
}

// placedEdits narrows both timescales to int32_t, so they must pass this test first.
bool fitsMediaTime(int64_t timescale) {
    return timescale > 0 && timescale <= std::numeric_limits<int32_t>::max();
}

} // namespace

// itemEnd is not consulted: a time outside the segment is extrapolated at its pace, so choosing
// the right segment is up to the caller.
StreamTicks MovieTimeline::Segment::mediaAt(MediaTime itemTime, int32_t timeBaseNumerator,
                                            int32_t timeBaseDenominator, bool roundUp) const {
    if (rate == 0) {
        return mediaStart;
    }
    if (isAtOwnPace()) {
        return ticksSum(mediaStart, ticksIn(MediaTime::subtract(itemTime, itemStart),
                                            timeBaseNumerator, timeBaseDenominator, roundUp));
    }
    const MediaTime offset = MediaTime::subtract(itemTime, itemStart);
    if (offset.isPositiveInfinity()) {
        return std::numeric_limits<StreamTicks>::max();
    }
    if (offset.isNegativeInfinity()) {
        return std::numeric_limits<StreamTicks>::min();
    }
    // Past this check the divisor is positive, as divided() requires.
    if (!offset.isNumeric() || offset.timescale() <= 0 || timeBaseNumerator <= 0 ||
        timeBaseDenominator <= 0) {
        return mediaStart;
    }
    // At most 2^63 · 2^31 · 2^31 over 2^31 · 2^31 · 2^16: within 128 bits.
    const Wide numerator = Wide{offset.value()} * timeBaseDenominator * rate;
    // The own pace in the divisor turns the fixed-point rate into a plain factor: half a second at
    // double pace on a 1/90000 time base advances 90000 ticks, not 45000.
    const Wide denominator =
        Wide{offset.timescale()} * timeBaseNumerator * MovieEditLists::kOwnPace;
    return clampedToTicks(Wide{mediaStart} + divided(numerator, denominator, roundUp));
}

MediaTime MovieTimeline::Segment::itemTimeOf(StreamTicks media, int32_t timeBaseNumerator,
                                             int32_t timeBaseDenominator) const {
    if (media <= mediaStart) {
        return itemStart;
    }
    // Must come after the check above: a held segment does reach its own mediaStart, at itemStart,
    // and only later media stay out of reach.
    if (rate == 0) {
        return MediaTime::positiveInfinity();
    }
    const StreamTicks ticks = ticksDifference(media, mediaStart);
    if (isAtOwnPace()) {
        return MediaTime::add(itemStart,
                              timeOfTicks(ticks, timeBaseNumerator, timeBaseDenominator));
    }
    // ticks · numerator ÷ denominator seconds of the time base, at the pace.
    Wide numerator = Wide{ticks} * timeBaseNumerator * MovieEditLists::kOwnPace;
    Wide denominator = Wide{timeBaseDenominator} * rate;
    // Reducing first lets most ordinary paces fit a 32-bit timescale exactly: 3000 ticks of
    // 1/90000 at double pace reduce to 1/60 s.
    const Wide common = greatestCommonDivisor(numerator, denominator);
    numerator /= common;
    denominator /= common;
    if (denominator <= std::numeric_limits<int32_t>::max() &&
        numerator <= std::numeric_limits<int64_t>::max()) {
        return MediaTime::add(itemStart, MediaTime(static_cast<int64_t>(numerator),
                                                   static_cast<int32_t>(denominator)));
    }
    // A pace no timescale holds exactly: on the time base's clock, rounded up.
    const Wide scale = timeBaseDenominator;
    // Whole seconds and the remainder are scaled apart, so only the fraction is rounded: 7/3 s at
    // scale 10 is 20 plus 10/3 rounded up to 4, giving 24.
    const Wide whole = numerator / denominator;
    const Wide value =
        whole * scale + divided(numerator % denominator * scale, denominator, /*roundUp=*/true);
    if (whole > std::numeric_limits<int64_t>::max() / scale ||
        value > std::numeric_limits<int64_t>::max()) {
        return MediaTime::positiveInfinity();
    }
    return MediaTime::add(itemStart, MediaTime(static_cast<int64_t>(value), timeBaseDenominator));
}

StreamTicks MovieTimeline::ticksIn(MediaTime time, int32_t timeBaseNumerator,
                                   int32_t timeBaseDenominator, bool roundUp) {
    if (time.isPositiveInfinity()) {
        return std::numeric_limits<StreamTicks>::max();
    }
    if (time.isNegativeInfinity()) {
        return std::numeric_limits<StreamTicks>::min();
    }
    if (!time.isNumeric() || time.timescale() <= 0 || timeBaseNumerator <= 0 ||
        timeBaseDenominator <= 0) {
        return 0;
    }
    // For example, 3/2 s on a 1/90000 time base is 3 · 90000 over 2 · 1, or 135000 ticks.
    const Wide numerator = Wide{time.value()} * timeBaseDenominator;
    const Wide denominator = Wide{time.timescale()} * timeBaseNumerator;
    return clampedToTicks(divided(numerator, denominator, roundUp));
}

MediaTime MovieTimeline::timeOfTicks(StreamTicks ticks, int32_t timeBaseNumerator,
                                     int32_t timeBaseDenominator) {
    return MediaTime(ticksProduct(ticks, timeBaseNumerator), timeBaseDenominator);
}

// The demuxer's format name is a comma-separated list, hence the substring search for "mov". When
// the edit lists do not apply, every stream is placed at its own times.
MovieTimeline MovieTimeline::of(const AVFormatContext* input,
                                const std::optional<MovieEditLists>& editLists) {
    MovieTimeline timeline;
    // The opener gives edit lists only where the demuxer made one stream of each track, in order.
    const bool editListsApply = editLists && fitsMediaTime(editLists->movieTimescale) &&
                                input->iformat != nullptr &&
                                std::strstr(input->iformat->name, "mov") != nullptr &&
                                editLists->tracks.size() == input->nb_streams;

    // The picture the program shows: the first one the file enables (FFmpeg reads the track
    // header's flag into the default disposition where the edit lists were not read), else the
    // first one.
    int firstPicture = -1;
    for (unsigned i = 0; i < input->nb_streams && timeline.m_pictureStream < 0; ++i) {
        const AVStream* stream = input->streams[i];
        if (!isPicture(stream)) {
            continue;
        }
        if (firstPicture < 0) {
            firstPicture = static_cast<int>(i);
        }
        // Indexing tracks by stream number is valid only because editListsApply required equal
        // counts.
        const bool enabled = editListsApply ? editLists->tracks[i].isEnabled
                                            : (stream->disposition & AV_DISPOSITION_DEFAULT) != 0;
        if (enabled) {
            timeline.m_pictureStream = static_cast<int>(i);
        }
    }
    if (timeline.m_pictureStream < 0) {
        timeline.m_pictureStream = firstPicture;
    }

    // Stretches wait here in movie time until the origin is known.
    std::map<int, std::vector<Placed>> placed;
    std::optional<MediaTime> firstSound;
    for (unsigned i = 0; i < input->nb_streams; ++i) {
        const AVStream* stream = input->streams[i];
        // A stream skipped here gets no entry in either map, so it has no segments and does not
        // follow an edit list.
        if ((!isPicture(stream) && !isSound(stream)) || stream->time_base.num <= 0 ||
            stream->time_base.den <= 0) {
            continue;
        }
        const int index = static_cast<int>(i);
        const MovieEditLists::Track* track = editListsApply ? &editLists->tracks[i] : nullptr;
        std::vector<Placed> stretches;
        if (track != nullptr && !track->edits.empty() && fitsMediaTime(track->mediaTimescale)) {
            stretches = placedEdits(*track, editLists->movieTimescale, stream->time_base);
            // Recorded before stretches are dropped, so a track whose edits present nothing still
            // counts as following its list.
            timeline.m_followsEditList[index] = true;
        } else {
            // Media at their own times: where the stream begins, as the demuxer found it.
            const StreamTicks start = stream->start_time != AV_NOPTS_VALUE ? stream->start_time : 0;
            // movieStart and mediaStart name the same instant: a stream starting at tick 126000 of
            // 1/90000 is placed at 1.4 s.
            stretches.push_back(
                Placed{timeOfTicks(start, stream->time_base.num, stream->time_base.den),
                       MediaTime::positiveInfinity(), start});
            timeline.m_followsEditList[index] = false;
        }
        if (isSound(stream)) {
            // Sound played at another pace would be heard at another pitch, and a sound held is
            // no sound: such a stretch is silent, its sound heard nowhere else.
            std::erase_if(stretches, [](const Placed& stretch) {
                return stretch.rate != MovieEditLists::kOwnPace;
            });
            // Tested after the removal above, so a silent opening stretch does not set the
            // earliest sound.
            if (!stretches.empty() &&
                (!firstSound ||
                 MediaTime::compare(stretches.front().movieStart, *firstSound) < 0)) {
                firstSound = stretches.front().movieStart;
            }
        }
        // Keeps each list in the map non-empty, which the front() call for the origin relies on.
        if (stretches.empty()) {
            continue;
        }
        placed[index] = std::move(stretches);
    }
    const auto picture = placed.find(timeline.m_pictureStream);
    // A shown picture that presents nothing has no entry, so the earliest sound, or else zero,
    // takes over as origin.
    timeline.m_origin = picture != placed.end() ? picture->second.front().movieStart
                                                : firstSound.value_or(MediaTime::zero());
    for (auto& [index, stretches] : placed) {
        std::vector<Segment>& segments = timeline.m_segments[index];
        for (const Placed& stretch : stretches) {
            // Only the movie times shift; mediaStart counts media ticks and stays. With the
            // picture at 0.5 s and a sound at 0, the picture starts at item time 0 and the sound
            // at −0.5 s.
            segments.push_back(Segment{MediaTime::subtract(stretch.movieStart, timeline.m_origin),
                                       MediaTime::subtract(stretch.movieEnd, timeline.m_origin),
                                       stretch.mediaStart, stretch.rate});
        }
    }
    return timeline;
}

const std::vector<MovieTimeline::Segment>& MovieTimeline::segments(int streamIndex) const {
    // Outlives the call, so a reference can be returned for a stream without segments.
    static const std::vector<Segment> none;
    const auto found = m_segments.find(streamIndex);
    return found == m_segments.end() ? none : found->second;
}

bool MovieTimeline::followsEditList(int streamIndex) const {
    const auto found = m_followsEditList.find(streamIndex);
    return found != m_followsEditList.end() && found->second;
}
