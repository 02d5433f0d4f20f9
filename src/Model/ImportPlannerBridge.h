#pragma once

#include "Import/ImportPlanModel.h"
#include "Import/ImportPlanTimelineHost.h"
#include "Midi/HUITimeDisplay.h"
#include "Model/ModelLog.h"
#include "Platform/AppLanguage.h"
#include "Platform/FileBookmark.h"
#include "Timecode/SMPTETimecode.h"
#include "Timeline/VideoTimeline.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <optional>

class AppSettingsStore;
class ImportPlannerWindowService;
class MovieIntakeService;
class SecurityScopedVideoStore;
class TimelineEditorService;
class UserDefaults;

// Between the import planner and the live work: it opens a plan over the timeline with the
// stored scheme and the DAW's timecode, reads the plan's movies, installs an applied plan and
// remembers the scheme when the planner closes.
//
// Main thread only; the plan's movies are read on workers and reported to the plan here.
class ImportPlannerBridge : public QObject, public ImportPlanTimelineHost {
    Q_OBJECT
public:
    // The scheme and grid a new plan starts from.
    struct PlannerOpening {
        ImportSchemeKind kind = ImportSchemeKind::hourGrid;
        QString gridStart;
        QString gridStep;
        bool operator==(const PlannerOpening&) const = default;
    };

    // Every part given must outlive the bridge.
    ImportPlannerBridge(TimelineEditorService& timelineEditor, MovieIntakeService& movieIntake,
                        SecurityScopedVideoStore& videoStore, AppSettingsStore& settingsStore,
                        UserDefaults& defaults, FileBookmark::Calls bookmarkCalls, ModelLog log,
                        QObject* parent = nullptr);
    ~ImportPlannerBridge() override;

    // The planner window; it must outlive the bridge. Without one no planner opens.
    void setImportPlannerWindow(ImportPlannerWindowService* window) { m_window = window; }
    // None before the application's windows exist.
    ImportPlannerWindowService* importPlannerWindow() const { return m_window; }

    // The import planner takes over batches and files that join a timeline with slots.
    void openImportPlanner(const QStringList& paths, const std::optional<QUuid>& slotID,
                           AppLanguage language);
    // The DAW's last time display at the timeline's rate; none before the first since the DAW
    // last went silent.
    std::optional<SMPTETimecode> incomingTimecodeForPlanner() const;
    // After each whole time display of the DAW: the open plan follows it only through its own
    // timecode input, which re-places just when that moves a start, so a failed apply stays in
    // view while the DAW rolls.
    void followIncomingTimecode(const HUITimeDisplay& display);
    // The DAW went silent: a plan opened from now on has no DAW timecode until the next display.
    void forgetIncomingTimecode() { m_incoming.reset(); }
    // The timeline adopted another rate: the open plan places at it.
    void timelineFrameRateChanged();
    // Hour grid from one hour in steps of an hour on an empty timeline; otherwise the stored
    // scheme and step with a grid start past the occupied part of the timeline.
    PlannerOpening plannerOpening() const;
    // The stored grid start moved onto the first grid point at or after the timeline's end.
    QString plannerGridStart() const;
    // Installs an applied plan's timeline, opens its files and inspects them.
    const VideoTimeline& importPlanTimeline() const override;
    void applyImportPlan(const ImportPlanApplication& application) override;
    // The planner closed: remembers its scheme, logs a cancel, lets go of its files.
    void finishImportPlan(ImportPlanModel& plan, bool applied);
    // Before the timeline is replaced or cleared: the plan open in the planner ends as not
    // applied, as its cancel button ends it.
    void finishOpenImportPlan();

private:
    // One inspection per importable row of the plan, reported to the plan on the main thread
    // in whatever order they end.
    void inspectForPlanner(ImportPlanModel& plan);

    TimelineEditorService& m_timelineEditor;
    MovieIntakeService& m_movieIntake;
    SecurityScopedVideoStore& m_videoStore;
    AppSettingsStore& m_settingsStore;
    UserDefaults& m_defaults;
    FileBookmark::Calls m_bookmarkCalls;
    ModelLog m_log;
    ImportPlannerWindowService* m_window = nullptr;
    // The DAW's last whole time display since it last went silent.
    std::optional<HUITimeDisplay> m_incoming;
};
