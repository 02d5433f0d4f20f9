/*
 * Checks that the photographer writes a PNG of each visible window into the folder named by an
 * environment variable, and returns how many it wrote. Registering a window gives it a place, the
 * place and title make the file name, and the tests read the folder back to compare names and
 * pixels. Each test has its own photographer, so places start at 0 again, and the variable is set
 * only for a scope.
 */
#include "UI/Kit/OrsanWindowPhotographer.h"

#include "support/ScopedEnvironmentVariable.h"

#include <QDialog>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QMenu>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <memory>

namespace {

// The solid fill lets a single pixel tell which window a picture shows, and the fixed size can be
// compared with the picture's. The caller owns the window; with visible false it exists but is
// never shown.
std::unique_ptr<QWidget> windowTitled(const QString& title, QColor colour, bool visible = true) {
    auto window = std::make_unique<QWidget>();
    window->setWindowTitle(title);
    window->resize(160, 90);
    window->setAutoFillBackground(true);
    QPalette palette = window->palette();
    palette.setColor(QPalette::Window, colour);
    window->setPalette(palette);
    if (visible) {
        window->show();
    }
    return window;
}

// Sorted by name, which for two-digit places is the order of the places, so the result can be
// compared with a plain list.
QStringList filesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files, QDir::Name);
}

// The registry as the application fills it: the main window, a hidden help window, then a
// visible settings window at place 2 and two more; each visible one is written under its place
// and title, and the picture is the window's.
TEST(OrsanWindowPhotographer, WritesEveryVisibleWindowUnderItsPlaceAndTitle) {
    QTemporaryDir root;
    // This folder does not exist yet, nor does its parent, and its name holds a space; the
    // photographer has to make both levels.
    const QString folder = root.filePath(QStringLiteral("shots/run 1"));
    ScopedEnvironmentVariable variable(OrsanWindowPhotographer::shotFolderVariable,
                                       folder.toUtf8());
    OrsanWindowPhotographer photographer;
    auto main = windowTitled(QStringLiteral("Orsan"), Qt::red);
    auto help = windowTitled(QStringLiteral("Help"), Qt::blue, /*visible=*/false);
    auto settings = windowTitled(QStringLiteral("Settings"), Qt::green);
    auto compare = windowTitled(QStringLiteral("A/B: Cut 3"), Qt::yellow);
    auto about = windowTitled(QString(), Qt::magenta);
    // Places follow the order of registration, from 0 to 4. The hidden help window takes place 1
    // like any other.
    for (QWidget* window : {main.get(), help.get(), settings.get(), compare.get(), about.get()}) {
        photographer.registerWindow(window);
    }

    // Five windows are registered and one is hidden, which leaves four pictures.
    EXPECT_EQ(photographer.photographAllWindows(), 4);

    // The gap at 01 belongs to the hidden window. Each character that is neither letter nor digit
    // becomes one hyphen, so the colon and the space in "A/B: Cut 3" give two; an empty title
    // becomes "untitled".
    EXPECT_EQ(filesIn(folder), (QStringList{
                                   QStringLiteral("window-00-Orsan.png"),
                                   QStringLiteral("window-02-Settings.png"),
                                   QStringLiteral("window-03-A-B--Cut-3.png"),
                                   QStringLiteral("window-04-untitled.png"),
                               }));
    const QImage picture(QDir(folder).filePath(QStringLiteral("window-02-Settings.png")));
    ASSERT_FALSE(picture.isNull());
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), QSize(160, 90));
    // The middle pixel is green only if the settings window was drawn, since every other window
    // here has another colour.
    EXPECT_EQ(picture.pixelColor(picture.width() / 2, picture.height() / 2), QColor(Qt::green));

    // Shown later, the help window is written under the place it had all along, and an older
    // picture of a window is replaced.
    help->show();
    // A palette made from one colour uses it for the window background too, so the fill turns from
    // green to cyan. Title and place stay the same, and so does the file name, which makes the
    // second run overwrite the first picture.
    settings->setPalette(QPalette(Qt::cyan));
    EXPECT_EQ(photographer.photographAllWindows(), 5);
    EXPECT_TRUE(filesIn(folder).contains(QStringLiteral("window-01-Help.png")));
    const QImage replaced(QDir(folder).filePath(QStringLiteral("window-02-Settings.png")));
    EXPECT_EQ(replaced.pixelColor(replaced.width() / 2, replaced.height() / 2), QColor(Qt::cyan));
}

// Alerts, panels and dialogs are windows of the application too, though nobody registered
// them; menus are not.
TEST(OrsanWindowPhotographer, WindowsNobodyRegisteredFollowTheRegistrysPlaces) {
    QTemporaryDir root;
    ScopedEnvironmentVariable variable(OrsanWindowPhotographer::shotFolderVariable,
                                       root.path().toUtf8());
    OrsanWindowPhotographer photographer;
    auto main = windowTitled(QStringLiteral("Orsan"), Qt::red);
    photographer.registerWindow(main.get());
    QMessageBox alert(QMessageBox::Warning, QStringLiteral("Clear Timeline"),
                      QStringLiteral("Remove every slot from the timeline?"));
    // show() returns at once, where exec() would hold the test until somebody answered the alert.
    alert.show();
    // Never shown, so it must not be counted although it is a dialog of the application.
    QDialog hidden;
    hidden.setWindowTitle(QStringLiteral("Hidden"));
    QMenu menu;
    menu.addAction(QStringLiteral("Item"));
    menu.popup(QPoint(10, 10));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&alert));

    // The main window and the alert count; the hidden dialog and the open menu do not. The
    // registry holds only place 0, so the alert is written under 1.
    EXPECT_EQ(photographer.photographAllWindows(), 2);
    EXPECT_EQ(filesIn(root.path()), (QStringList{QStringLiteral("window-00-Orsan.png"),
                                                 QStringLiteral("window-01-Clear-Timeline.png")}));
    menu.close();
}

TEST(OrsanWindowPhotographer, WithoutAFolderNothingIsWritten) {
    QTemporaryDir root;
    const QDir workingFolder = QDir::current();
    // The working folder is moved to an empty one, so a picture written to a relative path by
    // mistake would be found there by the check at the end.
    ASSERT_TRUE(QDir::setCurrent(root.path()));
    OrsanWindowPhotographer photographer;
    auto window = windowTitled(QStringLiteral("Orsan"), Qt::red);
    photographer.registerWindow(window.get());

    // Covers both no value and an empty value.
    for (const std::optional<QByteArray>& value :
         {std::optional<QByteArray>(), std::optional<QByteArray>(QByteArray())}) {
        ScopedEnvironmentVariable variable(OrsanWindowPhotographer::shotFolderVariable, value);
        EXPECT_EQ(photographer.photographAllWindows(), 0);
    }
    EXPECT_TRUE(QDir(root.path()).isEmpty());
    // Leaves the temporary folder before it is removed at the end of the test, and gives later
    // tests their working folder back.
    QDir::setCurrent(workingFolder.path());
}

// A folder that cannot be made (its parent is a file) lets every write fail: nothing counts.
TEST(OrsanWindowPhotographer, AFolderThatCannotBeMadeCountsNothing) {
    QTemporaryDir root;
    QFile blocker(root.filePath(QStringLiteral("file")));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    ScopedEnvironmentVariable variable(OrsanWindowPhotographer::shotFolderVariable,
                                       root.filePath(QStringLiteral("file/shots")).toUtf8());
    OrsanWindowPhotographer photographer;
    auto window = windowTitled(QStringLiteral("Orsan"), Qt::red);
    photographer.registerWindow(window.get());

    // The window is visible, so the zero comes from the failed write and not from a lack of
    // windows.
    EXPECT_EQ(photographer.photographAllWindows(), 0);
}

// Places are stable: registering again keeps the place, a destroyed window frees its own for
// the next window made, and the windows after it keep theirs.
TEST(OrsanWindowPhotographer, PlacesStayWithTheirWindows) {
    // Only places are tested here, so no folder is set and nothing is photographed.
    OrsanWindowPhotographer photographer;
    auto main = windowTitled(QStringLiteral("Orsan"), Qt::red);
    auto about = windowTitled(QString(), Qt::red);
    auto settings = windowTitled(QStringLiteral("Settings"), Qt::red);
    EXPECT_EQ(photographer.registerWindow(main.get()), 0);
    EXPECT_EQ(photographer.registerWindow(about.get()), 1);
    EXPECT_EQ(photographer.registerWindow(settings.get()), 2);
    EXPECT_EQ(photographer.registerWindow(about.get()), 1);

    // Destroying the window is enough to free place 1; no call to unregisterWindow() is needed.
    about.reset();
    EXPECT_EQ(photographer.indexOf(settings.get()), 2);
    auto newAbout = windowTitled(QString(), Qt::red);
    // The lowest free place is taken, 1 and not 3. With 0 to 2 in use again, the next window gets
    // 3.
    EXPECT_EQ(photographer.registerWindow(newAbout.get()), 1);
    auto help = windowTitled(QStringLiteral("Help"), Qt::red);
    EXPECT_EQ(photographer.registerWindow(help.get()), 3);

    // Unregistered, a window that still exists gives its place up too.
    photographer.unregisterWindow(settings.get());
    // -1 means that a window has no place; a null pointer gets the same answer below.
    EXPECT_EQ(photographer.indexOf(settings.get()), -1);
    auto importPlanner = windowTitled(QStringLiteral("Import"), Qt::red);
    EXPECT_EQ(photographer.registerWindow(importPlanner.get()), 2);
    EXPECT_EQ(photographer.indexOf(nullptr), -1);
}

TEST(OrsanWindowPhotographer, FileNamesKeepLettersAndDigitsOfAnyScript) {
    // Ten letters more than the 40 characters of a title that a file name keeps.
    const QString fiftyLetters = QString(50, QLatin1Char('a'));
    // "e" with a combining acute accent is one character to a reader and is never split.
    const QString accentedAtTheCut = QString(39, QLatin1Char('b')) + QStringLiteral("e\u0301xyz");
    // Letters and numbers of any script stay, "½" among them, while "№" is a symbol and becomes a
    // hyphen. In "../../etc" all six dots and slashes are replaced, so no path separator is left
    // in the name. The accented title is cut after 39 letters and the "e" with its accent: 40
    // characters to a reader, though 41 code units.
    const struct {
        QString title;
        QString fileName;
    } cases[] = {
        {QStringLiteral("Settings"), QStringLiteral("window-02-Settings.png")},
        {QStringLiteral("A/B: Cut 3"), QStringLiteral("window-02-A-B--Cut-3.png")},
        {QString(), QStringLiteral("window-02-untitled.png")},
        {QStringLiteral("Настройки"), QStringLiteral("window-02-Настройки.png")},
        {QStringLiteral("Café №5 ½"), QStringLiteral("window-02-Café--5-½.png")},
        {QStringLiteral("../../etc"), QStringLiteral("window-02-------etc.png")},
        {fiftyLetters,
         QStringLiteral("window-02-") + QString(40, QLatin1Char('a')) + QStringLiteral(".png")},
        {accentedAtTheCut, QStringLiteral("window-02-") + QString(39, QLatin1Char('b')) +
                               QStringLiteral("e\u0301.png")},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(OrsanWindowPhotographer::fileName(2, c.title), c.fileName)
            << c.title.toStdString();
    }
    // Places are padded to two digits, and a longer one such as 123 is written in full.
    EXPECT_EQ(OrsanWindowPhotographer::fileName(7, QStringLiteral("Help")),
              QStringLiteral("window-07-Help.png"));
    EXPECT_EQ(OrsanWindowPhotographer::fileName(123, QStringLiteral("Help")),
              QStringLiteral("window-123-Help.png"));
}

} // namespace
