// A project file passes through the program without losing data, however it was written: the
// bytes are read as a project file, written with the real writer to a file on disk, that file is
// read, and what it reads is written again. Both written files read, and they hold the same but
// for the modification stamp: the first save already brings a file to the form every later save
// keeps.
#include "Project/OrsanProject.h"
#include "Project/OrsanProjectFile.h"

#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <nlohmann/json.hpp>

namespace {

void check(bool condition) {
    if (!condition) {
        std::abort();
    }
}

QByteArray contents(const QString& path) {
    QFile file(path);
    check(file.open(QIODevice::ReadOnly));
    return file.readAll();
}

// The written file as JSON without its modification stamp.
nlohmann::json withoutStamp(const QByteArray& bytes) {
    nlohmann::json document = nlohmann::json::parse(bytes.toStdString(), nullptr, false);
    check(document.is_object());
    check(document.contains("modifiedAt"));
    document.erase("modifiedAt");
    return document;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static QTemporaryDir folder;
    check(folder.isValid());
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const auto project = OrsanProject::decode(bytes);
    if (!project) {
        // Never reaches the writer.
        return -1;
    }

    // Both in one folder, so that the paths relative to it are the same.
    const QString first = folder.filePath(QStringLiteral("First.orsan"));
    const QString second = folder.filePath(QStringLiteral("Second.orsan"));
    const auto written = OrsanProjectFile::write(*project, first);
    check(written.has_value());
    const QByteArray firstBytes = contents(first);
    const auto reopened = OrsanProject::decode(firstBytes, first);
    check(reopened.has_value());
    check(reopened->projectID == project->projectID);

    check(OrsanProjectFile::write(*reopened, second).has_value());
    const QByteArray secondBytes = contents(second);
    check(OrsanProject::decode(secondBytes, second).has_value());
    check(withoutStamp(firstBytes) == withoutStamp(secondBytes));
    return 0;
}
