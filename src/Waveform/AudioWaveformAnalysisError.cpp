/*
 * Maps each error kind to the English text shown to the user; a payload replaces the fixed text
 * only for the two reader kinds and is ignored for the others.
 */
#include "Waveform/AudioWaveformAnalysisError.h"

QString AudioWaveformAnalysisError::description() const {
    switch (kind) {
    case Kind::readerStartFailed:
        return payload.value_or(QStringLiteral("The audio reader could not start audio analysis."));
    case Kind::readerFailed:
        return payload.value_or(QStringLiteral("The audio reader failed while analyzing audio."));
    case Kind::noAudioTrack:
        return QStringLiteral("No audio track");
    case Kind::selectedTrackUnavailable:
        return QStringLiteral("The selected audio track is unavailable or cannot be decoded.");
    case Kind::invalidAudioFormat:
        return QStringLiteral("The audio format is unavailable or invalid.");
    case Kind::cannotAddReaderOutput:
        return QStringLiteral("The audio reader cannot decode the selected audio track as PCM.");
    case Kind::invalidSampleBuffer:
        return QStringLiteral("The audio reader produced an invalid PCM sample buffer.");
    }
    // The switch names every kind, so this empty string is returned only for a value outside the
    // enumeration.
    return {};
}
