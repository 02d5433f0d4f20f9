#pragma once

#include "Import/ImportFileAccess.h"
#include "Import/ImportPlanModel.h"
#include "ImportPlanFixtures.h"

#include <map>
#include <memory>
#include <stdexcept>

namespace ImportPlanModelHarness {

using namespace ImportPlanFixtures;

inline const std::optional<QString> none;

// Counts the scoped access the plan starts and stops, per path.
struct ScopeCounts {
    std::map<QString, int> starts;
    std::map<QString, int> stops;

    FileBookmark::Calls calls() {
        FileBookmark::Calls calls = FileBookmark::system();
        calls.startAccessing = [this](const QString& path) {
            ++starts[path];
            return true;
        };
        calls.stopAccessing = [this](const QString& path) { ++stops[path]; };
        return calls;
    }
};

struct Opening {
    VideoTimeline timeline{};
    ImportSchemeKind scheme = ImportSchemeKind::hourGrid;
    QString gridStart = QStringLiteral("01:00:00:00");
    QString gridStep = QStringLiteral("01:00:00:00");
    std::optional<QUuid> slotID{};
    std::optional<SMPTETimecode> incoming{};
    ImportPlanTimelineHost* host = nullptr;
    // Empty: the default maker.
    ImportPlanModel::MakeBookmark makeBookmark{};
};

// Why every bookmark of failingBookmarks fails.
inline const QString diskFull = QStringLiteral("disk full");

// A maker that bookmarks nothing, so that an apply reaching the bookmarks fails there: the
// plan then shows a failure, and its first file that can be imported is marked with it.
inline ImportPlanModel::MakeBookmark failingBookmarks() {
    return
        [](const QUrl&) -> std::expected<SecurityScopedVideoStore::Bookmark, FileBookmark::Error> {
            return std::unexpected(FileBookmark::Error{diskFull});
        };
}

struct Plan {
    ScopeCounts scopes;
    std::shared_ptr<ImportFileAccess> access;
    std::unique_ptr<ImportPlanModel> model;

    // The plan of slots sorted beforehand: a shape the files and edits would take many steps
    // to reach. The opening's slot id is not used.
    Plan(ImportPlanOpening sorted, Opening opening = {}) {
        access = std::make_shared<ImportFileAccess>(scopes.calls());
        model = std::make_unique<ImportPlanModel>(
            std::move(sorted), opening.timeline, opening.host, access, opening.incoming,
            opening.scheme, opening.gridStart, opening.gridStep,
            opening.makeBookmark ? opening.makeBookmark : ImportPlanModel::defaultMakeBookmark());
    }
    Plan(const QList<QUrl>& urls, const Opening& opening = {})
        : Plan(ImportPlanOpening::of(urls, opening.timeline, opening.slotID), opening) {}
    Plan(const QStringList& files, const Opening& opening = {})
        : Plan(urlsOf(files), opening) {}

    // For a plan opened with failingBookmarks whose ticked new slots all have a start: an
    // apply that fails as a full disk would. True when the plan shows that failure.
    bool failApply() {
        const auto applied = model->apply();
        return !applied && applied.error().reason == diskFull && model->applyFailure() == diskFull;
    }

    static QList<QUrl> urlsOf(const QStringList& files) {
        QList<QUrl> urls;
        for (const QString& file : files) {
            urls.push_back(QUrl::fromLocalFile(folder + file));
        }
        return urls;
    }

    ImportPlanModel& operator*() { return *model; }
    ImportPlanModel* operator->() { return model.get(); }
    const ImportPlanModel* operator->() const { return model.get(); }

    const ImportPlanRow& rowNamed(const QString& name) const {
        for (const ImportPlanSlot& slot : model->planSlots()) {
            for (const ImportPlanRow& r : slot.versions) {
                if (r.fileName() == name) {
                    return r;
                }
            }
        }
        throw std::runtime_error("no row " + name.toStdString());
    }
    // The planned slot holding the file.
    const ImportPlanSlot& slotOf(const QString& name) const {
        for (const ImportPlanSlot& slot : model->planSlots()) {
            for (const ImportPlanRow& r : slot.versions) {
                if (r.fileName() == name) {
                    return slot;
                }
            }
        }
        throw std::runtime_error("no slot for " + name.toStdString());
    }
    std::vector<std::optional<QString>> starts() const {
        std::vector<std::optional<QString>> result;
        for (const ImportPlanSlot& slot : model->planSlots()) {
            result.push_back(slot.startTimecode);
        }
        return result;
    }
};

// New slots in the given shape, then the timeline's own slots as an opening without files
// makes them; nothing is marked as grouped.
inline ImportPlanOpening shapedOpening(std::vector<ImportPlanSlot> newSlots,
                                       const VideoTimeline& timeline) {
    ImportPlanOpening opening = ImportPlanOpening::of({}, timeline, std::nullopt);
    newSlots.insert(newSlots.end(), opening.slotList.begin(), opening.slotList.end());
    opening.slotList = std::move(newSlots);
    return opening;
}

inline VideoTimeline timelineOf(std::vector<PictureSlot> slotList) {
    VideoTimeline timeline{};
    timeline.items = std::move(slotList);
    timeline.frameRate = FrameRate::fps25();
    timeline.isFrameRateEstablished = true;
    return timeline;
}

inline SMPTETimecode tc(const char* text) {
    return *SMPTETimecode::parse(QString::fromLatin1(text), FrameRate::fps25());
}

inline std::vector<QUuid> slotIDs(const std::vector<ImportPlanSlot>& slotList) {
    std::vector<QUuid> result;
    for (const ImportPlanSlot& slot : slotList) {
        result.push_back(slot.id);
    }
    return result;
}

} // namespace ImportPlanModelHarness
