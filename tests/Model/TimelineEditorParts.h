#pragma once

#include "Diagnostics/DiagnosticsLogger.h"
#include "Media/SecurityScopedVideoStore.h"
#include "Model/AppSettingsStore.h"
#include "Model/OpenProjectState.h"
#include "Model/PlaybackService.h"
#include "Model/ProjectDocumentService.h"
#include "Model/ServiceGround.h"
#include "Model/TimelineEditorService.h"
#include "Overlay/TextWatermarkController.h"
#include "Playback/VideoPlayerEngine.h"
#include "Waveform/VisualTimelinePositionProvider.h"
#include "Waveform/WaveformCache.h"
#include "Waveform/WaveformFeatureController.h"
#include "support/FakeMoviePlayer.h"
#include "support/ManualScheduler.h"
#include "support/ScriptedPanelsAndAlerts.h"

#include <QTemporaryDir>

#include <memory>
#include <vector>

// The timeline editor alone over real small parts: defaults, the video store, a playback service
// over scripted players, the waveform and text watermark controllers, the open-project state,
// and an open-project service the rig wires to the editor as the model would. The versions the
// editor takes off the books are recorded.
struct TimelineEditorParts : ServiceGround {
    SecurityScopedVideoStore videoStore{defaults, FileBookmark::system()};
    VideoPlayerEngine engine{
        [] { return std::make_unique<FakeMoviePlayer>([] { return uint64_t{0}; }); },
        [] { return uint64_t{0}; }};
    VisualTimelinePositionProvider clock;
    PlaybackService playback{engine, clock, [] { return uint64_t{0}; }, ModelLog(logger)};
    WaveformFeatureController waveform{WaveformSettings::standard(),
                                       WaveformAnalysisConfiguration::standard(),
                                       std::make_unique<WaveformCache>(std::nullopt, 1 << 20)};
    TextWatermarkController textWatermark{TextWatermarkSettings::standard()};
    ScriptedPanelsAndAlerts panels;
    OpenProjectState openProject;
    ProjectDocumentService document{
        defaults,        panels, openProject, clock, dir.filePath(QStringLiteral("Recovery")),
        ModelLog(logger)};
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    TimelineEditorService editor{TimelineEditorService::Parts{defaults, store, videoStore, playback,
                                                              waveform, textWatermark, openProject},
                                 scheduler, [] { return uint64_t{0}; }, ModelLog(logger)};
    std::vector<QUuid> forgottenVersions;

    TimelineEditorParts() {
        QObject::connect(
            &editor, &TimelineEditorService::versionRemoved,
            [this](const QUuid& versionID) { forgottenVersions.push_back(versionID); });
        ProjectDocumentService::Links documentLinks;
        documentLinks.timeline = [this]() -> const VideoTimeline& { return editor.timeline(); };
        documentLinks.fillSettings = [](ProjectSession&) {};
        documentLinks.adoptTimeline = [this](const VideoTimeline& adopted) {
            editor.editTimeline([&](VideoTimeline& timeline) { timeline = adopted; });
        };
        documentLinks.adoptSettings = [](const ProjectSession&) {};
        documentLinks.setVideoStartTCText = [](const QString&) {};
        documentLinks.forgetInspections = [] {};
        documentLinks.timelineDidChange = [this](bool persist, bool marks) {
            editor.timelineDidChange(persist, marks);
        };
        documentLinks.inspectAll = [](const std::vector<QUuid>&) {};
        documentLinks.finishOpenImportPlan = [] {};
        documentLinks.showError = [](const QString&) {};
        document.setLinks(std::move(documentLinks));
    }
};
