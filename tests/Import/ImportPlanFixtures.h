/*
 * Builds the values that import planning works on, without opening any media file. A row is the
 * base: a fresh id, a path under one common folder, an inspection result and an episode number.
 * Rows are gathered into new or existing plan slots, while separate helpers make the timeline's
 * own slots and versions. Two more reduce rows to ids or names for comparison. Ids are random, so
 * tests must take them from the values made here.
 */
#pragma once

#include "Import/ImportPlanRow.h"
#include "Import/ImportPlanSlot.h"
#include "Import/ImportPlanner.h"
#include "Media/MediaInfo.h"
#include "Timecode/FrameRate.h"
#include "Timeline/PictureSlot.h"
#include "Timeline/PictureVersion.h"

#include <QString>
#include <QUrl>
#include <QUuid>
#include <cmath>
#include <optional>
#include <vector>

// Plan values made the way the planner makes them: rows of files under one folder, movies of a
// given length and rate as inspection reports them, and timeline slots holding files.
namespace ImportPlanFixtures {

inline const QString folder = QStringLiteral("/media/cuts/");

inline MediaInfo
movie(double seconds, const FrameRate& rate = FrameRate::fps25(),
      MediaInfo::TimingReliability timing = MediaInfo::TimingReliability::constantVerified) {
    MediaInfo info;
    info.frameRate = rate;
    // The length is held in whole milliseconds over 1000: 10.96 seconds becomes 10960/1000.
    // Rounding rather than cutting keeps a binary fraction just below the mark from losing a
    // millisecond.
    info.duration = MediaTime(std::llround(seconds * 1000), 1000);
    info.width = 1920;
    info.height = 1080;
    info.trackTimeScale = 12800;
    info.timingReliability = timing;
    // Derived from the timing, so that the warning and the reliability cannot disagree.
    info.warning = MediaInfo::warningText(timing);
    return info;
}

inline ImportPlanRow::Inspection ready(double seconds, const FrameRate& rate = FrameRate::fps25()) {
    return ImportPlanRow::Inspection::ready(movie(seconds, rate), /*hasAudio=*/true);
}

// A row as opening makes it: its episode number read from its name.
inline ImportPlanRow
row(const QString& name,
    ImportPlanRow::Inspection inspection = ImportPlanRow::Inspection::pending()) {
    ImportPlanRow row;
    // Two rows made from the same name still differ, so a test must keep the row or look up its
    // id.
    row.id = QUuid::createUuid();
    row.url = QUrl::fromLocalFile(folder + name);
    row.inspection = std::move(inspection);
    row.episodeNumber = ImportPlanner::episodeNumber(name);
    return row;
}

inline ImportPlanSlot newSlot(std::vector<ImportPlanRow> rows, bool checked = true,
                              std::optional<QString> start = std::nullopt) {
    ImportPlanSlot slot = ImportPlanSlot::make(std::move(rows));
    // Set after make, so the tick and the start are exactly the caller's, even for a slot whose
    // files could not be imported.
    slot.isChecked = checked;
    slot.startTimecode = std::move(start);
    return slot;
}

inline ImportPlanSlot existingSlot(std::vector<ImportPlanRow> rows = {}) {
    const QUuid id = QUuid::createUuid();
    ImportPlanSlot slot = ImportPlanSlot::make(std::move(rows), ImportPlanSlot::Kind::existing(id));
    // The slot takes the same id that its kind carries, so the plan slot and the timeline slot it
    // refers to are found by one id.
    slot.id = id;
    return slot;
}

inline PictureVersion timelineVersion(const std::optional<QString>& path) {
    PictureVersion version;
    version.id = QUuid::createUuid();
    // The name is what follows the last slash: /m/x.mov gives x.mov. A version without a path gets
    // a fixed name instead.
    version.displayName = path ? path->section(QLatin1Char('/'), -1) : QStringLiteral("lost.mov");
    version.lastKnownPath = path;
    return version;
}

inline PictureSlot timelineSlot(const QString& start, std::vector<PictureVersion> versions,
                                std::optional<QString> name = std::nullopt) {
    return PictureSlot::make(std::nullopt, std::move(name), start, true, false, false,
                             std::move(versions));
}

// Keeps the order of the rows, so a comparison also checks the order.
inline std::vector<QUuid> ids(const std::vector<ImportPlanRow>& rows) {
    std::vector<QUuid> result;
    for (const ImportPlanRow& r : rows) {
        result.push_back(r.id);
    }
    return result;
}

inline std::vector<QString> names(const std::vector<ImportPlanRow>& rows) {
    std::vector<QString> result;
    for (const ImportPlanRow& r : rows) {
        result.push_back(r.fileName());
    }
    return result;
}

} // namespace ImportPlanFixtures
