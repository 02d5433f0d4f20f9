/*
 * Opens a real help window over Markdown files in a temporary folder and checks its section list,
 * text, languages, remembered frame and links. SetUp writes section "a" in both languages, "b"
 * only in English and "c" only in Russian, and the fallback tests rest on that difference. A test
 * gets its controller from controller(), which also gives it the Qt windows, and then calls
 * show(). The helpers window(), view() and rows() read through that controller, so they need it
 * made first. Later language changes go through the stored defaults and reach the open window
 * without another show().
 */
#include "UI/Help/HelpContentView.h"

#include "Help/HelpWindowController.h"
#include "Platform/PublishedAppLanguage.h"
#include "Platform/UserDefaults.h"
#include "UI/Help/QtHelpWindows.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextList>
#include <gtest/gtest.h>

namespace {

// Receives the links the desktop would open, by scheme.
class OpenedLinks : public QObject {
    Q_OBJECT
public:
    QList<QUrl> urls;
public slots:
    // Must stay a slot with this name and a single QUrl, since QDesktopServices finds it by the
    // string "open" passed to setUrlHandler.
    void open(const QUrl& url) { urls << url; }
};

class HelpWindow : public ::testing::Test {
protected:
    void SetUp() override {
        // The list starts at 5 so that a test can see it counted from one, and the bare address
        // ends in a full stop that must stay out of the link.
        write("en/a.md", "# Alpha\nFirst **bold** `code` see https://example.org/page.\n\n"
                         "5. a\n6. b\n");
        // 400 lines make the text taller than the window, which the scrolling test needs.
        write("en/b.md", "# Beta\n" + QByteArray("Long text line.\n").repeated(400));
        write("ru/a.md", "# Альфа\nТекст\n");
        write("ru/c.md", "# Гамма\nТекст\n");
        (void)defaults.set(QStringLiteral("AppLanguage"), "en");
    }

    // Creates the missing folders and replaces a file that already exists. It returns nothing
    // because ASSERT_TRUE can only be used in a void function; the file is closed, and so written
    // out, when it goes out of scope.
    void write(const QString& relative, const QByteArray& content) {
        const QString path = root() + QLatin1Char('/') + relative;
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    QString root() const { return folder.filePath(QStringLiteral("Help")); }

    // Making a new controller destroys the one before it, so a reference from an earlier call must
    // not be used afterwards. No catalogue means that there is no help content at all.
    HelpWindowController& controller(std::optional<HelpCatalog> catalog) {
        made = std::make_unique<HelpWindowController>(std::move(catalog));
        made->setWindows(std::make_unique<QtHelpWindows>(defaults, language));
        return *made;
    }
    // Tests write or remove their files before calling this, so it does not matter when the
    // catalogue reads them.
    HelpWindowController& controller() { return controller(HelpCatalog(root())); }

    // qobject_cast passes null through, so this is null while no window is open.
    QWidget* window() const { return qobject_cast<QWidget*>(made->window()); }
    // Dereferences both the window and the view found in it, so it may only be called while the
    // window is open.
    HelpContentView& view() const { return *window()->findChild<HelpContentView*>(); }

    // The list's titles, the current one marked with "*".
    QStringList rows() const {
        QStringList titles;
        for (QAbstractButton* row : view().sectionRows()) {
            const bool current = row->property("current").toBool();
            // Each reading of the list also checks that the font agrees with the mark: semibold
            // for the current row, normal for the others.
            EXPECT_EQ(row->font().weight(), current ? QFont::DemiBold : QFont::Normal);
            titles << (current ? QStringLiteral("*") : QString()) + row->text();
        }
        return titles;
    }
    QString shownText() const { return view().body().toPlainText(); }

    // Each member is built from the one above it. The controller comes last and is destroyed
    // first, while the defaults and the language given to its windows still exist.
    QTemporaryDir folder;
    UserDefaults defaults{folder.filePath(QStringLiteral("defaults.plist"))};
    PublishedAppLanguage language{defaults};
    std::unique_ptr<HelpWindowController> made;
};

TEST_F(HelpWindow, FirstOpeningShowsTheFirstSectionAndASecondKeepsTheChoice) {
    HelpWindowController& help = controller();
    // No section is asked for here: the first call falls back to the first section, while a later
    // one keeps what is already chosen.
    help.show(std::nullopt, AppLanguage::english);
    ASSERT_NE(window(), nullptr);
    EXPECT_TRUE(window()->isVisible());
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Orsan Help"));
    EXPECT_EQ(rows(), (QStringList{"*Alpha", "Beta"}));
    EXPECT_TRUE(shownText().startsWith(QStringLiteral("Alpha")));
    // The identity is the section followed by the language, "a" and "en", so it changes when
    // either of them does.
    EXPECT_EQ(view().bodyIdentity(), QStringLiteral("aen"));

    QWidget* first = window();
    view().sectionRows()[1]->click();
    EXPECT_EQ(rows(), (QStringList{"Alpha", "*Beta"}));
    EXPECT_TRUE(shownText().startsWith(QStringLiteral("Beta")));
    help.show(std::nullopt, AppLanguage::english);
    EXPECT_EQ(window(), first);
    EXPECT_EQ(rows(), (QStringList{"Alpha", "*Beta"}));

    help.show(QStringLiteral("a"), AppLanguage::english);
    EXPECT_EQ(window(), first);
    EXPECT_EQ(rows(), (QStringList{"*Alpha", "Beta"}));

    // A section the language lacks shows the first while the choice stays.
    help.show(QStringLiteral("c"), AppLanguage::english);
    EXPECT_EQ(rows(), (QStringList{"*Alpha", "Beta"}));
    // The list falls back to Alpha, but the selection still holds "c", which only Russian has.
    EXPECT_EQ(help.selection().sectionID(), QStringLiteral("c"));
}

TEST_F(HelpWindow, ClosingForgetsTheWindowAndTheNextOpensAtTheRememberedFrame) {
    HelpWindowController& help = controller();
    help.show(QStringLiteral("b"), AppLanguage::english);
    QWidget* first = window();
    // Nothing saved: centred on its screen, up to the frame the desktop adds once it is shown.
    const QPoint screenCentre = first->screen()->availableGeometry().center();
    EXPECT_LE((first->frameGeometry().center() - screenCentre).manhattanLength(), 10);
    EXPECT_EQ(first->size(), QSize(760, 560));
    EXPECT_EQ(first->minimumSize(), QSize(620, 420));

    // Larger than the 620 by 420 minimum, so the size is taken as it stands and can be compared
    // exactly after reopening.
    first->setGeometry(40, 50, 700, 480);
    QTest::keyClick(first, Qt::Key_Escape);
    EXPECT_EQ(help.window(), nullptr);
    // Stored on closing as left, top, width and height, separated by spaces.
    EXPECT_EQ(defaults.stringValue(QtHelpWindows::frameName), QStringLiteral("40 50 700 480"));

    help.show(std::nullopt, AppLanguage::english);
    ASSERT_NE(window(), nullptr);
    EXPECT_EQ(window()->geometry(), QRect(40, 50, 700, 480));
    // Only the frame outlives the window: "b" was chosen before the close, yet the next opening
    // starts at the first section.
    EXPECT_EQ(rows(), (QStringList{"*Alpha", "Beta"}));
}

TEST_F(HelpWindow, TheLanguageSwitchesListTextAndTitleAtOnceAndStartsAtTheTop) {
    HelpWindowController& help = controller();
    help.show(QStringLiteral("b"), AppLanguage::english);
    // The pointer is used across the language switches below, so the body has to keep its scroll
    // bar and only change its content.
    QScrollBar* scroll = view().body().verticalScrollBar();
    // Without overflow the value would stay at 0, and the checks for a return to the top would
    // prove nothing.
    ASSERT_GT(scroll->maximum(), 0) << "the long section scrolls";
    scroll->setValue(scroll->maximum());

    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), "ru"));
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Справка Orsan"));
    // Russian has no "b": its first section, while the choice stays "b".
    EXPECT_EQ(rows(), (QStringList{"*Альфа", "Гамма"}));
    EXPECT_EQ(help.selection().sectionID(), QStringLiteral("b"));

    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), "en"));
    EXPECT_EQ(rows(), (QStringList{"Alpha", "*Beta"}));
    EXPECT_EQ(scroll->value(), 0);
    // Scrolled down again so that going to the other section and back must also start at the top,
    // as the language switch did.
    scroll->setValue(scroll->maximum());
    view().sectionRows()[0]->click();
    view().sectionRows()[1]->click();
    EXPECT_EQ(scroll->value(), 0);

    // Section "a" exists in both languages, so here only the language half of the identity
    // changes, from "aen" to "aru".
    help.show(QStringLiteral("a"), AppLanguage::english);
    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), "ru"));
    EXPECT_EQ(view().bodyIdentity(), QStringLiteral("aru"));
    EXPECT_TRUE(shownText().startsWith(QStringLiteral("Альфа")));

    // Any other stored text is English.
    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), "de"));
    EXPECT_EQ(window()->windowTitle(), QStringLiteral("Orsan Help"));
    EXPECT_EQ(view().bodyIdentity(), QStringLiteral("aen"));
}

TEST_F(HelpWindow, AMissingLanguageShowsItsFailureOnlyInThatLanguage) {
    // The folder goes before the controller is made, so Russian is missing from the start while
    // English stays whole.
    QDir(root() + QStringLiteral("/ru")).removeRecursively();
    HelpWindowController& help = controller();
    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), "ru"));
    help.show(std::nullopt, AppLanguage::russian);
    EXPECT_EQ(view().message(), QStringLiteral("no help directory for language 'ru'"));
    EXPECT_TRUE(rows().isEmpty());

    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), "en"));
    // The failure belongs to one language: switching to English clears the message and fills the
    // list in the same window.
    EXPECT_EQ(view().message(), QString());
    EXPECT_EQ(rows(), (QStringList{"*Alpha", "Beta"}));
    EXPECT_TRUE(shownText().startsWith(QStringLiteral("Alpha")));
}

TEST_F(HelpWindow, WithoutSectionsTheBodySaysWhy) {
    controller(std::nullopt).show(std::nullopt, AppLanguage::english);
    EXPECT_EQ(view().message(), QStringLiteral("Help content is missing from this build."));
    // With no catalogue the message is the same English sentence in both languages, unlike the one
    // for an empty folder below.
    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), "ru"));
    EXPECT_EQ(view().message(), QStringLiteral("Help content is missing from this build."));
    EXPECT_TRUE(rows().isEmpty());

    // Removing the folder and making it again leaves it present but empty, which gives another
    // message than a folder that is absent.
    QDir(root() + QStringLiteral("/ru")).removeRecursively();
    QDir().mkpath(root() + QStringLiteral("/ru"));
    // Replaces the controller made without a catalogue; the stored language is still Russian from
    // the step above.
    controller().show(std::nullopt, AppLanguage::russian);
    EXPECT_EQ(view().message(), QStringLiteral("Разделы справки не найдены."));
    ASSERT_TRUE(defaults.set(QStringLiteral("AppLanguage"), "en"));
    EXPECT_EQ(view().message(), QString());
}

TEST_F(HelpWindow, ALongTitleTakesAtMostTwoLinesInTheList) {
    // The leading "0" puts this file before "a.md", so the long title is row 0. Eight repeats make
    // about 208 characters, far more than two lines of 192 pixels can hold.
    write("en/0-long.md", "# " + QByteArray("A very long section title ").repeated(8) + "\n");
    controller().show(std::nullopt, AppLanguage::english);
    QAbstractButton* longRow = view().sectionRows()[0];
    QAbstractButton* shortRow = view().sectionRows()[1];
    const int lineHeight = QFontMetrics(shortRow->font()).lineSpacing();
    // One line for the short title, two for the long one, each with 6 above and below.
    EXPECT_EQ(shortRow->heightForWidth(192), lineHeight + 12);
    // Measured with the row's own font, because the first row is the current one and therefore
    // semibold. With a line spacing of 16 the short row would be 28 high and the long one 44.
    EXPECT_EQ(longRow->heightForWidth(192), 2 * QFontMetrics(longRow->font()).lineSpacing() + 12);
}

TEST_F(HelpWindow, TheTextCarriesItsFormatsAndCountsNumberedItemsFromOne) {
    controller().show(std::nullopt, AppLanguage::english);
    const QTextDocument& document = *view().body().document();
    bool bold = false;
    bool code = false;
    QString linkTarget;
    QStringList markers;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        // A list marker is a block of its own and the item's text is the block after it, so the
        // two are joined: the source's "5. a" must come out as "1. a".
        if (block.blockFormat().boolProperty(HelpContentView::listMarkerProperty)) {
            markers << block.text() + u' ' + block.next().text();
        }
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            const QTextCharFormat format = fragment.fragment().charFormat();
            const QString text = fragment.fragment().text();
            // The fragment must be exactly this word, so the format has to begin and end where the
            // markup does; one match anywhere in the text is enough.
            bold |= text == QStringLiteral("bold") && format.fontWeight() == QFont::DemiBold;
            code |= text == QStringLiteral("code") && format.fontFixedPitch();
            if (format.isAnchor()) {
                linkTarget = format.anchorHref();
                EXPECT_EQ(text, QStringLiteral("https://example.org/page"));
                EXPECT_TRUE(format.fontUnderline());
            }
        }
    }
    EXPECT_TRUE(bold);
    EXPECT_TRUE(code);
    EXPECT_EQ(linkTarget, QStringLiteral("https://example.org/page"));
    EXPECT_EQ(markers, (QStringList{"1. a", "2. b"}));
}

TEST_F(HelpWindow, AClickedLinkOpensOnlyWebAndMailTargets) {
    OpenedLinks opened;
    // The unwanted schemes are caught as well, so a file or ftp link opened by mistake would land
    // in the list and not on the desktop.
    for (const char* scheme : {"http", "https", "mailto", "file", "ftp"}) {
        QDesktopServices::setUrlHandler(QString::fromUtf8(scheme), &opened, "open");
    }
    controller().show(std::nullopt, AppLanguage::english);
    QTextBrowser& browser = view().body();
    QTextCursor cursor(browser.document());
    for (QTextBlock block = browser.document()->begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
            if (fragment.fragment().charFormat().isAnchor()) {
                // Two characters into the link, so that the click falls inside its text and not on
                // its edge.
                cursor.setPosition(fragment.fragment().position() + 2);
            }
        }
    }
    // The cursor starts at 0 and moves only when a link was found.
    ASSERT_GT(cursor.position(), 0);
    const QPoint onLink = browser.cursorRect(cursor).center();
    // cursorRect() gives viewport coordinates, so the click goes to the viewport and not to the
    // browser widget.
    QTest::mouseClick(browser.viewport(), Qt::LeftButton, {}, onLink);
    // The page has no file or mail link to click, so the signal is sent by hand; of the three
    // targets only this one must be missing from the result.
    emit browser.anchorClicked(QUrl(QStringLiteral("file:///etc/passwd")));
    emit browser.anchorClicked(QUrl(QStringLiteral("mailto:a@b.ru")));
    for (const char* scheme : {"http", "https", "mailto", "file", "ftp"}) {
        // The handlers are registered for the whole process and point at a local object, so they
        // are taken off before it goes out of scope.
        QDesktopServices::unsetUrlHandler(QString::fromUtf8(scheme));
    }
    EXPECT_EQ(opened.urls, (QList<QUrl>{QUrl(QStringLiteral("https://example.org/page")),
                                        QUrl(QStringLiteral("mailto:a@b.ru"))}));
}

} // namespace

#include "HelpContentViewTest.moc"

// The section list worked from the keyboard: the arrows move between the rows and stop at the
// list's ends, Space and Return show the row's section, and the keyboard stays on that row when
// the list is made anew.
TEST_F(HelpWindow, TheArrowsMoveThroughTheListAndSpaceShowsTheSectionKeepingTheKeyboard) {
    write("en/c.md", "# Gamma\nText\n");
    HelpWindowController& help = controller();
    help.show(QStringLiteral("a"), AppLanguage::english);
    ASSERT_NE(window(), nullptr);
    // Only an active window has a focus widget, and the steps below rely on
    // QApplication::focusWidget().
    ASSERT_TRUE(QTest::qWaitForWindowActive(window()));
    view().sectionRows()[0]->setFocus(Qt::TabFocusReason);
    ASSERT_EQ(QApplication::focusWidget(), view().sectionRows()[0]);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), view().sectionRows()[0]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), view().sectionRows()[1]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Space);
    // Lets pending events run before the rows are read. The rows are fetched anew each time, since
    // choosing a section may replace them.
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), (QStringList{"Alpha", "*Beta", "Gamma"}));
    EXPECT_EQ(QApplication::focusWidget(), view().sectionRows()[1]);

    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    // The first press reaches the last row; this one must leave the focus there and not wrap round
    // to the top.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), view().sectionRows()[2]);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_EQ(rows(), (QStringList{"Alpha", "Beta", "*Gamma"}));
    EXPECT_EQ(QApplication::focusWidget(), view().sectionRows()[2]);
}
