#include "UI/SlotList/SlotListModel.h"

#include "Model/AppModel.h"

namespace {

class AppModelSlotList final : public SlotListModel {
public:
    explicit AppModelSlotList(AppModel& model)
        : m_model(model) {}

    const VideoTimeline& timeline() const override { return m_model.timelineEditor().timeline(); }
    void moveSlots(const std::vector<int>& fromOffsets, int toOffset) override {
        m_model.timelineEditor().moveSlots(fromOffsets, toOffset);
    }
    bool mergeSlot(const QUuid& sourceSlotID, const QUuid& into) override {
        return m_model.timelineEditor().mergeSlot(sourceSlotID, into);
    }
    bool moveVersion(const QUuid& versionID, const QUuid& toSlot) override {
        return m_model.timelineEditor().moveVersion(versionID, toSlot);
    }
    bool extractVersion(const QUuid& versionID) override {
        return m_model.timelineEditor().extractVersion(versionID);
    }
    void addPictureVersions(const QUuid& toSlot, const QStringList& paths,
                            AppLanguage language) override {
        m_model.movieIntake().addPictureVersions(toSlot, paths, language);
    }

private:
    AppModel& m_model;
};

} // namespace

SlotListModel::~SlotListModel() = default;

std::unique_ptr<SlotListModel> SlotListModel::over(AppModel& model) {
    return std::make_unique<AppModelSlotList>(model);
}
