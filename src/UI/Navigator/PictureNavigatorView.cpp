#include "UI/Navigator/PictureNavigatorView.h"

#include "Model/AppModel.h"
#include "Navigator/PictureNavigatorPlayhead.h"
#include "UI/Navigator/PictureNavigatorStrip.h"

#include <QVBoxLayout>

PictureNavigatorView::PictureNavigatorView(AppModel& model, PictureNavigatorPlayhead& playhead,
                                           bool isVisible, AppLanguage language, QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_playhead(playhead)
    , m_isVisible(isVisible)
    , m_language(language) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(0, 0, 0, 0);
    m_strip = new PictureNavigatorStrip(this);
    stack->addWidget(m_strip);
    m_strip->onMove = [this](const PictureNavigatorDragSession& session) {
        m_model.timelineEditor().moveSlot(session);
    };
    m_strip->onSelect = [this](const std::optional<QUuid>& slotID) {
        m_model.timelineEditor().selectSlot(slotID);
    };
    m_strip->onSnapChange = [this](PictureNavigatorSnap snap) {
        m_model.settings().setPictureNavigatorSnap(snap);
    };

    connect(&m_model.timelineEditor(), &TimelineEditorService::timelineChanged, this,
            &PictureNavigatorView::refresh);
    connect(&m_model.timelineEditor(), &TimelineEditorService::resolvedTimelineChanged, this,
            &PictureNavigatorView::refresh);
    connect(&m_model.timelineEditor(), &TimelineEditorService::activeSlotIDChanged, this,
            &PictureNavigatorView::refresh);
    connect(&m_model.timelineEditor(), &TimelineEditorService::selectedSlotIDChanged, this,
            &PictureNavigatorView::refresh);
    connect(&m_model.settings(), &SettingsService::pictureNavigatorSnapChanged, this,
            &PictureNavigatorView::refresh);
    connect(&m_playhead, &PictureNavigatorPlayhead::timelineFrameChanged, this,
            &PictureNavigatorView::refresh);
    // Hidden until the timeline has a slot, so that an empty navigator takes no room.
    m_strip->hide();
    hide();
    refresh();
}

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

void PictureNavigatorView::refresh() {
    const bool hasSlots = !m_model.timelineEditor().timeline().items.empty();
    if (hasSlots) {
        PictureNavigatorStrip::Inputs inputs;
        inputs.timeline = m_model.timelineEditor().timeline();
        inputs.resolved = m_model.timelineEditor().resolvedTimeline();
        inputs.activeSlotID = m_model.timelineEditor().activeSlotID();
        inputs.appearance = PictureNavigatorStrip::Appearance::overPicture;
        inputs.showsControls = true;
        inputs.isDraggable = true;
        inputs.selectedSlotID = m_model.timelineEditor().selectedSlotID();
        inputs.playheadFrame = m_playhead.timelineFrame();
        inputs.snap = m_model.settings().pictureNavigatorSnap();
        inputs.language = m_language;
        m_strip->setInputs(inputs);
    }
    if (hasSlots == m_isStripShown) {
        return;
    }
    m_isStripShown = hasSlots;
    m_strip->setVisible(hasSlots);
    setVisible(hasSlots);
    m_playhead.setVisible(hasSlots && m_isVisible);
}
