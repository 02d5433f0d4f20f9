// The application as the orsan program builds it (its own model, main window, menus, dialogs and
// panels) on the display it is given, walked through as a new user would: a movie becomes a
// slot, the slot list opens and a slot is renamed through its dialog, every settings tab is
// opened in English and Russian, then the import planner, help and about. The screen and each
// window are photographed into the folder given as the first argument; the movies follow it.
//
// What only a real desktop shows is checked here, while it is on screen, and every failed check
// is printed as a line "FAIL: …"; the exit code is the number of failed checks.
#include "Model/AppModel.h"
#include "Model/PortalMotionPreference.h"
#include "Platform/UserDefaults.h"
#include "UI/About/AboutWindowController.h"
#include "UI/ImportPlanner/ImportPlannerWindowController.h"
#include "UI/Kit/OrsanWindowPhotographer.h"
#include "UI/Kit/PlainIconButton.h"
#include "UI/MainWindow/ContentView.h"
#include "UI/MainWindow/ControlBar.h"
#include "UI/MainWindow/OrsanMenuBar.h"
#include "UI/MainWindow/QtPanelsAndAlerts.h"
#include "UI/OrsanApp.h"
#include "UI/Settings/SettingsTabBar.h"
#include "UI/Settings/SettingsTabView.h"
#include "UI/Settings/SettingsWindowController.h"
#include "UI/Settings/SettingsWindowView.h"
#include "UI/SlotList/VideoTimelineListView.h"
#include "support/TourApp.h"
#include "support/TourChecks.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <functional>

using namespace TourChecks;

namespace {

// The whole screen as a person sees it, and the one window as it draws itself.
void photograph(const QString& name, QWidget* window = nullptr) {
    settle();
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        screen->grabWindow(0).save(
            QDir(shotFolder).filePath(QStringLiteral("screen-") + name + QStringLiteral(".png")));
    }
    if (window != nullptr) {
        window->grab().save(QDir(shotFolder).filePath(name + QStringLiteral(".png")));
    }
}

void tourSettings(OrsanApp& orsan, UserDefaults& defaults, AppLanguage language) {
    const QString code = appLanguageText(language);
    (void)defaults.set(QStringLiteral("AppLanguage"), code);
    orsan.settingsWindow().show(language);
    QWidget* window = orsan.settingsWindow().window();
    check(window != nullptr && QTest::qWaitForWindowExposed(window),
          QStringLiteral("settings window shown (") + code + u')');
    if (window == nullptr) {
        return;
    }
    auto* view = window->findChild<SettingsWindowView*>();
    for (const SettingsTab tab : SettingsTabView::availableTabs()) {
        QPushButton* button = view->tabBar()->button(tab);
        QTest::mouseClick(button, Qt::LeftButton);
        const QString name =
            QStringLiteral("settings-") + code + u'-' + SettingsTabs::texts.text(tab);
        photograph(name, window);
        // Every title whole, inside the window.
        for (const SettingsTab other : SettingsTabView::availableTabs()) {
            const QPushButton* shown = view->tabBar()->button(other);
            const QFontMetrics metrics(shown->font());
            int textWidth = 0;
            for (const QString& line : shown->text().split(u'\n')) {
                textWidth = std::max(textWidth, metrics.horizontalAdvance(line));
            }
            const QRect inWindow(shown->mapTo(window, QPoint(0, 0)), shown->size());
            check(textWidth <= shown->width() && window->rect().contains(inWindow),
                  name + QStringLiteral(": tab title \"") + shown->text() +
                      QStringLiteral("\" whole"));
        }
    }
    window->close();
}

} // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    OrsanApp::nameApplication();
    const QStringList arguments = QApplication::arguments();
    if (arguments.size() < 5) {
        std::fprintf(stderr, "usage: orsan_desktop_tour SHOTS MOVIE MOVIE MOVIE\n");
        return 100;
    }
    shotFolder = arguments[1];
    QDir().mkpath(shotFolder);
    const QString firstMovie = arguments[2];
    const QStringList laterMovies = arguments.mid(3);

    TourApp tour;
    UserDefaults& defaults = tour.defaults;
    OrsanApp& orsan = tour.orsan;
    AppModel& model = tour.model();
    check(!model.mainWindow().errorMessage().has_value(), QStringLiteral("no error at start-up"));

    // A movie dropped on an empty timeline becomes its first slot.
    tour.openFirstMovie(firstMovie);
    photograph(QStringLiteral("main"), &orsan.mainWindow());

    // The slot list, and a rename through its dialog while it stays up.
    ControlBar& bar = orsan.content().controlBar();
    bar.popoverButton(ControlBar::Popover::slotList).click();
    QWidget* list = bar.popover(ControlBar::Popover::slotList);
    check(list != nullptr && QTest::qWaitForWindowExposed(list), QStringLiteral("slot list shown"));
    if (list != nullptr) {
        photograph(QStringLiteral("slot-list"), list);
        auto* view = list->findChild<VideoTimelineListView*>();
        const QUuid slotID = model.timelineEditor().timeline().items.front().id;
        bool dialogSeen = false;
        QTimer answer;
        answer.setInterval(100);
        QObject::connect(&answer, &QTimer::timeout, [&] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (dialog == nullptr || dialogSeen || !dialog->isVisible() ||
                dialog->windowTitle() != QStringLiteral("Rename Slot")) {
                return;
            }
            dialogSeen = true;
            answer.stop();
            photograph(QStringLiteral("slot-list-rename"), dialog);
            check(bar.isShowingPopover(ControlBar::Popover::slotList) && list->isVisible(),
                  QStringLiteral("slot list stays up while its rename dialog runs"));
            auto* field = dialog->findChild<QLineEdit*>();
            if (field != nullptr) {
                field->selectAll();
                QTest::keyClicks(field, QStringLiteral("Opening titles"));
                QTest::keyClick(field, Qt::Key_Return);
            } else {
                dialog->reject();
            }
        });
        answer.start();
        if (view != nullptr) {
            view->renameSlot(slotID);
        }
        answer.stop();
        check(dialogSeen, QStringLiteral("rename dialog shown"));
        check(model.timelineEditor().timeline().items.front().name ==
                  QStringLiteral("Opening titles"),
              QStringLiteral("slot renamed through its dialog"));
        settle();
        check(bar.isShowingPopover(ControlBar::Popover::slotList) && list->isVisible(),
              QStringLiteral("slot list still up after its dialog"));
        photograph(QStringLiteral("slot-list-renamed"), list);
        QTest::keyClick(list, Qt::Key_Escape);
        check(waitUntil([&] { return !bar.isShowingPopover(ControlBar::Popover::slotList); }),
              QStringLiteral("Escape closes the slot list"));
    }

    tourSettings(orsan, defaults, AppLanguage::english);
    tourSettings(orsan, defaults, AppLanguage::russian);
    (void)defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("en"));

    // More movies on a timeline that has slots go to the import planner.
    model.movieIntake().openVideos(laterMovies, AppLanguage::english);
    check(waitUntil([&] {
              QWidget* planner = orsan.importPlannerWindow().window();
              return planner != nullptr && planner->isVisible();
          }),
          QStringLiteral("import planner shown"));
    if (QWidget* planner = orsan.importPlannerWindow().window()) {
        QTest::qWait(1500);
        photograph(QStringLiteral("planner"), planner);
        planner->close();
    }

    model.helpWindows().show(std::nullopt, AppLanguage::english);
    settle();
    QWidget* help = nullptr;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window->isVisible() && window->windowTitle().contains(QStringLiteral("Help"))) {
            help = window;
        }
    }
    check(help != nullptr, QStringLiteral("help window shown"));
    photograph(QStringLiteral("help"), help);

    orsan.aboutWindow().show();
    QWidget* about = orsan.aboutWindow().window();
    check(about != nullptr && QTest::qWaitForWindowExposed(about),
          QStringLiteral("about window shown"));
    photograph(QStringLiteral("about"), about);

    const int photographed = OrsanWindowPhotographer::shared().photographAllWindows();
    check(photographed >= 3, QStringLiteral("the photographer wrote every visible window"));

    std::printf("tour done failures=%d\n", failures);
    return failures;
}
