/*
 * Lays a warning sign, a text and a copy button in a row and copies the text from either the
 * button or the context menu. The text is kept in its label only, and text() and copyText read it
 * back from there. The colour is kept apart because the sign is a pixmap that has to be drawn anew
 * for another colour. The language is asked for through the getter whenever a tooltip or menu
 * title is needed.
 */
#include "UI/Kit/StatusPill.h"

#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/PlainIconButton.h"
#include "UI/Kit/SymbolIcon.h"

#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>

namespace {

constexpr double textPixelSize = 11;
constexpr double copySymbolSize = 11;
constexpr double warningSymbolSize = 13;

} // namespace

StatusPill::StatusPill(const QString& text, const QColor& color, LanguageGetter language,
                       QWidget* parent)
    : MaterialPanel(Shape::capsule, parent)
    , m_language(std::move(language))
    , m_color(color) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(11, 7, 11, 7);
    row->setSpacing(7);

    m_symbol = new QLabel(this);
    // With this policy Qt leaves the event to the parent, so a right click on the sign opens the
    // pill's menu.
    m_symbol->setContextMenuPolicy(Qt::NoContextMenu);

    m_text = new QLabel(text, this);
    QFont font = m_text->font();
    font.setPixelSize(static_cast<int>(textPixelSize));
    font.setWeight(QFont::Medium);
    m_text->setFont(font);
    // Otherwise Qt guesses the format, and a warning with tags in it would be shown as rich text.
    m_text->setTextFormat(Qt::PlainText);
    m_text->setTextInteractionFlags(Qt::TextSelectableByMouse);
    // The pill's own menu stands for the label's.
    m_text->setContextMenuPolicy(Qt::NoContextMenu);
    QPalette palette = m_text->palette();
    palette.setColor(QPalette::WindowText, ChromeColors::primary());
    m_text->setPalette(palette);

    m_copyButton = new PlainIconButton(QStringLiteral("doc.on.doc"), copySymbolSize,
                                       ChromeColors::primary(), this);
    connect(m_copyButton, &QToolButton::clicked, this, &StatusPill::copyText);

    row->addWidget(m_symbol, 0, Qt::AlignVCenter);
    // The stretch of 1 gives all spare width to the text; the sign and the button keep their own.
    row->addWidget(m_text, 1, Qt::AlignVCenter);
    row->addWidget(m_copyButton, 0, Qt::AlignVCenter);
    // Both calls need the label and the button made above. updateTexts also runs the language
    // getter, which must therefore be callable during construction.
    updateSymbol();
    updateTexts();
}

void StatusPill::setWarning(const QString& text, const QColor& color) {
    m_text->setText(text);
    if (color != m_color) {
        m_color = color;
        updateSymbol();
    }
}

QString StatusPill::text() const {
    return m_text->text();
}

void StatusPill::copyText() const {
    QClipboard* clipboard = QApplication::clipboard();
    // Whatever other kinds of data the clipboard held go first, so that the warning is the
    // only thing on it.
    clipboard->clear();
    clipboard->setText(m_text->text());
}

QString StatusPill::copyButtonToolTip(AppLanguage language) {
    return language == AppLanguage::russian ? QStringLiteral("Копировать предупреждение")
                                            : QStringLiteral("Copy warning");
}

QString StatusPill::copyMenuItemTitle(AppLanguage language) {
    return language == AppLanguage::russian ? QStringLiteral("Копировать предупреждение")
                                            : QStringLiteral("Copy Warning");
}

// The button stores its tooltip as text, so this has to be called after a change of language. The
// menu needs no such call, since its title is read each time it is built.
void StatusPill::updateTexts() {
    m_copyButton->setToolTip(copyButtonToolTip(m_language()));
}

// The caller shows the menu, and the parent owns it. The action is bound to this pill, whatever
// the parent is.
QMenu* StatusPill::makeContextMenu(QWidget* parent) const {
    auto* menu = new QMenu(parent);
    menu->addAction(copyMenuItemTitle(m_language()), this, &StatusPill::copyText);
    return menu;
}

void StatusPill::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeContextMenu(this);
    // popup returns at once, so the menu has to outlive this method; it deletes itself on closing,
    // or each right click would leave one more child in the pill.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

void StatusPill::updateSymbol() {
    m_symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle.fill"),
                                           warningSymbolSize, m_color, devicePixelRatioF()));
}
