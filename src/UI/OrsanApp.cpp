/*
 * Assembles the program: it makes the model, builds the main window's content around it, creates
 * the settings, about, help and planner windows, and connects them through handlers. The model is
 * not started by the constructor but by the main window's first Show event, which the event filter
 * catches. Project files handed over before that wait in m_waitingProjects and are opened after
 * the start. Quitting writes a recovery copy, and the destructor takes the windows down while the
 * model still exists.
 */
#include "UI/OrsanApp.h"

#include "Model/AppIdentity.h"
#include "Model/PanelsAndAlerts.h"
#include "Navigator/PictureNavigatorPlayhead.h"
#include "Playback/PictureTransitionController.h"
#include "Project/OrsanProject.h"
#include "UI/About/AboutWindowController.h"
#include "UI/Help/QtHelpWindows.h"
#include "UI/ImportPlanner/ImportPlannerWindowController.h"
#include "UI/Kit/ControlStyle.h"
#include "UI/Kit/OrsanWindowPhotographer.h"
#include "UI/Kit/WholePictureOnceShown.h"
#include "UI/Kit/WindowOwner.h"
#include "UI/Kit/WindowPlacement.h"
#include "UI/MainWindow/ContentView.h"
#include "UI/MainWindow/ControlBar.h"
#include "UI/MainWindow/MainWindowAlerts.h"
#include "UI/MainWindow/OrsanMenuBar.h"
#include "UI/MainWindow/QtHostWindow.h"
#include "UI/Navigator/PictureNavigatorView.h"
#include "UI/PictureArea/OverlayStackView.h"
#include "UI/PictureArea/VideoSurfaceView.h"
#include "UI/Settings/PictureSettingsSection.h"
#include "UI/Settings/SettingsWindowController.h"
#include "UI/Settings/VideoAudioSettingsSection.h"
#include "UI/Settings/WaveformSettingsSection.h"
#include "UI/SlotList/VideoTimelineListView.h"
#include "UI/WaveformBand/WaveformOverlayView.h"
#include "Waveform/VisualTimelinePositionProvider.h"

#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMainWindow>

void OrsanApp::nameApplication() {
    QGuiApplication::setApplicationName(QStringLiteral("Orsan"));
    QGuiApplication::setDesktopFileName(QStringLiteral("orsan"));
}

// Builds the parts of the window and hands them to one ContentView, which gets the given parent.
// The parts and their handlers keep references to the model's services, so the model has to
// outlive the returned widget.
ContentView* OrsanApp::makeContentView(AppModel& model, QWidget* parent) {
    SettingsService& settings = model.settings();
    // Passed as a function, not a value, so the control bar and the alerts get the language as it
    // is when they ask.
    const auto viewLanguage = [&settings] { return settings.language(); };

    auto* controlBar =
        new ControlBar({model.dawInput(), model.timelineEditor(), settings, model.mainWindow(),
                        model.projectDocument(), model.movieIntake(), model.playerEngine(),
                        model.pictureTransition(), model.waveformController()},
                       viewLanguage);
    // The factories below run long after this function has returned. They capture references to
    // the services, which live in the model, and not to anything local.
    TimelineEditorService& timelineEditor = model.timelineEditor();
    MovieIntakeService& movieIntake = model.movieIntake();
    PanelsAndAlerts& panels = model.panels();
    WaveformFeatureController& waveform = model.waveformController();
    // Each call of a factory makes a new widget in the language passed to it, and the caller
    // receives the bare pointer.
    controlBar->setPopoverFactory(
        ControlBar::Popover::slotList,
        [&timelineEditor, &movieIntake, &panels, &settings](AppLanguage language) {
            return new VideoTimelineListView({timelineEditor, movieIntake, panels}, language,
                                             [&settings] { return settings.currentLanguage(); });
        });
    controlBar->setPopoverFactory(ControlBar::Popover::pictureControls,
                                  [&settings](AppLanguage language) {
                                      return new PictureSettingsSection(settings, language);
                                  });
    controlBar->setPopoverFactory(ControlBar::Popover::videoAudio,
                                  [&settings](AppLanguage language) {
                                      return new VideoAudioSettingsSection(settings, language);
                                  });
    controlBar->setPopoverFactory(
        ControlBar::Popover::waveform, [&settings, &waveform](AppLanguage language) {
            return new WaveformSettingsSection(settings, waveform, language, /*showsTitle=*/true);
        });
    HelpWindowController& helpWindows = model.helpWindows();
    controlBar->setHelpHandler(
        [&helpWindows](AppLanguage language) { helpWindows.show(std::nullopt, language); });

    // Shown with the chrome, which is up until media is known.
    auto* navigator =
        new PictureNavigatorView(timelineEditor, settings, model.pictureNavigatorPlayhead(),
                                 /*isVisible=*/true, settings.language());

    auto* band = new WaveformOverlayView();
    DiagnosticsLogger& diagnostics = model.diagnostics();
    band->setLog([&diagnostics](const QString& line) { diagnostics.log(line); });
    band->follow(waveform, model.visualTimelineProvider());

    auto* surface = new VideoSurfaceView(HostClock::system());
    surface->followEngine(&model.playerEngine());

    // Captures the model by reference and is called only within this function, once for each
    // render pass.
    const auto overlayStack = [&model](OverlayRenderPass pass) {
        return new OverlayStackView(pass, model.timecodeOverlayController(),
                                    model.imageWatermarkController(),
                                    model.textWatermarkController());
    };

    auto* content = new ContentView({model.dawInput(), timelineEditor, settings, model.mainWindow(),
                                     movieIntake, model.pictureTransition()},
                                    {controlBar, navigator, band, surface,
                                     overlayStack(OverlayRenderPass::collapsing),
                                     overlayStack(OverlayRenderPass::persistent)},
                                    parent);
    // The alerts need the finished content and the content needs the alerts, so they are joined in
    // two steps: construct with the content, then hand back through setAlerts.
    auto* alerts = new MainWindowAlerts({model.mainWindow(), model.projectDocument(), movieIntake},
                                        *content, viewLanguage);
    content->setAlerts(*alerts);
    return content;
}

// The order matters. The model comes before the windows that refer to its services, and the
// windows come before the menu bar and the handlers that open them.
OrsanApp::OrsanApp(UserDefaults& defaults, PanelsAndAlerts& panels, MotionPreference& motion,
                   AppModel::Options options, QObject* parent)
    : QObject(parent)
    , m_defaults(defaults) {
    // Before any window is made: every check box of every window is drawn by it.
    ControlStyle::install();
    WholePictureOnceShown::install();
    m_model = std::make_unique<AppModel>(defaults, defaults, panels, motion, std::move(options));

    m_mainWindow = std::make_unique<QMainWindow>();
    m_mainWindow->resize(defaultWidth, defaultHeight);
    m_content = makeContentView(*m_model, m_mainWindow.get());
    m_mainWindow->setCentralWidget(m_content);
    // Installed before the window can be shown, because the first Show event is what starts the
    // model.
    m_mainWindow->installEventFilter(this);
    WindowPlacement::setMainWindow(m_mainWindow.get());
    WindowOwner::setMainWindow(m_mainWindow.get());
    m_host = new QtHostWindow(*m_mainWindow);

    // One shared object is given to every window controller made below, so that the photograph
    // command set further down can reach their windows as well as this one.
    OrsanWindowPhotographer& photographer = OrsanWindowPhotographer::shared();
    photographer.registerWindow(m_mainWindow.get());
    m_model->helpWindows().setWindows(std::make_unique<QtHelpWindows>(
        defaults, m_model->settings().publishedLanguage(), &photographer));
    m_about = std::make_unique<AboutWindowController>(
        m_model->settings().publishedLanguage(), BundleInfo::main(), AboutView::desktopLinkOpener(),
        &photographer);
    SettingsWindowController::Options settingsOptions;
    settingsOptions.frameDefaults = &defaults;
    settingsOptions.photographer = &photographer;
    m_settings = std::make_unique<SettingsWindowController>(
        SettingsWindowController::Services{
            m_model->settings(), m_model->mainWindow(), m_model->waveformController(),
            m_model->timecodeOverlayController(), m_model->textWatermarkController(),
            m_model->imageWatermarkController(), m_model->dawInput(), m_model->timelineEditor()},
        settingsOptions);
    ImportPlannerWindowController::Options plannerOptions;
    plannerOptions.defaults = &defaults;
    plannerOptions.photographer = &photographer;
    plannerOptions.language = &m_model->settings().publishedLanguage();
    m_importPlanner = std::make_unique<ImportPlannerWindowController>(plannerOptions);
    // The model gets a bare pointer while m_importPlanner keeps ownership, so the destructor has
    // to take the pointer back before deleting the window.
    m_model->importPlanner().setImportPlannerWindow(m_importPlanner.get());
    // Shared by the menu bar and the control bar, so both open the same settings window.
    const auto showSettings = [this](AppLanguage language) { m_settings->show(language); };
    m_menus = new OrsanMenuBar(
        {m_model->timelineEditor(), m_model->projectDocument(), m_model->movieIntake(),
         m_model->mainWindow(), m_model->settings(), m_model->helpWindows()},
        *m_mainWindow, {[this] { m_about->show(); }, showSettings, [this] { quit(); }});
    // However the program ends (Quit, the last window closed, the session ending), changes not
    // yet in a recovery copy are written to one first; once is enough when Quit wrote it.
    connect(qApp, &QCoreApplication::aboutToQuit, this, [this] {
        ProjectDocumentService& document = m_model->projectDocument();
        // After quit has written the copy, this writes again only if the document still reports
        // changes to recover, for example an edit that came in between. When the program ends
        // without quit, the flag has not been set by it and the copy is written here.
        if (!m_quitWroteRecovery || document.autosave().hasChangesToRecover) {
            (void)document.writeRecoveryBeforeQuitting();
        }
    });
    m_content->controlBar().setSettingsHandler(showSettings);
    // The first function photographs the windows; the second opens settings, help and about
    // together.
    m_model->setWindowServices({
        [&photographer] { return photographer.photographAllWindows(); },
        [this] {
            // A debug command is work: an unknown stored text gives the default language.
            const AppLanguage language = m_model->settings().currentLanguage();
            m_settings->show(language);
            m_model->helpWindows().show(std::nullopt, language);
            m_about->show();
        },
    });

    // The title depends on both the document and the language, so either signal rebuilds it. The
    // call below sets the first title, before any signal has come.
    connect(&m_model->projectDocument(), &ProjectDocumentService::documentChanged, this,
            &OrsanApp::updateTitle);
    connect(&m_model->settings(), &SettingsService::languageChanged, this, &OrsanApp::updateTitle);
    updateTitle();
}

// The model is not reset here: as a member it lives until this body has finished, so each window
// can still reach its services while it is being destroyed. The content is the main window's
// central widget and is deleted along with it.
OrsanApp::~OrsanApp() {
    // The settings window shows the model; it goes first.
    m_settings.reset();
    // The planner's window and plan go before the model that opened them.
    m_model->importPlanner().setImportPlannerWindow(nullptr);
    // The line above has already cleared the model's pointer, so the model is not left holding a
    // deleted window.
    m_importPlanner.reset();
    // The window's host goes with the window, before the model it was attached to.
    m_mainWindow.reset();
}

AppLanguage OrsanApp::titleLanguage() const {
    return m_model->settings().language();
}

void OrsanApp::updateTitle() {
    m_mainWindow->setWindowTitle(m_model->projectDocument().windowTitle(titleLanguage()));
}

// Hides the windows, writes the recovery copy, then asks the event loop to end. That leads to
// aboutToQuit, whose handler reads the result stored here; a false result makes it write once
// more.
void OrsanApp::quit() {
    // The windows go at once; the rest of the quitting happens out of sight.
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible()) {
            window->hide();
        }
    }
    m_quitWroteRecovery = m_model->projectDocument().writeRecoveryBeforeQuitting();
    QCoreApplication::quit();
}

void OrsanApp::show() {
    // Centres the window only until its first Show event has been seen. Later calls leave it where
    // the user has put it.
    if (!m_wasShown) {
        WindowPlacement::centre(*m_mainWindow, QSize(defaultWidth, defaultHeight));
    }
    m_mainWindow->show();
}

bool OrsanApp::eventFilter(QObject* watched, QEvent* event) {
    if (watched == m_mainWindow.get() && event->type() == QEvent::Show && !m_wasShown) {
        // Set before firstShown runs, because opening a waiting project may ask a question and
        // process events meanwhile. Another Show event during that time must not start the model
        // twice.
        m_wasShown = true;
        firstShown();
    }
    // Escape leaves full screen, as it does everywhere on the desktop. It comes here only when
    // nothing in the window has taken it for itself: a field, the control bar it hands the
    // keyboard back from, a panel or an alert keep theirs.
    if (watched == m_mainWindow.get() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        // Shift is not in the list, so Shift+Escape also leaves full screen while Ctrl+Escape does
        // not.
        constexpr Qt::KeyboardModifiers blocking =
            Qt::AltModifier | Qt::ControlModifier | Qt::MetaModifier;
        // When the window is not full screen the key is not consumed and goes on through the
        // normal handling below.
        if (key->key() == Qt::Key_Escape && !(key->modifiers() & blocking) &&
            m_model->mainWindow().isFullScreen()) {
            m_model->mainWindow().leaveFullScreen();
            event->accept();
            return true;
        }
    }
    return QObject::eventFilter(watched, event);
}

// The window is attached before the model starts, and projects are opened only after the start,
// because openFiles holds them back until then.
void OrsanApp::firstShown() {
    m_model->mainWindow().attachWindow(*m_host);
    m_model->start();
    // Empties the member before the loop. The loop then runs over its own list, even if openFiles
    // assigns a new one while a project is being opened.
    const QStringList waiting = std::exchange(m_waitingProjects, {});
    for (const QString& path : waiting) {
        openHandedOverProject(path);
    }
}

// Opens one project at most: the first path with the project extension. Given a movie and projects
// A and B, it takes A and ignores the rest; without a project it does nothing.
void OrsanApp::openFiles(const QStringList& paths) {
    const auto project = std::find_if(paths.begin(), paths.end(), [](const QString& path) {
        return OrsanProject::hasProjectExtension(path);
    });
    if (project == paths.end()) {
        return;
    }
    if (!m_model->hasStarted()) {
        // Replaces the list instead of adding to it, so with two calls before the start the later
        // project is the one opened.
        m_waitingProjects = {*project};
        return;
    }
    openHandedOverProject(*project);
}

void OrsanApp::openHandedOverProject(const QString& path) {
    // Read afresh each time: the question may run long enough for the setting to change.
    const auto language = [this] { return m_model->settings().currentLanguage(); };
    // If the user keeps the current changes, the handed-over file is dropped and not put back in
    // the waiting list.
    if (!m_model->projectDocument().confirmDiscardingChanges(language())) {
        return;
    }
    m_model->projectDocument().openProject(path, language());
}
