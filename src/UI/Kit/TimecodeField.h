#pragma once

#include <QLineEdit>
#include <functional>

// A single-line timecode text field of the planner's scheme row: it shows the text its owner
// gives it and hands every edit, keystroke by keystroke, to the owner, keeping no text of its
// own beyond what it shows.
class TimecodeField : public QLineEdit {
    Q_OBJECT

public:
    explicit TimecodeField(QWidget* parent = nullptr);

    // The owner's text, with the caret after it, where typing continues.
    void setShownText(const QString& text);
    std::function<void(const QString& edited)> onChange;
};
