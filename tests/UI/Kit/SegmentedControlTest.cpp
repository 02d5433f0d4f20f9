#include "UI/Kit/SegmentedControl.h"

#include "UI/Kit/DarkPanelPalette.h"
#include "support/ScreenParts.h"
#include "support/ScreenText.h"

#include <QAbstractButton>
#include <QSignalSpy>
#include <QStyleFactory>
#include <QTest>
#include <gtest/gtest.h>
#include <utility>
#include <vector>

namespace {

TEST(SegmentedControlTest, ClicksAreReportedButChoicesOfTheProgramAreNot) {
    SegmentedControl control({QStringLiteral("RU"), QStringLiteral("EN")});
    control.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&control));
    QSignalSpy activated(&control, &SegmentedControl::activated);
    control.setCurrentIndex(1);
    EXPECT_EQ(control.currentIndex(), 1);
    EXPECT_EQ(activated.count(), 0);
    QTest::mouseClick(control.segment(0), Qt::LeftButton);
    EXPECT_EQ(control.currentIndex(), 0);
    ASSERT_EQ(activated.count(), 1);
    EXPECT_EQ(activated[0][0].toInt(), 0);
    control.setCurrentIndex(-1);
    EXPECT_EQ(control.currentIndex(), -1);
}

// The grounds a segmented control stands on: the bar's dark panels and a light window.
std::vector<std::pair<const char*, QPalette>> grounds() {
    return {{"dark panel", DarkPanelPalette::palette()},
            {"light window", QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette()}};
}

// Three segments inside `window`, filled with `palette`, with an 8-px margin of ground around.
SegmentedControl* threeSegmentsOn(QWidget& window, const QPalette& palette) {
    window.setPalette(palette);
    window.setAutoFillBackground(true);
    auto* control = new SegmentedControl(
        {QStringLiteral("6 s"), QStringLiteral("10 s"), QStringLiteral("20 s")}, &window);
    control->move(8, 8);
    control->resize(240, control->sizeHint().height());
    window.resize(256, control->height() + 16);
    return control;
}

// The chosen segment, as painted, stands 3:1 from the segments beside it and from the ground,
// and its text 4.5:1 from its fill, in a dark panel's palette and a light window's, whichever
// segment is chosen.
TEST(SegmentedControlTest, TheChosenSegmentStandsOutFromItsNeighboursAndTheGround) {
    for (const auto& [name, palette] : grounds()) {
        QWidget window;
        SegmentedControl* control = threeSegmentsOn(window, palette);
        for (int chosen = 0; chosen < control->count(); ++chosen) {
            control->setCurrentIndex(chosen);
            const QImage photo = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const auto fillOf = [&](int index) {
                const QRect rect = control->segment(index)->geometry().translated(control->pos());
                return *ScreenParts::dominant(photo, QRegion(rect.adjusted(3, 3, -3, -3)));
            };
            const QRgb fill = fillOf(chosen);
            const QRgb ground = *ScreenParts::groundAround(photo, control->geometry());
            EXPECT_GE(ScreenText::contrast(fill, ground), 3.0) << name << " " << chosen;
            for (const int neighbour : {chosen - 1, chosen + 1}) {
                if (neighbour >= 0 && neighbour < control->count()) {
                    EXPECT_GE(ScreenText::contrast(fill, fillOf(neighbour)), 3.0)
                        << name << " " << chosen << " beside " << neighbour;
                }
            }
            const QRect segment = control->segment(chosen)->geometry().translated(control->pos());
            const auto text = ScreenText::measure(photo, segment.adjusted(3, 2, -3, -2));
            ASSERT_TRUE(text.has_value());
            EXPECT_GE(text->ratio, 4.5) << name << " " << chosen;
        }
    }
}

// A segment with the keyboard's focus shows a ring that stands 3:1 from how it looks without the
// focus, at least as long as its shorter sides together: on the chosen segment as on the others,
// on a dark panel and in a light window.
TEST(SegmentedControlTest, AFocusedSegmentShowsARingChosenOrNot) {
    for (const auto& [name, palette] : grounds()) {
        QWidget window;
        SegmentedControl* control = threeSegmentsOn(window, palette);
        control->setCurrentIndex(1);
        window.show();
        window.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
        for (const int index : {1, 0}) {
            QAbstractButton* segment = control->segment(index);
            segment->setFocus(Qt::TabFocusReason);
            ASSERT_TRUE(segment->hasFocus());
            const QImage focused = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            segment->clearFocus();
            const QImage unfocused = window.grab().toImage().convertToFormat(QImage::Format_RGB32);
            const QRect rect = segment->geometry().translated(control->pos());
            int changed = 0;
            for (int y = rect.top(); y <= rect.bottom(); ++y) {
                for (int x = rect.left(); x <= rect.right(); ++x) {
                    if (ScreenText::contrast(focused.pixel(x, y), unfocused.pixel(x, y)) >= 3.0) {
                        ++changed;
                    }
                }
            }
            EXPECT_GE(changed, 2 * std::min(rect.width(), rect.height()))
                << name << (index == 1 ? ": the chosen segment" : ": a segment not chosen");
        }
    }
}

} // namespace
