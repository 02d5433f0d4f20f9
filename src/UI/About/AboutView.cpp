/*
 * Builds the about window's content once, as a centred column of icon, name, version and a row of
 * link buttons. The texts that depend on the language are filled in by showTexts, which runs at
 * construction and again at each language change. A button is known by its index alone, so the
 * titles, the link choice and the tooltip must keep the same order. Links go out through the
 * function given at construction, which lets the caller decide how they open.
 */
#include "UI/About/AboutView.h"

#include "Model/AppIdentity.h"
#include "Platform/PublishedAppLanguage.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// A strip of film: a frame with perforated edges and a divided picture area, drawn with thin
// strokes (the weight of a light symbol) in the side × side square.
QPixmap filmSymbol(int side, const QColor& colour, qreal devicePixelRatio) {
    // The pixmap holds physical pixels, while the ratio set next lets all drawing below use
    // logical units. A side of 128 at ratio 2 gives 256 pixels. It is cleared first because a new
    // pixmap's content is undefined.
    QPixmap pixmap(QSize(side, side) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The symbol's size of 72 points: its outline is about that wide.
    const qreal strip = 72.0;
    // Centres the frame: for a side of 128 it starts at 28 across and 35.2 down, and measures 72
    // by 57.6.
    const QRectF outline((side - strip) / 2, (side - strip * 0.8) / 2, strip, strip * 0.8);
    const qreal stroke = 2.5;
    painter.setPen(QPen(colour, stroke, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(outline, 7, 7);
    const qreal edge = strip * 0.2;
    painter.drawLine(QPointF(outline.left() + edge, outline.top()),
                     QPointF(outline.left() + edge, outline.bottom()));
    painter.drawLine(QPointF(outline.right() - edge, outline.top()),
                     QPointF(outline.right() - edge, outline.bottom()));
    painter.drawLine(QPointF(outline.left() + edge, outline.center().y()),
                     QPointF(outline.right() - edge, outline.center().y()));
    // The holes are filled shapes without an outline; the pen used for the frame would thicken
    // them by its stroke.
    painter.setPen(Qt::NoPen);
    painter.setBrush(colour);
    const int holes = 4;
    const qreal hole = edge * 0.38;
    const qreal pitch = outline.height() / holes;
    for (int i = 0; i < holes; ++i) {
        // Each hole sits in the middle of its quarter of the height. With a height of 57.6 the
        // pitch is 14.4, so the hole centres lie 7.2, 21.6, 36 and 50.4 below the top.
        const qreal y = outline.top() + pitch * (i + 0.5) - hole / 2;
        painter.drawRoundedRect(QRectF(outline.left() + (edge - hole) / 2, y, hole, hole), 1, 1);
        painter.drawRoundedRect(QRectF(outline.right() - edge + (edge - hole) / 2, y, hole, hole),
                                1, 1);
    }
    return pixmap;
}

} // namespace

// The result of openUrl is dropped, so the caller does not learn whether the desktop took the
// link.
AboutView::LinkOpener AboutView::desktopLinkOpener() {
    return [](const QUrl& link) { QDesktopServices::openUrl(link); };
}

AboutView::AboutView(PublishedAppLanguage& language, BundleInfo info, LinkOpener openLink,
                     QWidget* parent)
    : QWidget(parent)
    , m_language(language)
    , m_info(std::move(info))
    , m_openLink(std::move(openLink)) {
    auto* column = new QVBoxLayout(this);
    // The gaps differ from row to row, so the layout's own spacing is off and each gap is added by
    // hand.
    column->setSpacing(0);
    column->setContentsMargins(28, 18, 28, 26);

    m_icon = new QLabel(this);
    m_icon->setFixedSize(iconSide, iconSide);
    m_icon->setAlignment(Qt::AlignCenter);
    m_icon->setPixmap(icon(iconSide, palette()));
    column->addWidget(m_icon, 0, Qt::AlignHCenter);
    column->addSpacing(14);

    auto* name = new QLabel(QStringLiteral("Orsan"), this);
    QFont nameFont = name->font();
    nameFont.setPointSize(24);
    nameFont.setWeight(QFont::DemiBold);
    name->setFont(nameFont);
    column->addWidget(name, 0, Qt::AlignHCenter);
    column->addSpacing(3);

    m_version = new QLabel(this);
    QFont versionFont = m_version->font();
    versionFont.setPointSize(11);
    m_version->setFont(versionFont);
    // Only the text colour is replaced, by the palette's placeholder colour as it stands at
    // construction.
    QPalette secondary = m_version->palette();
    secondary.setColor(QPalette::WindowText, secondary.color(QPalette::PlaceholderText));
    m_version->setPalette(secondary);
    m_version->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(m_version, 0, Qt::AlignHCenter);
    column->addSpacing(20);

    auto* row = new QHBoxLayout;
    row->setSpacing(10);
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i] = new QPushButton(this);
        // Inside a dialog a push button would otherwise become a candidate for the Enter key.
        m_buttons[i]->setAutoDefault(false);
        // The index is captured by value, as the loop variable is gone by the time of a click. The
        // link is looked up at the click, not stored with the button.
        connect(m_buttons[i], &QPushButton::clicked, this,
                [this, i] { m_openLink(link(static_cast<int>(i))); });
        row->addWidget(m_buttons[i], 0, Qt::AlignVCenter);
    }
    // Index 2 is the button whose link comes from the default case of link(). The tooltip is set
    // once and does not follow a language change.
    m_buttons[2]->setToolTip(AppIdentity::label(AppIdentity::telegram()));
    column->addLayout(row);
    // Works only after the row has been added, because the layout looks for it among its own
    // items.
    column->setAlignment(row, Qt::AlignHCenter);
    column->addStretch(1);

    showTexts();
    connect(&m_language, &PublishedAppLanguage::languageChanged, this, &AboutView::showTexts);
}

AppLanguage AboutView::language() const {
    return m_language.language();
}

// The list must have as many titles as there are buttons, since showTexts reads one for each
// index.
QStringList AboutView::buttonTitles(AppLanguage language) {
    if (language == AppLanguage::russian) {
        return {QStringLiteral("Сайт"), QStringLiteral("Поддержка"), QStringLiteral("Telegram")};
    }
    return {QStringLiteral("Website"), QStringLiteral("Support"), QStringLiteral("Telegram")};
}

QPixmap AboutView::icon(int side, const QPalette& palette) {
    // Without an application object there is no screen ratio to ask for, so one pixel per unit is
    // used.
    const qreal ratio = qApp != nullptr ? qApp->devicePixelRatio() : 1.0;
    const QIcon application = QGuiApplication::windowIcon();
    if (application.isNull()) {
        return filmSymbol(side, palette.color(QPalette::PlaceholderText), ratio);
    }
    // An icon drawn smaller than the frame is scaled up, smoothly and keeping its shape.
    QPixmap pixmap = application.pixmap(QSize(side, side), ratio);
    const QSize wanted = QSize(side, side) * ratio;
    // Both sides must fall short, since an icon that fills one side already fits. At side 128 and
    // ratio 2, a 64 by 32 icon grows to 256 by 128 pixels.
    if (pixmap.width() < wanted.width() && pixmap.height() < wanted.height()) {
        pixmap = pixmap.scaled(wanted, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        // Set again after scaling so that 256 pixels are shown as 128 units and fit the label.
        pixmap.setDevicePixelRatio(ratio);
    }
    return pixmap;
}

void AboutView::showTexts() {
    const AppLanguage current = language();
    m_version->setText(AppIdentity::versionSummary(current, m_info));
    const QStringList titles = buttonTitles(current);
    for (std::size_t i = 0; i < m_buttons.size(); ++i) {
        m_buttons[i]->setText(titles[static_cast<qsizetype>(i)]);
    }
}

QUrl AboutView::link(int button) const {
    switch (button) {
    case 0:
        return AppIdentity::website();
    case 1:
        return AppIdentity::supportURL(m_info);
    default:
        return AppIdentity::telegram();
    }
}
