/*
 * Creates a timecode control or brings an existing one up to date; make() goes through update(),
 * so both set the same values.
 */
#include "UI/TimecodeEntryView.h"

#include "UI/SegmentedTimecodeControl.h"

#include <algorithm>

SegmentedTimecodeControl* TimecodeEntryView::make(QWidget* parent) const {
    auto* control = new SegmentedTimecodeControl(parent);
    update(*control);
    return control;
}

void TimecodeEntryView::update(SegmentedTimecodeControl& control) const {
    // A base of 0 or less becomes 1.
    control.setFrameBase(std::max(frameBase, 1));
    control.setOnValueChange(onChange);
    control.setTimecode(text);
}
