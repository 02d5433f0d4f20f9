#pragma once

#include <QString>
#include <functional>

class QWidget;
class SegmentedTimecodeControl;

// How a container shows the segmented timecode entry: the text to show, the frame base and where
// the entered text goes. The container hands a fresh one to its control on every update; the
// container's text stays the source of truth.
struct TimecodeEntryView {
    // "HH:MM:SS:FF", or empty for no value.
    QString text;
    int frameBase = 25;
    std::function<void(const QString& text)> onChange;

    // A control of the entry's natural size, 112 × 18, already updated.
    SegmentedTimecodeControl* make(QWidget* parent) const;
    // The frame base (at least 1), the callback, then the text.
    void update(SegmentedTimecodeControl& control) const;
};
