#pragma once

#include "Help/HelpLibrary.h"
#include "Help/HelpSelection.h"
#include "Platform/AppLanguage.h"

#include <QObject>
#include <QPointer>
#include <memory>
#include <optional>

// Owns the help library, the section selection and at most one help window, for the life of the
// process. The window is made on the first request, reused while it is open and forgotten when
// it closes; the library and the selection stay.
//
// The window toolkit sits above this folder, so the application hands the controller the means
// to make and present windows. Without them a request only moves the selection.
class HelpWindowController : public QObject {
    Q_OBJECT
public:
    // The toolkit's side of the help window.
    class Windows {
    public:
        virtual ~Windows() = default;
        // A new help window over the controller's library and selection. The window calls
        // windowWillClose() when it closes.
        virtual QObject* makeWindow(HelpWindowController& controller) = 0;
        // Makes the window key and front and activates the application without forcing it in
        // front of other applications.
        virtual void present(QObject& window) = 0;
    };

    // Over the help root of this run (HelpCatalog::locateRoot()).
    explicit HelpWindowController(QObject* parent = nullptr);
    // Over the given catalogue; none stands for a build without help files.
    explicit HelpWindowController(std::optional<HelpCatalog> catalog, QObject* parent = nullptr);
    // Closes nothing: an open window goes with the controller.
    ~HelpWindowController() override;

    HelpLibrary& library() { return m_library; }
    HelpSelection& selection() { return m_selection; }

    void setWindows(std::unique_ptr<Windows> windows);

    // Shows the window at the given section. Without one, a new window opens at the language's
    // first section, while an open window keeps the section the user chose.
    void show(const std::optional<QString>& sectionID, AppLanguage language);
    // The help window while it exists.
    QObject* window() const { return m_window.data(); }
    // The window is closing: the next request makes a new one.
    void windowWillClose(QObject* window);

private:
    HelpLibrary m_library;
    HelpSelection m_selection;
    std::unique_ptr<Windows> m_windows;
    QPointer<QObject> m_window;
};
