/*
 * A mutex guards the stored reader and the cancelled flag, and registration either stores the
 * reader or, with the flag already set, stops it at once, so a cancel takes effect whichever
 * thread gets the lock first.
 */
#include "Waveform/ReaderCancellationHandle.h"

#include "Platform/Movie/AudioSampleReader.h"

#include <utility>

void ReaderCancellationHandle::registerReader(std::shared_ptr<AudioSampleReader> reader) {
    {
        const std::lock_guard lock(m_lock);
        if (!m_isCancelled) {
            m_reader = std::move(reader);
            return;
        }
    }
    if (reader != nullptr) {
        reader->cancelReading();
    }
}

void ReaderCancellationHandle::clear() {
    std::shared_ptr<AudioSampleReader> reader;
    const std::lock_guard lock(m_lock);
    // Released after the lock, should this be the last reference.
    reader = std::move(m_reader);
}

void ReaderCancellationHandle::cancel() {
    std::shared_ptr<AudioSampleReader> reader;
    {
        const std::lock_guard lock(m_lock);
        m_isCancelled = true;
        // The slot is emptied, so a second cancel() finds no reader and does not tell the same one
        // twice.
        reader = std::exchange(m_reader, nullptr);
    }
    // Outside the lock, as every call into the reader.
    if (reader != nullptr) {
        reader->cancelReading();
    }
}

bool ReaderCancellationHandle::isCancelled() const {
    const std::lock_guard lock(m_lock);
    return m_isCancelled;
}
