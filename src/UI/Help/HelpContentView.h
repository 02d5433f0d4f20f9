#pragma once

#include "Help/HelpBlock.h"
#include "Help/HelpSection.h"
#include "Platform/AppLanguage.h"

#include <QString>
#include <QTextFormat>
#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class HelpLibrary;
class HelpSelection;
class QAbstractButton;
class QLabel;
class QStackedWidget;
class QTextBrowser;
class QTextDocument;
class QVBoxLayout;
class PublishedAppLanguage;

// The whole content of the help window: the sections of the UI language in a list on the left,
// and the chosen section's text on the right. It follows the published UI language at once: the
// list, the text and the window title switch together, and the shown section keeps its
// identifier when the other language has it. A section or language shown anew starts at the
// top. The text can be selected and copied; a link opens in the desktop's handler, and only web
// and mail links open.
class HelpContentView : public QWidget {
    Q_OBJECT
public:
    // Receives the window title.
    using TitleChange = std::function<void(const QString& title)>;

    static constexpr int sectionListWidth = 208;
    // Marks the block of a list item's bullet or number in the shown document.
    static constexpr int listMarkerProperty = QTextFormat::UserProperty;

    HelpContentView(HelpLibrary& library, HelpSelection& selection, PublishedAppLanguage& language,
                    TitleChange onTitleChange, QWidget* parent = nullptr);

    // "ru" gives Russian, every other stored text English; the desktop's language when none is
    // stored.
    AppLanguage language() const;
    // "Orsan Help" / "Справка Orsan".
    static QString helpTitle(AppLanguage language);
    // The section chosen, else the language's first; none when the language has no sections.
    std::optional<HelpSection> currentSection() const;

    // The parts as the user sees them.
    QTextBrowser& body() const { return *m_browser; }
    // The shown section's identifier followed by the language code; empty while a message
    // stands in for the text.
    const QString& bodyIdentity() const { return m_identity; }
    // The message shown instead of a section's text; empty while the text is shown.
    QString message() const;
    // The rows of the section list, in order.
    std::vector<QAbstractButton*> sectionRows() const;

    // The text of a section as a document, one block or list per help block.
    static QTextDocument* document(const HelpBlocks& blocks, const QPalette& palette,
                                   QObject* parent);

protected:
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void showSections(const std::vector<HelpSection>& sections, const QString& currentID);
    void showMessage(const QString& text);
    void reportTitle();

    HelpLibrary& m_library;
    HelpSelection& m_selection;
    PublishedAppLanguage& m_language;
    const TitleChange m_onTitleChange;

    QWidget* m_listColumn = nullptr;
    QVBoxLayout* m_listLayout = nullptr;
    QStackedWidget* m_bodyStack = nullptr;
    QLabel* m_messageLabel = nullptr;
    QTextBrowser* m_browser = nullptr;

    // What the list and the body show, so that a redraw with nothing new keeps the scroll.
    QString m_listKey;
    QString m_identity;
    bool m_wasShown = false;
    bool m_refreshing = false;
    bool m_refreshAgain = false;
};
