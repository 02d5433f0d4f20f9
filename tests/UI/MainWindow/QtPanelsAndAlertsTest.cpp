#include "UI/MainWindow/QtPanelsAndAlerts.h"
#include "Playback/VideoFileSupport.h"

#include "support/EventLoopWaiting.h"
#include "support/QStringPrinting.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The shown top-level dialog of the kind, none when there is none.
template <class Dialog>
Dialog* shownDialog() {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        if (auto* dialog = qobject_cast<Dialog*>(widget); dialog && dialog->isVisible()) {
            return dialog;
        }
    }
    return nullptr;
}

// Acts on the dialog of the kind once it is shown: from inside the event loop a modal dialog
// runs, as a user would.
template <class Dialog>
void onceShown(std::function<void(Dialog*)> act) {
    auto* timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, act] {
        if (Dialog* dialog = shownDialog<Dialog>()) {
            timer->stop();
            timer->deleteLater();
            act(dialog);
        }
    });
    timer->start();
}

// The dialog's confirm button, pressed.
void pressAccept(QFileDialog* dialog) {
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    ASSERT_NE(buttons, nullptr);
    for (QAbstractButton* button : buttons->buttons()) {
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
            ASSERT_TRUE(button->isEnabled());
            button->click();
            return;
        }
    }
    FAIL() << "no confirm button";
}

// Names the file in the folder as a user would: the dialog leaves a name field that has the
// keyboard focus to the user's typing, and whether it has it depends on when the window was
// activated, so the focus is taken away first.
void chooseIn(QFileDialog* dialog, const QTemporaryDir& folder, const QString& name) {
    dialog->setDirectory(folder.path());
    if (QWidget* focused = dialog->focusWidget()) {
        focused->clearFocus();
    }
    dialog->selectFile(name);
}

QString makeFile(const QTemporaryDir& folder, const QString& name) {
    QFile file(folder.filePath(name));
    file.open(QIODevice::WriteOnly);
    file.write("x");
    return file.fileName();
}

// Each answer by its button: the texts in both languages and the role that places the button
// where the desktop puts such buttons (confirm, destructive, dismiss).
TEST(QtPanelsAndAlerts, TheUnsavedChangesQuestionHasItsTextsAndThreeAnswers) {
    const struct {
        AppLanguage language;
        QString button;
        QMessageBox::ButtonRole role;
        UnsavedChangesAnswer answer;
    } cases[] = {
        {AppLanguage::english, QStringLiteral("Save"), QMessageBox::AcceptRole,
         UnsavedChangesAnswer::save},
        {AppLanguage::english, QStringLiteral("Don't Save"), QMessageBox::DestructiveRole,
         UnsavedChangesAnswer::discard},
        {AppLanguage::english, QStringLiteral("Cancel"), QMessageBox::RejectRole,
         UnsavedChangesAnswer::cancel},
        {AppLanguage::russian, QStringLiteral("Сохранить"), QMessageBox::AcceptRole,
         UnsavedChangesAnswer::save},
        {AppLanguage::russian, QStringLiteral("Не сохранять"), QMessageBox::DestructiveRole,
         UnsavedChangesAnswer::discard},
        {AppLanguage::russian, QStringLiteral("Отмена"), QMessageBox::RejectRole,
         UnsavedChangesAnswer::cancel},
    };
    for (const auto& c : cases) {
        const bool russian = c.language == AppLanguage::russian;
        QString text;
        QString informativeText;
        int buttonCount = 0;
        std::optional<QMessageBox::ButtonRole> role;
        QString defaultButton;
        bool modal = false;
        onceShown<QMessageBox>([&](QMessageBox* box) {
            text = box->text();
            informativeText = box->informativeText();
            modal = box->isModal();
            buttonCount = static_cast<int>(box->buttons().size());
            defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
            for (QAbstractButton* button : box->buttons()) {
                if (button->text() == c.button) {
                    role = box->buttonRole(button);
                    button->click();
                    return;
                }
            }
            box->reject();
        });
        QtPanelsAndAlerts panels;
        EXPECT_EQ(panels.presentUnsavedChangesAlert(c.language), c.answer)
            << c.button.toStdString();

        EXPECT_EQ(role, c.role) << c.button.toStdString();
        EXPECT_TRUE(modal);
        EXPECT_EQ(buttonCount, 3);
        EXPECT_EQ(defaultButton, russian ? QStringLiteral("Сохранить") : QStringLiteral("Save"));
        EXPECT_EQ(text, russian ? QStringLiteral("Сохранить изменения в проекте?")
                                : QStringLiteral("Save changes to this project?"));
        EXPECT_EQ(informativeText,
                  russian ? QStringLiteral("Если не сохранить, изменения будут потеряны.")
                          : QStringLiteral("If you don't save, your changes will be lost."));
    }
}

// Escape answers cancel, which loses nothing; Return answers save.
TEST(QtPanelsAndAlerts, EscapeCancelsTheQuestionAndReturnSaves) {
    QtPanelsAndAlerts panels;
    onceShown<QMessageBox>([](QMessageBox* box) {
        QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
        QApplication::sendEvent(box, &escape);
    });
    EXPECT_EQ(panels.presentUnsavedChangesAlert(AppLanguage::english),
              UnsavedChangesAnswer::cancel);

    onceShown<QMessageBox>([](QMessageBox* box) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        QApplication::sendEvent(box, &enter);
    });
    EXPECT_EQ(panels.presentUnsavedChangesAlert(AppLanguage::english), UnsavedChangesAnswer::save);
}

// The movie panel does not block: it is up when the call returns, and the chosen files, links
// followed, arrive through the callback; a cancelled panel calls nothing and goes away.
TEST(QtPanelsAndAlerts, TheMoviePanelShowsWithoutBlockingAndHandsOverTheChosenFiles) {
    QTemporaryDir folder;
    const QString first = makeFile(folder, QStringLiteral("Reel 1.mov"));
    const QString target = makeFile(folder, QStringLiteral("Reel 2.mp4"));
    ASSERT_TRUE(QFile::link(target, folder.filePath(QStringLiteral("link.mp4"))));
    QtPanelsAndAlerts panels;
    std::vector<QStringList> chosen;

    panels.beginVideoOpenPanel(VideoOpenPanel::make(AppLanguage::russian, true),
                               [&](const QStringList& paths) { chosen.push_back(paths); });

    QPointer<QFileDialog> dialog = shownDialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Выберите видео"));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Выбрать"));
    EXPECT_EQ(dialog->acceptMode(), QFileDialog::AcceptOpen);
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFiles);
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    // Every file the filter offers is one the program opens as a movie, and it offers both kinds
    // (the desktop's types also name "*.qt", "*.m4v" and more, which the program refuses).
    const QString filter = dialog->nameFilters().constFirst();
    const QStringList patterns =
        filter.section(u'(', -1).chopped(1).split(u' ', Qt::SkipEmptyParts);
    for (const QString& pattern : patterns) {
        EXPECT_TRUE(VideoFileSupport::isMovieFilePath(QStringLiteral("/x/clip") + pattern.mid(1)))
            << pattern.toStdString() << " in " << filter.toStdString();
    }
    EXPECT_TRUE(patterns.contains(QStringLiteral("*.mov")) &&
                patterns.contains(QStringLiteral("*.mp4")) &&
                patterns.contains(QStringLiteral("*.MOV")))
        << filter.toStdString();
    EXPECT_TRUE(chosen.empty());

    chooseIn(dialog, folder, QStringLiteral("\"Reel 1.mov\" \"link.mp4\""));
    pressAccept(dialog);
    ASSERT_EQ(chosen.size(), 1u);
    EXPECT_EQ(chosen[0], (QStringList{first, target}));
    waitUntil([&] { return dialog.isNull(); }, 2000);
    EXPECT_TRUE(dialog.isNull());

    panels.beginVideoOpenPanel(VideoOpenPanel::make(AppLanguage::english, false),
                               [&](const QStringList& paths) { chosen.push_back(paths); });
    dialog = shownDialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Choose Video"));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Choose"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    dialog->reject();
    waitUntil([&] { return dialog.isNull(); }, 2000);
    EXPECT_TRUE(dialog.isNull());
    EXPECT_EQ(chosen.size(), 1u);
}

TEST(QtPanelsAndAlerts, TheProjectOpenPanelShowsProjectFilesWithoutBlocking) {
    QTemporaryDir folder;
    const QString project = makeFile(folder, QStringLiteral("Cut 3.orsan"));
    QtPanelsAndAlerts panels;
    QStringList chosen;

    panels.beginProjectOpenPanel(ProjectFilePanel::forOpening(AppLanguage::english),
                                 [&](const QString& path) { chosen << path; });

    QFileDialog* dialog = shownDialog<QFileDialog>();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Open Project"));
    EXPECT_EQ(dialog->labelText(QFileDialog::Accept), QStringLiteral("Open"));
    EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
    ASSERT_EQ(dialog->nameFilters().size(), 1);
    EXPECT_TRUE(dialog->nameFilters().constFirst().endsWith(QStringLiteral("(*.orsan)")))
        << dialog->nameFilters().constFirst().toStdString();
    chooseIn(dialog, folder, QStringLiteral("Cut 3.orsan"));
    pressAccept(dialog);
    EXPECT_EQ(chosen, QStringList{project});
}

// The save panel runs modally with the name field filled in; the chosen name ends in ".orsan"
// even when it has a dot of its own, and a file that name would replace is asked about.
TEST(QtPanelsAndAlerts, TheSavePanelGivesAProjectFileName) {
    QTemporaryDir folder;
    QtPanelsAndAlerts panels;
    const ProjectFilePanel panel =
        ProjectFilePanel::forSaving(AppLanguage::russian, QStringLiteral("Без имени"));
    QString title;
    QString prompt;
    QString suggested;
    QString suffix;
    QFileDialog::AcceptMode mode = QFileDialog::AcceptOpen;
    onceShown<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        prompt = dialog->labelText(QFileDialog::Accept);
        // The file the filled-in name stands for.
        suggested = QFileInfo(dialog->selectedFiles().value(0)).fileName();
        suffix = dialog->defaultSuffix();
        mode = dialog->acceptMode();
        chooseIn(dialog, folder, QStringLiteral("Cut 1"));
        pressAccept(dialog);
    });
    EXPECT_EQ(panels.runProjectSavePanel(panel), folder.filePath(QStringLiteral("Cut 1.orsan")));
    EXPECT_EQ(title, QStringLiteral("Сохранить проект"));
    EXPECT_EQ(prompt, QStringLiteral("Сохранить"));
    EXPECT_EQ(suggested, QStringLiteral("Без имени.orsan"));
    EXPECT_EQ(suffix, QStringLiteral("orsan"));
    EXPECT_EQ(mode, QFileDialog::AcceptSave);

    onceShown<QFileDialog>([&](QFileDialog* dialog) {
        chooseIn(dialog, folder, QStringLiteral("Reel 1 v1.2"));
        pressAccept(dialog);
    });
    EXPECT_EQ(panels.runProjectSavePanel(panel),
              folder.filePath(QStringLiteral("Reel 1 v1.2.orsan")));

    // "Reel 1 v1.2.orsan" exists now: the panel comes back with it, and its question about
    // replacing is answered yes.
    makeFile(folder, QStringLiteral("Reel 1 v1.2.orsan"));
    QString shownAgainWith;
    bool askedToReplace = false;
    onceShown<QFileDialog>([&](QFileDialog* dialog) {
        chooseIn(dialog, folder, QStringLiteral("Reel 1 v1.2"));
        onceShown<QFileDialog>([&](QFileDialog* again) {
            shownAgainWith = QFileInfo(again->selectedFiles().value(0)).fileName();
            onceShown<QMessageBox>([&](QMessageBox* question) {
                askedToReplace = true;
                question->button(QMessageBox::Yes)->click();
            });
            pressAccept(again);
        });
        pressAccept(dialog);
    });
    EXPECT_EQ(panels.runProjectSavePanel(panel),
              folder.filePath(QStringLiteral("Reel 1 v1.2.orsan")));
    EXPECT_EQ(shownAgainWith, QStringLiteral("Reel 1 v1.2.orsan"));
    EXPECT_TRUE(askedToReplace);

    onceShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(panels.runProjectSavePanel(panel), std::nullopt);
}

TEST(QtPanelsAndAlerts, TheFolderPanelChoosesAFolder) {
    QTemporaryDir folder;
    ASSERT_TRUE(QDir(folder.path()).mkdir(QStringLiteral("Media")));
    QtPanelsAndAlerts panels;
    const ProjectFilePanel panel = ProjectFilePanel::forMediaFolder(AppLanguage::english);
    QString title;
    QString prompt;
    QFileDialog::FileMode mode = QFileDialog::AnyFile;
    onceShown<QFileDialog>([&](QFileDialog* dialog) {
        title = dialog->windowTitle();
        prompt = dialog->labelText(QFileDialog::Accept);
        mode = dialog->fileMode();
        chooseIn(dialog, folder, QStringLiteral("Media"));
        pressAccept(dialog);
    });
    EXPECT_EQ(panels.runMediaFolderPanel(panel), folder.filePath(QStringLiteral("Media")));
    EXPECT_EQ(title, QStringLiteral("Locate Media Folder"));
    EXPECT_EQ(prompt, QStringLiteral("Search"));
    EXPECT_EQ(mode, QFileDialog::Directory);

    onceShown<QFileDialog>([](QFileDialog* dialog) { dialog->reject(); });
    EXPECT_EQ(panels.runMediaFolderPanel(panel), std::nullopt);
}

} // namespace
