#pragma once

#include <QLabel>

class SegmentedTimecodeControl;

// One of the four two-digit groups of the segmented timecode entry. It cannot be edited as
// text: a click selects its group and the scroll wheel steps it, both through its control.
class TimecodeGroupField : public QLabel {
public:
    static constexpr int width = 20;

    TimecodeGroupField(int group, SegmentedTimecodeControl& owner);

    int group() const { return m_group; }
    bool isShowingPlaceholder() const { return m_isShowingPlaceholder; }
    bool isSelected() const { return m_isSelected; }
    // Called by the control whenever what the group shows changes.
    void show(const QString& text, bool isPlaceholder, bool isSelected);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    const int m_group;
    SegmentedTimecodeControl& m_owner;
    bool m_isShowingPlaceholder = false;
    bool m_isSelected = false;
};
