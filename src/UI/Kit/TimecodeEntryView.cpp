/*
 * Fills a segmented control from the struct's values; a new control goes through the same update()
 * as an existing one.
 */
#include "UI/Kit/TimecodeEntryView.h"

#include "UI/Kit/SegmentedTimecodeControl.h"

#include <algorithm>

SegmentedTimecodeControl* TimecodeEntryView::make(QWidget* parent) const {
    auto* control = new SegmentedTimecodeControl(parent);
    update(*control);
    return control;
}

void TimecodeEntryView::update(SegmentedTimecodeControl& control) const {
    // A base of 0 or below becomes 1.
    control.setFrameBase(std::max(frameBase, 1));
    control.setOnValueChange(onChange);
    control.setTimecode(text);
}
