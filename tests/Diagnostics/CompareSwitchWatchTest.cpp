/*
 * Checks how a sliding window of half a second turns rapid compare switches into a log text. Each
 * test feeds one watch an origin and a time in nanoseconds through record, in order of time, and
 * compares the result: nothing while fewer than three switches are in the window, otherwise a text
 * that lists them oldest first. The watch carries its entries from call to call, so an expected
 * text depends on the calls before it.
 */
#include "Diagnostics/CompareSwitchWatch.h"
#include "support/HostClockUnits.h"

#include <gtest/gtest.h>

using namespace HostClockUnits;

namespace {

// Wrapped in an optional because record returns one, so a burst and std::nullopt are compared the
// same way; fromUtf8 keeps the dash in the texts intact.
std::optional<QString> text(const char* s) {
    return QString::fromUtf8(s);
}

TEST(CompareSwitchWatchTest, ThreeSwitchesWithinHalfASecondAreABurst) {
    CompareSwitchWatch watch;
    const QString menu = QStringLiteral("menu");
    EXPECT_EQ(watch.record(menu, 10 * s), std::nullopt);
    EXPECT_EQ(watch.record(menu, 10 * s + 200 * ms), std::nullopt);
    // Offsets come from whole nanoseconds: 200 ms apart prints +200, never +199.
    EXPECT_EQ(watch.record(menu, 10 * s + 400 * ms),
              text("compare switch burst — 3 switches in 500 ms: origin=menu at +0 ms, "
                   "origin=menu at +200 ms, origin=menu at +400 ms"));
    // A fourth rapid switch lists all four; the window in the text stays 500 ms.
    EXPECT_EQ(watch.record(QStringLiteral("debug_command"), 10 * s + 450 * ms),
              text("compare switch burst — 4 switches in 500 ms: origin=menu at +0 ms, "
                   "origin=menu at +200 ms, origin=menu at +400 ms, "
                   "origin=debug_command at +450 ms"));
}

TEST(CompareSwitchWatchTest, TheWindowKeepsSwitchesExactlyHalfASecondOld) {
    CompareSwitchWatch watch;
    watch.record(QStringLiteral("hud_button"), 10 * s);
    watch.record(QStringLiteral("slot_list"), 10 * s + 500 * ms);
    EXPECT_EQ(watch.record(QStringLiteral("version_list"), 10 * s + 500 * ms),
              text("compare switch burst — 3 switches in 500 ms: origin=hud_button at +0 ms, "
                   "origin=slot_list at +500 ms, origin=version_list at +500 ms"));

    // One nanosecond past half a second the first switch is gone; offsets count from
    // the oldest switch still kept, in whole milliseconds, dropping fractions.
    EXPECT_EQ(watch.record(QStringLiteral("menu"), 10 * s + 500 * ms + 1),
              text("compare switch burst — 3 switches in 500 ms: origin=slot_list at +0 ms, "
                   "origin=version_list at +0 ms, origin=menu at +0 ms"));
    // Both switches at 10.5 s are exactly 500 ms old here and stay, which makes four with the two
    // from menu; offsets count from 10.5 s.
    EXPECT_EQ(watch.record(QStringLiteral("menu"), 11 * s),
              text("compare switch burst — 4 switches in 500 ms: origin=slot_list at +0 ms, "
                   "origin=version_list at +0 ms, origin=menu at +0 ms, origin=menu at +500 ms"));
}

TEST(CompareSwitchWatchTest, APauseStartsAfresh) {
    CompareSwitchWatch watch;
    watch.record(QStringLiteral("menu"), 10 * s);
    watch.record(QStringLiteral("menu"), 10 * s + 100 * ms);
    watch.record(QStringLiteral("menu"), 10 * s + 200 * ms);
    // The newest earlier switch, at 200 ms, is 501 ms old by now, so all three leave the window
    // and this one stands alone.
    EXPECT_EQ(watch.record(QStringLiteral("menu"), 10 * s + 701 * ms), std::nullopt);
    EXPECT_EQ(watch.recent().size(), 1u);
    EXPECT_EQ(watch.record(QStringLiteral("menu"), 12 * s), std::nullopt);
    EXPECT_EQ(watch.recent(),
              (std::vector<CompareSwitchWatch::Entry>{{QStringLiteral("menu"), 12 * s}}));
}

} // namespace
