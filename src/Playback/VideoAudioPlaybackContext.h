#pragma once

#include <QString>
#include <array>
#include <optional>

// What a player lane is doing at a moment; together with the video audio settings it
// decides whether the movie's sound is let through.
enum class VideoAudioPlaybackContext { silent, scrub, anchoring, playing };

namespace VideoAudioPlaybackContexts {

constexpr std::array<VideoAudioPlaybackContext, 4> allCases = {
    VideoAudioPlaybackContext::silent, VideoAudioPlaybackContext::scrub,
    VideoAudioPlaybackContext::anchoring, VideoAudioPlaybackContext::playing};

// "silent", "scrub", "anchoring", "playing".
QString text(VideoAudioPlaybackContext context);
// The exact text of a case; anything else (another letter case too) gives none.
std::optional<VideoAudioPlaybackContext> fromText(const QString& text);

} // namespace VideoAudioPlaybackContexts
