#pragma once

#include "Import/ImportFileAccess.h"
#include "Import/ImportPlanModel.h"
#include "ImportPlanFixtures.h"

#include <map>
#include <memory>
#include <stdexcept>

// Sets up plans that the public operations would take many steps to reach: slots in a given
// shape, and the marks of a failed apply.
struct ImportPlanModelTestAccess {
    static void setSlots(ImportPlanModel& model, std::vector<ImportPlanSlot> slotList) {
        model.m_slots = std::move(slotList);
    }
    // As a failed apply leaves the plan: a reason, and the file that caused it marked.
    static void failApply(ImportPlanModel& model, const QString& reason) {
        model.m_applyFailure = reason;
        for (ImportPlanSlot& slot : model.m_slots) {
            for (ImportPlanRow& r : slot.versions) {
                r.applyError = reason;
            }
        }
    }
    static void replace(ImportPlanModel& model) { model.replace(); }
};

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

struct Plan {
    ScopeCounts scopes;
    std::shared_ptr<ImportFileAccess> access;
    std::unique_ptr<ImportPlanModel> model;

    Plan(const QList<QUrl>& urls, Opening opening = {}) {
        access = std::make_shared<ImportFileAccess>(scopes.calls());
        model = std::make_unique<ImportPlanModel>(
            urls, opening.timeline, opening.host, access, opening.incoming, opening.scheme,
            opening.gridStart, opening.gridStep, opening.slotID,
            opening.makeBookmark ? opening.makeBookmark : ImportPlanModel::defaultMakeBookmark());
    }
    Plan(const QStringList& files, Opening opening = {})
        : Plan(urlsOf(files), std::move(opening)) {}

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
