#pragma once

#include "Model/BundleInfo.h"
#include "Platform/AppLanguage.h"
#include "UI/MainWindow/MediaSearchSheet.h"

#include <QMessageBox>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class MainWindowService;
class MovieIntakeService;
class ProjectDocumentService;
class QWidget;

// What the main window puts in front of the user on its services' behalf: the error alert while
// the window service holds an error message, the recovery prompt while a recovery copy of the
// project document waits for an answer, and the media-search sheet while files the movie intake
// found by name wait to be confirmed. Each follows its service: it appears when the service's
// state is set (once the window system shows the window), its texts follow the state while it is
// up, and it goes when the state is cleared.
//
// Nothing here blocks: every alert is window-modal and opened, so the event loop goes on.
//
// Main thread only.
class MainWindowAlerts : public QObject {
    Q_OBJECT
public:
    using LanguageGetter = std::function<AppLanguage()>;

    // What the alerts follow and answer to; all of it outlives them.
    struct Services {
        MainWindowService& mainWindow;
        ProjectDocumentService& projectDocument;
        MovieIntakeService& movieIntake;
    };

    // The alerts belong to the window of `window`, and go with it.
    MainWindowAlerts(Services services, QWidget& window, LanguageGetter language);
    ~MainWindowAlerts() override;

    // The recovery prompt in the language of the moment.
    void updateTexts();

    // The least width at which the window manager shows the box's title whole beside its
    // buttons: the title in a bold title font, with room to spare for a window manager whose
    // type is larger than the program's.
    static int widthForTitle(const QString& title);

    // What is up now; none when it is not.
    QMessageBox* errorAlert() const { return m_errorAlert; }
    QMessageBox* recoveryPrompt() const { return m_recoveryPrompt; }
    MediaSearchSheet* mediaSearchSheet() const { return m_mediaSearchSheet; }

    // The error alert's title: the application's display name, "Orsan" without one.
    static QString errorAlertTitle(const BundleInfo& info = BundleInfo::main());
    // The message: the error in the language, "Unknown error" / "Неизвестная ошибка" for none.
    static QString errorAlertMessage(AppLanguage language, const std::optional<QString>& error);

private:
    // Whether the window system shows the window: what is put in front of it waits for that.
    bool isOnScreen() const;
    void updateAll();
    void updateErrorAlert();
    void updateRecoveryPrompt();
    void updateMediaSearchSheet();
    // Takes down what is up without answering for the user, perhaps from inside its own
    // signal.
    void dismiss(QWidget* shown);

    Services m_services;
    QWidget& m_window;
    LanguageGetter m_language;
    QPointer<QMessageBox> m_errorAlert;
    QPointer<QMessageBox> m_recoveryPrompt;
    QPointer<MediaSearchSheet> m_mediaSearchSheet;
};
