#pragma once

#include <QString>

// One help section: the file's name without its extension (the key the window and the menu
// choose it by), the title from its first line, and the file itself.
struct HelpSection {
    QString id;
    QString title;
    // The absolute path of the section's file.
    QString url;

    bool operator==(const HelpSection&) const = default;
};
