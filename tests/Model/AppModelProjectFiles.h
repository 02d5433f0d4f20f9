#pragma once

#include "Platform/ParallelWorkPool.h"
#include "Project/OrsanProject.h"
#include "Project/OrsanProjectFile.h"
#include "Timeline/TimelineTestSupport.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThreadPool>
#include <functional>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

// Project files on disk for the model's project and recovery tests.
namespace AppModelProjectFiles {

// A session unlike the standard one in every part, so that a part that is lost, reset or taken
// from the user defaults instead shows. Its one version names no movie that exists.
inline ProjectSession distinctSession() {
    using namespace TimelineTestSupport;
    ProjectSession session;
    session.timeline = timeline({slot("01:00:00:00", {version("reel")})}, FrameRate::fps29_97());
    session.overlay.timecode.style = TimecodeOverlayStyle::nixie;
    session.overlay.timecode.fontSize = 48;
    session.overlay.textWatermark.isEnabled = true;
    session.overlay.textWatermark.text = QStringLiteral("CONFIDENTIAL");
    session.picture = PictureAdjustments{0.2, 1.5, 0.5};
    session.audio = VideoAudioSettings{true, false, 0.4, true};
    session.waveform.isEnabled = false;
    session.waveform.opacity = 0.3;
    session.navigatorSnap = PictureNavigatorSnap::oneHour;
    return session;
}

// Writes a project of the session to the path; returns it as written.
inline OrsanProject writeProject(const QString& path, const ProjectSession& session,
                                 const QString& name = QStringLiteral("Reel")) {
    const auto written = OrsanProjectFile::write(
        OrsanProject::created(name, session, QDateTime::currentDateTimeUtc()), path);
    EXPECT_TRUE(written) << (written ? std::string() : written.error().description.toStdString());
    return written ? *written : OrsanProject{};
}

inline QByteArray readFile(const QString& path) {
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << path.toStdString();
    return file.readAll();
}

inline void writeFile(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Rewrites the file's JSON as the change leaves it, as a hand or another program might.
inline void editFile(const QString& path, const std::function<void(nlohmann::json&)>& change) {
    nlohmann::json json = nlohmann::json::parse(readFile(path).toStdString());
    change(json);
    writeFile(path, QByteArray::fromStdString(json.dump(2)));
}

inline OrsanProject readProject(const QString& path) {
    const auto project = OrsanProject::decode(readFile(path), path);
    EXPECT_TRUE(project) << (project ? std::string() : project.error().description().toStdString());
    return project ? *project : OrsanProject{};
}

inline void setModified(const QString& path, const QDateTime& when) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite | QIODevice::Append)) << path.toStdString();
    ASSERT_TRUE(file.setFileTime(when, QFileDevice::FileModificationTime));
}

// "<folder>/<PROJECT-ID>.orsan-recovery".
inline QString recoveryCopy(const QString& folder, const QUuid& projectID) {
    return QDir(folder).filePath(projectID.toString(QUuid::WithoutBraces).toUpper() +
                                 QStringLiteral(".orsan-recovery"));
}

// Lets a recovery copy being written (or anything else on the worker pool) finish and its
// result reach the model, so that a test can say that nothing was written.
inline void settle() {
    ParallelWorkPool::pool()->waitForDone();
    QCoreApplication::processEvents();
    QCoreApplication::processEvents();
}

} // namespace AppModelProjectFiles
