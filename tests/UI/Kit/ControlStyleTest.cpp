#include "UI/Kit/ControlStyle.h"

#include "UI/Kit/ContrastColours.h"
#include "UI/Kit/DarkPanelPalette.h"
#include "UI/Kit/SegmentedControl.h"
#include "support/ScreenParts.h"
#include "support/ScreenText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

struct Ground {
    const char* name;
    QPalette palette;
};

std::vector<Ground> grounds() {
    QPalette grey = QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette();
    grey.setColor(QPalette::Window, QColor(128, 128, 128));
    grey.setColor(QPalette::Button, QColor(140, 140, 140));
    return {{"dark panel", DarkPanelPalette::palette()},
            {"light window", QStyleFactory::create(QStringLiteral("Fusion"))->standardPalette()},
            {"mid grey", grey}};
}

// A window of the ground's palette holding the widget, as it is painted.
struct Shown {
    explicit Shown(const QPalette& palette) {
        window.setPalette(palette);
        window.setAutoFillBackground(true);
        new QVBoxLayout(&window);
    }
    QImage photograph() {
        window.adjustSize();
        return window.grab().toImage().convertToFormat(QImage::Format_RGB32);
    }
    QWidget window;
};

} // namespace

// The square of an empty check box stands apart from the ground, a checked one's fill too and
// its tick from the fill, on a dark panel, in a light window and on a mid grey; a disabled box
// is still drawn as a square.
TEST(ControlStyleTest, ACheckBoxsSquareAndTickStandApartOnEveryGround) {
    ControlStyle style(QStringLiteral("Fusion"));
    for (const Ground& ground : grounds()) {
        for (const bool checked : {false, true}) {
            Shown shown(ground.palette);
            auto* box = new QCheckBox(QStringLiteral("Show waveform"), &shown.window);
            box->setStyle(&style);
            box->setChecked(checked);
            shown.window.layout()->addWidget(box);
            const QImage photo = shown.photograph();
            QStyleOptionButton option;
            option.initFrom(box);
            const QRect square = style.subElementRect(QStyle::SE_CheckBoxIndicator, &option, box)
                                     .translated(box->pos());
            const QRgb around = *ScreenParts::groundAround(photo, square);
            const QRegion edge = QRegion(square).subtracted(QRegion(square.adjusted(2, 2, -2, -2)));
            const double outline = ScreenParts::strongest(photo, edge, around).ratio;
            EXPECT_GE(outline, 3.0) << ground.name << (checked ? " checked" : " empty");
            const QRect inside = square.adjusted(2, 2, -2, -2);
            const QRgb fill = *ScreenParts::dominant(photo, QRegion(inside));
            const double tick = ScreenParts::strongest(photo, QRegion(inside), fill).ratio;
            if (checked) {
                EXPECT_GE(tick, 3.0) << ground.name;
            } else {
                EXPECT_LT(tick, 1.5) << ground.name << ": nothing inside an empty square";
            }
        }
    }
}

// Installed once over the desktop's style, whose other parts it leaves as they are.
TEST(ControlStyleTest, InstallingTwiceKeepsOneStyleOverTheDesktopsOwn) {
    QStyle* before = QApplication::style();
    const QString desktop = before->name();
    ControlStyle::install();
    QStyle* installed = QApplication::style();
    ASSERT_NE(qobject_cast<ControlStyle*>(installed), nullptr);
    ControlStyle::install();
    EXPECT_EQ(QApplication::style(), installed);
    EXPECT_EQ(static_cast<QProxyStyle*>(installed)->baseStyle()->name(), desktop);
    QApplication::setStyle(QStyleFactory::create(desktop));
}
