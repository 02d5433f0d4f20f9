/*
 * Shows the timeline that the plan would produce, switching between a navigator strip and an empty
 * band. Each change of the plan's slots runs refresh(), which works the inputs out from the model
 * again, so no picture of the plan is kept between calls.
 */
#include "UI/ImportPlanner/ImportPlannerStrip.h"

#include "Import/ImportPlanModel.h"
#include "Timeline/TimelineResolver.h"
#include "UI/Navigator/PictureNavigatorStrip.h"

#include <QVBoxLayout>

ImportPlannerStrip::ImportPlannerStrip(ImportPlanModel& model, AppLanguage language,
                                       QWidget* parent)
    : QWidget(parent)
    , m_model(model)
    , m_language(language) {
    auto* stack = new QVBoxLayout(this);
    stack->setContentsMargins(14, 8, 14, 8);
    stack->setSpacing(0);
    m_emptyBand = new QWidget(this);
    m_emptyBand->setFixedHeight(emptyBandHeight);
    stack->addWidget(m_emptyBand);
    m_strip = new PictureNavigatorStrip(this);
    stack->addWidget(m_strip);
    connect(&m_model, &ImportPlanModel::planSlotsChanged, this, &ImportPlannerStrip::refresh);
    refresh();
}

PictureNavigatorStrip* ImportPlannerStrip::strip() const {
    // isHidden() reports the explicit setVisible(false) from refresh(), so the answer is right
    // even before the window itself is on screen.
    return m_strip->isHidden() ? nullptr : m_strip;
}

void ImportPlannerStrip::refresh() {
    const VideoTimeline preview = m_model.previewTimeline();
    const bool empty = preview.items.empty();
    m_emptyBand->setVisible(empty);
    m_strip->setVisible(!empty);
    if (empty) {
        return;
    }
    PictureNavigatorStrip::Inputs inputs;
    inputs.resolved = TimelineResolver::resolve(preview);
    inputs.timeline = preview;
    const std::set<QUuid> planned = m_model.plannedSlotIDs();
    // The loop goes over the model's snapshot, not the preview, so a slot found only in the
    // preview is never dimmed.
    for (const PictureSlot& slot : m_model.snapshot().items) {
        if (!planned.contains(slot.id)) {
            inputs.dimmedSlotIDs.insert(slot.id);
        }
    }
    inputs.appearance = PictureNavigatorStrip::Appearance::inWindow;
    inputs.showsControls = false;
    inputs.isDraggable = false;
    inputs.snap = PictureNavigatorSnap::tenMinutes;
    inputs.language = m_language;
    m_strip->setInputs(inputs);
}
