#pragma once

#include "Platform/AppLanguage.h"
#include "UI/Kit/WindowFrameAutosave.h"
#include "UI/Settings/SettingsSelection.h"
#include "UI/Settings/SettingsTabView.h"
#include "UI/Settings/SettingsWindow.h"
#include "UI/Settings/TimecodeStyleParameters.h"

#include <QObject>
#include <QPointer>
#include <QString>

class UserDefaults;
class OrsanWindowPhotographer;

// Makes and shows the one settings window. The controller lives as long as the application,
// and with it the selected tab; a closed window is released and the next show makes a new one
// on the tab last chosen, at the frame saved under "OrsanSettingsWindow". The window's width is
// locked to its 460 of content; only its height changes, never below 380.
class SettingsWindowController : public QObject {
    Q_OBJECT
public:
    static constexpr int contentWidth = 460;
    static constexpr int minimumContentHeight = 380;
    static constexpr int initialContentHeight = 560;
    static inline const QString frameName = QStringLiteral("OrsanSettingsWindow");

    // What the window's forms drive, handed to each window made.
    using Services = SettingsTabView::Services;

    struct Options {
        // Where the window's frame is kept; the process's standard user defaults when none.
        UserDefaults* frameDefaults = nullptr;
        TimecodeStyleParameters::FontChoosers fontChoosers =
            TimecodeStyleParameters::FontChoosers::dialogs();
        // Each window made is registered with it while it is open, when one is given.
        OrsanWindowPhotographer* photographer = nullptr;
    };

    SettingsWindowController(Services services, Options options, QObject* parent = nullptr);
    // With the standard frame file and the desktop's font dialogs.
    explicit SettingsWindowController(Services services, QObject* parent = nullptr);
    ~SettingsWindowController() override;

    SettingsSelection& selection() { return m_selection; }
    // The window while one is open; none before the first show and after a close.
    SettingsWindow* window() const { return m_window; }

    // Reuses the open window or makes one in the language, then brings it to the front.
    void show(AppLanguage language);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    SettingsWindow* makeWindow(AppLanguage language);
    // A frame of another width, or lower than the minimum, is corrected.
    static void lockWidth(QWidget& window);

    Services m_services;
    Options m_options;
    SettingsSelection m_selection;
    QPointer<SettingsWindow> m_window;
};
