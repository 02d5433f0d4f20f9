/*
 * Plays drags of slots, versions and outside files over slot pockets, against a real timeline.
 * DropList holds the model and the shared drag state, and hands out delegates that write to that
 * state. A dragged slot is reordered as soon as it enters another pocket and may merge on release,
 * while a version only marks the pocket and moves on release; files are passed on by path.
 * NotingSlotList sits between delegate and model to record those paths.
 */
#include "UI/SlotList/TimelineRowDropDelegate.h"

#include "Model/AppModelTestSupport.h"
#include "Timeline/TimelineTestSupport.h"
#include "UI/SlotList/SlotListModel.h"
#include "UI/SlotParts/SlotListDragState.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace TimelineTestSupport;

namespace {

// The application model's operations, with the files handed to addPictureVersions noted on the
// way through.
class NotingSlotList final : public SlotListModel {
public:
    explicit NotingSlotList(AppModel& model)
        : m_model(SlotListModel::over(model.timelineEditor(), model.movieIntake())) {}

    const VideoTimeline& timeline() const override { return m_model->timeline(); }
    void moveSlots(const std::vector<int>& from, int to) override { m_model->moveSlots(from, to); }
    bool mergeSlot(const QUuid& source, const QUuid& into) override {
        return m_model->mergeSlot(source, into);
    }
    bool moveVersion(const QUuid& version, const QUuid& to) override {
        return m_model->moveVersion(version, to);
    }
    bool extractVersion(const QUuid& version) override { return m_model->extractVersion(version); }
    void addPictureVersions(const QUuid& toSlot, const QStringList& paths,
                            AppLanguage language) override {
        // Noted before forwarding, so the entry is there whatever the model does with the files.
        added.push_back({toSlot, paths, language});
        m_model->addPictureVersions(toSlot, paths, language);
    }

    struct Added {
        QUuid slot;
        QStringList paths;
        AppLanguage language;
    };
    std::vector<Added> added;

private:
    std::unique_ptr<SlotListModel> m_model;
};

// Slots A, B and C of one version each, then D of two, on a real model; pockets 100 pt high.
struct DropList {
    // operations is built before the slots are published; it works through the model, so filling
    // the timeline afterwards is enough.
    DropList()
        : model(h.make())
        , operations(model) {
        const FrameRate& rate = FrameRate::fps25();
        publishTimeline(model, timeline({slot("01:00:00:00", {inspected("a", rate, 10)}),
                                         slot("02:00:00:00", {inspected("b", rate, 10)}),
                                         slot("03:00:00:00", {inspected("c", rate, 10)}),
                                         slot("04:00:00:00", {inspected("d1", rate, 10),
                                                              inspected("d2", rate, 10)})}));
    }

    QUuid id(int index) const { return model.timelineEditor().timeline().items.at(index).id; }
    // Slot ids in list order. Tests take them before a drag and compare afterwards, as positions
    // change and ids do not.
    std::vector<QUuid> order() const {
        std::vector<QUuid> ids;
        for (const PictureSlot& slot : model.timelineEditor().timeline().items) {
            ids.push_back(slot.id);
        }
        return ids;
    }

    TimelineRowDropDelegate pocket(const QUuid& target) {
        // The second callback captures this, so a delegate must not outlive its DropList. It reads
        // the language setting when called, not when the delegate is made.
        return TimelineRowDropDelegate(
            target, state, operations,
            [](double y) { return 0.3 * 100 < y && y < 100 - 0.3 * 100; },
            [this] { return appLanguageForWork(h.defaults.stringValue("AppLanguage")); });
    }

    // Declared in dependency order: model comes from h, and operations wraps model. Destruction
    // runs the other way round.
    Harness h;
    AppModel& model;
    NotingSlotList operations;
    SlotListDragState state;
};

} // namespace

TEST(TimelineRowDropDelegateTest, ASlotEnteringAnotherPocketTakesItsPlaceAtOnce) {
    struct Case {
        int dragged;
        int target;
        std::vector<int> order;
    };
    // [A, B, C, D]: A onto C goes after C, C onto A before A.
    const std::vector<Case> cases{{0, 2, {1, 2, 0, 3}}, {2, 0, {2, 0, 1, 3}}, {1, 1, {0, 1, 2, 3}}};
    for (const Case& c : cases) {
        DropList list;
        const std::vector<QUuid> before = list.order();
        list.state.drag = SlotDragPayload::slot(before[c.dragged]);
        // Entering alone changes the order; no drop follows. The third case drags a slot over
        // itself, which keeps the order but still marks the pocket.
        list.pocket(before[c.target]).dropEntered();
        std::vector<QUuid> expected;
        for (int index : c.order) {
            expected.push_back(before[index]);
        }
        EXPECT_EQ(list.order(), expected) << c.dragged << " onto " << c.target;
        EXPECT_EQ(list.state.dropTargetID, before[c.target]);
    }
}

TEST(TimelineRowDropDelegateTest, ReleasingASlotMergesOnlyInTheMiddleBand) {
    struct Case {
        double y;
        bool merges;
    };
    // h = 100: the band is 30 < y < 70, both ends excluded.
    const std::vector<Case> cases{{50, true}, {20, false}, {80, false}, {30, false}, {70, false}};
    for (const Case& c : cases) {
        DropList list;
        const QUuid a = list.id(0);
        const QUuid b = list.id(1);
        list.state.drag = SlotDragPayload::slot(a);
        TimelineRowDropDelegate pocket = list.pocket(b);
        pocket.dropEntered();
        EXPECT_EQ(pocket.dropUpdated(c.y), SlotDropProposal::move);
        EXPECT_EQ(list.state.isPointerInsideTargetPocket, c.merges);
        EXPECT_TRUE(pocket.performDrop(c.y, {}));
        // After a merge slot a is gone from the timeline and its version sits in b, so b has 1 + 1
        // = 2. Outside the band a stays, already reordered by the entry, and b keeps 1.
        EXPECT_EQ(list.model.timelineEditor().timeline().index(a).has_value(), !c.merges) << c.y;
        // b is looked up again because entering moved it from index 1 to 0: [A, B, C, D] became
        // [B, A, C, D].
        EXPECT_EQ(list.model.timelineEditor()
                      .timeline()
                      .items.at(*list.model.timelineEditor().timeline().index(b))
                      .versions.size(),
                  c.merges ? 2u : 1u);
        EXPECT_EQ(list.state, SlotListDragState{});
    }
}

TEST(TimelineRowDropDelegateTest, AVersionMarksThePocketWithoutReorderingAndMovesOnDrop) {
    DropList list;
    const std::vector<QUuid> before = list.order();
    const QUuid d2 = list.model.timelineEditor().timeline().items[3].versions[1].id;
    list.state.drag = SlotDragPayload::version(d2);
    TimelineRowDropDelegate pocket = list.pocket(before[0]);
    pocket.dropEntered();
    EXPECT_EQ(list.order(), before);
    EXPECT_EQ(list.state.dropTargetID, before[0]);
    EXPECT_TRUE(pocket.performDrop(50, {}));
    EXPECT_EQ(list.model.timelineEditor().timeline().items[0].versions.size(), 2u);
    // The version that was moved becomes the active one of its new slot.
    EXPECT_EQ(list.model.timelineEditor().timeline().items[0].activeVersionID, d2);
    // A version that no longer exists is refused, and the drag is cleared all the same.
    list.state.drag = SlotDragPayload::version(QUuid::createUuid());
    EXPECT_FALSE(list.pocket(before[1]).performDrop(50, {}));
    EXPECT_EQ(list.state, SlotListDragState{});
}

TEST(TimelineRowDropDelegateTest, FilesFromOutsideNeverMarkAPocketAndBecomeVersionsOfIt) {
    DropList list;
    // Opening for writing creates the file, which stays empty; the drop below still adds a version
    // for it.
    QFile movie(list.h.dir.filePath(QStringLiteral("new.mov")));
    ASSERT_TRUE(movie.open(QIODevice::WriteOnly));
    movie.close();
    (void)list.h.defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("ru"));
    const QUuid target = list.id(1);
    TimelineRowDropDelegate pocket = list.pocket(target);
    pocket.dropEntered();
    EXPECT_EQ(list.state.dropTargetID, std::nullopt);
    EXPECT_EQ(pocket.dropUpdated(50), SlotDropProposal::copy);
    // y = 50 lies in the middle band, yet the flag stays off, because the drag state holds no
    // payload of the list's own.
    EXPECT_FALSE(list.state.isPointerInsideTargetPocket);

    // A drop without URLs is refused; one whose URLs are no files is taken and changes nothing.
    EXPECT_FALSE(pocket.performDrop(50, {}));
    EXPECT_TRUE(pocket.performDrop(50, {QUrl(QStringLiteral("https://example.org/a.mov"))}));
    // The web address never got as far as addPictureVersions, which is why nothing was noted.
    EXPECT_TRUE(list.operations.added.empty());

    EXPECT_TRUE(pocket.performDrop(50, {QUrl::fromLocalFile(movie.fileName())}));
    ASSERT_EQ(list.operations.added.size(), 1u);
    EXPECT_EQ(list.operations.added[0].slot, target);
    EXPECT_EQ(list.operations.added[0].paths, QStringList{movie.fileName()});
    EXPECT_EQ(list.operations.added[0].language, AppLanguage::russian);
    EXPECT_EQ(list.model.timelineEditor().timeline().items[1].versions.size(), 2u);
}

TEST(TimelineRowDropDelegateTest, LeavingAPocketKeepsAMarkAnotherTargetHasTaken) {
    DropList list;
    list.state.drag =
        SlotDragPayload::version(list.model.timelineEditor().timeline().items[3].versions[0].id);
    TimelineRowDropDelegate first = list.pocket(list.id(0));
    TimelineRowDropDelegate second = list.pocket(list.id(1));
    first.dropEntered();
    second.dropEntered();
    // The second pocket is entered before the first is left. Clearing the mark without comparing
    // ids would wipe the second pocket's mark, so only the pocket that holds it may remove it.
    first.dropExited();
    EXPECT_EQ(list.state.dropTargetID, list.id(1));
    second.dropExited();
    EXPECT_EQ(list.state.dropTargetID, std::nullopt);
}
