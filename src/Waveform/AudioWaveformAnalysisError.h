#pragma once

#include <QString>
#include <optional>

// Why finding or analysing a movie's audio failed. The descriptions are shown to the user as
// they are (English only).
struct AudioWaveformAnalysisError {
    enum class Kind {
        // The audio reader would not start: the file, the track or its decoder did not open.
        readerStartFailed,
        // Reading ended other than at the end of the track: a read or decode error.
        readerFailed,
        // The movie has no audio track at all.
        noAudioTrack,
        // No usable track, none with the wanted identifier, or the track is gone.
        selectedTrackUnavailable,
        // Duration not usable, configuration unusable, or the FFT could not be set up.
        invalidAudioFormat,
        // No conversion of the track's samples to float PCM.
        cannotAddReaderOutput,
        // A decoded buffer could not be read as PCM.
        invalidSampleBuffer,
    };

    Kind kind = Kind::readerFailed;
    // The reader's own words, for the two reader cases.
    std::optional<QString> payload;

    // The payload when there is one, otherwise the fixed text of the kind.
    QString description() const;

    bool operator==(const AudioWaveformAnalysisError&) const = default;
};
