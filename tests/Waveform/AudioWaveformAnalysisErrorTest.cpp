/*
 * Checks the text an analysis error gives for its kind and optional payload. The two reader
 * failures appear both ways, with the reader's own message, which replaces the fixed sentence, and
 * without one, where the fixed sentence is used.
 */
#include "Waveform/AudioWaveformAnalysisError.h"

#include <gtest/gtest.h>
#include <optional>

namespace {
using Kind = AudioWaveformAnalysisError::Kind;
} // namespace

TEST(AudioWaveformAnalysisError, DescriptionsAreTheReadersWordsOrTheFixedTexts) {
    struct Case {
        Kind kind;
        std::optional<QString> payload;
        const char* expected;
    };
    // The kinds after the reader failures are tried without a payload only, so nothing here
    // settles what a payload would do to their texts.
    const Case cases[] = {
        {Kind::readerStartFailed, std::nullopt, "The audio reader could not start audio analysis."},
        {Kind::readerStartFailed, QStringLiteral("No such file"), "No such file"},
        {Kind::readerFailed, std::nullopt, "The audio reader failed while analyzing audio."},
        {Kind::readerFailed, QStringLiteral("Invalid data"), "Invalid data"},
        {Kind::noAudioTrack, std::nullopt, "No audio track"},
        {Kind::selectedTrackUnavailable, std::nullopt,
         "The selected audio track is unavailable or cannot be decoded."},
        {Kind::invalidAudioFormat, std::nullopt, "The audio format is unavailable or invalid."},
        {Kind::cannotAddReaderOutput, std::nullopt,
         "The audio reader cannot decode the selected audio track as PCM."},
        {Kind::invalidSampleBuffer, std::nullopt,
         "The audio reader produced an invalid PCM sample buffer."},
    };
    for (const Case& c : cases) {
        // Compared as whole strings: a payload must come out unchanged, with no prefix added.
        EXPECT_EQ(AudioWaveformAnalysisError({c.kind, c.payload}).description(),
                  QString::fromUtf8(c.expected));
    }
}
