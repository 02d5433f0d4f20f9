#include "UI/Kit/DragStartGesture.h"

#include <QApplication>
#include <QMouseEvent>
#include <QWidget>
#include <gtest/gtest.h>
#include <vector>

namespace {

// Notes the releases its children pass on.
class ReleasingList : public QWidget {
public:
    int releases = 0;

protected:
    void mouseReleaseEvent(QMouseEvent*) override { ++releases; }
};

// A row inside a list, each mouse event sent as the desktop delivers it: the buttons held
// travel with every move, so a move without one never reaches a widget without tracking.
struct DraggedRow {
    ReleasingList list;
    QWidget* row = new QWidget(&list);
    int drags = 0;
    std::vector<bool> clicks;

    explicit DraggedRow(bool clickable) {
        list.resize(300, 100);
        row->setGeometry(0, 0, 300, 40);
        DragStartGesture::Actions actions{.startDrag = [this] { ++drags; }, .click = {}};
        if (clickable) {
            actions.click = [this](bool extending) { clicks.push_back(extending); };
        }
        new DragStartGesture(*row, std::move(actions));
    }

    void send(QEvent::Type type, QPointF at, Qt::MouseButton button, Qt::MouseButtons held,
              Qt::KeyboardModifiers modifiers = {}) {
        QMouseEvent event(type, at, row->mapToGlobal(at), button, held, modifiers);
        QApplication::sendEvent(row, &event);
    }
    void press(QPointF at, Qt::MouseButton button = Qt::LeftButton) {
        send(QEvent::MouseButtonPress, at, button, button);
    }
    void doublePress(QPointF at) {
        send(QEvent::MouseButtonDblClick, at, Qt::LeftButton, Qt::LeftButton);
    }
    void move(QPointF to, Qt::MouseButtons held = Qt::LeftButton) {
        send(QEvent::MouseMove, to, Qt::NoButton, held);
    }
    void release(QPointF at, Qt::MouseButton button = Qt::LeftButton,
                 Qt::KeyboardModifiers modifiers = {}) {
        send(QEvent::MouseButtonRelease, at, button, Qt::NoButton, modifiers);
    }
};

double dragDistance() {
    return QApplication::startDragDistance();
}

} // namespace

TEST(DragStartGestureTest, APressStartsOneDragOnceThePointerHasMovedTheDragDistance) {
    DraggedRow r(/*clickable=*/true);
    r.press({20, 20});
    r.move({20 + dragDistance() - 1, 20});
    EXPECT_EQ(r.drags, 0) << "short of the distance";
    r.move({20 + dragDistance(), 20});
    EXPECT_EQ(r.drags, 1);
    r.move({20 + 4 * dragDistance(), 20});
    EXPECT_EQ(r.drags, 1) << "one press, one drag";
    r.release({20 + 4 * dragDistance(), 20});
    EXPECT_TRUE(r.clicks.empty()) << "a press that became a drag is no click";

    // Other buttons neither start a drag nor click.
    r.press({20, 20}, Qt::RightButton);
    r.move({20 + 4 * dragDistance(), 20}, Qt::RightButton);
    r.release({20 + 4 * dragDistance(), 20}, Qt::RightButton);
    EXPECT_EQ(r.drags, 1);
    EXPECT_TRUE(r.clicks.empty());
}

TEST(DragStartGestureTest, AReleaseBeforeTheDistanceIsAClickThatControlExtends) {
    DraggedRow r(/*clickable=*/true);
    r.press({20, 20});
    r.move({21, 20});
    r.release({21, 20});
    r.press({20, 20});
    r.release({20, 20}, Qt::LeftButton, Qt::ControlModifier);
    // The second press of a double click is a press like the first.
    r.doublePress({20, 20});
    r.release({20, 20});
    EXPECT_EQ(r.clicks, (std::vector<bool>{false, true, false}));
    EXPECT_EQ(r.drags, 0);
    EXPECT_EQ(r.list.releases, 0) << "a row that is chosen by clicks keeps its releases";

    // A release without a press of its own (one that began elsewhere) chooses nothing.
    r.release({20, 20});
    EXPECT_EQ(r.clicks.size(), 3U);
}

TEST(DragStartGestureTest, WithoutClicksEveryReleaseEndsThePressAndGoesOnToTheList) {
    DraggedRow r(/*clickable=*/false);
    r.press({20, 20});
    r.release({20, 20});
    EXPECT_EQ(r.list.releases, 1);

    // A right-button drag after that click starts no drag from the left press it ended.
    r.press({20, 20}, Qt::RightButton);
    r.move({20 + 4 * dragDistance(), 20}, Qt::RightButton);
    EXPECT_EQ(r.drags, 0);
    r.release({20 + 4 * dragDistance(), 20}, Qt::RightButton);
    EXPECT_EQ(r.list.releases, 2);

    r.press({20, 20});
    r.move({20 + dragDistance(), 20});
    EXPECT_EQ(r.drags, 1);
}
