/*
 * Carries an import plan from opening to close. Opening builds the plan over the current timeline,
 * hands it to the planner window and starts reading its movies; the results come back to the plan
 * row by row. An applied plan replaces the timeline inside one edit, and its movies are then
 * opened and inspected. Closing, applied or not, stores the scheme and releases the plan's file
 * access. The last time display is kept between plans, so a plan opened later starts with it.
 */
#include "Model/ImportPlannerBridge.h"

#include "Diagnostics/LogLine.h"
#include "Import/ImportFileAccess.h"
#include "Import/ImportPlanner.h"
#include "Media/MediaInspector.h"
#include "Media/SecurityScopedVideoStore.h"
#include "Model/AppSettingsStore.h"
#include "Model/ImportPlannerWindowService.h"
#include "Model/MovieIntakeService.h"
#include "Model/TimelineEditorService.h"
#include "Platform/DeliverWhenFinished.h"
#include "Platform/UserDefaults.h"

#include <QPointer>
#include <QUrl>
#include <QUuid>

#include <algorithm>

ImportPlannerBridge::ImportPlannerBridge(TimelineEditorService& timelineEditor,
                                         MovieIntakeService& movieIntake,
                                         SecurityScopedVideoStore& videoStore,
                                         AppSettingsStore& settingsStore, UserDefaults& defaults,
                                         FileBookmark::Calls bookmarkCalls, ModelLog log,
                                         QObject* parent)
    : QObject(parent)
    , m_timelineEditor(timelineEditor)
    , m_movieIntake(movieIntake)
    , m_videoStore(videoStore)
    , m_settingsStore(settingsStore)
    , m_defaults(defaults)
    , m_bookmarkCalls(std::move(bookmarkCalls))
    , m_log(log) {}

ImportPlannerBridge::~ImportPlannerBridge() = default;

// The plan gets this bridge as its host, so it reads the live timeline here rather than the one it
// was opened with.
const VideoTimeline& ImportPlannerBridge::importPlanTimeline() const {
    return m_timelineEditor.timeline();
}

// ---------------------------------------------------------------- the import planner

void ImportPlannerBridge::openImportPlanner(const QStringList& paths,
                                            const std::optional<QUuid>& slotID,
                                            AppLanguage language) {
    if (m_window == nullptr) {
        return;
    }
    // Shared with the plan, which keeps it until finishImportPlan() ends the access through
    // plan.access().
    auto access = std::make_shared<ImportFileAccess>(m_bookmarkCalls);
    const PlannerOpening opening = plannerOpening();
    QList<QUrl> urls;
    for (const QString& path : paths) {
        urls.push_back(QUrl::fromLocalFile(path));
    }
    const VideoTimeline& timeline = m_timelineEditor.timeline();
    auto plan = std::make_unique<ImportPlanModel>(
        ImportPlanOpening::of(urls, timeline, slotID), timeline, this, access,
        incomingTimecodeForPlanner(), opening.kind, opening.gridStart, opening.gridStep,
        [calls = m_bookmarkCalls](const QUrl& url) {
            return SecurityScopedVideoStore::makeBookmark(url.toLocalFile(), calls);
        });
    m_log([&] {
        return LogLine("import planner opened")
            .field("files", paths.size())
            .field("destination", slotID ? "version" : "new")
            .field("scheme", ImportSchemeKinds::texts.text(plan->schemeKind()));
    });
    // Taken before the plan is moved into the window, because the unique_ptr is empty afterwards.
    // The window owns the plan from then on and this pointer turns null when the plan is
    // destroyed.
    const QPointer<ImportPlanModel> shown = plan.get();
    // The window outlives the bridge and may still hold the finish callback, so the callback
    // checks that the bridge is there.
    const QPointer<ImportPlannerBridge> bridge = this;
    m_window->show(std::move(plan), static_cast<int>(paths.size()), language,
                   [bridge](ImportPlanModel& finished, bool applied) {
                       if (bridge) {
                           bridge->finishImportPlan(finished, applied);
                       }
                   });
    // The plan may already be gone when show() returns; then there is nothing to inspect.
    if (shown) {
        inspectForPlanner(*shown);
    }
}

void ImportPlannerBridge::inspectForPlanner(ImportPlanModel& plan) {
    const QPointer<ImportPlanModel> weakPlan = &plan;
    for (const ImportPlanRow& row : plan.allRows()) {
        if (!row.isImportable()) {
            continue;
        }
        // Copied because the results arrive later, when the row reference may no longer be valid;
        // the ID tells the plan which row a result belongs to.
        const QUuid rowID = row.id;
        const QString path = row.path();
        // Both readings run off the main thread; the bridge as context drops them once it is
        // gone, and a plan closed meanwhile is no longer told.
        MediaInspector::inspect(path, this, [this, weakPlan, rowID, path](auto result) {
            // The audio check starts only once the inspection has ended, and the row is told once,
            // with both results together. For an unreadable movie the audio answer is ignored.
            deliverWhenFinished(MediaInspector::hasAudioTrack(path), this,
                                [weakPlan, rowID, result = std::move(result)](bool hasAudio) {
                                    if (!weakPlan) {
                                        return;
                                    }
                                    weakPlan->setInspection(
                                        result ? ImportPlanRow::Inspection::ready(*result, hasAudio)
                                               : ImportPlanRow::Inspection::unreadable(),
                                        rowID);
                                });
        });
    }
}

// The display is kept as received and converted on each call, so after a change of the timeline's
// rate the same digits are read at the new rate.
std::optional<SMPTETimecode> ImportPlannerBridge::incomingTimecodeForPlanner() const {
    return m_incoming ? m_incoming->timecodeAt(m_timelineEditor.timeline().frameRate)
                      : std::nullopt;
}

void ImportPlannerBridge::followIncomingTimecode(const HUITimeDisplay& display) {
    // Stored even while no planner is open, so that the next plan can open with the DAW's
    // position.
    m_incoming = display;
    if (ImportPlanModel* plan = m_window != nullptr ? m_window->plan() : nullptr) {
        plan->receiveIncomingTimecode(incomingTimecodeForPlanner());
    }
}

void ImportPlannerBridge::timelineFrameRateChanged() {
    if (ImportPlanModel* plan = m_window != nullptr ? m_window->plan() : nullptr) {
        plan->timelineFrameRateChanged();
    }
}

namespace {

const QString schemeStartKey = QStringLiteral("ImportSchemeStart");
const QString schemeStepKey = QStringLiteral("ImportSchemeStep");
const QString oneHourTimecode = QStringLiteral("01:00:00:00");

} // namespace

ImportPlannerBridge::PlannerOpening ImportPlannerBridge::plannerOpening() const {
    // On an empty timeline the stored scheme, start and step are all passed over.
    if (m_timelineEditor.timeline().items.empty()) {
        return {ImportSchemeKind::hourGrid, oneHourTimecode, oneHourTimecode};
    }
    return {m_settingsStore.importSchemeKind(), plannerGridStart(),
            m_defaults.stringValue(schemeStepKey).value_or(oneHourTimecode)};
}

QString ImportPlannerBridge::plannerGridStart() const {
    const QString start = m_defaults.stringValue(schemeStartKey).value_or(oneHourTimecode);
    // plannerOpening() has already dealt with an empty timeline; this covers direct callers, who
    // get the stored start unmoved.
    if (m_timelineEditor.timeline().items.empty()) {
        return start;
    }
    const FrameRate& rate = m_timelineEditor.timeline().frameRate;
    const auto startTimecode = SMPTETimecode::parse(start, rate);
    const auto step =
        SMPTETimecode::parse(m_defaults.stringValue(schemeStepKey).value_or(oneHourTimecode), rate);
    // Stored texts may not fit the timeline's rate: "01:00:00:29" is no timecode at 24 frames per
    // second. The stored start is then returned as it is, for no grid can be computed.
    if (!startTimecode || !step) {
        return start;
    }
    // With start and step both 01:00:00:00 and a timeline occupied up to 02:10:00:00, the next
    // grid point is 03:00:00:00.
    const int64_t frame =
        VideoTimeline::gridFrame(startTimecode->absoluteFrames(), step->absoluteFrames(),
                                 m_timelineEditor.timeline().occupiedThroughFrame());
    return ImportPlanner::timecodeText(frame, rate).value_or(startTimecode->description());
}

void ImportPlannerBridge::applyImportPlan(const ImportPlanApplication& application) {
    m_timelineEditor.edit(
        [&](VideoTimeline& timeline) {
            // The whole timeline is replaced first, because the added versions are looked up in
            // the new one.
            timeline = application.timeline;
            for (const QUuid& versionID : application.addedVersionIDs) {
                const PictureSlot* slot = timeline.slot(versionID);
                if (!slot) {
                    continue;
                }
                const PictureVersion* version = slot->version(versionID);
                if (!version) {
                    continue;
                }
                // Copied before the refresh below can overwrite it, so that beginAccess() gets the
                // flag the bookmark was resolved with.
                const bool usesSecurityScope = version->bookmarkUsesSecurityScope;
                const auto resolved = SecurityScopedVideoStore::resolve(
                    {version->bookmark, usesSecurityScope}, m_bookmarkCalls);
                // A version whose bookmark does not resolve stays in the timeline without file
                // access; it is still passed to the inspection below.
                if (!resolved) {
                    continue;
                }
                // The renewed bookmark is written within the same edit, so it belongs to the
                // timeline that the edit stores.
                if (const auto& fresh = resolved->refreshedBookmark) {
                    timeline.updateVersion(versionID, [&](PictureVersion& v) {
                        v.bookmark = fresh->data;
                        v.bookmarkUsesSecurityScope = fresh->usesSecurityScope;
                    });
                }
                m_videoStore.beginAccess(versionID, resolved->url, usesSecurityScope);
            }
            m_log([&] {
                return LogLine("import planner applied")
                    .field("slots", application.newSlotCount)
                    .field("versions", application.newVersionCount)
                    .field("total_slots", timeline.items.size());
            });
        },
        TimelineEditorService::Persistence::stored);
    // The installed timeline grew from the one the planner opened on, so what was read from
    // movies while the planner was open is gone too: every version without its picture
    // information is read again, not only the added ones.
    std::vector<QUuid> toInspect = application.addedVersionIDs;
    for (const PictureSlot& slot : m_timelineEditor.timeline().items) {
        for (const PictureVersion& version : slot.versions) {
            // The search keeps an added version from being listed twice. With A added, B lacking
            // its information and C having it, the list becomes A, B.
            if (!version.mediaInfo && std::ranges::find(toInspect, version.id) == toInspect.end()) {
                toInspect.push_back(version.id);
            }
        }
    }
    m_movieIntake.inspectAll(toInspect);
}

// Cancelling makes the window report the finish, which leads to finishImportPlan() with applied
// false.
void ImportPlannerBridge::finishOpenImportPlan() {
    if (m_window != nullptr && m_window->plan() != nullptr) {
        m_window->cancel();
    }
}

void ImportPlannerBridge::finishImportPlan(ImportPlanModel& plan, bool applied) {
    const FrameRate rate = plan.planRate();
    const QString storedStart = m_defaults.stringValue(schemeStartKey).value_or(oneHourTimecode);
    const QString storedStep = m_defaults.stringValue(schemeStepKey).value_or(oneHourTimecode);
    // Half-typed grid texts ("01:0") would become the next planner's grid: only texts that
    // read as timecodes replace what is stored.
    QString start = plan.didSetGridStart() ? plan.gridStartText() : storedStart;
    if (!SMPTETimecode::parse(start, rate)) {
        start = storedStart;
    }
    QString step = plan.gridStepText();
    if (!SMPTETimecode::parse(step, rate)) {
        step = storedStep;
    }
    // The scheme is remembered after a cancel as well as after an apply.
    m_settingsStore.setImportScheme(plan.schemeKind(), start, step);
    // An applied plan was already logged in applyImportPlan().
    if (!applied) {
        m_log([] { return LogLine("import planner cancelled"); });
    }
    // Ends only the plan's own access; the files of an applied plan were opened separately through
    // m_videoStore.
    plan.access().endAllAccess();
}
