/*
 * Drives the diagnostics section of the settings against a model built on a test harness, in both
 * directions. Clicks on the form must reach the settings, the stored defaults and the log file,
 * while changes in the model must reach the live panel and the buttons. Each test creates its
 * harness first and the form over it, so a stored value that has to hold at launch is written
 * between the two. Many texts are checked again after a language switch on the open form, which
 * has to translate what is already on screen.
 */
#include "UI/Settings/DiagnosticsSettingsSection.h"

#include "Model/AppModelTestSupport.h"
#include "Timeline/TimelineTestSupport.h"
#include "UI/Settings/SettingToggle.h"
#include "UI/Settings/ShownSettingsSection.h"

#include <QCheckBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;
using namespace TimelineTestSupport;

namespace {

using Form = ShownSettingsSection<DiagnosticsSettingsSection>;

// Waits for queued log writes before reading, so the text holds everything logged up to this call.
// A file that cannot be opened reads as an empty string, the same as an empty log.
QString logFile(Harness& h) {
    h.model->diagnostics().waitForPendingWrites();
    QFile file(h.dir.filePath(QStringLiteral("frame-sync.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

TEST(DiagnosticsSettingsSectionTest, TheSwitchLogsWhenTurnedOnAndShowsTheLivePanel) {
    Harness h;
    // Off at launch.
    (void)h.standard.set(QStringLiteral("DebugLoggingEnabled"), false);
    Form f(h);
    EXPECT_TRUE(f.form.livePanel()->isHidden());

    QTest::mouseClick(f.form.loggingToggle()->checkBox(), Qt::LeftButton);
    EXPECT_TRUE(f.model.settings().debugLoggingEnabled());
    EXPECT_EQ(h.standard.boolValue(QStringLiteral("DebugLoggingEnabled")), true);
    EXPECT_FALSE(f.form.livePanel()->isHidden());
    EXPECT_TRUE(logFile(h).contains(QStringLiteral("Diagnostics enabled")));

    // Taken while logging is still on, so that the comparison at the end shows whether switching
    // off adds a line of its own.
    const QString before = logFile(h);
    QTest::mouseClick(f.form.loggingToggle()->checkBox(), Qt::LeftButton);
    EXPECT_FALSE(f.model.settings().debugLoggingEnabled());
    EXPECT_EQ(h.standard.boolValue(QStringLiteral("DebugLoggingEnabled")), false);
    EXPECT_TRUE(f.form.livePanel()->isHidden());
    // The helper flushes pending writes first, so equal texts mean nothing was logged, not that a
    // line was still on its way.
    EXPECT_EQ(logFile(h), before);
}

TEST(DiagnosticsSettingsSectionTest, DriftTexts) {
    struct Case {
        std::optional<double> drift;
        const char* text;
    };
    // The sign survives rounding: -0.004 becomes 0.00 at two decimals but keeps its minus, while
    // exactly 0.0 gets a plus. No drift at all is a dash, which keeps it apart from a drift of
    // zero.
    const std::vector<Case> cases{
        {std::nullopt, "—"}, {0.0, "+0.00 fr"},  {-0.004, "-0.00 fr"},
        {0.25, "+0.25 fr"},  {-1.5, "-1.50 fr"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(DiagnosticsSettingsSection::driftText(c.drift), QString::fromUtf8(c.text));
    }
}

TEST(DiagnosticsSettingsSectionTest, TheLivePanelFollowsTheModelInTheFormsLanguage) {
    Harness h;
    (void)h.defaults.set(QStringLiteral("DebugLoggingEnabled"), true);
    Form f(h, AppLanguage::russian);
    ASSERT_TRUE(f.model.settings().debugLoggingEnabled());
    ASSERT_FALSE(f.form.livePanel()->isHidden());
    // The live values go by index: 0 is the connection, 1 the sync state and 2 the drift.
    EXPECT_EQ(f.form.liveValue(0)->text(), QStringLiteral("Нет Time Display"));
    EXPECT_EQ(f.form.liveValue(1)->text(), QStringLiteral("Остановлено"));
    EXPECT_EQ(f.form.liveValue(2)->text(), QStringLiteral("—"));

    // The DAW's first time display connects it, without reopening the tab.
    f.model.start();
    h.accept(timeDisplay("01:00:00:00"), 1000 * s);
    f.model.dawInput().publishConnectionState();
    // No event loop runs between publishing and these checks, so the label must already have
    // changed when the publishing call returns.
    ASSERT_EQ(f.model.dawInput().huiConnectionState(), HUIConnectionState::connected);
    EXPECT_EQ(f.form.liveValue(0)->text(), QStringLiteral("Подключено"));

    AppModelTestAccess::setSyncStatus(f.model, QStringLiteral("Playing"), -0.004);
    EXPECT_EQ(f.form.liveValue(1)->text(), QStringLiteral("Воспроизведение"));
    EXPECT_EQ(f.form.liveValue(2)->text(), QStringLiteral("-0.00 fr"));
    // A state the translation does not know stays as it is.
    AppModelTestAccess::setSyncStatus(f.model, QStringLiteral("Warming"), 0.0);
    EXPECT_EQ(f.form.liveValue(1)->text(), QStringLiteral("Warming"));
    EXPECT_EQ(f.form.liveValue(2)->text(), QStringLiteral("+0.00 fr"));

    // Nothing is published after the switch: the form has to translate the values it already
    // holds.
    f.form.setLanguage(AppLanguage::english);
    EXPECT_EQ(f.form.liveValue(0)->text(), QStringLiteral("Connected"));
    EXPECT_EQ(f.form.liveValue(1)->text(), QStringLiteral("Warming"));

    // An unchanged value sets no text.
    const int updates = f.form.liveTextUpdates();
    // Both calls repeat what is on screen, a connection that is still connected and a language
    // that is already English, so the counter must stand still.
    f.model.dawInput().publishConnectionState();
    f.form.setLanguage(AppLanguage::english);
    EXPECT_EQ(f.form.liveTextUpdates(), updates);
}

TEST(DiagnosticsSettingsSectionTest, FreeRunNeedsAnInspectedVideo) {
    Harness h;
    Form f(h);
    QPushButton* button = f.form.freeRunButton();
    EXPECT_FALSE(button->isEnabled());
    EXPECT_EQ(button->text(), QStringLiteral("Start free run"));
    // The picture lasts 250/25, ten seconds at 25 fps. The same button object is checked before
    // and after, so it must become enabled without the form being rebuilt.
    showFocusedPicture(f.model, mediaInfo(FrameRate::fps25(), MediaTime(250, 25)));
    EXPECT_TRUE(button->isEnabled());
    f.form.setLanguage(AppLanguage::russian);
    EXPECT_EQ(button->text(), QStringLiteral("Запустить свободный ход"));
    EXPECT_EQ(f.form.revealButton()->text(), QStringLiteral("Показать в файловом менеджере"));
}

TEST(DiagnosticsSettingsSectionTest, RevealingAMissingLogSaysHowToMakeIt) {
    Harness h;
    (void)h.standard.set(QStringLiteral("DebugLoggingEnabled"), false);
    Form f(h);
    EXPECT_EQ(f.form.revealButton()->text(), QStringLiteral("Reveal in File Manager"));
    QTest::mouseClick(f.form.revealButton(), Qt::LeftButton);
    // With no log to show, the click ends in a message on the main window, and no path is handed
    // on to be revealed.
    EXPECT_EQ(f.model.mainWindow().errorMessage(),
              QStringLiteral("Enable diagnostics first to create the log file."));
    EXPECT_TRUE(h.revealedPaths.isEmpty());
}

TEST(DiagnosticsSettingsSectionTest, FreeRunTextsNameTheDAWALinuxUserRuns) {
    Harness h;
    Form f(h);
    // Joins the text of every label below the form, hidden ones included, so a check does not
    // depend on which label carries a sentence. The labels are read anew at each call, which lets
    // the same lambda serve after the language switch.
    const auto texts = [&] {
        QStringList shown;
        for (const QLabel* label : f.form.findChildren<QLabel*>()) {
            shown << label->text();
        }
        return shown.join(QLatin1Char('\n'));
    };
    EXPECT_TRUE(texts().contains(QStringLiteral("Playback without the DAW")));
    EXPECT_TRUE(texts().contains(QStringLiteral("on a machine without the DAW.")));
    f.form.setLanguage(AppLanguage::russian);
    EXPECT_TRUE(texts().contains(QStringLiteral("Воспроизведение без DAW")));
    EXPECT_TRUE(texts().contains(QStringLiteral("на машине без DAW.")));
}

} // namespace
