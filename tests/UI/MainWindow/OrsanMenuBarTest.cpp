/*
 * Checks the menu bar against a live model: its titles, shortcuts, enabled states and the effect
 * of each command tried. Menus and items are looked up by their English titles whatever language
 * is shown. Commands go either to the model or to callbacks that record the call, so no real
 * window, browser or quit is involved. Language and timeline changes are made after the menus are
 * built, and the menus must follow without being rebuilt by the test. What has to survive a
 * restart is checked by dropping the model and making another from the same harness.
 */
#include "UI/MainWindow/OrsanMenuBar.h"

#include "Help/HelpCatalog.h"
#include "Model/AppIdentity.h"
#include "Model/AppModelTestSupport.h"
#include "Timeline/TimelineTestSupport.h"

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QWidgetAction>
#include <gtest/gtest.h>

using namespace AppModelTestSupport;

namespace {

// The window is declared before the menus because members are initialised in that order and the
// menu bar is built on the window. The callbacks capture this, so an instance must stay where it
// was made. They also write to members that are initialised after the menus, so they may run only
// once construction is over.
struct MenuWindow {
    explicit MenuWindow(AppModel& model)
        : menus(new OrsanMenuBar(
              {model.timelineEditor(), model.projectDocument(), model.movieIntake(),
               model.mainWindow(), model.settings(), model.helpWindows()},
              window,
              {[this] { ++aboutShown; },
               [this](AppLanguage language) { settingsShown.push_back(language); },
               [this] { ++quitRequests; }},
              [this](const QUrl& url) { opened << url; })) {}
    QMainWindow window;
    OrsanMenuBar* menus;
    int aboutShown = 0;
    int quitRequests = 0;
    std::vector<AppLanguage> settingsShown;
    // Addresses are collected here in the order they were requested, in place of being opened.
    QList<QUrl> opened;
};

// Separators become dashes, so one comparison covers the wording, the order and the grouping of a
// menu.
QStringList titles(const QMenu* menu) {
    QStringList texts;
    for (const QAction* action : menu->actions()) {
        texts << (action->isSeparator() ? QStringLiteral("—") : action->text());
    }
    return texts;
}

// Two slots: the first with versions A (active) and B (its compare version), the second with a
// version not inspected yet.
VideoTimeline comparedTimeline() {
    using namespace TimelineTestSupport;
    PictureSlot first = slot("01:00:00:00", {inspected("A", FrameRate::fps25(), 10),
                                             inspected("B", FrameRate::fps25(), 10)});
    // The ID is read from the finished slot, so it names the B that the slot really holds. Without
    // a compare version there would be nothing to switch between.
    first.compareVersionID = first.versions[1].id;
    return timeline({first, slot("02:00:00:00", {version("C")})});
}

// Help files in the harness's folder: two sections in each language, one of them only in
// English.
QString writeHelp(Harness& h) {
    // The returned folder takes effect through h.helpRoot, which the tests set before they make
    // the model.
    const QString root = h.dir.filePath(QStringLiteral("Help"));
    // The file name without its extension serves as the section ID and the heading as the menu
    // title. Both languages have a-start, while b-slots and c-ru exist in one language each, so a
    // section from the wrong language is easy to tell.
    const std::vector<std::pair<const char*, const char*>> files{
        {"en/a-start.md", "# Getting started\n"},
        {"en/b-slots.md", "# Slots\n"},
        {"ru/a-start.md", "# Начало работы\n"},
        {"ru/c-ru.md", "# Только по-русски\n"},
    };
    for (const auto& [name, content] : files) {
        const QString path = root + QLatin1Char('/') + QString::fromUtf8(name);
        // Opening a file for writing does not create missing folders, so the language folder has
        // to be made first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        // EXPECT is used because gtest's fatal assertions do not compile in a function that
        // returns a value.
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    return root;
}

} // namespace

// The menu bar is built once, and after that only the stored setting changes. Every later title
// must come from the menus reacting to that change.
TEST(OrsanMenuBarTest, TitlesAndShortcutsInBothLanguagesFollowTheStoredLanguageLive) {
    Harness h;
    h.helpRoot = writeHelp(h);
    AppModel& model = h.make();
    MenuWindow w(model);
    const QStringList englishFile{"New Project",
                                  "—",
                                  "Open Video…",
                                  "Add Version…",
                                  "Open Project…",
                                  "Open Recent",
                                  "—",
                                  "Save",
                                  "Save As…",
                                  "—",
                                  "Locate Media Folder…",
                                  "—",
                                  "Settings…",
                                  "—",
                                  "Quit"};
    const QStringList russianFile{"Новый проект",
                                  "—",
                                  "Открыть видео…",
                                  "Добавить версию…",
                                  "Открыть проект…",
                                  "Открыть недавние",
                                  "—",
                                  "Сохранить",
                                  "Сохранить как…",
                                  "—",
                                  "Указать папку с медиа…",
                                  "—",
                                  "Настройки…",
                                  "—",
                                  "Выйти"};
    // Only "ru" is Russian; every other text, an unknown one too, is English.
    for (const char* stored : {"en", "", "de"}) {
        SCOPED_TRACE(stored);
        ASSERT_TRUE(h.defaults.set("AppLanguage", stored));
        EXPECT_EQ(titles(w.menus->menu("File")), englishFile);
        EXPECT_EQ(w.menus->language(), AppLanguage::english);
    }
    ASSERT_TRUE(h.defaults.set("AppLanguage", "ru"));
    // The lookup key stays "File" although the menu now reads "Файл". The same holds for the items
    // below, which are found by English titles while Russian is shown.
    EXPECT_EQ(titles(w.menus->menu("File")), russianFile);
    EXPECT_EQ(
        titles(w.menus->menu("View")),
        (QStringList{"Фактический размер", "Половинный размер", "Четверть размера", "—",
                     "Переключить A↔B", "—", "Поверх остальных окон", "Полноэкранный режим"}));
    EXPECT_EQ(titles(w.menus->menu("Diagnostics")),
              (QStringList{"Включить диагностический лог", "Показать лог"}));
    // The settings command opens the settings window in the menus' language.
    w.menus->action("Settings…")->trigger();
    EXPECT_EQ(w.settingsShown, std::vector<AppLanguage>{AppLanguage::russian});
    EXPECT_EQ(w.menus->action("Settings…")->shortcut(), QKeySequence(Qt::CTRL | Qt::Key_Comma));
    w.menus->action("Quit")->trigger();
    EXPECT_EQ(w.quitRequests, 1);
    // The two sections between the first separators come from the Russian folder, so "Slots",
    // which has no Russian file, must be absent.
    EXPECT_EQ(titles(w.menus->menu("Help")),
              (QStringList{"Справка Orsan", "—", "Начало работы", "Только по-русски", "—",
                           "Диагностический лог…", "—", "Сайт…", "Поддержка…", "—",
                           "О программе Orsan"}));
    QStringList menuTitles;
    for (const QAction* top : w.window.menuBar()->actions()) {
        menuTitles << top->text();
    }
    EXPECT_EQ(menuTitles, (QStringList{"Файл", "Вид", "Диагностика", "Справка"}));

    // An empty key sequence is a check too: that item must have no shortcut. Since Russian is
    // still the current language, the table also shows that changing it leaves the keys alone.
    const std::vector<std::pair<const char*, QKeySequence>> shortcuts{
        {"New Project", QKeySequence("Ctrl+N")},
        {"Open Video…", QKeySequence("Ctrl+O")},
        {"Open Project…", QKeySequence("Ctrl+Shift+O")},
        {"Save", QKeySequence("Ctrl+S")},
        {"Save As…", QKeySequence("Ctrl+Shift+S")},
        {"Actual Size", QKeySequence("Ctrl+1")},
        {"Half Size", QKeySequence("Ctrl+2")},
        {"Quarter Size", QKeySequence("Ctrl+3")},
        {"Switch A↔B", QKeySequence("Ctrl+Alt+A")},
        {"Full Screen", QKeySequence("F11")},
        {"Add Version…", QKeySequence()},
        {"Locate Media Folder…", QKeySequence()},
        {"Orsan Help", QKeySequence("Ctrl+?")},
        {"Quit", QKeySequence("Ctrl+Q")},
    };
    for (const auto& [title, keys] : shortcuts) {
        EXPECT_EQ(w.menus->action(QString::fromUtf8(title))->shortcut(), keys) << title;
    }
}

// The help's list of shortcuts names every key of the menus, in both languages.
TEST(OrsanMenuBarTest, TheHelpListsEveryShortcutOfTheMenus) {
    Harness h;
    AppModel& model = h.make();
    MenuWindow w(model);
    const std::optional<QString> root = HelpCatalog::locateRoot();
    ASSERT_TRUE(root.has_value());
    QStringList keys;
    // The search covers all actions below the window, including those in submenus, so a new
    // shortcut is picked up with no change here. Portable text gives the same spelling on every
    // platform, which is what the pages are compared with.
    for (const QAction* action : w.window.findChildren<QAction*>()) {
        if (!action->shortcut().isEmpty()) {
            keys << action->shortcut().toString(QKeySequence::PortableText);
        }
    }
    // Guards the loops below, which would pass without checking anything if no shortcut had been
    // collected.
    EXPECT_TRUE(keys.contains(QStringLiteral("Ctrl+Q")));
    EXPECT_TRUE(keys.contains(QStringLiteral("Ctrl+,")));
    for (const char* language : {"en", "ru"}) {
        QFile file(*root + u'/' + QLatin1String(language) + QStringLiteral("/11-shortcuts.md"));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << language;
        const QString text = QString::fromUtf8(file.readAll());
        for (const QString& key : keys) {
            // The bold marks make the match exact. Without them "Ctrl+S" would be found inside
            // "Ctrl+Shift+S", and a missing entry would go unnoticed.
            EXPECT_TRUE(text.contains(QStringLiteral("**") + key + QStringLiteral("**")))
                << language << ": " << key.toStdString();
        }
    }
}

TEST(OrsanMenuBarTest, ItemsAreEnabledByWhatTheModelHolds) {
    Harness h;
    AppModel& model = h.make();
    MenuWindow w(model);
    const auto enabled = [&](const char* title) {
        return w.menus->action(QString::fromUtf8(title))->isEnabled();
    };
    // With no timeline published there is no picture to size, no slot to add a version to and no
    // media to locate.
    for (const char* item : {"Actual Size", "Half Size", "Quarter Size", "Add Version…",
                             "Switch A↔B", "Locate Media Folder…"}) {
        EXPECT_FALSE(enabled(item)) << item;
    }
    EXPECT_TRUE(enabled("New Project"));

    publishTimeline(model, comparedTimeline());
    for (const char* item : {"Actual Size", "Add Version…", "Switch A↔B", "Locate Media Folder…"}) {
        EXPECT_TRUE(enabled(item)) << item;
    }
    // The compare belongs to the first slot: with the second one under the playhead there is
    // nothing to switch, and that slot has no picture yet.
    model.timelineEditor().noteActiveSlotChanged(model.timelineEditor().timeline().items[1].id);
    EXPECT_FALSE(enabled("Switch A↔B"));
    EXPECT_FALSE(enabled("Half Size"));

    h.clearLog();
    // The first slot must be active again before the trigger, because Qt ignores a trigger on a
    // disabled action. The log was cleared just before, so the single line counted below comes
    // from this menu command.
    model.timelineEditor().noteActiveSlotChanged(model.timelineEditor().timeline().items[0].id);
    w.menus->action("Switch A↔B")->trigger();
    EXPECT_EQ(h.logLinesStartingWith("slot compare switched").size(), 1);
    EXPECT_TRUE(h.logLinesStartingWith("slot compare switched").front().contains("origin=menu"));
}

TEST(OrsanMenuBarTest, SaveAsksWhereOnlyUntilTheProjectHasAFile) {
    Harness h;
    AppModel& model = h.make();
    MenuWindow w(model);
    publishTimeline(model, comparedTimeline());
    const QString path = h.dir.filePath("Menu.orsan");

    // Cancelled: nothing is written, and the next Save asks again.
    h.panels.saveAnswers = {std::nullopt, path};
    w.menus->action("Save")->trigger();
    EXPECT_EQ(h.panels.projectFilePanels.size(), 1U);
    EXPECT_FALSE(QFile::exists(path));
    w.menus->action("Save")->trigger();
    EXPECT_EQ(h.panels.projectFilePanels.size(), 2U);
    ASSERT_TRUE(QFile::exists(path));

    // With its file, the project is written there without a question.
    h.clearLog();
    w.menus->action("Save")->trigger();
    EXPECT_EQ(h.panels.projectFilePanels.size(), 2U);
    EXPECT_EQ(h.logLinesStartingWith("project saved").size(), 1);
}

// The stored list names one file that exists and one that was never created. It is written before
// the model is made, as if left by an earlier run.
TEST(OrsanMenuBarTest, TheRecentListShowsEachProjectOrSaysThereIsNoneAndClearsForGood) {
    Harness h;
    const QString kept = h.dir.filePath("Kept.orsan");
    QFile file(kept);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    const QString gone = h.dir.filePath("Gone.orsan");
    ASSERT_TRUE(h.defaults.set("RecentProjects", UserDefaults::Array{kept, gone}));
    AppModel& model = h.make();
    MenuWindow w(model);

    QMenu* recent = w.menus->recentMenu();
    // Emitting the signal stands for the user opening the submenu, without a popup on screen. Four
    // entries are expected: two projects, a separator and the clear command.
    emit recent->aboutToShow();
    const QList<QAction*> items = recent->actions();
    ASSERT_EQ(items.size(), 4);
    // Works only for the project rows, which are widget actions. The separator and the clear
    // command are read as plain actions.
    const auto row = [&](int index) {
        return qobject_cast<QWidgetAction*>(items[index])->defaultWidget();
    };
    EXPECT_EQ(items[0]->text(), "Kept");
    EXPECT_TRUE(row(0)->property("fileExists").toBool());
    EXPECT_EQ(items[1]->text(), "Gone");
    // A file that is gone stays listed and chosen, only dimmed.
    EXPECT_FALSE(row(1)->property("fileExists").toBool());
    EXPECT_TRUE(items[1]->isEnabled());
    EXPECT_TRUE(items[2]->isSeparator());
    EXPECT_EQ(items[3]->text(), "Clear Recent");
    EXPECT_TRUE(items[3]->isEnabled());

    items[3]->trigger();
    // Lets queued events run before the menu is read again. The actions are then fetched anew,
    // since the pointers in items belong to the list as it was before clearing.
    QCoreApplication::processEvents();
    EXPECT_EQ(titles(recent), (QStringList{"No Recent Projects", "—", "Clear Recent"}));
    EXPECT_FALSE(recent->actions()[0]->isEnabled());
    EXPECT_FALSE(recent->actions()[2]->isEnabled());
    // A second model over the same stored defaults must also find the list empty, so clearing has
    // to reach the store and not just the menu.
    h.model.reset();
    EXPECT_TRUE(h.make().projectDocument().recentProjects().urls.isEmpty());
}

TEST(OrsanMenuBarTest, TheTwoSwitchesAndTheWindowItemsReachTheModel) {
    Harness h;
    (void)h.standard.set("DebugLoggingEnabled", false);
    AppModel& model = h.make();
    MenuWindow w(model);
    // Logging was stored as off, so one trigger turns it on. The log must then hold exactly one
    // line, the announcement itself.
    w.menus->action("Enable Debug Logging")->trigger();
    EXPECT_TRUE(model.settings().debugLoggingEnabled());
    EXPECT_TRUE(w.menus->action("Enable Debug Logging")->isChecked());
    EXPECT_EQ(h.logLines(), QStringList{"Diagnostics enabled"});

    w.menus->action("Always on Top")->trigger();
    EXPECT_TRUE(model.mainWindow().alwaysOnTop());
    // The old model is dropped before make() builds the next one, which can know about the switch
    // only from what was stored.
    h.model.reset();
    EXPECT_TRUE(h.make().mainWindow().alwaysOnTop());

    // This menu bar never saw the trigger, so its tick must be taken from the model when it is
    // built.
    MenuWindow again(*h.model);
    EXPECT_TRUE(again.menus->action("Always on Top")->isChecked());
    again.menus->action("About Orsan")->trigger();
    again.menus->action("Website…")->trigger();
    again.menus->action("Support…")->trigger();
    EXPECT_EQ(again.aboutShown, 1);
    EXPECT_EQ(again.opened, (QList<QUrl>{AppIdentity::website(), AppIdentity::supportURL()}));
}

TEST(OrsanMenuBarTest, TimeDisplaysFromTheDawChangeNoTitleAndNoState) {
    Harness h;
    AppModel& model = h.make();
    publishTimeline(model, comparedTimeline());
    MenuWindow w(model);
    // Building the menus may already count as updates, so the counts are noted here and compared
    // later instead of being expected to be zero. The local name hides the titles() helper for the
    // rest of this test.
    const int titles = w.menus->titleUpdates();
    const int states = w.menus->stateUpdates();
    // Ten seconds of a roll at 25 frames per second.
    for (int frame = 0; frame < 250; ++frame) {
        const QString text = QStringLiteral("01:00:%1:%2")
                                 .arg(frame / 25, 2, 10, QLatin1Char('0'))
                                 .arg(frame % 25, 2, 10, QLatin1Char('0'));
        // At 25 frames per second a frame lasts 1000 / 25 = 40 ms, so the time passed in keeps
        // step with the text. The last frame, 249, gives 249 / 25 = 9 seconds and 249 % 25 = 24
        // frames.
        h.accept(timeDisplay(text.toLatin1().constData()), 1000 * s + frame * 40 * ms);
    }
    // Proves that the displays reached the model. Without this, unchanged counts could simply mean
    // that nothing had arrived.
    EXPECT_EQ(model.dawInput().timecode(), "01:00:09:24");
    EXPECT_EQ(w.menus->titleUpdates(), titles);
    EXPECT_EQ(w.menus->stateUpdates(), states);
}

// The section items open the help at their section in the menu's language; the first item opens
// it at the first section.
TEST(OrsanMenuBarTest, HelpItemsListTheSectionsOfTheLanguageAndOpenTheirSection) {
    Harness h;
    h.helpRoot = writeHelp(h);
    AppModel& model = h.make();
    MenuWindow w(model);
    ASSERT_TRUE(h.defaults.set("AppLanguage", "en"));
    const auto items = w.menus->helpSectionItems();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0]->text(), QStringLiteral("Getting started"));
    // The second section is opened first, so that the general help item below has to move the
    // selection back to a-start and not merely leave it there.
    items[1]->trigger();
    EXPECT_EQ(model.helpWindows().selection().sectionID(), QStringLiteral("b-slots"));
    w.menus->action("Orsan Help")->trigger();
    EXPECT_EQ(model.helpWindows().selection().sectionID(), QStringLiteral("a-start"));

    ASSERT_TRUE(h.defaults.set("AppLanguage", "ru"));
    // The items are fetched again because the earlier ones stand for the English sections. The ID
    // c-ru exists only in the Russian folder, so it confirms the language as well as the position.
    ASSERT_EQ(w.menus->helpSectionItems().size(), 2u);
    w.menus->helpSectionItems()[1]->trigger();
    EXPECT_EQ(model.helpWindows().selection().sectionID(), QStringLiteral("c-ru"));
}

TEST(OrsanMenuBarTest, WithoutHelpSectionsTheHelpMenuKeepsItsOtherItems) {
    Harness h;
    // This folder is never created, so the catalog has no sections to offer in any language.
    h.helpRoot = h.dir.filePath(QStringLiteral("NoHelp"));
    AppModel& model = h.make();
    MenuWindow w(model);
    ASSERT_TRUE(h.defaults.set("AppLanguage", "en"));
    // Two dashes in a row mark the place where the sections would be. Both separators stay in the
    // action list, and only the entries between them are gone.
    EXPECT_EQ(titles(w.menus->menu("Help")),
              (QStringList{"Orsan Help", "—", "—", "Diagnostics Log…", "—", "Website…", "Support…",
                           "—", "About Orsan"}));
}
