#pragma once

#include "Model/BundleInfo.h"
#include "UI/About/AboutView.h"

#include <QObject>
#include <QPointer>

class OrsanWindowPhotographer;
class UserDefaults;

// Makes and shows the about window: a small window of fixed size, 420 wide and as high as its
// content needs (at least 300), with an empty title. Each show centres it on its screen, also
// when it is already open and was moved. Closing it releases it, so the next show builds a new
// one at its fitted size. It is a plain window: Escape does not close it.
class AboutWindowController : public QObject {
    Q_OBJECT
public:
    // The language is the published one; the version from info. Each window made is
    // registered with the photographer when one is given.
    AboutWindowController(PublishedAppLanguage& language, BundleInfo info = BundleInfo::main(),
                          AboutView::LinkOpener openLink = AboutView::desktopLinkOpener(),
                          OrsanWindowPhotographer* photographer = nullptr,
                          QObject* parent = nullptr);
    ~AboutWindowController() override;

    // Shows the window, made anew when there is none, centred and in front.
    void show();
    // A new window, not stored and not shown; the caller owns it. It belongs to the main window
    // (WindowOwner), and goes with it.
    QWidget* makeWindow();
    // The window while it exists; none before the first show and after a close.
    QWidget* window() const { return m_window; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    PublishedAppLanguage& m_language;
    const BundleInfo m_info;
    const AboutView::LinkOpener m_openLink;
    OrsanWindowPhotographer* const m_photographer;
    QPointer<QWidget> m_window;
};
