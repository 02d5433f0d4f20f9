#pragma once

#include "Project/OrsanProject.h"

#include <QString>
#include <optional>

// The project open in the program.
struct ProjectDocument {
    // As last read, saved or adopted.
    OrsanProject project;
    // The project file's absolute path; none for a project never saved.
    std::optional<QString> url;
    // Changed since it was last read or saved.
    bool hasUnsavedChanges = false;

    bool operator==(const ProjectDocument&) const = default;
};
