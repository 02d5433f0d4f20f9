/*
 * Builds an in-memory project whose size grows with a slot count, filling every field from the
 * slot and version numbers so that the content is predictable apart from the generated ids. Each
 * pass of the loop makes two versions, moves them into a slot, records a residue entry under that
 * slot's id and moves the slot into the session's timeline. The project is created from the
 * finished session, and the collected residue is attached last.
 */
#pragma once

#include "Media/MediaInfo.h"
#include "Platform/UuidText.h"
#include "Project/OrsanProject.h"

#include <QString>
#include <QUuid>

// A project of the size a long feature reaches, for the save-crash test, the file benchmark
// and the save tool: `slotCount` slots of two inspected versions each, and a residue with a
// key of a later version at the top and in every slot.
namespace LargeProject {

inline OrsanProject make(int slotCount, const QString& mediaFolder) {
    ProjectSession session;
    session.timeline.isFrameRateEstablished = true;
    JSONValue::Object slotResidue;
    for (int i = 0; i < slotCount; ++i) {
        std::vector<PictureVersion> versions;
        for (int v = 0; v < 2; ++v) {
            PictureVersion version;
            version.id = QUuid::createUuid();
            const QString name = QStringLiteral("reel %1 v%2.mov").arg(i).arg(v + 1);
            // The filler bytes give each bookmark some bulk, and the name at the end keeps it
            // distinct from the others.
            version.bookmark = QByteArray(96, 'b') + name.toUtf8();
            version.bookmarkUsesSecurityScope = true;
            version.displayName = name;
            version.label = QStringLiteral("cut %1").arg(v + 1);
            version.importedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC);
            MediaInfo info;
            info.url = mediaFolder + QLatin1Char('/') + name;
            info.frameRate = FrameRate::fps25();
            // Lasts 60 to 659 seconds: slot 5 gets 600 * 65 units of 1/600 s, which is 65 s.
            info.duration = MediaTime(600 * (60 + i % 600), 600);
            info.width = 1920;
            info.height = 1080;
            info.trackTimeScale = 25;
            info.nominalFrameRate = 25.0F;
            info.minimumFrameDuration = MediaTime(1, 25);
            version.mediaInfo = info;
            versions.push_back(std::move(version));
        }
        // Slots start one minute apart: slot 75 starts at "01:15:00:00". The hour wraps at 100 so
        // that it stays two digits, which means starts repeat after 6000 slots.
        const int hours = i / 60;
        const QString start = QStringLiteral("%1:%2:00:00")
                                  .arg(hours % 100, 2, 10, QLatin1Char('0'))
                                  .arg(i % 60, 2, 10, QLatin1Char('0'));
        PictureSlot slot = PictureSlot::make(std::nullopt, QStringLiteral("Reel %1").arg(i), start,
                                             true, false, false, std::move(versions));
        // The id has to be read before the slot is moved into the timeline below.
        slotResidue.emplace(uuidText(slot.id).toStdString(),
                            JSONValue::object({{"colour", JSONValue::string("red")}}));
        session.timeline.items.push_back(std::move(slot));
    }
    OrsanProject project = OrsanProject::created(
        QStringLiteral("Feature"), session, QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9), Qt::UTC));
    project.residue = JSONValue::object(
        {{"future", JSONValue::object({{"layers", JSONValue::integer(3)}})},
         {"session",
          JSONValue::object({{"timeline", JSONValue::object({{"items", JSONValue::object(std::move(
                                                                           slotResidue))}})}})}});
    return project;
}

} // namespace LargeProject
