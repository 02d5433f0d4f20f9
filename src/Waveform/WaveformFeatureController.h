#pragma once

#include "Media/MediaInfo.h"
#include "Platform/CancellationToken.h"
#include "Waveform/WaveformAnalysisState.h"
#include "Waveform/WaveformCache.h"
#include "Waveform/WaveformModels.h"
#include "Waveform/WaveformTimelineMap.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QUuid>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class ResolvedTimeline;
struct PictureSlot;
class WaveformAnalysisRun;

// Decides which picture versions get their audio analysed, keeps the finished analyses in
// memory and publishes what the waveform views show: the analysis state of the version at the
// playhead, the map of analyses on the picture timeline and the settings. Lives on the main
// thread; the analyses themselves run elsewhere (WaveformAnalysisRun).
//
// Each published value's signal fires on every assignment, also when the value is unchanged.
class WaveformFeatureController : public QObject {
    Q_OBJECT
    Q_PROPERTY(WaveformAnalysisState state READ state NOTIFY stateChanged)
    Q_PROPERTY(WaveformTimelineMap timelineMap READ timelineMap NOTIFY timelineMapChanged)
    Q_PROPERTY(WaveformSettings settings READ settings NOTIFY settingsChanged)

public:
    using DiagnosticLog = std::function<void(const QString& line)>;

    // Starts nothing and publishes nothing: the state stays disabled and the map empty until
    // the first input.
    WaveformFeatureController(const WaveformSettings& settings,
                              const WaveformAnalysisConfiguration& configuration,
                              std::unique_ptr<WaveformCache> cache, QObject* parent = nullptr);
    // Cancels every running analysis.
    ~WaveformFeatureController() override;

    const WaveformAnalysisState& state() const { return m_state; }
    const WaveformTimelineMap& timelineMap() const { return m_timelineMap; }
    const WaveformSettings& settings() const { return m_settings; }
    const WaveformCache& cache() const { return *m_cache; }
    const WaveformAnalysisConfiguration& configuration() const { return m_configuration; }

    // Until a sink is installed no line is built.
    void setDiagnosticLog(DiagnosticLog log) { m_diagnosticLog = std::move(log); }

    // Turning the feature off drops every analysis and run (the inputs are kept); turning it on
    // starts what the recorded inputs need. Other changes only publish the settings.
    void updateSettings(const WaveformSettings& settings);
    // The slot at the DAW's position; none when there is none.
    void setActiveSlot(const std::optional<QUuid>& slotID);
    // Places every slot's active version that has been inspected; versions that left the
    // timeline lose their analyses and runs.
    void updateTimeline(const ResolvedTimeline& resolved,
                        const std::vector<PictureSlot>& timelineSlots);
    // The focused slot's compare version, analysed too so that switching A and B finds it
    // ready. Without both parts there is none; the same version again changes nothing.
    void setCompareVersion(const std::optional<QUuid>& versionID,
                           const std::optional<MediaInfo>& mediaInfo);

signals:
    void stateChanged(const WaveformAnalysisState& state);
    void timelineMapChanged(const WaveformTimelineMap& map);
    void settingsChanged(const WaveformSettings& settings);

private:
    friend class WaveformAnalysisRun;

    struct Placement {
        QUuid slotID;
        QUuid versionID;
        double startSeconds = 0;
        double durationSeconds = 0;
        MediaInfo mediaInfo;
    };
    struct CompareCandidate {
        QUuid versionID;
        MediaInfo mediaInfo;
    };
    // A running analysis: cancelling the token makes it stale and stops its decoding.
    struct AnalysisTask {
        QPointer<WaveformAnalysisRun> run;
        CancellationToken cancellation;
        uint64_t generation = 0;
    };

    // At most three: the active placement's version, the next placement's, the compare version.
    std::vector<QUuid> priorityVersionIDs() const;
    void startNeededAnalyses();
    void startAnalysis(const QUuid& versionID, const MediaInfo& mediaInfo);
    void publishState();
    void publishMap();
    void publishReady(std::shared_ptr<const WaveformAnalysisData> data, const QUuid& versionID);
    void cancelAllTasks();

    // For the runs.
    bool hasLog() const { return static_cast<bool>(m_diagnosticLog); }
    void log(const QString& line) const;
    std::optional<uint64_t> generation(const QUuid& versionID) const;
    void setVersionState(const QUuid& versionID, const WaveformAnalysisState& state);
    void removeAnalysis(const QUuid& versionID);
    // Removes the version's task only while it is still the run that ends.
    void removeTask(const QUuid& versionID, uint64_t generation);

    WaveformAnalysisState m_state = WaveformAnalysisState::disabled();
    WaveformTimelineMap m_timelineMap;
    WaveformSettings m_settings;
    DiagnosticLog m_diagnosticLog;
    std::unique_ptr<WaveformCache> m_cache;
    WaveformAnalysisConfiguration m_configuration;
    std::vector<Placement> m_placements;
    QHash<QUuid, std::shared_ptr<const WaveformAnalysisData>> m_analyses;
    QHash<QUuid, WaveformAnalysisState> m_versionStates;
    QHash<QUuid, AnalysisTask> m_analysisTasks;
    QHash<QUuid, uint64_t> m_generations;
    std::optional<QUuid> m_activeSlotID;
    std::optional<CompareCandidate> m_compareCandidate;
    AudioSourcePolicy m_currentPolicy = AudioSourcePolicy::automatic();
};
