#pragma once

#include "Platform/AppLanguage.h"

#include <QColor>
#include <QMetaObject>
#include <QString>
#include <functional>
#include <optional>
#include <vector>

class DawInputService;
class TimelineEditorService;
class QObject;

// The one warning shown under the control bar: why the picture cannot be trusted right now.
// Several may hold at once; only the most pressing is shown, so the user is not asked to read
// a stack of them.
//
// Main thread only.
struct PictureAreaWarning {
    enum class Tone { red, yellow, orange };

    QString text;
    Tone tone = Tone::yellow;

    // The colour the warning's sign is drawn in.
    QColor color() const { return color(tone); }
    static QColor color(Tone tone);

    // The first that holds of: the start timecode does not parse; HUI packets arrive without a
    // time display; slots overlap on the timeline; the movie has variable frame-rate timing.
    // None when nothing is wrong.
    static std::optional<PictureAreaWarning> choose(const DawInputService& dawInput,
                                                    const TimelineEditorService& timelineEditor,
                                                    AppLanguage language);

    // Calls `changed` (in the receiver's context) whenever something choose() reads may have
    // changed. The connections end with the receiver.
    static std::vector<QMetaObject::Connection> connectInputs(DawInputService& dawInput,
                                                              TimelineEditorService& timelineEditor,
                                                              QObject* receiver,
                                                              const std::function<void()>& changed);

    bool operator==(const PictureAreaWarning&) const = default;
};
