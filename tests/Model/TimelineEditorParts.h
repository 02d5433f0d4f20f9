#pragma once

#include "Diagnostics/DiagnosticsLogger.h"
#include "Media/SecurityScopedVideoStore.h"
#include "Model/AppSettingsStore.h"
#include "Model/OpenProjectState.h"
#include "Model/PlaybackService.h"
#include "Model/ProjectDocumentService.h"
#include "Model/ProjectWork.h"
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
// and an open-project service over the editor's work, wired as the model wires them. The versions
// the editor takes off the books are recorded.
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
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    TimelineEditorService editor{TimelineEditorService::Parts{defaults, store, videoStore, playback,
                                                              waveform, textWatermark, openProject},
                                 scheduler, [] { return uint64_t{0}; }, ModelLog(logger)};

    // The project's work as the editor alone holds it: the timeline, and no settings.
    struct EditorWork final : ProjectWork {
        explicit EditorWork(TimelineEditorService& editor)
            : editor(editor) {}
        ProjectSession capture() const override {
            ProjectSession session;
            editor.fillSession(session);
            return session;
        }
        const VideoTimeline& timeline() const override { return editor.timeline(); }
        void adopt(const ProjectSession& session) override { editor.adopt(session); }
        void endOpenImportPlan() override {}
        TimelineEditorService& editor;
    } work{editor};
    ProjectDocumentService document{
        defaults,        panels, openProject, work, clock, dir.filePath(QStringLiteral("Recovery")),
        ModelLog(logger)};
    std::vector<QUuid> forgottenVersions;

    TimelineEditorParts() {
        QObject::connect(
            &editor, &TimelineEditorService::versionRemoved,
            [this](const QUuid& versionID) { forgottenVersions.push_back(versionID); });
        // The editor's own steps of what follows an edit, first in the model's order.
        QObject::connect(&editor, &TimelineEditorService::timelineChangeSettled, &editor,
                         [this](const FrameRate&, TimelineEditorService::Persistence persistence) {
                             editor.endAccessOfVersionsGone();
                             editor.reportDetachedActiveVersions();
                             editor.syncStartTimecodeText();
                             editor.refreshOverlaySubstitutions();
                             editor.persistTimeline(persistence);
                         });
    }
};
