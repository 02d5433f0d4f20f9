/*
 * Carries state from the services to the strip and the user's actions from the strip back to the
 * services. The strip's callbacks only call the services; any change returns through their
 * signals, which all lead to refresh. That method reads the whole state again, so the signals may
 * come in any order. The playhead is told to run from two places, refresh and setNavigatorVisible,
 * which share m_isStripShown and m_isVisible.
 */
#include "UI/Navigator/PictureNavigatorView.h"

#include "Model/SettingsService.h"
#include "Model/TimelineEditorService.h"
#include "Navigator/PictureNavigatorPlayhead.h"
#include "UI/Navigator/PictureNavigatorStrip.h"

#include <QVBoxLayout>

PictureNavigatorView::PictureNavigatorView(TimelineEditorService& timelineEditor,
                                           SettingsService& settings,
                                           PictureNavigatorPlayhead& playhead, bool isVisible,
                                           AppLanguage language, QWidget* parent)
    : QWidget(parent)
    , m_timelineEditor(timelineEditor)
    , m_settings(settings)
    , m_playhead(playhead)
    , m_isVisible(isVisible)
    , m_language(language) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_strip = new PictureNavigatorStrip(this);
    stack->addWidget(m_strip);
    // These callbacks capture this, which holds because the strip is a child of the view and is
    // destroyed with it.
    m_strip->onMove = [this](const PictureNavigatorDragSession& session) {
        m_timelineEditor.moveSlot(session);
    };
    m_strip->onSelect = [this](const std::optional<QUuid>& slotID) {
        m_timelineEditor.selectSlot(slotID);
    };
    m_strip->onSnapChange = [this](PictureNavigatorSnap snap) {
        m_settings.setPictureNavigatorSnap(snap);
    };

    connect(&m_timelineEditor, &TimelineEditorService::timelineChanged, this,
            &PictureNavigatorView::refresh);
    connect(&m_timelineEditor, &TimelineEditorService::resolvedTimelineChanged, this,
            &PictureNavigatorView::refresh);
    connect(&m_timelineEditor, &TimelineEditorService::activeSlotIDChanged, this,
            &PictureNavigatorView::refresh);
    connect(&m_timelineEditor, &TimelineEditorService::selectedSlotIDChanged, this,
            &PictureNavigatorView::refresh);
    connect(&m_settings, &SettingsService::pictureNavigatorSnapChanged, this,
            &PictureNavigatorView::refresh);
    connect(&m_playhead, &PictureNavigatorPlayhead::timelineFrameChanged, this,
            &PictureNavigatorView::refresh);
    // Hidden until the timeline has a slot, so that an empty navigator takes no room.
    m_strip->hide();
    hide();
    // The signals report later changes only, so slots already on the timeline at construction are
    // picked up here.
    refresh();
}

// Does not show or hide the widget itself. Without a strip the flag is just stored, and refresh
// applies it when the first slot arrives.
void PictureNavigatorView::setNavigatorVisible(bool visible) {
    if (visible == m_isVisible) {
        return;
    }
    m_isVisible = visible;
    if (m_isStripShown) {
        m_playhead.setVisible(visible);
    }
}

void PictureNavigatorView::setLanguage(AppLanguage language) {
    if (language == m_language) {
        return;
    }
    m_language = language;
    refresh();
}

// New inputs are set before the strip becomes visible, so it does not appear with old content.
// When the last slot goes, the strip is hidden and keeps its last inputs.
void PictureNavigatorView::refresh() {
    const bool hasSlots = !m_timelineEditor.timeline().items.empty();
    if (hasSlots) {
        PictureNavigatorStrip::Inputs inputs;
        inputs.timeline = m_timelineEditor.timeline();
        inputs.resolved = m_timelineEditor.resolvedTimeline();
        inputs.activeSlotID = m_timelineEditor.activeSlotID();
        inputs.appearance = PictureNavigatorStrip::Appearance::overPicture;
        inputs.showsControls = true;
        inputs.isDraggable = true;
        inputs.selectedSlotID = m_timelineEditor.selectedSlotID();
        inputs.playheadFrame = m_playhead.timelineFrame();
        inputs.snap = m_settings.pictureNavigatorSnap();
        inputs.language = m_language;
        m_strip->setInputs(inputs);
    }
    // Most refreshes change only the inputs. Stopping here leaves widget visibility and the
    // playhead alone unless the timeline has just become empty or stopped being empty.
    if (hasSlots == m_isStripShown) {
        return;
    }
    m_isStripShown = hasSlots;
    m_strip->setVisible(hasSlots);
    setVisible(hasSlots);
    m_playhead.setVisible(hasSlots && m_isVisible);
}
