/*
 * Connects a request for help to the selection, the library and a single window. The selection is
 * set before the window is made, so a new window can read its section from the start.
 */
#include "Help/HelpWindowController.h"

HelpWindowController::HelpWindowController(QObject* parent)
    : HelpWindowController(
          [] {
              const auto root = HelpCatalog::locateRoot();
              return root ? std::optional(HelpCatalog(*root)) : std::nullopt;
          }(),
          parent) {}

HelpWindowController::HelpWindowController(std::optional<HelpCatalog> catalog, QObject* parent)
    : QObject(parent)
    , m_library(std::move(catalog)) {}

HelpWindowController::~HelpWindowController() {
    // Runs before the members are destroyed, so the window is gone before the library and the
    // selection it shows. If it no longer exists, the pointer is null and nothing happens.
    delete m_window.data();
}

void HelpWindowController::setWindows(std::unique_ptr<Windows> windows) {
    m_windows = std::move(windows);
}

void HelpWindowController::show(const std::optional<QString>& sectionID, AppLanguage language) {
    if (sectionID) {
        m_selection.setSectionID(sectionID);
    } else if (m_window.isNull()) {
        const auto sections = m_library.sections(appLanguageText(language));
        m_selection.setSectionID(sections.empty() ? std::nullopt
                                                  : std::optional(sections.front().id));
    }
    if (!m_windows) {
        return;
    }
    if (m_window.isNull()) {
        m_window = m_windows->makeWindow(*this);
    }
    if (m_window) {
        m_windows->present(*m_window);
    }
}

void HelpWindowController::windowWillClose(QObject* window) {
    // A notice from any other object leaves the current window in place.
    if (window == m_window.data()) {
        m_window = nullptr;
    }
}
