#pragma once

#include "Help/HelpWindowController.h"

#include <QObject>
#include <QPointer>

class OrsanWindowPhotographer;
class PublishedAppLanguage;
class UserDefaults;

// The help windows as Qt widgets: an Escape-closing window titled "Orsan" until its content
// reports the localised help title, at least 620 × 420 and first 760 × 560, at the frame last
// left under "OrsanHelpWindow" or else centred on its screen. The content follows the published
// UI language; the given defaults keep the frame.
class QtHelpWindows : public QObject, public HelpWindowController::Windows {
    Q_OBJECT
public:
    static inline const QString frameName = QStringLiteral("OrsanHelpWindow");
    static constexpr int minimumWidth = 620;
    static constexpr int minimumHeight = 420;
    static constexpr int initialWidth = 760;
    static constexpr int initialHeight = 560;

    // Each window made is registered with the photographer when one is given.
    QtHelpWindows(UserDefaults& defaults, PublishedAppLanguage& language,
                  OrsanWindowPhotographer* photographer = nullptr);

    QObject* makeWindow(HelpWindowController& controller) override;
    void present(QObject& window) override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    UserDefaults& m_defaults;
    PublishedAppLanguage& m_language;
    OrsanWindowPhotographer* const m_photographer;
    QPointer<HelpWindowController> m_controller;
};
