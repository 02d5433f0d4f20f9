/*
 * Turns a playback context into its name and back. fromText goes through allCases and compares
 * with what text() gives, so both directions use the same names.
 */
#include "Playback/VideoAudioPlaybackContext.h"

namespace VideoAudioPlaybackContexts {

QString text(VideoAudioPlaybackContext context) {
    switch (context) {
    case VideoAudioPlaybackContext::silent:
        return QStringLiteral("silent");
    case VideoAudioPlaybackContext::scrub:
        return QStringLiteral("scrub");
    case VideoAudioPlaybackContext::anchoring:
        return QStringLiteral("anchoring");
    case VideoAudioPlaybackContext::playing:
        return QStringLiteral("playing");
    }
    // Reached only by a value outside the four cases; the result is a null string.
    return {};
}

std::optional<VideoAudioPlaybackContext> fromText(const QString& text) {
    for (VideoAudioPlaybackContext context : allCases) {
        if (VideoAudioPlaybackContexts::text(context) == text) {
            return context;
        }
    }
    return std::nullopt;
}

} // namespace VideoAudioPlaybackContexts
