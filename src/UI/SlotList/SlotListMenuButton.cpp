/*
 * Sets up a flat tool button that, when clicked, opens a menu it owns with the menu's corner at
 * the button's lower left.
 */
#include "UI/SlotList/SlotListMenuButton.h"

#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/SymbolIcon.h"

#include <QMenu>

SlotListMenuButton::SlotListMenuButton(QWidget* parent)
    : QToolButton(parent)
    , m_menu(new QMenu(this)) {
    setFixedWidth(26);
    setAutoRaise(true);
    // Built once and shared by all the buttons, so it keeps the colour of the first construction.
    static const QIcon menuIcon =
        SymbolIcon::icon(QStringLiteral("ellipsis.circle"), 13, ChromeColors::secondary());
    setIcon(menuIcon);
    connect(this, &QToolButton::clicked, this,
            [this] { m_menu->popup(mapToGlobal(QPoint(0, height()))); });
}
