#include "UI/Kit/WholePictureOnceShown.h"

#include "support/EventLoopWaiting.h"

#include <QEvent>
#include <QLabel>
#include <QPaintEvent>
#include <QPointer>
#include <QTest>
#include <QVBoxLayout>
#include <QWidget>
#include <gtest/gtest.h>
#include <iterator>

namespace {

// A dialog-like window that counts the times it is drawn whole.
class CountedWindow : public QWidget {
public:
    CountedWindow() {
        auto* layout = new QVBoxLayout(this);
        layout->addWidget(new QLabel(QStringLiteral("Enable diagnostics first."), this));
        resize(240, 120);
    }
    int wholeDrawings = 0;

protected:
    void paintEvent(QPaintEvent* event) override {
        if (event->rect() == rect()) {
            ++wholeDrawings;
        }
        QWidget::paintEvent(event);
    }
};

} // namespace

// A window is drawn whole again after it comes on the screen, however little changes in it, each
// time it comes there; one gone before then is left be.
TEST(WholePictureOnceShownTest, AWindowIsDrawnWholeAgainEachTimeItComesOnTheScreenOnTheRealClock) {
    WholePictureOnceShown::install();
    WholePictureOnceShown::install();
    const int redraws = static_cast<int>(std::size(WholePictureOnceShown::redrawnAfter));

    CountedWindow window;
    for (int showing = 0; showing < 2; ++showing) {
        window.wholeDrawings = 0;
        window.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
        ASSERT_TRUE(waitUntil([&] { return window.wholeDrawings >= 1; }));
        ASSERT_TRUE(waitUntil([&] { return window.wholeDrawings >= 1 + redraws; }, 15000))
            << "showing " << showing << ": drawn whole " << window.wholeDrawings << " times";
        window.hide();
        QTest::qWait(50);
    }

    auto* gone = new CountedWindow;
    const QPointer<CountedWindow> watched(gone);
    gone->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(gone));
    delete gone;
    QTest::qWait(static_cast<int>(WholePictureOnceShown::redrawnAfter[redraws - 1].count()) + 200);
    EXPECT_TRUE(watched.isNull());
}
