#pragma once

#include "Platform/EnumTextTable.h"

// What a player lane is doing at a moment; together with the video audio settings it
// decides whether the movie's sound is let through.
enum class VideoAudioPlaybackContext { silent, scrub, anchoring, playing };

namespace VideoAudioPlaybackContexts {

// The case names themselves, as log lines show them. Reading takes the exact text of a case;
// another letter case too gives none.
inline constexpr auto texts = enumTextTable<VideoAudioPlaybackContext>(
    "audio playback context", {{VideoAudioPlaybackContext::silent, "silent"},
                               {VideoAudioPlaybackContext::scrub, "scrub"},
                               {VideoAudioPlaybackContext::anchoring, "anchoring"},
                               {VideoAudioPlaybackContext::playing, "playing"}});
inline constexpr auto allCases = texts.cases();

} // namespace VideoAudioPlaybackContexts
