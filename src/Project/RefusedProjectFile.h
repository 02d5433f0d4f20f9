#pragma once

#include "Project/OrsanProjectError.h"

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <expected>
#include <optional>

// A project file the program refused to read, as it was read: what it still tells of the project
// it is, and the means to keep its bytes in a file of their own before anything replaces them.
//
// Nothing in the bytes alone tells a torn save of the program's own from a colleague's project
// cut short, a project of a later version or another program's file: whatever a refused file
// holds may be somebody's work, so it is kept, beside the file, under a name the user is told.
class RefusedProjectFile {
public:
    RefusedProjectFile(QString path, QByteArray bytes, OrsanProjectError refusal);

    const QString& path() const { return m_path; }
    const QByteArray& bytes() const { return m_bytes; }
    const OrsanProjectError& refusal() const { return m_refusal; }
    bool isOfANewerVersion() const {
        return m_refusal.kind == OrsanProjectError::Kind::createdByNewerVersion;
    }

    // The project the file is, where it still says so: the "projectID" of a JSON object (one
    // without a readable identity has the identity the program gives such a file at its path,
    // as its copies do), else the first identity its text still states as the program writes it
    // ("projectID": "<UUID>"), as in a file torn by a power cut. None for a file that states
    // none: an empty file, another program's, one whose identity was lost.
    std::optional<QUuid> statedIdentity() const;

    // Keeps the bytes in a new file beside the refused one, "<name>.unreadable" ("<name>.newer-
    // version" for a project of a later version), numbered "-2", "-3", … where that name is taken
    // by other bytes; a file there that holds these very bytes already is the one kept. The new
    // file is complete on the disk before it takes its name, and may be read by whoever may read
    // the refused file. Its path; the system's reason (English) when it could not be written.
    std::expected<QString, QString> keep() const;

private:
    QString m_path;
    QByteArray m_bytes;
    OrsanProjectError m_refusal;
};
