#include "Model/LiveProjectWork.h"

#include "Model/DawInputService.h"
#include "Model/ImportPlannerBridge.h"
#include "Model/MovieIntakeService.h"
#include "Model/SettingsService.h"
#include "Model/TimelineEditorService.h"

ProjectSession LiveProjectWork::capture() const {
    ProjectSession session;
    m_holders.timelineEditor.fillSession(session);
    m_holders.settings.fillSession(session);
    return session;
}

const VideoTimeline& LiveProjectWork::timeline() const {
    return m_holders.timelineEditor.timeline();
}

void LiveProjectWork::adopt(const ProjectSession& session) {
    m_holders.settings.adopt(session);
    // The start-timecode field shows the first slot's start, and what was read of the replaced
    // work's movies is forgotten, before the timeline's hub follows the adopted timeline; then
    // the adopted work's movies are read.
    if (!session.timeline.items.empty()) {
        m_holders.dawInput.setVideoStartTCText(session.timeline.items.front().startTimecode);
    }
    m_holders.movieIntake.forgetInspections();
    m_holders.timelineEditor.adopt(session);
    m_holders.movieIntake.inspectAll(m_holders.timelineEditor.timeline().allVersionIDs());
}

void LiveProjectWork::endOpenImportPlan() {
    m_holders.importPlanner.finishOpenImportPlan();
}
