#pragma once

#include "Platform/AppLanguage.h"

#include <QKeySequence>
#include <QObject>
#include <QString>
#include <QUrl>
#include <functional>
#include <vector>

class HelpWindowController;
class MainWindowService;
class MovieIntakeService;
class ProjectDocumentService;
class QAction;
class QMainWindow;
class QMenu;
class SettingsService;
class TimelineEditorService;

// The application's menus on the main window: File (ending in Quit), View, Diagnostics and Help
// (with one item per help section of the UI language). Every item calls one operation of a
// service or shows a window. Titles follow the settings' UI language ("ru": Russian, anything
// else English) and change at once when it changes; enabled states and check marks follow the
// services' change signals only, so the DAW's stream of time displays rebuilds nothing. The
// recent-projects submenu is rebuilt each time it opens, so that a file that has gone shows dimmed.
// "Full Screen" (F11) takes the window into full screen and out of it, its check mark following the
// window however it got there.
class OrsanMenuBar : public QObject {
    Q_OBJECT
public:
    struct Windows {
        // "About Orsan".
        std::function<void()> showAbout;
        // "Settings…", in the menus' language.
        std::function<void(AppLanguage language)> showSettings;
        // "Quit": the program ends; nothing is asked, as unsaved work goes to a recovery copy.
        std::function<void()> quit;
    };
    // What the items drive and the states follow; all of it outlives the menus.
    struct Services {
        TimelineEditorService& timelineEditor;
        ProjectDocumentService& projectDocument;
        MovieIntakeService& movieIntake;
        MainWindowService& mainWindow;
        // Also the UI language the titles are in.
        SettingsService& settings;
        HelpWindowController& helpWindows;
    };
    // Opens a link (website, support mail); the desktop's handler by default.
    using OpenLink = std::function<void(const QUrl& url)>;

    OrsanMenuBar(Services services, QMainWindow& window, Windows windows, OpenLink openLink = {});

    AppLanguage language() const;

    // How often titles and states were set, for the check that time displays change nothing.
    int titleUpdates() const { return m_titleUpdates; }
    int stateUpdates() const { return m_stateUpdates; }

    // The items by their English titles, for the application's shortcuts and for tests.
    QAction* action(const QString& englishTitle) const;
    QMenu* menu(const QString& englishTitle) const;
    QMenu* recentMenu() const { return m_recentMenu; }
    // The Help menu's items of the help sections, in the library's order.
    std::vector<QAction*> helpSectionItems() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    struct Item {
        QAction* action;
        const char* english;
        const char* russian;
    };
    struct Menu {
        QMenu* menu;
        const char* english;
        const char* russian;
    };

    QAction* addItem(QMenu* menu, const char* english, const char* russian,
                     std::function<void()> triggered, const QKeySequence& shortcut = {});
    QMenu* addMenu(const char* english, const char* russian);
    void updateTitles();
    void updateStates();
    void rebuildRecent();
    void rebuildHelpSections();

    Services m_services;
    QMainWindow& m_window;
    Windows m_windows;
    OpenLink m_openLink;
    std::vector<Item> m_items;
    std::vector<Menu> m_menus;
    QMenu* m_recentMenu = nullptr;
    QMenu* m_helpMenu = nullptr;
    // The separator after the help sections' items.
    QAction* m_helpSectionsEnd = nullptr;
    std::vector<QAction*> m_helpSectionItems;
    QAction* m_addVersion = nullptr;
    QAction* m_switchCompare = nullptr;
    QAction* m_locateMedia = nullptr;
    QAction* m_alwaysOnTop = nullptr;
    QAction* m_fullScreen = nullptr;
    QAction* m_debugLogging = nullptr;
    std::vector<QAction*> m_sizeItems;
    int m_titleUpdates = 0;
    int m_stateUpdates = 0;
};
