/*
 * Asks the user for files, folders, names and decisions in Qt dialogs, each kept over a window of
 * the program. The two open panels return at once and hand the choice to a callback, while the
 * other panels and the alerts block in exec() and return the answer. Giving up is never an error:
 * the callback is not called, or the result is std::nullopt, false or cancel. File panels share
 * one factory, which turns MIME types into a name filter.
 */
#include "UI/MainWindow/QtPanelsAndAlerts.h"

#include "Playback/VideoFileSupport.h"

#include "Project/OrsanProject.h"
#include "UI/Kit/ReturnKeyRule.h"
#include "UI/Kit/WindowOwner.h"
#include "UI/Kit/WindowPlacement.h"

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QMimeDatabase>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A link is taken as the file it points to, as the rest of the application sees files.
QString followingLinks(const QString& path) {
    // Only a path that is itself a link is resolved; a plain file inside a linked folder keeps its
    // path as chosen.
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString target = info.canonicalFilePath();
        // Empty when the link's target does not exist; the link's own path is returned then.
        if (!target.isEmpty()) {
            return target;
        }
    }
    return path;
}

// Over its window, and kept there, whichever program is active as it opens: a dialog without a
// window opens wherever the desktop puts it, on any monitor, and under a main window that floats.
void keepOver(QWidget& dialog) {
    WindowPlacement::keepOverParent(dialog);
}

// The caller sets the mode and sees to the deletion: the open panels let the dialog delete itself
// on closing, the blocking ones hold it in a unique_ptr.
QFileDialog* makeFileDialog(const QString& title, const QString& prompt,
                            const QStringList& mimeTypes,
                            const QSet<QString>& onlyExtensions = {}) {
    // The panels open, save and find files of the project and its timeline.
    auto* dialog = new QFileDialog(WindowOwner::forTheProgram(), title);
    keepOver(*dialog);
    dialog->setLabelText(QFileDialog::Accept, prompt);
    const QStringList filters = QtPanelsAndAlerts::nameFilters(mimeTypes, onlyExtensions);
    // With no usable pattern no filter is set, and the dialog does not narrow the files by name.
    if (!filters.isEmpty()) {
        dialog->setNameFilters(filters);
    }
    return dialog;
}

} // namespace

UnsavedChangesAnswer QtPanelsAndAlerts::presentUnsavedChangesAlert(AppLanguage language) {
    const bool russian = language == AppLanguage::russian;
    // The question is the open project's, shown in the main window.
    QMessageBox box(WindowOwner::forTheProgram());
    keepOver(box);
    box.setIcon(QMessageBox::Warning);
    box.setText(russian ? QStringLiteral("Сохранить изменения в проекте?")
                        : QStringLiteral("Save changes to this project?"));
    box.setInformativeText(russian
                               ? QStringLiteral("Если не сохранить, изменения будут потеряны.")
                               : QStringLiteral("If you don't save, your changes will be lost."));
    QPushButton* save = box.addButton(
        russian ? QStringLiteral("Сохранить") : QStringLiteral("Save"), QMessageBox::AcceptRole);
    QPushButton* discard =
        box.addButton(russian ? QStringLiteral("Не сохранять") : QStringLiteral("Don't Save"),
                      QMessageBox::DestructiveRole);
    QPushButton* cancel = box.addButton(
        russian ? QStringLiteral("Отмена") : QStringLiteral("Cancel"), QMessageBox::RejectRole);
    // Return saves and Escape cancels, so neither key can throw the changes away; that takes a
    // choice of "Don't Save".
    box.setDefaultButton(save);
    box.setEscapeButton(cancel);
    box.exec();
    const QAbstractButton* clicked = box.clickedButton();
    if (clicked == save) {
        return UnsavedChangesAnswer::save;
    }
    if (clicked == discard) {
        return UnsavedChangesAnswer::discard;
    }
    // Whatever is neither of the two buttons above counts as cancel, closing the box by its frame
    // included, so no answer is never taken as leave to discard.
    return UnsavedChangesAnswer::cancel;
}

void QtPanelsAndAlerts::beginVideoOpenPanel(const VideoOpenPanel& panel,
                                            std::function<void(const QStringList& paths)> chosen) {
    // Only the files the program opens as movies.
    QFileDialog* dialog = makeFileDialog(panel.title, panel.prompt, panel.mimeTypes,
                                         VideoFileSupport::allowedExtensions());
    // Nobody holds the dialog after this function returns, so it deletes itself when closed, and
    // the connection with its stored callback goes too.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(panel.allowsMultipleSelection ? QFileDialog::ExistingFiles
                                                      : QFileDialog::ExistingFile);
    // Emitted only when the user accepts. The callback is moved into the lambda because the
    // parameter is gone before the user has chosen.
    QObject::connect(dialog, &QFileDialog::filesSelected, dialog,
                     [chosen = std::move(chosen)](const QStringList& files) {
                         QStringList paths;
                         for (const QString& file : files) {
                             paths << followingLinks(file);
                         }
                         chosen(paths);
                     });
    // Shows the dialog modal to its parent window and returns without waiting.
    dialog->open();
}

void QtPanelsAndAlerts::beginProjectOpenPanel(const ProjectFilePanel& panel,
                                              std::function<void(const QString& path)> chosen) {
    QFileDialog* dialog = makeFileDialog(panel.title, panel.prompt, panel.mimeTypes);
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::ExistingFile);
    // The form of the signal for one file, matching the ExistingFile mode; a cancelled panel does
    // not emit it.
    QObject::connect(
        dialog, &QFileDialog::fileSelected, dialog,
        [chosen = std::move(chosen)](const QString& file) { chosen(followingLinks(file)); });
    dialog->open();
}

// Returns a path with the project's extension, or nothing if the user gives up. The loop exists
// for names the dialog does not complete: "Reel 1" gets the default suffix from the dialog, but
// "Reel 1 v1.2" already ends in ".2" and gets it here. If the completed file exists, the dialog
// has asked only about the name without the extension, so it opens again with the full name and
// can ask about replacing that one.
std::optional<QString> QtPanelsAndAlerts::runProjectSavePanel(const ProjectFilePanel& panel) {
    // Not deleted on closing, as it is read after exec() and may be shown again.
    std::unique_ptr<QFileDialog> dialog(makeFileDialog(panel.title, panel.prompt, panel.mimeTypes));
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setDefaultSuffix(OrsanProject::fileExtension);
    QString name = panel.nameFieldValue;
    for (;;) {
        dialog->selectFile(name);
        if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
            return std::nullopt;
        }
        const QString path = dialog->selectedFiles().constFirst();
        // "Reel 1 v1.2" has a suffix of its own to the dialog, which then adds none.
        if (OrsanProject::hasProjectExtension(path)) {
            return path;
        }
        const QString withExtension = path + QLatin1Char('.') + OrsanProject::fileExtension;
        if (!QFileInfo::exists(withExtension)) {
            return withExtension;
        }
        name = withExtension;
    }
}

// Uses only the panel's title and button text; folders need no name filter. The folder is returned
// as chosen, without following a link.
std::optional<QString> QtPanelsAndAlerts::runMediaFolderPanel(const ProjectFilePanel& panel) {
    std::unique_ptr<QFileDialog> dialog(makeFileDialog(panel.title, panel.prompt, {}));
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->setFileMode(QFileDialog::Directory);
    dialog->setOption(QFileDialog::ShowDirsOnly);
    if (dialog->exec() != QDialog::Accepted || dialog->selectedFiles().isEmpty()) {
        return std::nullopt;
    }
    return dialog->selectedFiles().constFirst();
}

// Builds a single filter entry covering all the types, such as "A, B (*.a *.b)", or an empty list
// if no pattern is left. The entries of onlyExtensions must be lower case and without the dot; an
// empty set lets every pattern through.
QStringList QtPanelsAndAlerts::nameFilters(const QStringList& mimeTypes,
                                           const QSet<QString>& onlyExtensions) {
    const QMimeDatabase database;
    QStringList comments;
    QStringList patterns;
    for (const QString& name : mimeTypes) {
        const QMimeType type = database.mimeTypeForName(name);
        if (type.isValid() && !type.globPatterns().isEmpty()) {
            comments << type.comment();
            for (const QString& pattern : type.globPatterns()) {
                if (onlyExtensions.isEmpty()) {
                    patterns << pattern;
                } else if (pattern.startsWith(QStringLiteral("*.")) &&
                           onlyExtensions.contains(pattern.mid(2).toLower())) {
                    // Both spellings are listed, so that "clip.mov" and "CLIP.MOV" both show where
                    // the dialog matches case exactly. A pattern outside the set, or not of the
                    // form "*.x", is left out.
                    patterns << pattern.toLower() << pattern.toUpper();
                }
            }
        } else if (name == OrsanProject::mimeType) {
            comments << QStringLiteral("Orsan");
            patterns << QStringLiteral("*.") + OrsanProject::fileExtension;
        }
    }
    // Types can share a pattern, and one without letters is the same in both cases.
    patterns.removeDuplicates();
    if (patterns.isEmpty()) {
        return {};
    }
    return {comments.join(QStringLiteral(", ")) + QStringLiteral(" (") +
            patterns.join(QLatin1Char(' ')) + QLatin1Char(')')};
}

bool QtPanelsAndAlerts::runConfirmationAlert(const ConfirmationAlert& alert) {
    // Asked from where the user works: a list in a panel, else the main window.
    QMessageBox box(WindowOwner::forTheActiveWindow());
    keepOver(box);
    box.setText(alert.title);
    QPushButton* action =
        box.addButton(alert.actionTitle, alert.isActionDestructive ? QMessageBox::DestructiveRole
                                                                   : QMessageBox::AcceptRole);
    QPushButton* cancel = box.addButton(alert.cancelTitle, QMessageBox::RejectRole);
    // Both Return and Escape answer no here; only pressing the action button itself gives true.
    box.setDefaultButton(cancel);
    box.setEscapeButton(cancel);
    box.exec();
    return box.clickedButton() == action;
}

// Returns the text as typed, neither trimmed nor checked: confirming an empty field gives an empty
// string, which is not the same as the std::nullopt of a cancelled dialog.
std::optional<QString> QtPanelsAndAlerts::runTextFieldAlert(const TextFieldAlert& alert) {
    // Asked from where the user works: a list in a panel, else the main window.
    QDialog dialog(WindowOwner::forTheActiveWindow());
    keepOver(dialog);
    dialog.setWindowTitle(alert.title);
    auto* column = new QVBoxLayout(&dialog);
    auto* title = new QLabel(alert.title, &dialog);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    auto* field = new QLineEdit(alert.text, &dialog);
    field->setPlaceholderText(alert.placeholder);
    // Typing replaces the suggested text at once.
    field->selectAll();
    auto* message = new QLabel(alert.message, &dialog);
    message->setWordWrap(true);
    auto* buttons = new QDialogButtonBox(&dialog);
    QPushButton* confirm = buttons->addButton(alert.confirmTitle, QDialogButtonBox::AcceptRole);
    buttons->addButton(alert.cancelTitle, QDialogButtonBox::RejectRole);
    confirm->setDefault(true);
    ReturnKeyRule::guardDefaultButton(dialog);
    // A button box only emits signals; without these two connections its buttons would not close
    // the dialog.
    QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
    QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
    column->addWidget(title);
    column->addWidget(field);
    column->addWidget(message);
    column->addWidget(buttons);
    if (dialog.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // The field belongs to the dialog on the stack, so its text is copied out before both are
    // destroyed.
    return field->text();
}
