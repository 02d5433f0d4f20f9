/*
 * Drives a real About window through its controller and checks its placement, texts, language,
 * links and icon. The fixture keeps its settings file in a temporary folder, so a test changes the
 * language by writing to the same UserDefaults that the published language reads. Clicked links
 * are collected in a vector through a callback and do not reach a browser. The controller has no
 * window until show(), so a test calls show() before the helpers that read buttons, labels or the
 * screen centre.
 */
#include "UI/About/AboutWindowController.h"

#include "Model/AppIdentity.h"
#include "Platform/PublishedAppLanguage.h"
#include "Platform/UserDefaults.h"
#include "UI/Kit/OrsanWindowPhotographer.h"

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QUrlQuery>
#include <algorithm>
#include <gtest/gtest.h>
#include <memory>

namespace {

class AboutWindow : public ::testing::Test {
protected:
    // The lambda captures this and runs only on a later click, so openedLinks holds the links in
    // the order they were clicked.
    AboutWindow()
        : defaults(folder.filePath(QStringLiteral("defaults.plist")))
        , language(defaults)
        , controller(
              language, version14Build57(),
              [this](const QUrl& link) { openedLinks.push_back(link); }, &photographer) {}

    // Static, because the constructor calls it while the fixture is still being built. The link
    // test calls it again to work out the support address it expects.
    static BundleInfo version14Build57() {
        return BundleInfo{QVariantMap{
            {BundleInfo::displayNameKey, QStringLiteral("Orsan")},
            {BundleInfo::shortVersionKey, QStringLiteral("1.4")},
            {BundleInfo::versionKey, QStringLiteral("57")},
        }};
    }

    // The link buttons from left to right.
    std::vector<QPushButton*> buttons() const {
        // Dereferences the window, so it needs an open one. findChildren follows the object tree,
        // which says nothing about where the buttons stand on screen.
        auto found = controller.window()->findChildren<QPushButton*>();
        std::vector<QPushButton*> ordered(found.begin(), found.end());
        // The empty braces keep the default ascending order; the projection compares the buttons
        // by their left edge in screen coordinates, so the layout must already have placed them.
        std::ranges::sort(ordered, {}, [](QPushButton* b) { return b->mapToGlobal(QPoint()).x(); });
        return ordered;
    }
    QStringList buttonTitles() const {
        QStringList titles;
        for (QPushButton* button : buttons()) {
            titles << button->text();
        }
        return titles;
    }
    QStringList labelTexts() const {
        QStringList texts;
        for (QLabel* label : controller.window()->findChildren<QLabel*>()) {
            texts << label->text();
        }
        return texts;
    }
    // The available area leaves out space the desktop reserves, such as a task bar, so this centre
    // can differ from that of the whole screen.
    QPoint screenCentre() const {
        return controller.window()->screen()->availableGeometry().center();
    }

    // The order of these members matters: each is built from those above it, and the controller,
    // which holds the photographer's address and a callback into openedLinks, comes last so that
    // it is destroyed first.
    QTemporaryDir folder;
    UserDefaults defaults;
    PublishedAppLanguage language;
    OrsanWindowPhotographer photographer;
    std::vector<QUrl> openedLinks;
    AboutWindowController controller;
};

TEST_F(AboutWindow, IsAFixedWindowOfItsFittedSizeCentredWithAnEmptyTitle) {
    // Building the controller alone must not create a window.
    EXPECT_EQ(controller.window(), nullptr);
    controller.show();
    QWidget* window = controller.window();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), QString());
    EXPECT_EQ(window->width(), 420);
    EXPECT_GE(window->height(), 300);
    // Equal minimum and maximum sizes are what keep the user from resizing the window.
    EXPECT_EQ(window->minimumSize(), window->maximumSize());
    // QRect::center() works in whole pixels, so a window centred correctly can still be one pixel
    // off on each axis.
    EXPECT_LE(std::abs(window->frameGeometry().center().x() - screenCentre().x()), 1);
    EXPECT_LE(std::abs(window->frameGeometry().center().y() - screenCentre().y()), 1);
    // Everything the content lays out fits: nothing is squeezed below its wish.
    for (QWidget* child : window->findChildren<QWidget*>()) {
        if (child->isVisible()) {
            EXPECT_GE(child->height(), child->minimumSizeHint().height())
                << child->metaObject()->className();
        }
    }

    // A grabbed picture is measured in device pixels: at a ratio of 2 the 420-wide window gives
    // 840 pixels, and the division brings it back to 420.
    const QPixmap picture = window->grab();
    EXPECT_EQ(picture.size() / picture.devicePixelRatio(), window->size());
    EXPECT_TRUE(labelTexts().contains(QStringLiteral("Version 1.4 (b57)")));
    EXPECT_TRUE(labelTexts().contains(QStringLiteral("Orsan")));
    EXPECT_EQ(photographer.indexOf(window), 0);
}

TEST_F(AboutWindow, TheNameIsLargeAndSemibold) {
    controller.show();
    const auto labels = controller.window()->findChildren<QLabel*>();
    const auto name = std::ranges::find_if(
        labels, [](QLabel* label) { return label->text() == QStringLiteral("Orsan"); });
    ASSERT_NE(name, labels.end());
    // pointSize() is -1 for a font sized in pixels, so this also requires a size given in points.
    EXPECT_EQ((*name)->font().pointSize(), 24);
    EXPECT_EQ((*name)->font().weight(), QFont::DemiBold);
}

// Shown again while open, the same window comes back to the centre; after a close the next show
// builds a new one, at its fitted size and in the centre.
TEST_F(AboutWindow, ShowingAgainCentresTheSameWindowAndACloseReleasesIt) {
    controller.show();
    // A QPointer turns null when the widget is destroyed, which lets the test tell a window that
    // is closed from one that is gone.
    QPointer<QWidget> first = controller.window();
    const QSize fitted = first->size();
    // Moved away first, since centring again would show nothing on a window already in the centre;
    // the assertion below makes sure the move had an effect.
    first->move(10, 20);
    ASSERT_NE(first->frameGeometry().center(), screenCentre());

    controller.show();
    EXPECT_EQ(controller.window(), first.data());
    // manhattanLength() adds the offsets of both axes, so 2 allows one pixel on each.
    EXPECT_LE((first->frameGeometry().center() - screenCentre()).manhattanLength(), 2);

    first->close();
    // The controller lets go of the window on close, although the widget itself lives until its
    // deferred deletion.
    EXPECT_EQ(controller.window(), nullptr);
    // Shown again before the closed window is gone, a new one is made all the same.
    controller.show();
    QWidget* second = controller.window();
    ASSERT_NE(second, nullptr);
    EXPECT_TRUE(second->isVisible());
    // Delivers the pending deletions now, without an event loop. The late end of the first window
    // must not make the controller forget the second one.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(first.isNull());
    EXPECT_EQ(controller.window(), second);
    EXPECT_EQ(second->size(), fitted);
    EXPECT_LE((second->frameGeometry().center() - screenCentre()).manhattanLength(), 2);
    // The new window takes the place the closed one left.
    EXPECT_EQ(photographer.indexOf(second), 0);
}

TEST_F(AboutWindow, EscapeDoesNotCloseIt) {
    controller.show();
    QWidget* window = controller.window();
    // The key goes to the window plain and with Shift, then to a button, because a key the button
    // ignores travels on to its parent.
    QTest::keyClick(window, Qt::Key_Escape);
    QTest::keyClick(window, Qt::Key_Escape, Qt::ShiftModifier);
    QTest::keyClick(buttons()[0], Qt::Key_Escape);
    EXPECT_EQ(controller.window(), window);
    EXPECT_TRUE(window->isVisible());
}

// The texts follow the stored language while the window is open; its size stays.
TEST_F(AboutWindow, TheTextsFollowTheStoredLanguageLive) {
    // Stored before the window opens, so the starting texts do not depend on the desktop's
    // language.
    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("en")));
    controller.show();
    const QSize size = controller.window()->size();
    EXPECT_EQ(buttonTitles(), (QStringList{QStringLiteral("Website"), QStringLiteral("Support"),
                                           QStringLiteral("Telegram")}));

    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("ru")));
    // No show() and no event loop run between the store and this check, so the texts must change
    // within set() itself.
    EXPECT_EQ(buttonTitles(), (QStringList{QStringLiteral("Сайт"), QStringLiteral("Поддержка"),
                                           QStringLiteral("Telegram")}));
    EXPECT_TRUE(labelTexts().contains(QStringLiteral("Версия 1.4 (b57)")));
    EXPECT_EQ(controller.window()->size(), size);

    // Any other text is English.
    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), QStringLiteral("de")));
    EXPECT_EQ(buttonTitles()[0], QStringLiteral("Website"));
    EXPECT_TRUE(labelTexts().contains(QStringLiteral("Version 1.4 (b57)")));

    // Nothing stored: the desktop's language.
    ASSERT_TRUE(defaults.remove(QStringLiteral("AppLanguage")));
    EXPECT_EQ(buttonTitles(), AboutView::buttonTitles(defaultAppLanguage()));
}

TEST_F(AboutWindow, TheButtonsOpenTheirLinksAndTheMessengerShowsItsAddress) {
    controller.show();
    const auto row = buttons();
    ASSERT_EQ(row.size(), 3u);
    for (QPushButton* button : row) {
        QTest::mouseClick(button, Qt::LeftButton);
    }
    EXPECT_EQ(openedLinks, (std::vector<QUrl>{AppIdentity::website(),
                                              AppIdentity::supportURL(version14Build57()),
                                              AppIdentity::telegram()}));
    // Comparing whole links would also pass if both sides carried the same wrong subject, so its
    // wording is pinned here.
    EXPECT_EQ(QUrlQuery(openedLinks[1]).queryItemValue(QStringLiteral("subject")),
              QStringLiteral("Orsan 1.4 (b57)"));
    EXPECT_EQ(row[2]->toolTip(), AppIdentity::label(AppIdentity::telegram()));
    EXPECT_EQ(row[2]->toolTip(), QStringLiteral("messenger.example.invalid/orsan"));
    EXPECT_TRUE(row[0]->toolTip().isEmpty());
}

// The picture at the top is the application's icon when it has one, else a drawn film.
TEST_F(AboutWindow, TheIconIsTheApplicationsOrAFilm) {
    // The window icon belongs to the whole process, so it is kept here and put back at the end for
    // the tests that follow.
    const QIcon before = QApplication::windowIcon();
    QApplication::setWindowIcon(QIcon());
    const QPixmap film = AboutView::icon(AboutView::iconSide, QPalette());
    ASSERT_FALSE(film.isNull());
    EXPECT_EQ(film.size() / film.devicePixelRatio(), QSize(128, 128));
    const QImage filmImage = film.toImage();
    // Counts the pixels that are not fully transparent. 500 is a low bar against the 16384 of a
    // 128 by 128 picture; it only proves that something was drawn.
    int drawn = 0;
    for (int y = 0; y < filmImage.height(); ++y) {
        for (int x = 0; x < filmImage.width(); ++x) {
            drawn += filmImage.pixelColor(x, y).alpha() > 0 ? 1 : 0;
        }
    }
    EXPECT_GT(drawn, 500);
    // The film keeps to its 72-point symbol in the middle of the frame.
    EXPECT_EQ(filmImage.pixelColor(2, 2).alpha(), 0);

    // An icon twice as wide as high: 32 by 16 grows four times to 128 by 64 and is not stretched
    // to a square.
    QPixmap small(32, 16);
    small.fill(Qt::red);
    QApplication::setWindowIcon(QIcon(small));
    const QImage application = AboutView::icon(AboutView::iconSide, QPalette()).toImage();
    // Fitted into the frame, keeping its shape.
    EXPECT_EQ(application.size(), QSize(128, 64) * application.devicePixelRatio());
    EXPECT_EQ(application.pixelColor(64, 32), QColor(Qt::red));

    controller.show();
    const auto labels = controller.window()->findChildren<QLabel*>();
    const auto iconLabel =
        std::ranges::find_if(labels, [](QLabel* label) { return !label->pixmap().isNull(); });
    ASSERT_NE(iconLabel, labels.end());
    // The label keeps its full square although the picture fills only half its height, so the
    // layout does not depend on the icon's shape.
    EXPECT_EQ((*iconLabel)->size(), QSize(128, 128));
    EXPECT_EQ((*iconLabel)->pixmap().toImage().pixelColor(64, 32), QColor(Qt::red));
    QApplication::setWindowIcon(before);
}

} // namespace
