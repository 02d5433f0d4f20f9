#include "UI/Kit/ControlStyle.h"

#include "UI/Kit/ContrastColours.h"
#include "UI/Kit/DarkPanelPalette.h"
#include "UI/Kit/SegmentedControl.h"
#include "support/DesktopPalettes.h"
#include "support/ScreenParts.h"
#include "support/ScreenText.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPainter>
#include <QPushButton>
#include <QStyleFactory>
#include <QStyleOptionButton>
#include <QVBoxLayout>
#include <functional>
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

namespace {

// The pixels where two pictures of one control differ by 3:1 or more.
int pixelsChangedBy3To1(const QImage& focused, const QImage& unfocused) {
    int changed = 0;
    for (int y = 0; y < focused.height(); ++y) {
        for (int x = 0; x < focused.width(); ++x) {
            if (ScreenText::contrast(focused.pixel(x, y), unfocused.pixel(x, y)) >= 3.0) {
                ++changed;
            }
        }
    }
    return changed;
}

// A control as the style paints it on the ground's window, in the given focus state.
template <typename Option>
QImage painted(const QPalette& palette, QSize size, QStyle::State focus,
               const std::function<void(Option&)>& prepare,
               const std::function<void(const Option&, QPainter&)>& paint) {
    QImage image(size, QImage::Format_RGB32);
    image.fill(palette.color(QPalette::Window));
    Option option;
    option.palette = palette;
    option.rect = QRect(QPoint(), size);
    option.state = QStyle::State_Enabled | focus;
    prepare(option);
    QPainter painter(&image);
    paint(option, painter);
    return image;
}

} // namespace

// Once the keyboard has moved the focus, a check box (empty and checked), a button, a drop-down
// and a slider show it by a ring that stands 3:1 from how they look without it, at least as long
// as the control's shorter sides together, on a dark panel, in a light window and on a mid grey;
// focused by a click, they look as they did.
TEST(ControlStyleTest, TheKeyboardsFocusIsARingThatStandsApartFromTheUnfocusedLook) {
    ControlStyle style(QStringLiteral("Fusion"));
    for (const Ground& ground : grounds()) {
        const auto primitive = [&](QStyle::PrimitiveElement element, QStyle::State state,
                                   QSize size, QStyle::State focus) {
            return painted<QStyleOptionButton>(
                ground.palette, size, focus,
                [state](QStyleOptionButton& option) { option.state |= state; },
                [&](const QStyleOptionButton& option, QPainter& painter) {
                    style.drawPrimitive(element, &option, &painter);
                });
        };
        const auto complex = [&]<typename Option>(QStyle::ComplexControl control, QSize size,
                                                  QStyle::State focus, Option prototype) {
            return painted<Option>(
                ground.palette, size, focus,
                [&](Option& option) {
                    const QStyle::State state = option.state;
                    const QRect rect = option.rect;
                    option = prototype;
                    option.palette = ground.palette;
                    option.rect = rect;
                    option.state = state;
                },
                [&](const Option& option, QPainter& painter) {
                    style.drawComplexControl(control, &option, &painter);
                });
        };
        QStyleOptionSlider slider;
        slider.orientation = Qt::Horizontal;
        slider.minimum = 0;
        slider.maximum = 100;
        slider.sliderPosition = slider.sliderValue = 40;
        slider.subControls = QStyle::SC_SliderGroove | QStyle::SC_SliderHandle;
        QStyleOptionComboBox combo;
        combo.subControls = QStyle::SC_All;
        combo.frame = true;
        struct Control {
            const char* name;
            std::function<QImage(QStyle::State)> paint;
        };
        const std::vector<Control> controls{
            {"empty check box",
             [&](QStyle::State f) {
                 return primitive(QStyle::PE_IndicatorCheckBox, QStyle::State_Off, {16, 16}, f);
             }},
            {"checked check box",
             [&](QStyle::State f) {
                 return primitive(QStyle::PE_IndicatorCheckBox, QStyle::State_On, {16, 16}, f);
             }},
            {"button",
             [&](QStyle::State f) {
                 return primitive(QStyle::PE_PanelButtonCommand, QStyle::State_Raised, {90, 26}, f);
             }},
            {"drop-down",
             [&](QStyle::State f) {
                 return complex(QStyle::CC_ComboBox, {200, 26}, f, combo);
             }},
            {"slider",
             [&](QStyle::State f) {
                 return complex(QStyle::CC_Slider, {200, 20}, f, slider);
             }},
        };
        for (const Control& control : controls) {
            const QImage without = control.paint(QStyle::State_None);
            const QImage keyboard =
                control.paint(QStyle::State_HasFocus | QStyle::State_KeyboardFocusChange);
            const QImage clicked = control.paint(QStyle::State_HasFocus);
            const int needed = std::min(without.width(), without.height()) * 2;
            EXPECT_GE(pixelsChangedBy3To1(keyboard, without), needed)
                << ground.name << ": " << control.name;
            EXPECT_EQ(pixelsChangedBy3To1(clicked, without), 0)
                << ground.name << ": " << control.name << " focused by a click";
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

// A push button's ring, along the whole of it (its rounded corners aside), stands 3:1 from the
// face it is drawn over, which a desktop's style paints as a gradient lighter than its palette's
// button colour; on a dark desktop, in a light window, on the dark panels and on a mid grey, a
// plain button and a default one alike.
TEST(ControlStyleTest, AButtonsRingStandsApartFromItsFaceAllAlongIt) {
    ControlStyle style(QStringLiteral("Fusion"));
    std::vector<Ground> all = grounds();
    all.push_back({"dark desktop", DesktopPalettes::dark()});
    for (const Ground& ground : all) {
        for (const bool isDefault : {false, true}) {
            Shown shown(ground.palette);
            auto* button = new QPushButton(QStringLiteral("Choose…"), &shown.window);
            button->setStyle(&style);
            button->setDefault(isDefault);
            shown.window.layout()->addWidget(button);
            shown.window.show();
            QApplication::setActiveWindow(&shown.window);
            const QImage without = shown.photograph();
            button->setFocus(Qt::TabFocusReason);
            // As a Tab the keyboard pressed marks it.
            shown.window.setAttribute(Qt::WA_KeyboardFocusChange);
            ASSERT_TRUE(button->hasFocus());
            const QImage with = shown.photograph();
            // The ring: two pixels wide, one in from the button's edge.
            const QRect ring = button->geometry().adjusted(1, 1, -1, -1);
            const QRegion band = QRegion(ring).subtracted(QRegion(ring.adjusted(2, 2, -2, -2)));
            constexpr int corner = 5;
            const QRegion corners =
                QRegion(ring)
                    .subtracted(QRegion(ring.adjusted(corner, 0, -corner, 0)))
                    .intersected(QRegion(ring).subtracted(ring.adjusted(0, corner, 0, -corner)));
            int pixels = 0;
            int standing = 0;
            double weakest = 100;
            for (const QRect& rect : band.subtracted(corners)) {
                for (int y = rect.top(); y <= rect.bottom(); ++y) {
                    for (int x = rect.left(); x <= rect.right(); ++x) {
                        const double ratio =
                            ScreenText::contrast(with.pixel(x, y), without.pixel(x, y));
                        ++pixels;
                        standing += ratio >= 3.0 ? 1 : 0;
                        weakest = std::min(weakest, ratio);
                    }
                }
            }
            ASSERT_GT(pixels, 0);
            EXPECT_EQ(standing, pixels)
                << ground.name << (isDefault ? ", default button" : ", button") << ": " << standing
                << " of " << pixels << " px at 3:1, the weakest " << weakest << ":1";
        }
    }
}
