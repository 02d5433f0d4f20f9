/*
 * Shows the slot list and the import planner under a light and a dark application palette and
 * measures the contrast of their label texts. Nothing is read from pixels: text and ground colours
 * come from the widgets' palettes, are blended where they are translucent, and are turned into
 * luminances whose ratio is compared with a minimum. The application palette is state shared by
 * the whole process, so it is set before the views of each round are built and put back after the
 * last one.
 */
#include "UI/Kit/DarkPanelPalette.h"

#include "Model/AppModelTestSupport.h"
#include "Platform/PublishedAppLanguage.h"
#include "Platform/UserDefaults.h"
#include "Timeline/TimelineTestSupport.h"
#include "UI/ImportPlanner/ImportPlannerTestPlans.h"
#include "UI/ImportPlanner/ImportPlannerView.h"
#include "UI/SlotList/VideoTimelineListView.h"
#include "UI/SlotParts/SlotPocket.h"

#include <QApplication>
#include <QLabel>
#include <QStyle>
#include <QTemporaryDir>
#include <QTest>
#include <cmath>
#include <functional>
#include <gtest/gtest.h>
#include <memory>

using namespace AppModelTestSupport;
using namespace ImportPlannerTestPlans;

namespace {

// WCAG 2 relative luminance of an opaque sRGB colour.
double luminance(const QColor& colour) {
    // Undoes the sRGB gamma of one channel, given from 0 to 1: near black the curve is a straight
    // line, above that a power. A value of 0.5 gives about 0.214.
    const auto channel = [](double value) {
        return value <= 0.03928 ? value / 12.92 : std::pow((value + 0.055) / 1.055, 2.4);
    };
    // The weights add up to 1, so black gives 0 and white gives 1.
    return 0.2126 * channel(colour.redF()) + 0.7152 * channel(colour.greenF()) +
           0.0722 * channel(colour.blueF());
}

// The colour over an opaque ground, as it is seen.
QColor over(const QColor& top, const QColor& ground) {
    // Alpha 1 returns the top colour, alpha 0 the ground; white at alpha 0.5 over black gives 0.5
    // in each channel. The result is opaque, as luminance() needs it.
    const double a = top.alphaF();
    const auto mix = [a](double t, double g) { return t * a + g * (1 - a); };
    return QColor::fromRgbF(static_cast<float>(mix(top.redF(), ground.redF())),
                            static_cast<float>(mix(top.greenF(), ground.greenF())),
                            static_cast<float>(mix(top.blueF(), ground.blueF())));
}

// The order of the two colours makes no difference. Equal colours give 1, black and white give
// 1.05 / 0.05 = 21; the added 0.05 also keeps a black colour from dividing by zero.
double contrast(const QColor& a, const QColor& b) {
    const double la = luminance(a);
    const double lb = luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The ground a widget is drawn on: the window colour of the nearest widget that fills its
// background, with a pocket's fill over it.
QColor groundOf(const QWidget& widget) {
    for (const QWidget* w = &widget; w != nullptr; w = w->parentWidget()) {
        // A window ends the walk even without the auto-fill flag, since its own palette is the
        // last ground there is.
        if (w->autoFillBackground() || w->isWindow()) {
            const QColor window = w->palette().color(QPalette::Window);
            return over(SlotPocket::fill(), window);
        }
    }
    // A widget without a parent is a window, so the loop returns before this; the line only gives
    // every path a value.
    return QColor(Qt::white);
}

// Roles not set here keep Qt's defaults. setColor() without a group sets active, inactive and
// disabled alike. Window text on the window colour comes to about 11:1, so the palette leaves
// ample room before a view's own dimming or fills.
QPalette darkDesktop() {
    QPalette palette;
    palette.setColor(QPalette::Window, QColor(45, 45, 48));
    palette.setColor(QPalette::WindowText, QColor(230, 230, 230));
    palette.setColor(QPalette::Base, QColor(30, 30, 30));
    palette.setColor(QPalette::Text, QColor(230, 230, 230));
    palette.setColor(QPalette::Button, QColor(60, 60, 64));
    palette.setColor(QPalette::ButtonText, QColor(230, 230, 230));
    palette.setColor(QPalette::Highlight, QColor(42, 130, 218));
    palette.setColor(QPalette::PlaceholderText, QColor(160, 160, 160));
    return palette;
}

// Every shown text of the widget against its ground: body text 4.5:1, dimmed text 3:1.
void expectReadable(QWidget& root, const char* what) {
    int checked = 0;
    for (const QLabel* label : root.findChildren<QLabel*>()) {
        // Visibility is asked relative to the root, so a label inside a hidden part is left out.
        if (label->text().trimmed().isEmpty() || !label->isVisibleTo(&root)) {
            continue;
        }
        // The label's own foreground role is used, so a label drawn in another role than
        // WindowText is judged by the colour it really takes.
        const QColor text = label->palette().color(label->foregroundRole());
        const QColor ground = groundOf(*label);
        const QColor seen = over(text, ground);
        // Translucency is what marks a text as dimmed: alpha 0.6 needs 3:1, alpha 0.95 needs
        // 4.5:1. An opaque grey counts as body text.
        const bool dimmed = text.alphaF() < 0.9;
        const double needed = dimmed ? 3.0 : 4.5;
        EXPECT_GE(contrast(seen, ground), needed)
            << what << ": \"" << label->text().toStdString() << "\" "
            << text.name(QColor::HexArgb).toStdString() << " on " << ground.name().toStdString();
        ++checked;
    }
    // Without a minimum count, a view that shows no labels would pass with nothing measured.
    EXPECT_GT(checked, 5) << what;
}

struct DesktopPalette {
    const char* name;
    std::function<QPalette()> palette;
};

} // namespace

TEST(DarkPanelPaletteTest, EveryTextOfTheSlotListAndThePlannerIsReadableUnderEveryDesktopPalette) {
    using namespace TimelineTestSupport;
    const QPalette desktop = QApplication::palette();
    // Each palette is a function, so the style is asked for its standard palette only when that
    // round begins.
    const std::vector<DesktopPalette> palettes{
        {"light", [] { return QApplication::style()->standardPalette(); }},
        {"dark", darkDesktop},
    };
    for (const DesktopPalette& p : palettes) {
        SCOPED_TRACE(p.name);
        QApplication::setPalette(p.palette());
        {
            Harness h;
            AppModel& model = h.make();
            // One slot holds two versions, the second with a label of its own; the other slot
            // holds a single version.
            PictureSlot two = slot("01:00:00:00", {inspected("Reel 1", FrameRate::fps25(), 10),
                                                   inspected("Reel 1 v2", FrameRate::fps25(), 12)});
            two.versions[1].label = QStringLiteral("Director's cut");
            publishTimeline(model, timeline({two, slot("01:00:30:00", {version("missing")})}));
            VideoTimelineListView list(
                {model.timelineEditor(), model.movieIntake(), model.panels()}, AppLanguage::english,
                [] { return AppLanguage::english; });
            list.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
            // Handles events still queued after the window is exposed, so the labels are read in
            // their settled state.
            QCoreApplication::processEvents();
            expectReadable(list, "slot list");
        }
        {
            Shaped s({newSlot({row("Ep01_v1.mov", ready(10)), row("Ep01_v2.mov", ready(12))}),
                      newSlot({row("Ep02.mov")})},
                     oneSlotTimeline(), {.scheme = ImportSchemeKind::hourGrid});
            QTemporaryDir dir;
            // The defaults live in a temporary folder, which keeps the test away from the user's
            // settings.
            UserDefaults defaults(dir.filePath("defaults.plist"));
            PublishedAppLanguage language(defaults);
            ImportPlannerView view(
                *s, language, [] {}, [] {});
            view.resize(900, 600);
            view.show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
            QCoreApplication::processEvents();
            expectReadable(view, "planner");
        }
    }
    QApplication::setPalette(desktop);
}
