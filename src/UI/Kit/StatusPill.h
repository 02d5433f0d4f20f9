#pragma once

#include "Platform/AppLanguage.h"
#include "UI/Kit/MaterialPanel.h"

#include <QColor>
#include <QString>
#include <functional>

class PlainIconButton;
class QLabel;
class QMenu;

// One warning in one line on a capsule of the material: the warning sign in the warning's
// colour, the text (which the user may select) and a button that copies the text. The pill's
// context menu copies it as well.
//
// Main thread only.
class StatusPill : public MaterialPanel {
    Q_OBJECT
public:
    using LanguageGetter = std::function<AppLanguage()>;

    StatusPill(const QString& text, const QColor& color, LanguageGetter language,
               QWidget* parent = nullptr);

    // The colour tints the warning sign only.
    void setWarning(const QString& text, const QColor& color);
    QString text() const;
    const QColor& color() const { return m_color; }

    // Empties the clipboard, then puts the text on it as plain text.
    void copyText() const;
    // The texts of the language of the moment.
    void updateTexts();

    // The parts, for the window's tests.
    QLabel& symbolLabel() const { return *m_symbol; }
    QLabel& textLabel() const { return *m_text; }
    PlainIconButton& copyButton() const { return *m_copyButton; }
    // The context menu the pill shows, parented to `parent`.
    QMenu* makeContextMenu(QWidget* parent) const;

    static QString copyButtonToolTip(AppLanguage language);
    static QString copyMenuItemTitle(AppLanguage language);

protected:
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    void updateSymbol();

    LanguageGetter m_language;
    QColor m_color;
    QLabel* m_symbol = nullptr;
    QLabel* m_text = nullptr;
    PlainIconButton* m_copyButton = nullptr;
};
