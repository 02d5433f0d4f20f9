#pragma once

#include "Timeline/ResolvedTimeline.h"
#include "Timeline/VideoTimeline.h"

// Turns the timeline into placements and per-slot diagnostics; runs after every edit.
struct TimelineResolver {
    TimelineResolver() = delete;

    // A slot is placed when it is enabled, its active version has been inspected, its start
    // parses at the timeline's rate and its movie covers at least one timeline frame.
    // Overlapping slots are all placed; resolving a frame picks among them.
    static ResolvedTimeline resolve(const VideoTimeline& timeline);
};
