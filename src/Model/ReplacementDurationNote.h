#pragma once

#include "Platform/AppLanguage.h"

#include <QString>

// The note shown on a slot whose new picture runs noticeably longer or shorter than the
// picture it replaced, so that an editor notices a changed cut before mixing against it.
struct ReplacementDurationNote {
    // The new picture's duration minus the replaced one's, in seconds; finite.
    double deltaSeconds = 0;

    // Differences up to this are rounding between encodes, not a changed cut.
    static constexpr double thresholdSeconds = 1.0;

    // "0:02 longer than the previous picture" / "на 0:02 длиннее прежней картинки".
    QString text(AppLanguage language) const;
    // Whole seconds, rounded: "1:05" below an hour, "1:02:05" from an hour on.
    static QString clockText(double seconds);

    bool operator==(const ReplacementDurationNote&) const = default;
};
