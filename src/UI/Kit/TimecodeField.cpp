#include "UI/Kit/TimecodeField.h"

#include <QFontDatabase>
#include <QSignalBlocker>
#include <algorithm>

TimecodeField::TimecodeField(QWidget* parent)
    : QLineEdit(parent) {
    // Sized in pixels, like the field's fixed 96 width: a point size grows with the desktop's
    // dots per inch and scrolled the first digit out of sight.
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPixelSize(11);
    setFont(font);
    setFixedWidth(96);
    connect(this, &QLineEdit::textEdited, this, [this](const QString& edited) {
        if (onChange) {
            onChange(edited);
        }
    });
}

void TimecodeField::setShownText(const QString& text) {
    if (text == this->text()) {
        return;
    }
    const QSignalBlocker blocker(this);
    setText(text);
    setCursorPosition(static_cast<int>(text.size()));
}
