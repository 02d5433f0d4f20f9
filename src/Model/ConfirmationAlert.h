#pragma once

#include <QString>

// A question with one action and a cancel button; the action may be marked destructive.
struct ConfirmationAlert {
    QString title;
    QString actionTitle;
    bool isActionDestructive = false;
    QString cancelTitle;

    bool operator==(const ConfirmationAlert&) const = default;
};
