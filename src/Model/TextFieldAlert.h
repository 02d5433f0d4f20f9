#pragma once

#include <QString>

// An alert that asks for one line of text: a title, a field with a placeholder and its
// starting text, a message under it, a confirming and a cancel button.
struct TextFieldAlert {
    QString title;
    QString placeholder;
    QString text;
    QString message;
    QString confirmTitle;
    QString cancelTitle;

    bool operator==(const TextFieldAlert&) const = default;
};
