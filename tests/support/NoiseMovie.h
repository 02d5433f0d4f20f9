#pragma once

#include "Platform/MediaTime.h"

#include <QString>
#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

// A movie whose sound tells every place in it from every other: white noise, stereo at 48 kHz in
// 16-bit PCM (decoded the same from wherever decoding starts), under a small H.264 picture at
// 25 fps; made by the ffmpeg command-line tool into a folder the test owns. Each seed gives other
// noise, so two such movies never sound alike.
class NoiseMovie {
public:
    static constexpr int kRate = 48000;

    // A snippet of the movie's sound found in what was heard.
    struct Heard {
        // Where in the heard samples the snippet's first sample lies.
        int64_t offset = 0;
        // How much of it was heard: up to its last sample that is not silence, or where other
        // sound follows at once, its last sample heard as it is.
        int64_t length = 0;
        // Whether, between its faded edges, every sample heard is the movie's at that place.
        bool exact = false;
        // Whether every heard sample outside the snippet is silence.
        bool silentAround = false;
    };

    // `pictureDelayMilliseconds`: the picture begins that much after the sound (a remux that
    // moved the picture, as -itsoffset does), so that the sound lies before item time 0.
    static std::expected<NoiseMovie, QString> make(const QString& folder, const QString& name,
                                                   int seed, int seconds = 5,
                                                   int pictureDelayMilliseconds = 0);
    const QString& path() const { return m_path; }

    // The first channel of a movie's first sound from item time `from` on, up to `count` samples
    // at 48 kHz, as the movie audio decoder gives it (fewer where the sound ends first); none where
    // it does not decode.
    static std::optional<std::vector<float>> firstChannelOf(const QString& path, MediaTime from,
                                                            int64_t count);
    // The first channel of the movie's sound from item time `from` on, `count` samples, as the
    // movie audio decoder gives it.
    std::vector<float> soundAt(MediaTime from, int64_t count) const;
    // Where the snippet of the sound from `from`, `length` samples long with edges faded over
    // `fade` samples, lies in `heard` (the first channel at 48 kHz), times `volume`; none where
    // nothing of it was heard.
    std::optional<Heard> find(const std::vector<float>& heard, MediaTime from, int64_t length,
                              int64_t fade, float volume = 1.0f) const;

private:
    QString m_path;
};
