/*
 * Generates noise movies with ffmpeg, decodes their sound again and looks for pieces of it in
 * recorded samples. The search compares against samples that went through the movie audio decoder,
 * not against the noise as generated, so both sides come from the same file. Decoding is shared:
 * find() takes its reference from soundAt(), which takes it from firstChannelOf().
 */
#include "support/NoiseMovie.h"

#include "Platform/Movie/MovieAudioDecoder.h"
#include "Platform/Movie/MovieDecoder.h"
#include "support/TestMovies.h"

#include <QAudioFormat>
#include <QDir>
#include <QFile>
#include <cmath>
#include <cstring>

std::expected<NoiseMovie, QString> NoiseMovie::make(const QString& folder, const QString& name,
                                                    int seed, int seconds,
                                                    int pictureDelayMilliseconds) {
    NoiseMovie movie;
    movie.m_path = QDir(folder).filePath(name);
    // A delayed movie takes two ffmpeg runs, and the second cannot write the file it is reading,
    // so the first run writes under another name.
    const QString made = pictureDelayMilliseconds > 0
                             ? QDir(folder).filePath(QStringLiteral("undelayed-") + name)
                             : movie.m_path;
    const QString duration = QString::number(seconds);
    const QString error = TestMovies::runFfmpeg(
        {"-nostdin",
         "-v",
         "error",
         "-y",
         "-f",
         "lavfi",
         "-i",
         "testsrc2=size=160x90:rate=25:duration=" + duration,
         "-f",
         "lavfi",
         "-i",
         "anoisesrc=color=white:amplitude=0.5:sample_rate=48000:seed=" + QString::number(seed) +
             ":duration=" + duration,
         "-filter:a",
         "aformat=channel_layouts=stereo",
         "-c:v",
         "libx264",
         "-g",
         "25",
         "-pix_fmt",
         "yuv420p",
         "-c:a",
         "pcm_s16le",
         "-shortest",
         made});
    if (!error.isEmpty()) {
        return std::unexpected(error);
    }
    // The offset applies only to the input that follows it, so the same file is opened twice: the
    // picture is taken from the shifted input and the sound from the unshifted one. Both streams
    // are copied without encoding again. A delay of 250 ms is passed as "0.250".
    if (pictureDelayMilliseconds > 0) {
        const QString delayed = TestMovies::runFfmpeg(
            {"-nostdin", "-v", "error", "-y", "-itsoffset",
             QString::number(pictureDelayMilliseconds / 1000.0, 'f', 3), "-i", made, "-i", made,
             "-map", "0:v", "-map", "1:a", "-c", "copy", movie.m_path});
        // Removed before the result is looked at, so that a failed second run leaves no
        // intermediate file behind.
        QFile::remove(made);
        if (!delayed.isEmpty()) {
            return std::unexpected(delayed);
        }
    }
    return movie;
}

std::optional<std::vector<float>> NoiseMovie::firstChannelOf(const QString& path, MediaTime from,
                                                             int64_t count) {
    int32_t track = -1;
    if (auto decoder = MovieDecoder::open(path)) {
        for (const MoviePlayer::Track& t : (*decoder)->info().tracks) {
            // Only the first audio track is taken; the check for a negative id keeps later ones
            // from replacing it.
            if (t.mediaType == MoviePlayer::Track::MediaType::audio && track < 0) {
                track = t.trackID;
            }
        }
    }
    QAudioFormat format;
    format.setSampleRate(kRate);
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    auto sound = MovieAudioDecoder::open(path, track, format);
    if (!sound || !(*sound)->seek(from)) {
        return std::nullopt;
    }
    std::vector<float> samples;
    std::vector<char> pcm;
    // Whole decoded buffers are appended until there are enough samples or the decoder gives no
    // more. Failures reported on the way are ignored, and what was decoded before them is kept.
    while (static_cast<int64_t>(samples.size()) < count &&
           (*sound)->decodeNext(pcm, [](const MovieAudioDecoder::Failure&) {})) {
        // Steps by whole frames and reads the float at the start of each, which is the first
        // channel. The copy avoids reading a float through a char buffer's pointer.
        for (size_t at = 0; at + (*sound)->bytesPerFrame() <= pcm.size();
             at += (*sound)->bytesPerFrame()) {
            float value = 0;
            std::memcpy(&value, pcm.data() + at, sizeof value);
            samples.push_back(value);
        }
    }
    return samples;
}

std::vector<float> NoiseMovie::soundAt(MediaTime from, int64_t count) const {
    std::vector<float> samples = firstChannelOf(m_path, from, count).value_or(std::vector<float>{});
    // Cuts off what the last buffer brought beyond the count, and fills up with silence where the
    // sound ended early or did not decode, so callers may index all of it.
    samples.resize(static_cast<size_t>(count), 0.0f);
    return samples;
}

// Works in three passes: locate the snippet by a short probe, follow it to its end, then check the
// samples inside and outside it. The length must be at least the fade plus the probe's 32 samples,
// because the comparison does not check its indexes.
std::optional<NoiseMovie::Heard> NoiseMovie::find(const std::vector<float>& heard, MediaTime from,
                                                  int64_t length, int64_t fade,
                                                  float volume) const {
    const std::vector<float> own = soundAt(from, length);
    const auto heardSize = static_cast<int64_t>(heard.size());
    const auto same = [&](int64_t heardAt, int64_t ownAt) {
        // The tolerance is below a third of one 16-bit step (1/32768, about 3e-5), so at full
        // volume neighbouring sample values still count as different.
        return std::abs(heard[static_cast<size_t>(heardAt)] -
                        own[static_cast<size_t>(ownAt)] * volume) < 1e-5f;
    };
    // The snippet is found by the first 32 samples after its fade-in, which noise gives once.
    constexpr int64_t kProbe = 32;
    std::optional<int64_t> offset;
    // Starting at the fade keeps the offset from going negative. With a fade of 240, a probe that
    // matches at 1240 gives offset 1000.
    for (int64_t at = fade; at + kProbe <= heardSize && !offset; ++at) {
        bool all = true;
        for (int64_t k = 0; k < kProbe && all; ++k) {
            all = same(at + k, fade + k);
        }
        if (all) {
            offset = at - fade;
        }
    }
    if (!offset) {
        return std::nullopt;
    }
    Heard found;
    found.offset = *offset;
    // Heard up to where it stops being itself: its last sample that is not silence, or, where
    // other sound follows at once (the next snippet of a scrub), its last sample that is its own.
    int64_t last = -1;
    for (int64_t i = 0; i < length && found.offset + i < heardSize; ++i) {
        // Faded samples differ from the movie's by the fade's gain, so they are not compared; they
        // only count towards the length when they are not silent.
        const bool edge = i < fade || i >= length - fade;
        if (!edge && !same(found.offset + i, i)) {
            break;
        }
        if (heard[static_cast<size_t>(found.offset + i)] != 0.0f) {
            last = i;
        }
    }
    found.length = last + 1;
    found.exact = true;
    for (int64_t i = fade; i < std::min(found.length, length - fade); ++i) {
        found.exact = found.exact && same(found.offset + i, i);
    }
    found.silentAround = true;
    // Silence means exactly zero here. With offset 1000 and length 4800, samples 1000 to 5799 are
    // passed over and one other non-zero sample clears the flag.
    for (int64_t i = 0; i < heardSize; ++i) {
        if (i >= found.offset && i < found.offset + found.length) {
            continue;
        }
        found.silentAround = found.silentAround && heard[static_cast<size_t>(i)] == 0.0f;
    }
    return found;
}
