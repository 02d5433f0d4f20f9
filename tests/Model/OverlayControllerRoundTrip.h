#pragma once

#include "Model/AppModelProjectFiles.h"
#include "Model/AppModelTestSupport.h"

#include <QSignalSpy>
#include <functional>
#include <gtest/gtest.h>

// How a project's settings of one overlay travel through the controller that draws it: in
// when a project opens (equal settings announce nothing), out into what a save writes, never
// into the unnamed work's defaults, and brought into range on the way in.
template <typename Controller, typename Settings>
struct OverlayControllerRoundTrip {
    // The overlay's part of a session.
    Settings ProjectSession::OverlaySection::*section;
    // The user-defaults key the unnamed work keeps these settings under.
    QString defaultsKey;
    Controller& (AppModel::*controller)() const;
    std::function<void(Controller&, const Settings&)> set;
    // Changes the settings the way a user would.
    std::function<void(Settings&)> edit;
    // Puts numbers out of range into the settings.
    std::function<void(Settings&)> oversize;

    void check() const {
        using namespace AppModelProjectFiles;
        using namespace AppModelTestSupport;
        Harness h;
        AppModel& model = h.make();
        model.start();
        Controller& drawing = (model.*controller)();
        QSignalSpy changes(&drawing, &Controller::settingsChanged);

        const QString reelFile = h.dir.filePath(QStringLiteral("Reel.orsan"));
        (void)writeProject(reelFile, distinctSession());
        model.projectDocument().openProject(reelFile, AppLanguage::english);
        ASSERT_TRUE(model.projectDocument().document());
        EXPECT_EQ(drawing.settings(), distinctSession().overlay.*section);
        EXPECT_EQ(changes.count(), 1);

        // The same settings again tell nobody.
        const QString copyFile = h.dir.filePath(QStringLiteral("Copy.orsan"));
        (void)writeProject(copyFile, distinctSession(), QStringLiteral("Copy"));
        model.projectDocument().openProject(copyFile, AppLanguage::english);
        EXPECT_EQ(model.projectDocument().document()->url, copyFile);
        EXPECT_EQ(changes.count(), 1);

        // What the controller holds is what a save writes.
        Settings edited = drawing.settings();
        edit(edited);
        set(drawing, edited);
        EXPECT_EQ(model.projectDocument().currentSession().overlay.*section, edited);
        EXPECT_TRUE(model.projectDocument().saveDocument());
        EXPECT_EQ(readProject(copyFile).session.overlay.*section, edited);
        // Nothing of a project reaches the unnamed work's settings.
        EXPECT_EQ(h.defaults.value(defaultsKey), std::nullopt);

        // A file's numbers are brought into range before anything is drawn with them.
        ProjectSession oversized = distinctSession();
        oversize(oversized.overlay.*section);
        ASSERT_NE(oversized.overlay.*section, (oversized.overlay.*section).normalized());
        const QString oversizedFile = h.dir.filePath(QStringLiteral("Oversized.orsan"));
        (void)writeProject(oversizedFile, oversized, QStringLiteral("Oversized"));
        model.projectDocument().openProject(oversizedFile, AppLanguage::english);
        EXPECT_EQ(drawing.settings(), (oversized.overlay.*section).normalized());
    }
};
