/*
 * Picks the versions around the active slot, starts an analysis run for those that still need one,
 * and sends the outcome out as a state and a map. Inputs are recorded first, then entries nobody
 * wants any more are dropped, then startNeededAnalyses compares the wanted versions with
 * m_analyses, m_analysisTasks and m_versionStates. Those tables are keyed by version while
 * placements belong to slots, so two slots that show one version share one analysis. The
 * generation number tells a version's current run from an older one that is still ending.
 */
#include "Waveform/WaveformFeatureController.h"

#include "Timeline/PictureSlot.h"
#include "Timeline/ResolvedTimeline.h"
#include "Waveform/WaveformAnalysisRun.h"

#include <QFileInfo>
#include <QSet>

WaveformFeatureController::WaveformFeatureController(
    const WaveformSettings& settings, const WaveformAnalysisConfiguration& configuration,
    std::unique_ptr<WaveformCache> cache, QObject* parent)
    : QObject(parent)
    , m_timelineMap(WaveformTimelineMap::empty())
    , m_settings(settings)
    , m_cache(std::move(cache))
    , m_configuration(configuration) {}

// Cancels while the members still exist; nothing here waits for a run to end.
WaveformFeatureController::~WaveformFeatureController() {
    cancelAllTasks();
}

void WaveformFeatureController::log(const QString& line) const {
    if (m_diagnosticLog) {
        m_diagnosticLog(line);
    }
}

void WaveformFeatureController::cancelAllTasks() {
    // The run got a copy of this token in startAnalysis, so cancelling through the stored one
    // reaches it.
    for (const AnalysisTask& task : std::as_const(m_analysisTasks)) {
        task.cancellation.cancel();
    }
    m_analysisTasks.clear();
}

// ---------------------------------------------------------------- inputs

void WaveformFeatureController::updateSettings(const WaveformSettings& settings) {
    // Read before the assignment, since only the old value tells switching on from another change.
    const bool wasEnabled = m_settings.isEnabled;
    m_settings = settings;
    emit settingsChanged(m_settings);
    if (settings.isEnabled) {
        // An opacity or height change touches neither the map nor the analyses.
        if (!wasEnabled) {
            // This also publishes the state, which replaces the disabled one.
            startNeededAnalyses();
        }
        return;
    }
    // The inputs stay recorded, so that turning the feature on again knows what to analyse.
    cancelAllTasks();
    // Clearing the states also forgets failed and noAudio, so those versions get another try after
    // switching on. m_generations stays, so a later run still gets another number than a cancelled
    // one. publishMap already sees the feature off and sends an empty map.
    m_analyses.clear();
    m_versionStates.clear();
    publishMap();
    m_state = WaveformAnalysisState::disabled();
    emit stateChanged(m_state);
    log(QStringLiteral("waveform disabled"));
}

void WaveformFeatureController::setActiveSlot(const std::optional<QUuid>& slotID) {
    if (slotID == m_activeSlotID) {
        return;
    }
    // The new slot's known state goes out before any analysis is started for it;
    // startNeededAnalyses publishes once more at its end.
    m_activeSlotID = slotID;
    publishState();
    startNeededAnalyses();
}

void WaveformFeatureController::updateTimeline(const ResolvedTimeline& resolved,
                                               const std::vector<PictureSlot>& timelineSlots) {
    struct Record {
        QUuid versionID;
        const MediaInfo* mediaInfo = nullptr;
    };
    // The pointers are borrowed for this call only, and Placement takes a copy of the media
    // information. If a slot id occurs twice, the first usable slot wins.
    QHash<QUuid, Record> records;
    for (const PictureSlot& slot : timelineSlots) {
        const PictureVersion* active = slot.activeVersion();
        if (active && active->mediaInfo && !records.contains(slot.id)) {
            records.insert(slot.id, Record{active->id, &*active->mediaInfo});
        }
    }

    const FrameRate& rate = resolved.frameRate();
    std::vector<Placement> placements;
    placements.reserve(resolved.placements().size());
    for (const TimelinePlacement& placement : resolved.placements()) {
        const auto record = records.constFind(placement.id);
        // A slot without an inspected active version gets no placement, so it is neither analysed
        // nor part of the map.
        if (record == records.cend()) {
            continue;
        }
        // A frame lasts denominator / numerator seconds: at 30000/1001, frame 300 starts at
        // 300300/30000 = 10.01 s.
        const MediaTime start(placement.startFrame * rate.denominator, rate.numerator);
        placements.push_back(Placement{placement.id, record->versionID, start.seconds(),
                                       record->mediaInfo->duration.seconds(), *record->mediaInfo});
    }
    m_placements = std::move(placements);

    // Retention goes by version, so one that only moved keeps its analysis. The compare version is
    // kept even if no slot on the timeline shows it.
    QSet<QUuid> kept;
    for (const Placement& placement : m_placements) {
        kept.insert(placement.versionID);
    }
    if (m_compareCandidate) {
        kept.insert(m_compareCandidate->versionID);
    }
    for (auto it = m_analyses.begin(); it != m_analyses.end();) {
        it = kept.contains(it.key()) ? std::next(it) : m_analyses.erase(it);
    }
    for (auto it = m_versionStates.begin(); it != m_versionStates.end();) {
        it = kept.contains(it.key()) ? std::next(it) : m_versionStates.erase(it);
    }
    for (auto it = m_analysisTasks.begin(); it != m_analysisTasks.end();) {
        if (kept.contains(it.key())) {
            ++it;
        } else {
            // Cancel before erasing: with the entry goes the token through which the run can be
            // stopped.
            it->cancellation.cancel();
            it = m_analysisTasks.erase(it);
        }
    }

    // A slot that lost its placement is forgotten, and publishState falls back to the first
    // placement. Setting the same slot again later then counts as a change.
    if (m_activeSlotID &&
        std::none_of(m_placements.begin(), m_placements.end(), [&](const Placement& placement) {
            return placement.slotID == *m_activeSlotID;
        })) {
        m_activeSlotID.reset();
    }
    // Published even if no analysis changed, because the positions may have.
    publishMap();
    startNeededAnalyses();
}

void WaveformFeatureController::setCompareVersion(const std::optional<QUuid>& versionID,
                                                  const std::optional<MediaInfo>& mediaInfo) {
    std::optional<CompareCandidate> candidate;
    if (versionID && mediaInfo) {
        candidate = CompareCandidate{*versionID, *mediaInfo};
    }
    const auto id = [](const std::optional<CompareCandidate>& c) {
        return c ? std::optional<QUuid>(c->versionID) : std::nullopt;
    };
    // New media information for the same version is ignored.
    if (id(candidate) == id(m_compareCandidate)) {
        return;
    }
    // The previous candidate's analysis or run stays until the next updateTimeline drops it.
    m_compareCandidate = std::move(candidate);
    startNeededAnalyses();
}

// ---------------------------------------------------------------- scheduling

std::vector<QUuid> WaveformFeatureController::priorityVersionIDs() const {
    // With placements A, B, C, the slot of B active and D to compare, the result is B, C, D.
    // Without an active slot the list starts at the first placement; without placements it is
    // empty, even if there is a compare version.
    std::vector<QUuid> ids;
    if (m_placements.empty()) {
        return ids;
    }
    size_t index = 0;
    if (m_activeSlotID) {
        for (size_t i = 0; i < m_placements.size(); ++i) {
            if (m_placements[i].slotID == *m_activeSlotID) {
                index = i;
                break;
            }
        }
    }
    ids.push_back(m_placements[index].versionID);
    // The next placement may show the same version. The duplicate stays in the list, as
    // startNeededAnalyses looks up each entry afresh.
    if (index + 1 < m_placements.size()) {
        ids.push_back(m_placements[index + 1].versionID);
    }
    if (m_compareCandidate &&
        std::find(ids.begin(), ids.end(), m_compareCandidate->versionID) == ids.end()) {
        ids.push_back(m_compareCandidate->versionID);
    }
    return ids;
}

void WaveformFeatureController::startNeededAnalyses() {
    if (!m_settings.isEnabled) {
        return;
    }
    for (const QUuid& versionID : priorityVersionIDs()) {
        if (m_analyses.contains(versionID) || m_analysisTasks.contains(versionID)) {
            continue;
        }
        const MediaInfo* mediaInfo = nullptr;
        for (const Placement& placement : m_placements) {
            if (placement.versionID == versionID) {
                mediaInfo = &placement.mediaInfo;
                break;
            }
        }
        // Only a version that no placement shows takes its media information from the compare
        // candidate.
        if (!mediaInfo && m_compareCandidate && m_compareCandidate->versionID == versionID) {
            mediaInfo = &m_compareCandidate->mediaInfo;
        }
        if (!mediaInfo) {
            continue;
        }
        // Final until the version leaves and comes back, or the feature is turned off and on.
        if (const auto state = m_versionStates.constFind(versionID);
            state != m_versionStates.cend() &&
            (state->kind() == WaveformAnalysisState::Kind::failed ||
             state->kind() == WaveformAnalysisState::Kind::noAudio)) {
            continue;
        }
        startAnalysis(versionID, *mediaInfo);
    }
    // Also reached when nothing was started, so callers can rely on it to show a changed placement
    // or slot.
    publishState();
}

void WaveformFeatureController::startAnalysis(const QUuid& versionID, const MediaInfo& mediaInfo) {
    // Wrapping on purpose: the number only has to differ from the previous run's.
    const uint64_t generation = m_generations.value(versionID, 0) + 1;
    // Stored before the run exists, so an older run of this version no longer matches from here
    // on.
    m_generations.insert(versionID, generation);
    m_versionStates.insert(versionID, WaveformAnalysisState::analyzing());
    publishState();
    if (hasLog()) {
        log(QStringLiteral("waveform analysis preparation file=") +
            QFileInfo(mediaInfo.url).fileName());
    }
    const CancellationToken cancellation;
    // The task refers to the run through a QPointer, which does not own it: removing a task does
    // not delete the run.
    auto* run = new WaveformAnalysisRun(*this, versionID, mediaInfo, m_currentPolicy, generation,
                                        cancellation);
    // A handle still stored for the version belongs to an older run that is no longer current.
    m_analysisTasks.insert(versionID, AnalysisTask{run, cancellation, generation});
    // Started last, so that a run ending within start() already finds its own task to remove.
    run->start();
}

// ---------------------------------------------------------------- publishing

void WaveformFeatureController::publishState() {
    if (!m_settings.isEnabled) {
        m_state = WaveformAnalysisState::disabled();
    } else {
        const Placement* shown = nullptr;
        if (m_activeSlotID) {
            for (const Placement& placement : m_placements) {
                if (placement.slotID == *m_activeSlotID) {
                    shown = &placement;
                    break;
                }
            }
        }
        if (!shown && !m_placements.empty()) {
            shown = &m_placements.front();
        }
        // A version without a recorded state shows as analyzing; with no placement at all the
        // state is disabled.
        m_state = shown
                      ? m_versionStates.value(shown->versionID, WaveformAnalysisState::analyzing())
                      : WaveformAnalysisState::disabled();
    }
    emit stateChanged(m_state);
}

void WaveformFeatureController::publishMap() {
    if (!m_settings.isEnabled) {
        m_timelineMap = WaveformTimelineMap::empty();
    } else {
        std::vector<WaveformTimelineSegment> segments;
        segments.reserve(m_placements.size());
        // A placement whose analysis is not finished gets a null pointer, so its segment is in the
        // map before there is a waveform.
        for (const Placement& placement : m_placements) {
            segments.push_back({placement.slotID, placement.startSeconds, placement.durationSeconds,
                                m_analyses.value(placement.versionID)});
        }
        m_timelineMap = WaveformTimelineMap(std::move(segments));
    }
    emit timelineMapChanged(m_timelineMap);
}

void WaveformFeatureController::publishReady(std::shared_ptr<const WaveformAnalysisData> data,
                                             const QUuid& versionID) {
    // Both tables are filled before the first signal. The map goes out before the state, so
    // whoever reacts to ready finds the new map already in place.
    m_analyses.insert(versionID, std::move(data));
    m_versionStates.insert(versionID, WaveformAnalysisState::ready());
    publishMap();
    publishState();
    log(QStringLiteral("waveform ready"));
}

// ---------------------------------------------------------------- for the runs

std::optional<uint64_t> WaveformFeatureController::generation(const QUuid& versionID) const {
    // Empty for a version that never had a run, which differs from every number handed out.
    const auto it = m_generations.constFind(versionID);
    return it == m_generations.cend() ? std::nullopt : std::optional<uint64_t>(*it);
}

void WaveformFeatureController::setVersionState(const QUuid& versionID,
                                                const WaveformAnalysisState& state) {
    // Only recorded; the views see it once publishState runs.
    m_versionStates.insert(versionID, state);
}

void WaveformFeatureController::removeAnalysis(const QUuid& versionID) {
    // The map already published keeps its own reference to the data until publishMap builds a new
    // one.
    m_analyses.remove(versionID);
}

void WaveformFeatureController::removeTask(const QUuid& versionID, uint64_t generation) {
    const auto it = m_analysisTasks.find(versionID);
    // If run 1 was replaced by run 2, the entry holds 2, and the late end of run 1 leaves it
    // alone.
    if (it != m_analysisTasks.end() && it->generation == generation) {
        m_analysisTasks.erase(it);
    }
}
