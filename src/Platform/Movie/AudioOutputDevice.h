#pragma once

#include <QAudioFormat>
#include <QString>
#include <cstdint>
#include <functional>

// Where a movie's sound is heard: the system's sound server (SystemAudioOutputDevice), or a
// listener of the tests. Once opened, the device plays without a break until it is closed, and
// asks its source for sound as it needs it, on a thread of its own; where no sound is wanted the
// source gives silence, which is played as such. Opening, closing and discarding never wait on
// the sound server: the program's main thread calls them.
class AudioOutputDevice {
public:
    // What a device plays. Called on the device's thread only, and never while the device's
    // owner is inside close().
    class Source {
    public:
        virtual ~Source() = default;
        // Fills `frames` frames in the device's format (interleaved). The first of them is heard at
        // `firstHeardHostNanoseconds` on the host clock, the others one sample period apart: the
        // device has accounted for all it holds and the server's own latency. Must not wait.
        virtual void render(char* pcm, int64_t frames, uint64_t firstHeardHostNanoseconds) = 0;
    };

    enum class State {
        // Opened, and not (yet, or again) playing.
        connecting,
        // The source is heard.
        playing,
        // No sound can be heard: no server, or it went away or refused the stream. The device
        // tries again on its own and says `playing` once it plays again.
        unavailable,
    };
    // Called on the device's thread at every change of state, with the reason in the server's
    // words where it is unavailable.
    using StateReport = std::function<void(State state, const QString& reason)>;

    virtual ~AudioOutputDevice() = default;

    // The format the device plays in, the same for its whole life: what the source fills.
    virtual QAudioFormat format() const = 0;
    // Begins to play what the source gives. Returns at once; whatever the server does comes
    // through `report`.
    virtual void open(Source* source, StateReport report) = 0;
    // Nothing more is asked of the source, and nothing more is reported, once this returns.
    virtual void close() = 0;
    // What the source gave that is not heard yet is dropped, as far as the device can, and
    // asked for again: a change of what the source gives is heard at once, not after what the
    // device still held. Returns at once.
    virtual void discardQueued() = 0;
};
