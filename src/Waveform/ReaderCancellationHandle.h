#pragma once

#include <memory>
#include <mutex>

class AudioSampleReader;

// Lets the side that cancels an analysis reach the audio reader the analysis is decoding with,
// from its own thread: cancel() tells the registered reader to stop, and a reader registered
// after cancel() is told at once. The analysis's thread registers and clears its reader;
// cancel() runs on whichever thread cancels the analysis.
class ReaderCancellationHandle {
public:
    // Shared, so that a cancel racing the end of the analysis still holds the reader it tells.
    void registerReader(std::shared_ptr<AudioSampleReader> reader);
    // The analysis is done with its reader.
    void clear();
    // Once; every later registration is cancelled as it comes.
    void cancel();
    bool isCancelled() const;

private:
    mutable std::mutex m_lock;
    std::shared_ptr<AudioSampleReader> m_reader;
    bool m_isCancelled = false;
};
