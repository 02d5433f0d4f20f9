/*
 * Exercises the two ways to choose an overlay font: a font dialog that stays open beside the
 * program, and a modal file dialog. The font dialog is shared, and each presentation installs a
 * new active picker whose callback gets the later changes, so tests present first and then pick
 * rows in its lists. The file dialog blocks its caller, so the test queues its answer before
 * opening it. Bookmark creation is passed in as replaceable calls, which lets a test refuse it.
 */
#include "UI/Settings/OverlayFontPicker.h"

#include "support/EventLoopWaiting.h"

#include <QApplication>
#include <QFileDialog>
#include <QFontDialog>
#include <QListView>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// Picks a row by its text in one of the font dialog's lists, as a click would.
bool pick(QListView* list, const QString& text) {
    // Takes the first row whose text matches exactly. If there is none, the selection stays as it
    // was and the caller gets false, so a missing font fails the test at the pick itself.
    const QAbstractItemModel* model = list->model();
    for (int row = 0; row < model->rowCount(); ++row) {
        const QModelIndex index = model->index(row, 0);
        if (model->data(index).toString() == text) {
            list->setCurrentIndex(index);
            return true;
        }
    }
    return false;
}

// The dialog's family, style and size lists, in that order.
QList<QListView*> fontLists() {
    // Relies on the dialog creating its lists in that order, since children are found in the order
    // they were added. The first test checks that there are exactly three before using an index.
    return OverlayFontPicker::fontPanel()->findChildren<QListView*>();
}

} // namespace

TEST(OverlayFontPickerTest, ChoosingAFaceInTheDialogReportsItsPostScriptName) {
    QStringList reported;
    OverlayFontPicker::presentSystemFontPanel(std::nullopt, [&](const OverlayFontSource& source) {
        // A file source has no system face, so it would appear as "file" and fail the name
        // comparison below.
        reported << (source.asSystem() ? source.asSystem()->postScriptName : "file");
    });
    QFontDialog* panel = OverlayFontPicker::fontPanel();
    EXPECT_TRUE(panel->isVisible());
    // The dialog is not modal, so presenting it returns at once and the test can work on it
    // directly.
    EXPECT_FALSE(panel->isModal());
    EXPECT_EQ(panel->currentFont().pointSize(), 24);
    // Showing the first selection is not a choice.
    EXPECT_TRUE(reported.isEmpty());

    const QList<QListView*> lists = fontLists();
    ASSERT_EQ(lists.size(), 3);
    // The family has to come first, because choosing one refills the list of styles that the next
    // pick searches.
    ASSERT_TRUE(pick(lists[0], "DejaVu Sans"));
    ASSERT_TRUE(pick(lists[1], "Bold"));
    ASSERT_FALSE(reported.isEmpty());
    // Each pick may report a face of its own, so only the last report is compared.
    EXPECT_EQ(reported.back(), "DejaVuSans-Bold");

    // A change reported from anything but the dialog is not the user's.
    const qsizetype before = reported.size();
    QObject stranger;
    OverlayFontPicker::active()->changeFont(&stranger);
    OverlayFontPicker::active()->changeFont(nullptr);
    EXPECT_EQ(reported.size(), before);
}

TEST(OverlayFontPickerTest, TheLatestPresentationAloneReceivesChangesAndShowsItsFace) {
    int firstCalls = 0;
    QStringList second;
    OverlayFontPicker::presentSystemFontPanel(std::nullopt,
                                              [&](const OverlayFontSource&) { ++firstCalls; });
    OverlayFontPicker* first = OverlayFontPicker::active();
    OverlayFontPicker::presentSystemFontPanel(
        OverlayFontSource::system("DejaVuSansMono-Bold"),
        [&](const OverlayFontSource& source) { second << source.asSystem()->postScriptName; });
    EXPECT_NE(OverlayFontPicker::active(), first);

    // The PostScript name passed in must come back as a family and a weight. It carries no size,
    // so the dialog again opens at 24.
    const QFont shown = OverlayFontPicker::fontPanel()->currentFont();
    EXPECT_EQ(shown.family(), "DejaVu Sans Mono");
    EXPECT_EQ(shown.weight(), QFont::Bold);
    EXPECT_EQ(shown.pointSize(), 24);

    OverlayFontPicker::fontPanel()->close();
    // Closing does not end the picker's watch: a later choice still reaches it.
    ASSERT_TRUE(pick(fontLists()[1], "Book"));
    // The first callback must stay silent throughout, both when it is replaced and when the later
    // choice is made.
    EXPECT_EQ(firstCalls, 0);
    // Exactly one entry: neither showing the bold face at the start nor closing the dialog was
    // reported as a choice. "Book" is the family's regular style, so its name has no suffix.
    EXPECT_EQ(second, QStringList{"DejaVuSansMono"});
}

TEST(OverlayFontPickerTest, AChosenFontFileComesBackAsItsBookmark) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString path = folder.filePath("Chosen.otf");
    ASSERT_TRUE(QFile::copy("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", path));
    const auto failing =
        [](const QString&,
           FileBookmark::CreationOption) -> std::expected<QByteArray, FileBookmark::Error> {
        return std::unexpected(FileBookmark::Error{"no"});
    };
    QList<FileBookmark::CreationOption> asked;
    // Starts from the real calls and replaces creation alone. A scoped request is refused and a
    // plain one goes through, so the picker has to ask twice to get a bookmark.
    FileBookmark::Calls plainOnly = FileBookmark::system();
    plainOnly.create = [&](const QString& file, FileBookmark::CreationOption option) {
        asked << option;
        return option == FileBookmark::CreationOption::none ? FileBookmark::create(file, option)
                                                            : failing(file, option);
    };
    FileBookmark::Calls neither = FileBookmark::system();
    neither.create = failing;

    struct Case {
        const char* name;
        bool accept;
        FileBookmark::Calls calls;
        bool expectSource;
    };
    // Refusing only the scoped bookmark still yields a source; refusing both, or cancelling the
    // dialog, yields none.
    const Case cases[] = {
        {"scoped bookmark", true, FileBookmark::system(), true},
        {"plain bookmark after a refused scoped one", true, plainOnly, true},
        {"no bookmark at all", true, neither, false},
        {"cancelled", false, FileBookmark::system(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QStringList filters;
        QString title;
        // Choosing a file blocks in the dialog's own event loop, so this must be queued
        // beforehand. It then runs inside that loop, waits for the dialog to become the active
        // modal widget and answers it.
        QTimer::singleShot(0, [&] {
            ASSERT_TRUE(waitUntil([] { return QApplication::activeModalWidget() != nullptr; }));
            auto* dialog = qobject_cast<QFileDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(dialog, nullptr);
            filters = dialog->nameFilters();
            title = dialog->windowTitle();
            if (c.accept) {
                dialog->selectFile(path);
                // The slot is protected in QFileDialog, so it is invoked by name.
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                dialog->reject();
            }
        });
        const auto source = OverlayFontPicker::chooseFontFile("Pick one", c.calls);
        // The title and filters are filled in only by the queued step, so these checks also show
        // that it found the dialog, in the cancelled case too.
        EXPECT_EQ(title, "Pick one");
        EXPECT_EQ(filters, QStringList{OverlayFontPicker::fontFileFilter()});
        ASSERT_EQ(source.has_value(), c.expectSource);
        if (source) {
            ASSERT_TRUE(source->asFile());
            // The plain bookmark is resolved with the scoped option as well and must lead to the
            // same path.
            const auto resolved = FileBookmark::resolve(
                source->asFile()->bookmark, FileBookmark::ResolutionOption::withSecurityScope);
            ASSERT_TRUE(resolved);
            EXPECT_EQ(resolved->path, path);
        }
    }
    // Only one case uses the recording calls, so the list shows a single run: scoped first, then
    // plain after the refusal.
    EXPECT_EQ(asked, QList({FileBookmark::CreationOption::withSecurityScope,
                            FileBookmark::CreationOption::none}));
}

TEST(OverlayFontPickerTest, TheFontFileDialogOffersEveryTypeInBothCases) {
    const QString filter = OverlayFontPicker::fontFileFilter();
    for (const char* pattern : {"*.ttf", "*.TTF", "*.otf", "*.OTF", "*.ttc", "*.TTC"}) {
        EXPECT_TRUE(filter.contains(QString::fromUtf8(pattern))) << pattern;
    }
    // Qt reads a name filter as a description followed by its patterns in parentheses.
    EXPECT_TRUE(filter.startsWith(QStringLiteral("Fonts (")));
}
