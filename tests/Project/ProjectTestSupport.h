/*
 * Builds the inputs that the project tests share and moves them to and from disk or JSON. Versions
 * go into slots, slots into a project, and JSON documents pass through the real decoder. The
 * helpers that return a value report a problem as a non-fatal gtest failure and hand back an empty
 * value, so the calling test runs on.
 */
#pragma once

#include "Media/MediaInfo.h"
#include "Project/OrsanProject.h"
#include "Timeline/PictureSlot.h"
#include "Timeline/PictureVersion.h"

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QUuid>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <optional>

inline void PrintTo(const OrsanProjectError& error, std::ostream* out) {
    *out << error.description().toStdString();
}

// Files and small projects for the project tests.
namespace ProjectTestSupport {

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    // ADD_FAILURE is used because the ASSERT macros return without a value and so do not compile
    // in a function that returns bytes.
    if (!file.open(QIODevice::ReadOnly)) {
        ADD_FAILURE() << "cannot read " << path.toStdString();
        return {};
    }
    return file.readAll();
}

// A failed ASSERT leaves only this function; the calling test goes on with the file missing or
// incomplete.
inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline MediaInfo movieInfo(const QString& path, MediaTime duration) {
    MediaInfo info;
    info.url = path;
    info.frameRate = FrameRate::fps25();
    info.duration = duration;
    info.width = 1920;
    info.height = 1080;
    info.trackTimeScale = 25;
    info.nominalFrameRate = 25.0F;
    info.minimumFrameDuration = MediaTime(1, 25);
    return info;
}

// The id is random, so two calls with the same name give two different versions.
inline PictureVersion version(const QString& name) {
    PictureVersion result;
    result.id = QUuid::createUuid();
    result.bookmark = QByteArray("bookmark of ") + name.toUtf8();
    result.displayName = name;
    return result;
}

inline PictureSlot slot(const QString& start, std::vector<PictureVersion> versions) {
    return PictureSlot::make(std::nullopt, std::nullopt, start, true, false, false,
                             std::move(versions));
}

// A project with the given slots and fixed dates.
inline OrsanProject project(std::vector<PictureSlot> slotList = {}) {
    // A fixed UTC time keeps the result independent of the clock and time zone of the machine.
    const QDateTime created(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
    ProjectSession session;
    session.timeline.items = std::move(slotList);
    OrsanProject result = OrsanProject::created(QStringLiteral("Reel 1"), session, created);
    return result;
}

inline OrsanProject decoded(const nlohmann::json& document,
                            const std::optional<QString>& path = std::nullopt) {
    const auto project = OrsanProject::decode(QByteArray::fromStdString(document.dump()), path);
    if (!project) {
        ADD_FAILURE() << project.error().description().toStdString();
        return {};
    }
    return *project;
}

} // namespace ProjectTestSupport
