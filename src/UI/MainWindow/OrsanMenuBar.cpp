/*
 * Fills the main window's menu bar once, in the constructor, and afterwards keeps it in step with
 * the services. Items and menus are created without text and recorded with their two titles, so
 * one pass over those records sets or changes the language. Check marks and enabled states are
 * read from the services and the window, never worked out from clicks. The recent projects and the
 * help sections vary in number, so their entries are removed and made anew instead. Handlers ask
 * for the language when they run, so an item built earlier still acts in the current one.
 */
#include "UI/MainWindow/OrsanMenuBar.h"

#include "Help/HelpWindowController.h"
#include "Model/AppIdentity.h"
#include "Model/MainWindowService.h"
#include "Model/MovieIntakeService.h"
#include "Model/ProjectDocumentService.h"
#include "Model/SettingsService.h"
#include "Model/TimelineEditorService.h"
#include "Model/VideoWindowScale.h"
#include "UI/Kit/ContrastColours.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QVBoxLayout>
#include <QWidgetAction>

namespace {

// A recent project in two lines: its name, then its folder in smaller type; the name is in the
// secondary colour when the file is gone. Clicking the row chooses it, as clicking a plain item
// would.
class RecentProjectRow : public QWidget {
public:
    // The action must be the one this row becomes the default widget of, as a click on the row
    // triggers it.
    RecentProjectRow(const QString& path, QWidgetAction* action, QWidget* parent)
        : QWidget(parent)
        , m_action(action) {
        const QFileInfo file(path);
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(20, 3, 20, 3);
        layout->setSpacing(0);
        // Only the last suffix is cut: "Reel 1 v1.2.ext" shows as "Reel 1 v1.2".
        auto* name = new QLabel(file.completeBaseName(), this);
        auto* folder = new QLabel(QDir::toNativeSeparators(file.path()), this);
        QFont small = folder->font();
        // Relative to the label's own font, so it follows the user's menu size: 10 points become
        // 8.5.
        small.setPointSizeF(small.pointSizeF() * 0.85);
        folder->setFont(small);
        const bool exists = file.isFile();
        // The second line is read, not skipped: it is set apart by its size, in a colour that
        // still reads 4.5:1 on the menu, never in the faint colour of a disabled item.
        const QColor secondary = secondaryColour(palette());
        if (!exists) {
            setTextColour(*name, secondary);
        }
        setTextColour(*folder, secondary);
        layout->addWidget(name);
        layout->addWidget(folder);
        // The class is local to this file, so the property is how code elsewhere can tell a row
        // whose file is gone.
        setProperty("fileExists", exists);
    }

    // Starts from text mixed towards the background by 0.4 and asks for a contrast of 4.8 against
    // both the window and the base colour, as a style may paint a menu on either. 4.8 leaves a
    // little room above the 4.5:1 the row is meant to keep.
    static QColor secondaryColour(const QPalette& palette) {
        using namespace ContrastColours;
        const QColor ground = over(palette.color(QPalette::Window), Qt::black);
        const QColor base = over(palette.color(QPalette::Base), Qt::black);
        const QColor text = over(palette.color(QPalette::WindowText), ground);
        return reaching(mix(text, ground, 0.4), {ground, base}, 4.8);
    }

protected:
    // A widget inside a menu gets the mouse events itself, so the menu does not trigger the action
    // for it. The handler runs to its end inside trigger(), before the menus are closed, and other
    // buttons do nothing.
    void mouseReleaseEvent(QMouseEvent* event) override {
        if (event->button() == Qt::LeftButton) {
            m_action->trigger();
            // The menu that holds the row closes as it does for a plain item.
            for (QWidget* widget = parentWidget(); widget; widget = widget->parentWidget()) {
                // The loop does not stop at the first menu found: the submenu's parent is the File
                // menu, which has to close too.
                if (auto* menu = qobject_cast<QMenu*>(widget)) {
                    menu->close();
                }
            }
        }
    }

private:
    // Changes one role in a copy of the label's palette, for the active, inactive and disabled
    // groups alike; the other colours stay as inherited.
    static void setTextColour(QLabel& label, const QColor& colour) {
        QPalette colours = label.palette();
        colours.setColor(QPalette::WindowText, colour);
        label.setPalette(colours);
    }

    // Not owned. The action owns the row as its default widget, so the pointer stays good for the
    // row's whole life.
    QWidgetAction* m_action;
};

} // namespace

// The object is the window's child and goes with it. The order of the calls below is the order of
// menus and items on the screen. Everything updateTitles and updateStates touch must exist before
// they are first called, at the end.
OrsanMenuBar::OrsanMenuBar(Services services, QMainWindow& window, Windows windows,
                           OpenLink openLink)
    : QObject(&window)
    , m_services(services)
    , m_window(window)
    , m_windows(std::move(windows))
    , m_openLink(openLink ? std::move(openLink)
                          : OpenLink([](const QUrl& url) { QDesktopServices::openUrl(url); })) {
    // Handlers capture a pointer to the member, as the constructor's parameter is gone by the time
    // they run. Being const does not stop them from calling changing methods, since the struct
    // holds references.
    const Services* s = &m_services;
    const auto lang = [this] { return language(); };

    QMenu* file = addMenu("File", "Файл");
    addItem(
        file, "New Project", "Новый проект", [s, lang] { s->projectDocument.newProject(lang()); },
        QKeySequence(Qt::CTRL | Qt::Key_N));
    file->addSeparator();
    addItem(
        file, "Open Video…", "Открыть видео…", [s, lang] { s->movieIntake.chooseVideo(lang()); },
        QKeySequence(Qt::CTRL | Qt::Key_O));
    m_addVersion = addItem(file, "Add Version…", "Добавить версию…",
                           [s, lang] { s->movieIntake.chooseVersionForPictureSlot(lang()); });
    addItem(
        file, "Open Project…", "Открыть проект…",
        [s, lang] { s->projectDocument.chooseProject(lang()); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_O));
    m_recentMenu = file->addMenu(QString());
    // The submenu hangs under File and so bypasses the helper for top-level menus; it is recorded
    // by hand, or it would never get a title.
    m_menus.push_back({m_recentMenu, "Open Recent", "Открыть недавние"});
    // Emitted just before the submenu is shown, so whether each file still exists is checked at
    // every opening.
    connect(m_recentMenu, &QMenu::aboutToShow, this, &OrsanMenuBar::rebuildRecent);
    file->addSeparator();
    addItem(
        file, "Save", "Сохранить", [s, lang] { (void)s->projectDocument.save(lang()); },
        QKeySequence(Qt::CTRL | Qt::Key_S));
    addItem(
        file, "Save As…", "Сохранить как…", [s, lang] { s->projectDocument.saveWithPanel(lang()); },
        QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_S));
    file->addSeparator();
    m_locateMedia = addItem(file, "Locate Media Folder…", "Указать папку с медиа…",
                            [s, lang] { s->movieIntake.locateMediaFolder(lang()); });
    file->addSeparator();
    addItem(
        file, "Settings…", "Настройки…",
        [this, lang] {
            if (m_windows.showSettings) {
                m_windows.showSettings(lang());
            }
        },
        QKeySequence(Qt::CTRL | Qt::Key_Comma));
    file->addSeparator();
    addItem(
        file, "Quit", "Выйти",
        [this] {
            if (m_windows.quit) {
                m_windows.quit();
            }
        },
        QKeySequence(Qt::CTRL | Qt::Key_Q));

    QMenu* view = addMenu("View", "Вид");
    // Kept as a group because updateStates enables or disables the three together.
    m_sizeItems = {
        addItem(
            view, "Actual Size", "Фактический размер",
            [s] { s->mainWindow.setVideoSize(VideoWindowScale::actual); },
            QKeySequence(Qt::CTRL | Qt::Key_1)),
        addItem(
            view, "Half Size", "Половинный размер",
            [s] { s->mainWindow.setVideoSize(VideoWindowScale::half); },
            QKeySequence(Qt::CTRL | Qt::Key_2)),
        addItem(
            view, "Quarter Size", "Четверть размера",
            [s] { s->mainWindow.setVideoSize(VideoWindowScale::quarter); },
            QKeySequence(Qt::CTRL | Qt::Key_3)),
    };
    view->addSeparator();
    m_switchCompare = addItem(
        view, "Switch A↔B", "Переключить A↔B",
        [s] {
            s->timelineEditor.toggleCompareInFocusedSlot(
                TimelineEditorService::CompareSwitchOrigin::menu);
        },
        QKeySequence(Qt::CTRL | Qt::ALT | Qt::Key_A));
    view->addSeparator();
    m_alwaysOnTop = addItem(view, "Always on Top", "Поверх остальных окон", {});
    m_alwaysOnTop->setCheckable(true);
    // Connected to triggered, not toggled: setChecked emits toggled only, so updateStates can set
    // the mark without calling the service back. The item is made without a handler because
    // addItem's handlers take no argument and this one needs the new check state.
    connect(m_alwaysOnTop, &QAction::triggered, this,
            [s](bool on) { s->mainWindow.setAlwaysOnTop(on); });
    // Always a way into full screen and out of it, with a picture or without: the desktop gives
    // a window no key or menu item for it of its own.
    m_fullScreen = addItem(
        view, "Full Screen", "Полноэкранный режим", [s] { s->mainWindow.toggleFullScreen(); },
        QKeySequence(Qt::Key_F11));
    m_fullScreen->setCheckable(true);
    // Lets eventFilter hear of changes of the window's state; Qt drops the filter when this object
    // is destroyed.
    m_window.installEventFilter(this);

    QMenu* diagnostics = addMenu("Diagnostics", "Диагностика");
    m_debugLogging =
        addItem(diagnostics, "Enable Debug Logging", "Включить диагностический лог", {});
    m_debugLogging->setCheckable(true);
    connect(m_debugLogging, &QAction::triggered, this,
            [s](bool on) { s->settings.setDebugLoggingEnabled(on); });
    addItem(diagnostics, "Reveal Log", "Показать лог",
            [s] { s->mainWindow.revealDiagnosticsLog(); });

    QMenu* help = addMenu("Help", "Справка");
    m_helpMenu = help;
    addItem(
        help, "Orsan Help", "Справка Orsan",
        [s, lang] { s->helpWindows.show(std::nullopt, lang()); },
        QKeySequence(Qt::CTRL | Qt::Key_Question));
    help->addSeparator();
    // The section items are inserted before this separator. While there are none, it stands
    // directly after the one above, and a QMenu shows neighbouring separators as one by default.
    m_helpSectionsEnd = help->addSeparator();
    addItem(help, "Diagnostics Log…", "Диагностический лог…",
            [s] { s->mainWindow.revealDiagnosticsLog(); });
    help->addSeparator();
    addItem(help, "Website…", "Сайт…", [this] { m_openLink(AppIdentity::website()); });
    addItem(help, "Support…", "Поддержка…", [this] { m_openLink(AppIdentity::supportURL()); });
    help->addSeparator();
    addItem(help, "About Orsan", "О программе Orsan", [this] {
        if (m_windows.showAbout) {
            m_windows.showAbout();
        }
    });

    // The section titles come from the help library rather than from the recorded pairs, so
    // updateTitles alone would leave them in the old language.
    connect(&m_services.settings, &SettingsService::languageChanged, this, [this] {
        updateTitles();
        rebuildHelpSections();
    });
    const auto states = [this] { updateStates(); };
    connect(&m_services.timelineEditor, &TimelineEditorService::mediaInfoChanged, this, states);
    connect(&m_services.timelineEditor, &TimelineEditorService::timelineChanged, this, states);
    connect(&m_services.timelineEditor, &TimelineEditorService::activeSlotIDChanged, this, states);
    connect(&m_services.projectDocument, &ProjectDocumentService::recentProjectsChanged, this,
            states);
    connect(&m_services.projectDocument, &ProjectDocumentService::recentProjectsChanged, this,
            &OrsanMenuBar::rebuildRecent);
    connect(&m_services.mainWindow, &MainWindowService::alwaysOnTopChanged, this, states);
    connect(&m_services.settings, &SettingsService::debugLoggingEnabledChanged, this, states);
    // First fill: until here every item has an empty text and its default state.
    updateTitles();
    updateStates();
    rebuildRecent();
    rebuildHelpSections();
}

bool OrsanMenuBar::eventFilter(QObject* watched, QEvent* event) {
    // The window enters and leaves full screen by the desktop's means as well as by the item.
    // Full screen asked for is full screen while the desktop has yet to show it so: the item
    // follows once every watch of the window has heard of the change.
    if (watched == &m_window && event->type() == QEvent::WindowStateChange) {
        // Queued, so the lambda runs from the event loop after this event has been handled and
        // reads the state as it is then. If this object is destroyed first, Qt discards the call.
        QMetaObject::invokeMethod(
            this, [this] { m_fullScreen->setChecked(m_services.mainWindow.isFullScreen()); },
            Qt::QueuedConnection);
    }
    // The base class returns false, so the window still receives the event.
    return QObject::eventFilter(watched, event);
}

AppLanguage OrsanMenuBar::language() const {
    return m_services.settings.language();
}

// The title stays empty until updateTitles runs. Only the pointers to both texts are stored, so
// they must outlive the object, as string literals do.
QMenu* OrsanMenuBar::addMenu(const char* english, const char* russian) {
    QMenu* menu = m_window.menuBar()->addMenu(QString());
    m_menus.push_back({menu, english, russian});
    return menu;
}

// The texts are kept as bare pointers, as in addMenu. An empty handler connects nothing and leaves
// the caller to do it; an empty key sequence means no shortcut.
QAction* OrsanMenuBar::addItem(QMenu* menu, const char* english, const char* russian,
                               std::function<void()> triggered, const QKeySequence& shortcut) {
    QAction* action = menu->addAction(QString());
    action->setShortcut(shortcut);
    if (triggered) {
        connect(action, &QAction::triggered, this,
                [triggered = std::move(triggered)] { triggered(); });
    }
    m_items.push_back({action, english, russian});
    return action;
}

// Compares with the recorded English title, whatever language is shown, and the match must be
// exact, down to the "…" character. Help sections and recent projects are not recorded here, so
// asking for one gives nullptr.
QAction* OrsanMenuBar::action(const QString& englishTitle) const {
    for (const Item& item : m_items) {
        if (englishTitle == QString::fromUtf8(item.english)) {
            return item.action;
        }
    }
    return nullptr;
}

// Finds "Open Recent" too, as that submenu is recorded with the top-level menus.
QMenu* OrsanMenuBar::menu(const QString& englishTitle) const {
    for (const Menu& menu : m_menus) {
        if (englishTitle == QString::fromUtf8(menu.english)) {
            return menu.menu;
        }
    }
    return nullptr;
}

void OrsanMenuBar::updateTitles() {
    ++m_titleUpdates;
    const bool russian = language() == AppLanguage::russian;
    for (const Item& item : m_items) {
        item.action->setText(QString::fromUtf8(russian ? item.russian : item.english));
    }
    for (const Menu& menu : m_menus) {
        menu.menu->setTitle(QString::fromUtf8(russian ? menu.russian : menu.english));
    }
    // The fixed texts of the recent submenu ("Clear Recent" and the empty-list line) are not among
    // the recorded items, so they change language only by being built again.
    rebuildRecent();
}

// Reads every state afresh whichever signal came, so signals may arrive in any order or more than
// once with the same result.
void OrsanMenuBar::updateStates() {
    ++m_stateUpdates;
    const bool hasPicture = m_services.timelineEditor.mediaInfo().has_value();
    for (QAction* size : m_sizeItems) {
        size->setEnabled(hasPicture);
    }
    m_addVersion->setEnabled(m_services.timelineEditor.focusedSlotID().has_value());
    m_switchCompare->setEnabled(m_services.timelineEditor.isCompareArmedInPictureSlot());
    m_locateMedia->setEnabled(!m_services.movieIntake.versionsWithMissingMedia().empty());
    m_alwaysOnTop->setChecked(m_services.mainWindow.alwaysOnTop());
    m_fullScreen->setChecked(m_window.isFullScreen());
    m_debugLogging->setChecked(m_services.settings.debugLoggingEnabled());
}

// The list is a copy, but its pointers are good only until the next rebuildHelpSections.
std::vector<QAction*> OrsanMenuBar::helpSectionItems() const {
    return m_helpSectionItems;
}

// Called at construction and at each change of language. Old items leave the menu at once but are
// deleted only from the event loop, so one whose handler is still running is not destroyed under
// it.
void OrsanMenuBar::rebuildHelpSections() {
    QMenu* help = m_helpMenu;
    for (QAction* old : m_helpSectionItems) {
        help->removeAction(old);
        old->deleteLater();
    }
    m_helpSectionItems.clear();
    // Read through the help library, which keeps each language's list once it has loaded.
    const AppLanguage chosen = language();
    for (const HelpSection& section :
         m_services.helpWindows.library().sections(appLanguageText(chosen))) {
        auto* item = new QAction(section.title, help);
        item->setData(section.id);
        const Services* s = &m_services;
        // A copy for the handler, which runs long after the loop's section is gone.
        const QString id = section.id;
        connect(item, &QAction::triggered, this,
                [this, s, id] { s->helpWindows.show(id, language()); });
        // Each item goes directly before the end separator and so after those already inserted:
        // sections 1, 2, 3 stay in that order.
        help->insertAction(m_helpSectionsEnd, item);
        m_helpSectionItems.push_back(item);
    }
}

// Empties the whole submenu, closing entries included, so everything below has to be added each
// time. With two projects it holds two rows, a separator and "Clear Recent"; with none, a disabled
// line takes the rows' place and "Clear Recent" is disabled.
void OrsanMenuBar::rebuildRecent() {
    // The item being chosen may be what rebuilds the list: old items go once its handler is
    // done.
    for (QAction* old : m_recentMenu->actions()) {
        m_recentMenu->removeAction(old);
        old->deleteLater();
    }
    const bool russian = language() == AppLanguage::russian;
    const QStringList& paths = m_services.projectDocument.recentProjects().urls;
    for (const QString& path : paths) {
        auto* item = new QWidgetAction(m_recentMenu);
        item->setText(QFileInfo(path).completeBaseName());
        // The action takes ownership of the row, so deleting the action deletes the row too. The
        // deferred deletion above therefore also protects a row that is still in its
        // mouseReleaseEvent.
        item->setDefaultWidget(new RecentProjectRow(path, item, m_recentMenu));
        const Services* s = &m_services;
        connect(item, &QAction::triggered, this,
                [this, s, path] { s->projectDocument.openRecentProject(path, language()); });
        m_recentMenu->addAction(item);
    }
    if (paths.isEmpty()) {
        m_recentMenu
            ->addAction(russian ? QStringLiteral("Нет недавних проектов")
                                : QStringLiteral("No Recent Projects"))
            ->setEnabled(false);
    }
    m_recentMenu->addSeparator();
    QAction* clear = m_recentMenu->addAction(russian ? QStringLiteral("Очистить недавние")
                                                     : QStringLiteral("Clear Recent"));
    clear->setEnabled(!paths.isEmpty());
    connect(clear, &QAction::triggered, this,
            [this] { m_services.projectDocument.clearRecentProjects(); });
}
