#pragma once

#include <QString>

// Why the sections of a language could not be listed. The description is shown in the help
// window as it is, in English in both languages.
struct HelpCatalogError {
    enum class Kind {
        // The language has no folder.
        missingLanguage,
        // A section file could not be read as UTF-8 text.
        unreadable,
        // A section file's first line is not a "# " title.
        missingTitle,
        // The language folder exists but could not be listed; detail is the system's reason.
        listingFailed,
    };

    Kind kind = Kind::missingLanguage;
    // The language code, or the path of the file or folder.
    QString subject;
    // The system's own description of a listing failure.
    QString detail;

    QString description() const;

    bool operator==(const HelpCatalogError&) const = default;
};
