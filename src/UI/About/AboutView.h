#pragma once

#include "Model/BundleInfo.h"
#include "Platform/AppLanguage.h"

#include <QPixmap>
#include <QStringList>
#include <QUrl>
#include <QWidget>
#include <array>
#include <functional>

class QLabel;
class QPushButton;
class PublishedAppLanguage;

// The about window's content: the application's icon, its name, its version and the three
// link buttons (website, support mail, messenger). It follows the published UI language while
// it is shown.
class AboutView : public QWidget {
    Q_OBJECT
public:
    // Opens a link outside the application; the desktop's handler by default.
    using LinkOpener = std::function<void(const QUrl& link)>;
    static LinkOpener desktopLinkOpener();

    AboutView(PublishedAppLanguage& language, BundleInfo info, LinkOpener openLink,
              QWidget* parent = nullptr);

    // "ru" gives Russian, every other stored text English; the desktop's language when none is
    // stored.
    AppLanguage language() const;

    // The link buttons' titles in button order.
    static QStringList buttonTitles(AppLanguage language);
    // The application's icon fitted into a square of the given side, or a film drawn in the
    // secondary text colour when the application has none.
    static QPixmap icon(int side, const QPalette& palette);

    static constexpr int width = 420;
    static constexpr int minimumHeight = 300;
    static constexpr int iconSide = 128;

private:
    void showTexts();
    QUrl link(int button) const;

    PublishedAppLanguage& m_language;
    const BundleInfo m_info;
    const LinkOpener m_openLink;
    QLabel* m_icon = nullptr;
    QLabel* m_version = nullptr;
    std::array<QPushButton*, 3> m_buttons{};
};
