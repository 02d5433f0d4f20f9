/*
 * Checks when the controller renders glyphs, what it logs about it, which renderer it picks and
 * what placement it asks for. Settings go in through the constructor, setSettings or the Qt
 * property, and the cache reacts only at the next call that needs glyphs. The tests observe this
 * through the rebuild count, the cache key and the captured log lines. The renderer choice is
 * tested apart from the cache through makeRenderer, and the placement request is passed on to
 * OverlayStackLayout to get a real frame.
 */
#include "Overlay/TimecodeOverlayController.h"

#include "Overlay/OverlayStackLayout.h"
#include "Overlay/Styles/BurnInGlyphRenderer.h"
#include "Overlay/Styles/ClassicGlyphRenderer.h"
#include "Overlay/Styles/CustomGlyphRenderer.h"
#include "Overlay/Styles/LEDGlyphRenderer.h"
#include "Overlay/Styles/MonoGlyphRenderer.h"
#include "Overlay/Styles/NixieGlyphRenderer.h"

#include <QLocale>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStringList>
#include <QVariant>
#include <cmath>
#include <gtest/gtest.h>

namespace {

// Gathers the diagnostic lines of a controller. GoogleTest makes a new fixture for each test, so
// the list starts empty every time.
class TimecodeOverlayControllerTest : public ::testing::Test {
protected:
    // The callback keeps a pointer to the fixture, so the controller must not log after the
    // fixture is gone. The tests keep to this by making their controllers as locals of the test
    // body.
    void attachLog(TimecodeOverlayController& controller) {
        controller.setDiagnosticLog([this](const QString& line) { m_lines << line; });
    }

    QStringList m_lines;
};

// Walks the key through its parts in turn: the same request, an edit to another style's block, a
// new scale, and an edit to the active style's block. Only the last two may rebuild.
TEST_F(TimecodeOverlayControllerTest, RebuildsOnlyWhenTheKeyChangesAndLogsEachRebuild) {
    TimecodeOverlaySettings settings;
    TimecodeOverlayController controller(settings);
    attachLog(controller);

    const std::optional<GlyphSet> first = controller.glyphs(36, 2);
    ASSERT_TRUE(first);
    ASSERT_EQ(m_lines.size(), 1);
    // The hash is compared as a signed 64-bit number, which is why the pattern below accepts a
    // minus sign.
    const auto hash = static_cast<int64_t>(settings.styleParametersHash(settings.style));
    // The anchors at both ends make this the full format of the line: a field added, dropped or
    // moved fails the match. The hash and the byte count are captured and compared with real
    // values, while the duration is checked for its two decimals only.
    const QRegularExpressionMatch line =
        QRegularExpression(QStringLiteral("^timecode overlay glyph cache rebuild count=1 "
                                          "style=classic params_hash=(-?\\d+) font_size=36 "
                                          "scale=2\\.0 glyphs=12 bytes=(\\d+) "
                                          "duration_ms=\\d+\\.\\d\\d$"))
            .match(m_lines[0]);
    ASSERT_TRUE(line.hasMatch()) << m_lines[0].toStdString();
    EXPECT_EQ(line.captured(1).toLongLong(), hash);
    EXPECT_EQ(line.captured(2).toLongLong(), first->byteCost());

    // The same settings, size and scale: the same images, nothing logged.
    const std::optional<GlyphSet> again = controller.glyphs(36, 2);
    // Equal cache keys mean the very same image data, so this fails even if a second rendering
    // gave identical pixels.
    EXPECT_EQ(again->glyphs.at(QChar(u'5')).image.cacheKey(),
              first->glyphs.at(QChar(u'5')).image.cacheKey());
    EXPECT_EQ(m_lines.size(), 1);

    // Another LED colour leaves the classic key alone.
    settings.led.indicatorColor = RGBAColor{1, 0, 0, 1};
    controller.setSettings(settings);
    (void)controller.glyphs(36, 2);
    // The hash covers only the block of the style in use, so edits to the other styles cost no
    // rendering.
    EXPECT_EQ(controller.cache().rebuildCount(), 1);
    EXPECT_EQ(controller.cache().key()->styleParametersHash, hash);

    (void)controller.glyphs(36, 1);
    // Going from scale 2 to 1 at the same font size is a new key, and the count in the line goes
    // on to 2.
    ASSERT_EQ(m_lines.size(), 2);
    EXPECT_TRUE(m_lines[1].startsWith(
        QStringLiteral("timecode overlay glyph cache rebuild count=2 style=classic")));
    EXPECT_TRUE(m_lines[1].contains(QStringLiteral(" font_size=36 scale=1.0 glyphs=12 ")));

    // A classic edit does change it.
    settings.classic.isInverted = true;
    controller.setSettings(settings);
    (void)controller.glyphs(36, 1);
    // Size and scale are those of the previous request, so the changed hash alone causes this
    // third rebuild.
    EXPECT_EQ(controller.cache().rebuildCount(), 3);
    EXPECT_NE(controller.cache().key()->styleParametersHash, hash);
}

// Russian writes a decimal comma, so a number formatted with the default locale would read "2,0"
// and break anything that parses the line.
TEST_F(TimecodeOverlayControllerTest, NumbersInTheLineKeepTheirPointUnderARussianLocale) {
    // A default-constructed QLocale takes the current default, which is kept here to be put back.
    const QLocale previous;
    QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia));
    TimecodeOverlayController controller(TimecodeOverlaySettings{});
    attachLog(controller);
    (void)controller.glyphs(36, 2);
    // Restored before the first assertion, because a failed ASSERT leaves the test at once and
    // later tests would then run under the Russian locale.
    QLocale::setDefault(previous);
    ASSERT_EQ(m_lines.size(), 1);
    EXPECT_TRUE(m_lines[0].contains(QStringLiteral(" scale=2.0 "))) << m_lines[0].toStdString();
    EXPECT_TRUE(QRegularExpression(QStringLiteral(" duration_ms=\\d+\\.\\d\\d$"))
                    .match(m_lines[0])
                    .hasMatch());
}

TEST_F(TimecodeOverlayControllerTest, EachStyleIsDrawnByItsRendererWithItsOwnBlock) {
    TimecodeOverlaySettings settings;
    // One field is set in each block before any renderer is made. It exposes a renderer built from
    // a default block only while the value differs from that field's default.
    settings.classic.showsPlate = false;
    settings.mono.outlineWidth = 4;
    settings.led.isSlanted = false;
    settings.burnIn.intensity = 1.5;
    settings.nixie.showsMesh = false;
    settings.custom.glow = 1;

    settings.style = TimecodeOverlayStyle::classic;
    auto classic = TimecodeOverlayController::makeRenderer(settings);
    // The pointer cast gives null for a wrong type and ends the test cleanly. The reference cast
    // on the next line would throw instead, so this check has to come first.
    ASSERT_TRUE(dynamic_cast<ClassicGlyphRenderer*>(classic.get()));
    EXPECT_EQ(dynamic_cast<ClassicGlyphRenderer&>(*classic).settings, settings.classic);

    settings.style = TimecodeOverlayStyle::mono;
    auto mono = TimecodeOverlayController::makeRenderer(settings);
    ASSERT_TRUE(dynamic_cast<MonoGlyphRenderer*>(mono.get()));
    EXPECT_EQ(dynamic_cast<MonoGlyphRenderer&>(*mono).settings, settings.mono);

    settings.style = TimecodeOverlayStyle::led;
    auto led = TimecodeOverlayController::makeRenderer(settings);
    ASSERT_TRUE(dynamic_cast<LEDGlyphRenderer*>(led.get()));
    EXPECT_EQ(dynamic_cast<LEDGlyphRenderer&>(*led).settings, settings.led);

    settings.style = TimecodeOverlayStyle::burnIn;
    auto burnIn = TimecodeOverlayController::makeRenderer(settings);
    ASSERT_TRUE(dynamic_cast<BurnInGlyphRenderer*>(burnIn.get()));
    EXPECT_EQ(dynamic_cast<BurnInGlyphRenderer&>(*burnIn).settings, settings.burnIn);

    settings.style = TimecodeOverlayStyle::nixie;
    auto nixie = TimecodeOverlayController::makeRenderer(settings);
    ASSERT_TRUE(dynamic_cast<NixieGlyphRenderer*>(nixie.get()));
    EXPECT_EQ(dynamic_cast<NixieGlyphRenderer&>(*nixie).settings, settings.nixie);

    // The custom style's font: none without a source or for a name the system lacks (the
    // renderer then draws with its own default), the named face otherwise.
    settings.style = TimecodeOverlayStyle::custom;
    // Family and style belong together: the style is dereferenced whenever a family is given, so a
    // row must set both or neither.
    struct FontCase {
        std::optional<OverlayFontSource> source;
        std::optional<QString> family;
        std::optional<QString> style;
    };
    // The last row needs DejaVu Sans Bold to be available where the tests run. It is requested by
    // its PostScript name and checked by family and style name.
    const FontCase fontCases[] = {
        {std::nullopt, std::nullopt, std::nullopt},
        {OverlayFontSource::system(QStringLiteral("No Such Font")), std::nullopt, std::nullopt},
        {OverlayFontSource::system(QStringLiteral("DejaVuSans-Bold")),
         QStringLiteral("DejaVu Sans"), QStringLiteral("Bold")},
    };
    for (const FontCase& c : fontCases) {
        settings.custom.fontSource = c.source;
        auto custom = TimecodeOverlayController::makeRenderer(settings);
        ASSERT_TRUE(dynamic_cast<CustomGlyphRenderer*>(custom.get()));
        const auto& renderer = dynamic_cast<CustomGlyphRenderer&>(*custom);
        EXPECT_EQ(renderer.settings, settings.custom);
        ASSERT_EQ(renderer.resolvedFont.has_value(), c.family.has_value());
        if (c.family) {
            EXPECT_EQ(renderer.resolvedFont->familyName(), *c.family);
            EXPECT_EQ(renderer.resolvedFont->styleName(), *c.style);
        }
    }

    // Switching the style on the controller rebuilds with the new style's set, and nothing
    // but the rebuild is logged, whatever becomes of the custom font.
    TimecodeOverlayController controller(settings);
    attachLog(controller);
    settings.custom.fontSource = OverlayFontSource::system(QStringLiteral("No Such Font"));
    // No glyphs were requested before the loop, so the first pass fills an empty cache and each
    // later one replaces the set of the style before. The custom style must still deliver its 12
    // glyphs although its font does not exist.
    for (const TimecodeOverlayStyle style : TimecodeOverlayStyles::allCases) {
        settings.style = style;
        controller.setSettings(settings);
        const std::optional<GlyphSet> set = controller.glyphs(24, 1);
        ASSERT_TRUE(set);
        EXPECT_EQ(set->glyphs.size(), 12u);
        EXPECT_EQ(controller.cache().key()->style, style);
        EXPECT_TRUE(m_lines.back().contains(
            QStringLiteral(" style=%1 ").arg(TimecodeOverlayStyles::texts.text(style))));
    }
    // One line for each style and no more, so a missing font adds no message of its own.
    EXPECT_EQ(m_lines.size(), 6);
    EXPECT_TRUE(m_lines.filter(QStringLiteral("unavailable")).isEmpty());
}

TEST_F(TimecodeOverlayControllerTest, SettingsAreAPropertyWhoseWritesWaitForTheNextRequest) {
    TimecodeOverlayController controller(TimecodeOverlaySettings{});
    QSignalSpy changes(&controller, &TimecodeOverlayController::settingsChanged);
    (void)controller.glyphs(36, 1);

    TimecodeOverlaySettings edited;
    edited.style = TimecodeOverlayStyle::mono;
    // setProperty returns true only for a declared property that accepts the value. For an unknown
    // name it would create a dynamic property and return false.
    ASSERT_TRUE(controller.setProperty("settings", QVariant::fromValue(edited)));
    EXPECT_EQ(changes.count(), 1);
    EXPECT_EQ(controller.property("settings").value<TimecodeOverlaySettings>(), edited);
    // The write has been stored and announced, yet the cache still holds the classic set, since
    // writing alone renders nothing.
    EXPECT_EQ(controller.cache().key()->style, TimecodeOverlayStyle::classic);

    controller.setSettings(edited);
    // Writing equal settings emits no second signal, which keeps a two-way binding from going
    // round in circles.
    EXPECT_EQ(changes.count(), 1);
    (void)controller.glyphs(36, 1);
    EXPECT_EQ(controller.cache().key()->style, TimecodeOverlayStyle::mono);
    // Two rebuilds in all: the classic set at the start and the mono set at this request.
    EXPECT_EQ(controller.cache().rebuildCount(), 2);
}

TEST_F(TimecodeOverlayControllerTest, PlacementRequests) {
    TimecodeOverlaySettings settings;
    settings.style = TimecodeOverlayStyle::led;
    TimecodeOverlayController controller(settings);

    // LED at 36 pt, bottom right of a 1080p picture.
    const auto request = controller.placementRequest(QStringLiteral("00:00:00:00"), 2);
    ASSERT_TRUE(request);
    EXPECT_EQ(request->kind, OverlayKind::timecode);
    EXPECT_EQ(request->position, OverlayPosition::bottomRight);
    EXPECT_FALSE(request->ignoresPosition);
    const QRectF frame =
        OverlayStackLayout::resolve({*request}, QSizeF(1920, 1080)).at(OverlayKind::timecode);
    // The LED text is 243.18 by 51.84 points and the margin is 22, so x is 1920 - 22 - 243.18 =
    // 1654.82 and y is 1080 - 22 - 51.84 = 1006.16.
    EXPECT_NEAR(frame.x(), 1654.82, 0.005);
    EXPECT_NEAR(frame.y(), 1006.16, 0.005);

    // The margin does not follow the size.
    for (const double fontSize : {18.0, 36.0, 84.0}) {
        settings.fontSize = fontSize;
        controller.setSettings(settings);
        const auto sized = controller.placementRequest(QStringLiteral("12:34"), 1);
        ASSERT_TRUE(sized) << fontSize;
        EXPECT_EQ(sized->marginPoints, 22) << fontSize;
    }

    // No glyph of the text in the set, or the burn-in switched off: no request, and a disabled
    // one renders nothing.
    EXPECT_FALSE(controller.placementRequest(QStringLiteral("ab. x"), 1));
    EXPECT_FALSE(controller.placementRequest(QString(), 1));
    // Taken after the requests above, so that only the disabled one can change the count.
    const int64_t rebuilds = controller.cache().rebuildCount();
    settings.isEnabled = false;
    // A size not used before, so any rendering would have to raise the count. With the old size a
    // cached set could hide the fact that glyphs were requested.
    settings.fontSize = 40;
    controller.setSettings(settings);
    EXPECT_FALSE(controller.placementRequest(QStringLiteral("00:00:00:00"), 1));
    EXPECT_EQ(controller.cache().rebuildCount(), rebuilds);
}

} // namespace
