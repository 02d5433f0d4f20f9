#pragma once

#include <QAudioFormat>
#include <optional>

class QIODevice;

// Where a movie's sound is heard: the system's audio output (SystemAudioOutputDevice), or a
// listener of the tests. The movie audio output hands it PCM in the format it asks for.
// Main thread only.
class AudioOutputDevice {
public:
    virtual ~AudioOutputDevice() = default;

    // The format the device plays; none where there is no device to play on. Asked before every
    // start, which plays on the device it answered for.
    virtual std::optional<QAudioFormat> format() = 0;
    // Begins to play what `source` gives, from now on, at the device's own pace. The source is
    // open for reading and never runs dry: where no sound is ready it gives silence, which is
    // played as such. 0 is silence.
    virtual void start(QIODevice* source, float volume) = 0;
    // Applied at once, also while playing.
    virtual void setVolume(float volume) = 0;
    // Nothing more is heard, whatever the source still holds; the source is no longer read.
    virtual void stop() = 0;
};
