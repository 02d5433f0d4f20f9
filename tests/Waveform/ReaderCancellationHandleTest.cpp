/*
 * Runs real readers on an audio-only test movie to show how far a handle's cancel reaches: the
 * reader registered before it, one registered after it, but not one the handle was cleared of.
 */
#include "Waveform/ReaderCancellationHandle.h"

#include "Platform/Movie/AudioSampleReader.h"
#include "support/TestMovies.h"

#include <gtest/gtest.h>
#include <memory>

TEST(ReaderCancellationHandle, CancelReachesTheRegisteredReaderAndEveryLaterOne) {
    const QString path = TestMovies::path(TestMovies::Kind::audioOnly);
    ReaderCancellationHandle handle;
    auto first = std::make_shared<AudioSampleReader>(path, 0);
    ASSERT_TRUE(first->startReading().has_value());
    handle.registerReader(first);
    // A buffer arrives before the cancel, so the missing one afterwards is due to the cancel.
    ASSERT_TRUE(first->nextBuffer().has_value());
    EXPECT_FALSE(handle.isCancelled());

    handle.cancel();
    EXPECT_TRUE(handle.isCancelled());
    EXPECT_EQ(first->status(), AudioSampleReader::Status::cancelled);
    EXPECT_FALSE(first->nextBuffer().has_value());

    // Registered after the cancel, a reader is cancelled as it comes: it never starts.
    auto late = std::make_shared<AudioSampleReader>(path, 0);
    handle.registerReader(late);
    EXPECT_FALSE(late->startReading().has_value());
    EXPECT_EQ(late->status(), AudioSampleReader::Status::cancelled);

    // A cleared handle no longer reaches the reader it had.
    ReaderCancellationHandle other;
    // A second handle is needed, since the first is already cancelled and would cancel this reader
    // on registration.
    auto kept = std::make_shared<AudioSampleReader>(path, 0);
    ASSERT_TRUE(kept->startReading().has_value());
    other.registerReader(kept);
    other.clear();
    other.cancel();
    EXPECT_EQ(kept->status(), AudioSampleReader::Status::reading);
}
