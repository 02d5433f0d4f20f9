/*
 * Carries out the slot list's operations by forwarding each one to a service: added pictures go to
 * the movie intake, the rest to the timeline editor. The implementing class is local to this code,
 * so callers obtain it through over() and see only the interface.
 */
#include "UI/SlotList/SlotListModel.h"

#include "Model/MovieIntakeService.h"
#include "Model/TimelineEditorService.h"

namespace {

// Keeps nothing but the two references, so timeline() returns the editor's own timeline, not a
// copy, and the bool results are the editor's answers, passed on unchanged.
class ServicesSlotList final : public SlotListModel {
public:
    ServicesSlotList(TimelineEditorService& timelineEditor, MovieIntakeService& movieIntake)
        : m_timelineEditor(timelineEditor)
        , m_movieIntake(movieIntake) {}

    const VideoTimeline& timeline() const override { return m_timelineEditor.timeline(); }
    void moveSlots(const std::vector<int>& fromOffsets, int toOffset) override {
        m_timelineEditor.moveSlots(fromOffsets, toOffset);
    }
    bool mergeSlot(const QUuid& sourceSlotID, const QUuid& into) override {
        return m_timelineEditor.mergeSlot(sourceSlotID, into);
    }
    bool moveVersion(const QUuid& versionID, const QUuid& toSlot) override {
        return m_timelineEditor.moveVersion(versionID, toSlot);
    }
    bool extractVersion(const QUuid& versionID) override {
        return m_timelineEditor.extractVersion(versionID);
    }
    void addPictureVersions(const QUuid& toSlot, const QStringList& paths,
                            AppLanguage language) override {
        m_movieIntake.addPictureVersions(toSlot, paths, language);
    }

private:
    TimelineEditorService& m_timelineEditor;
    MovieIntakeService& m_movieIntake;
};

} // namespace

SlotListModel::~SlotListModel() = default;

// The caller owns the returned adapter, but the adapter does not own the services.
std::unique_ptr<SlotListModel> SlotListModel::over(TimelineEditorService& timelineEditor,
                                                   MovieIntakeService& movieIntake) {
    return std::make_unique<ServicesSlotList>(timelineEditor, movieIntake);
}
