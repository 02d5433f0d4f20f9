#pragma once

#include "Platform/JSONValue.h"
#include "Platform/JsonEncodeError.h"
#include "Project/OrsanProjectError.h"
#include "Project/ProjectSession.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QUuid>
#include <cstdint>
#include <expected>
#include <optional>

// One project: its identity and dates and the saved session. The file is one JSON object
// with "formatVersion", "projectID", "projectName", "createdAt", "modifiedAt" and "session";
// whatever else it holds (keys of a later version, keys added by hand, also inside slots and
// versions) is kept as the residue and written back on saving.
struct OrsanProject {
    static constexpr int64_t currentFormatVersion = 1;

    // The file type: its identifier, its extension and the freedesktop MIME type that
    // dist/orsan-project.xml declares (a kind of JSON).
    static const QString typeIdentifier;
    static const QString fileExtension;
    static const QString mimeType;
    // A file handed over by the desktop is a project only with exactly ".orsan", lower case.
    static bool hasProjectExtension(const QString& path);

    int64_t formatVersion = currentFormatVersion;
    // Names the recovery file.
    QUuid projectID;
    QString projectName;
    // UTC.
    QDateTime createdAt;
    // Set by the writer on every write.
    QDateTime modifiedAt;
    ProjectSession session;
    // Absent for a project never read from a file and when nothing was left over.
    std::optional<JSONValue> residue;

    // A project made in the program: a fresh identity, both dates now, no residue.
    static OrsanProject created(QString projectName, ProjectSession session, QDateTime now);

    // Reads a project or recovery file. A "projectID" that is missing or not a UUID is
    // replaced: by a name-based identity of the file's canonical path when that is given (so
    // a recovery written for the file is found again at the next opening), else a random one.
    static std::expected<OrsanProject, OrsanProjectError>
    decode(const QByteArray& bytes, const std::optional<QString>& filePath = std::nullopt);

    // The object the program writes for the project, without the residue: exactly six keys.
    std::expected<JSONValue, JsonEncodeError> understoodTree() const;

    // The name-based identity of a project file whose own identity is unreadable.
    static QUuid identityForPath(const QString& filePath);

    bool operator==(const OrsanProject&) const = default;
};
