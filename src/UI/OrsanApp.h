#pragma once

#include "Model/AppModel.h"
#include "Platform/AppLanguage.h"
#include "UI/MainWindow/ContentView.h"

#include <QObject>
#include <QStringList>
#include <memory>

class AboutWindowController;
class ImportPlannerWindowController;
class MotionPreference;
class OrsanMenuBar;
class PanelsAndAlerts;
class QMainWindow;
class QtHostWindow;
class SettingsWindowController;
class UserDefaults;

// The application: one model over the user's settings, the main window with its menus, and
// the about window. The main window's first showing starts the model; the window is attached
// to the model at the same moment, so neither waits for the other.
//
// Project files handed over by the desktop (the command line, a second launch) open after the
// unsaved-changes question. One that arrives before the model has started waits for it: a
// project double-clicked to launch the program arrives that way.
class OrsanApp : public QObject {
    Q_OBJECT
public:
    static constexpr int defaultWidth = 1100;
    static constexpr int defaultHeight = 700;

    // Names the running program as the desktop lists it; before any window is made. No display
    // name is set: Qt would append it to every window's title, and each window carries the
    // title it should show in full ("Orsan Settings", "Справка Orsan").
    static void nameApplication();
    // The main window's view with its parts, each part made with the services it shows, and the
    // window's alerts over it.
    static ContentView* makeContentView(AppModel& model, QWidget* parent = nullptr);

    // panels and motion must outlive the application object.
    OrsanApp(UserDefaults& defaults, PanelsAndAlerts& panels, MotionPreference& motion,
             AppModel::Options options = {}, QObject* parent = nullptr);
    ~OrsanApp() override;

    AppModel& model() const { return *m_model; }
    QMainWindow& mainWindow() const { return *m_mainWindow; }
    OrsanMenuBar& menus() const { return *m_menus; }
    AboutWindowController& aboutWindow() const { return *m_about; }
    // Kept for the whole run, so the settings window reopens on the tab last chosen.
    SettingsWindowController& settingsWindow() const { return *m_settings; }
    ContentView& content() const { return *m_content; }
    // Kept for the whole run; it shows the import plan the model opens.
    ImportPlannerWindowController& importPlannerWindow() const { return *m_importPlanner; }

    // Shows the main window; its first showing starts the model.
    void show();
    // File ▸ Quit: the windows go, the last recovery copy is written when changes are pending,
    // then the event loop ends. Nothing is asked.
    void quit();
    // Paths from the desktop: only the first that ends exactly in ".orsan" is opened.
    void openFiles(const QStringList& paths);

    // "ru" gives Russian, every other text English, as the window's title reads it.
    AppLanguage titleLanguage() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void firstShown();
    void updateTitle();
    void openHandedOverProject(const QString& path);

    UserDefaults& m_defaults;
    std::unique_ptr<AppModel> m_model;
    std::unique_ptr<QMainWindow> m_mainWindow;
    QtHostWindow* m_host = nullptr;
    ContentView* m_content = nullptr;
    OrsanMenuBar* m_menus = nullptr;
    std::unique_ptr<AboutWindowController> m_about;
    std::unique_ptr<SettingsWindowController> m_settings;
    std::unique_ptr<ImportPlannerWindowController> m_importPlanner;
    QStringList m_waitingProjects;
    bool m_wasShown = false;
    // Quit wrote the last recovery copy; the end of the event loop need not write it again.
    bool m_quitWroteRecovery = false;
};
