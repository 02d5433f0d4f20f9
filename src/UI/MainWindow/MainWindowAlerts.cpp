#include "UI/MainWindow/MainWindowAlerts.h"

#include "Model/AppIdentity.h"
#include "Model/MainWindowService.h"
#include "Model/MovieIntakeService.h"
#include "Model/ProjectDocumentService.h"
#include "UI/Kit/WindowPlacement.h"
#include "UI/MainWindow/MediaSearchSheet.h"

#include <QAbstractButton>
#include <QDialogButtonBox>
#include <QFileInfo>
#include <QFontDatabase>
#include <QFontMetrics>
#include <QLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QWidget>
#include <QWindow>

namespace {

bool isRussian(AppLanguage language) {
    return language == AppLanguage::russian;
}

QString recoveryTitle(AppLanguage language) {
    return isRussian(language) ? QStringLiteral("Восстановить несохранённые изменения?")
                               : QStringLiteral("Recover unsaved changes?");
}

QString recoverText(AppLanguage language) {
    return isRussian(language) ? QStringLiteral("Восстановить") : QStringLiteral("Recover");
}

// Another file's work is not thrown away from here: it is left for that file.
QString discardText(AppLanguage language, bool apart) {
    if (apart) {
        return isRussian(language) ? QStringLiteral("Оставить") : QStringLiteral("Leave");
    }
    return isRussian(language) ? QStringLiteral("Отбросить") : QStringLiteral("Discard");
}

// A copy that the program wrote as it quit is not the remains of a crash. A copy written for
// another file of the same project (a duplicate, or the original at a place it has left) is that
// file's work, never this one's: it opens apart from this file. Offered as the program starts,
// with no project open, it is work left for a file of which none is left.
QString recoveryMessage(AppLanguage language, bool writtenAtQuit,
                        const std::optional<QString>& apartFrom, bool projectOpen) {
    if (apartFrom) {
        const QString name = QFileInfo(*apartFrom).fileName();
        const QString ended =
            writtenAtQuit
                ? (isRussian(language)
                       ? QStringLiteral("Orsan был закрыт, когда в «%1» (%2) были несохранённые "
                                        "изменения.")
                       : QStringLiteral("Orsan quit while “%1” (%2) had unsaved changes."))
                : (isRussian(language)
                       ? QStringLiteral("Orsan завершился аварийно, когда в «%1» (%2) были "
                                        "несохранённые изменения.")
                       : QStringLiteral("Orsan closed unexpectedly while “%1” (%2) had unsaved "
                                        "changes."));
        if (!projectOpen) {
            return ended.arg(name, *apartFrom) + u' ' +
                   (isRussian(language)
                        ? QStringLiteral("Этого файла там больше нет, как и других файлов этого "
                                         "проекта, которые известны Orsan. «Восстановить» откроет "
                                         "ту работу как проект без файла, и при сохранении Orsan "
                                         "спросит, куда её записать; «Оставить» сохранит её для "
                                         "того файла.")
                        : QStringLiteral(
                              "That file is no longer there, nor is any other file of "
                              "its project that Orsan knows. Recover opens its work as a "
                              "project with no file, and Save asks where to put it; "
                              "Leave keeps it for that file."));
        }
        return ended.arg(name, *apartFrom) + u' ' +
               (isRussian(language)
                    ? QStringLiteral("Это другой файл того же проекта, и его там больше нет. "
                                     "«Восстановить» откроет ту работу отдельно от этого файла, "
                                     "и при сохранении Orsan спросит, куда её записать; "
                                     "«Оставить» сохранит её для того файла.")
                    : QStringLiteral("That is another file of the same project, no longer there. "
                                     "Recover opens its work apart from this file, and Save asks "
                                     "where to put it; Leave keeps it for that file."));
    }
    if (writtenAtQuit) {
        return isRussian(language)
                   ? QStringLiteral("Orsan был закрыт, когда в проекте были несохранённые "
                                    "изменения.")
                   : QStringLiteral("Orsan quit while this project had unsaved changes.");
    }
    return isRussian(language)
               ? QStringLiteral("Orsan завершился аварийно, когда в проекте были несохранённые "
                                "изменения.")
               : QStringLiteral("Orsan closed unexpectedly while this project had unsaved "
                                "changes.");
}

// The box sizes itself for its texts (and its title in its own font, plus a little); a window
// manager writes the title bolder and puts its buttons beside it, and cut it short
// ("Recove… anges?"). The row of buttons, which the box keeps whenever it lays itself out anew
// (as it does when its texts change or it goes to another monitor), is kept wide enough.
void keepTitleWhole(QMessageBox& box) {
    auto* buttons = box.findChild<QDialogButtonBox*>();
    if (buttons == nullptr) {
        return;
    }
    const QMargins margins = box.layout() != nullptr ? box.layout()->contentsMargins() : QMargins();
    buttons->setMinimumWidth(std::max(0, MainWindowAlerts::widthForTitle(box.windowTitle()) -
                                             margins.left() - margins.right()));
}

void setTexts(QMessageBox& box, const QString& title, const QString& message) {
    box.setWindowTitle(title);
    // Before the texts: a box on the screen sizes itself as its text is set.
    keepTitleWhole(box);
    box.setText(title);
    box.setInformativeText(message);
    keepTitleWhole(box);
}

QMessageBox* makeAlert(QWidget& window) {
    auto* box = new QMessageBox(&window);
    box->setWindowModality(Qt::WindowModal);
    // The desktop leaves a dialog where it opened when its window moves, and an alert shown as
    // the program starts may open before the window has its place.
    WindowPlacement::keepOverParent(*box);
    return box;
}

} // namespace

MainWindowAlerts::MainWindowAlerts(Services services, QWidget& window, LanguageGetter language)
    : QObject(&window)
    , m_services(services)
    , m_window(window)
    , m_language(std::move(language)) {
    connect(&m_services.mainWindow, &MainWindowService::errorMessageChanged, this,
            &MainWindowAlerts::updateErrorAlert);
    connect(&m_services.projectDocument, &ProjectDocumentService::pendingRecoveryURLChanged, this,
            &MainWindowAlerts::updateRecoveryPrompt);
    connect(&m_services.movieIntake, &MovieIntakeService::mediaSearchCandidatesChanged, this,
            &MainWindowAlerts::updateMediaSearchSheet);
    // What waited for the window is put in front of it once the window system shows the window:
    // a desktop stacks a dialog over its window only when it knows the window by then, and a
    // window that comes up after its dialog may cover it.
    WindowPlacement::whenShown(m_window, *this, [this] { updateAll(); });
    if (isOnScreen()) {
        updateAll();
    }
}

bool MainWindowAlerts::isOnScreen() const {
    const QWindow* native = m_window.window()->windowHandle();
    return m_window.isVisible() && native != nullptr && native->isExposed();
}

MainWindowAlerts::~MainWindowAlerts() {
    dismiss(m_errorAlert);
    dismiss(m_recoveryPrompt);
    dismiss(m_mediaSearchSheet);
}

QString MainWindowAlerts::errorAlertTitle(const BundleInfo& info) {
    return AppIdentity::infoString(BundleInfo::displayNameKey, info)
        .value_or(QStringLiteral("Orsan"));
}

QString MainWindowAlerts::errorAlertMessage(AppLanguage language,
                                            const std::optional<QString>& error) {
    const QString unknown = isRussian(language) ? QStringLiteral("Неизвестная ошибка")
                                                : QStringLiteral("Unknown error");
    return localizedWarning(language, error.value_or(unknown));
}

void MainWindowAlerts::updateAll() {
    updateErrorAlert();
    updateRecoveryPrompt();
    updateMediaSearchSheet();
}

void MainWindowAlerts::dismiss(QWidget* shown) {
    if (shown == nullptr) {
        return;
    }
    disconnect(shown, nullptr, this, nullptr);
    shown->hide();
    shown->deleteLater();
}

void MainWindowAlerts::updateErrorAlert() {
    const std::optional<QString>& error = m_services.mainWindow.errorMessage();
    if (!error) {
        dismiss(m_errorAlert);
        m_errorAlert = nullptr;
        return;
    }
    const AppLanguage language = m_language();
    if (m_errorAlert) {
        m_errorAlert->setInformativeText(errorAlertMessage(language, error));
        return;
    }
    if (!isOnScreen()) {
        return;
    }
    QMessageBox* box = makeAlert(m_window);
    setTexts(*box, errorAlertTitle(), errorAlertMessage(language, error));
    // "ОК" in Cyrillic letters.
    box->addButton(isRussian(language) ? QStringLiteral("\u041E\u041A") : QStringLiteral("OK"),
                   QMessageBox::RejectRole);
    connect(box, &QMessageBox::finished, this, [this, box] {
        if (m_errorAlert != box) {
            return;
        }
        m_errorAlert = nullptr;
        box->deleteLater();
        m_services.mainWindow.clearErrorMessage();
    });
    m_errorAlert = box;
    box->open();
}

int MainWindowAlerts::widthForTitle(const QString& title) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::TitleFont);
    font.setBold(true);
    // Window managers' title type runs up to a quarter larger than the program's; the icon and
    // the minimise, maximise and close buttons take about 120 px beside it.
    constexpr int buttons = 120;
    return QFontMetrics(font).horizontalAdvance(title) * 5 / 4 + buttons;
}

void MainWindowAlerts::updateTexts() {
    updateRecoveryPrompt();
}

void MainWindowAlerts::updateRecoveryPrompt() {
    if (!m_services.projectDocument.pendingRecoveryURL()) {
        dismiss(m_recoveryPrompt);
        m_recoveryPrompt = nullptr;
        return;
    }
    const AppLanguage language = m_language();
    const std::optional<QString> apartFrom = m_services.projectDocument.pendingRecoveryApartFrom();
    const bool projectOpen = m_services.projectDocument.document().has_value();
    if (m_recoveryPrompt) {
        // Its answers first: the box sizes itself again as its texts are set.
        for (QAbstractButton* button : m_recoveryPrompt->buttons()) {
            const QMessageBox::ButtonRole role = m_recoveryPrompt->buttonRole(button);
            if (role == QMessageBox::AcceptRole) {
                button->setText(recoverText(language));
            } else if (role == QMessageBox::DestructiveRole) {
                button->setText(discardText(language, apartFrom.has_value()));
            }
        }
        setTexts(*m_recoveryPrompt, recoveryTitle(language),
                 recoveryMessage(language,
                                 m_services.projectDocument.pendingRecoveryWasWrittenAtQuit(),
                                 apartFrom, projectOpen));
        return;
    }
    if (!isOnScreen()) {
        return;
    }
    QMessageBox* box = makeAlert(m_window);
    setTexts(*box, recoveryTitle(language),
             recoveryMessage(language, m_services.projectDocument.pendingRecoveryWasWrittenAtQuit(),
                             apartFrom, projectOpen));
    QPushButton* recover = box->addButton(recoverText(language), QMessageBox::AcceptRole);
    QPushButton* discard =
        box->addButton(discardText(language, apartFrom.has_value()), QMessageBox::DestructiveRole);
    box->setDefaultButton(recover);
    // Neither answer is a cancel: Escape and the window's close button leave the prompt up.
    connect(box, &QMessageBox::finished, this, [this, box, recover, discard] {
        if (m_recoveryPrompt != box) {
            return;
        }
        m_recoveryPrompt = nullptr;
        box->deleteLater();
        const QAbstractButton* clicked = box->clickedButton();
        if (clicked == recover) {
            m_services.projectDocument.recoverPendingChanges();
        } else if (clicked == discard) {
            m_services.projectDocument.discardPendingRecovery();
        }
        // The prompt stays until the project document lets the copy go.
        updateRecoveryPrompt();
    });
    m_recoveryPrompt = box;
    box->open();
}

void MainWindowAlerts::updateMediaSearchSheet() {
    // An open sheet follows the list itself and ends when it is emptied.
    if (m_services.movieIntake.mediaSearchCandidates().empty() || m_mediaSearchSheet ||
        !isOnScreen()) {
        return;
    }
    auto* sheet = new MediaSearchSheet(m_services.movieIntake, m_language(), &m_window);
    WindowPlacement::keepOverParent(*sheet);
    connect(sheet, &QDialog::finished, this, [this, sheet] {
        if (m_mediaSearchSheet != sheet) {
            return;
        }
        m_mediaSearchSheet = nullptr;
        sheet->deleteLater();
        // However the sheet went, the offer is over.
        if (!m_services.movieIntake.mediaSearchCandidates().empty()) {
            m_services.movieIntake.setMediaSearchCandidates({});
        }
    });
    m_mediaSearchSheet = sheet;
    sheet->open();
}
