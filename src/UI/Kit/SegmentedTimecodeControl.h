#pragma once

#include "UI/Kit/SegmentedTimecodeState.h"

#include <QColor>
#include <QPointer>
#include <QWidget>
#include <array>
#include <optional>
#include <vector>

class QLabel;
class TimecodeGroupField;

// The compact start-timecode entry: four two-digit groups "HH:MM:SS:FF" that are typed digit by
// digit, stepped with the arrows and the wheel, pasted and copied whole. While it has the
// keyboard focus, however it got it, it takes the keys it understands before any view around
// it can (a list's or a panel's shortcuts, Tab's focus move); every other key, Escape and
// Return among them, passes on. Tab and Shift+Tab stay within the groups; Ctrl+Tab and
// Ctrl+Shift+Tab move the focus on out of the control. Only one control of the application takes
// keys at a time.
//
// Main thread only.
class SegmentedTimecodeControl : public QWidget {
public:
    // Over the application's clipboard and beep.
    explicit SegmentedTimecodeControl(QWidget* parent = nullptr);
    SegmentedTimecodeControl(SegmentedTimecodeState::Services services, QWidget* parent);
    ~SegmentedTimecodeControl() override;

    static SegmentedTimecodeState::Services applicationServices();
    // The control that takes keys now; null when none does.
    static SegmentedTimecodeControl* keyboardOwner();

    void setFrameBase(int frameBase);
    // The colours of the digits and of the empty placeholder; the chrome's by default, for the
    // control on the dark plate. A control in a window takes the window's label colours.
    void setTextColours(const QColor& text, const QColor& placeholder);
    const QColor& textColour() const { return m_textColour; }
    const QColor& placeholderColour() const { return m_placeholderColour; }
    void setOnValueChange(std::function<void(const QString& text)> onValueChange);
    // An update from the container; never reported back.
    void setTimecode(const QString& text);

    const SegmentedTimecodeState& state() const { return m_state; }
    TimecodeGroupField& field(int group) const { return *m_fields.at(group); }
    bool isInterceptingKeys() const { return m_isIntercepting; }

    QSize sizeHint() const override { return {112, 18}; }

    // From the group fields.
    void groupClicked(int group);
    void groupScrolled(int group, double deltaY, bool precise);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static SegmentedTimecodeState::KeyInput keyInput(const QKeyEvent& event);
    void activated();
    void beginInterceptingKeys();
    void endInterceptingKeys();
    bool isFirstResponder() const;
    void updateFieldDisplays();
    void updateSelectionHighlight(std::optional<bool> isFocused);

    SegmentedTimecodeState m_state;
    std::array<TimecodeGroupField*, SegmentedTimecodeState::groupCount> m_fields{};
    bool m_isIntercepting = false;
    QColor m_textColour;
    QColor m_placeholderColour;
    std::vector<QLabel*> m_colons;
    static QPointer<SegmentedTimecodeControl> s_keyboardOwner;
};
