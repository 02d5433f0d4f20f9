#include "UI/Help/HelpContentView.h"

#include "Help/HelpLibrary.h"
#include "Help/HelpSelection.h"
#include "Platform/PublishedAppLanguage.h"
#include "UI/Kit/ContrastColours.h"
#include "UI/Kit/ControlStyle.h"
#include "UI/Kit/ScrollAreaFocusRing.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDesktopServices>
#include <QFontDatabase>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QStyle>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>
#include <QTextTable>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

constexpr double rowFontSize = 12;
constexpr double titleFontSize = 21;
constexpr double subheadingFontSize = 14;
constexpr double bodyFontSize = 12.5;
constexpr double codeFontSize = 11.5;
constexpr double messageFontSize = 12;
constexpr int messageSymbolSize = 30;
constexpr double lineSpacing = 3;
// The bullet's or number's box, the gap after it and the list's own inset.
constexpr int listIndent = 4 + 17 + 8;

QString systemFamily() {
    return QApplication::font().family();
}

// The sizes of this view are in device-independent pixels, as every other size of the window;
// fonts take typographic points, which the screen's logical resolution turns into pixels.
double fontPoints(double pixels) {
    const QScreen* screen = QGuiApplication::primaryScreen();
    const double dotsPerInch = screen != nullptr ? screen->logicalDotsPerInchY() : 96.0;
    return pixels * 72.0 / (dotsPerInch > 0 ? dotsPerInch : 96.0);
}

QFont systemFont(double pixels, QFont::Weight weight = QFont::Normal) {
    QFont font(systemFamily());
    font.setPointSizeF(fontPoints(pixels));
    font.setWeight(weight);
    return font;
}

QColor secondaryColor(const QPalette& palette) {
    return palette.color(QPalette::PlaceholderText);
}

QColor withAlpha(QColor color, double alpha) {
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

// The tint of a note's plate: the text colour, faintly, over the page.
constexpr double notePlateAlpha = 0.05;

// Inline code in the accent's hue, as light or dark as it must be to read as body text on the
// page and on a note's plate: a desktop's accent is made to fill a selection, and as text it can
// all but vanish (a deep blue on a dark page). Aimed a little above 4.5:1, since colours are
// rounded to 8 bits and text is antialiased.
QColor codeColour(const QPalette& palette) {
    using namespace ContrastColours;
    const QColor page = over(palette.color(QPalette::Base), Qt::black);
    const QColor plate = over(withAlpha(palette.color(QPalette::Text), notePlateAlpha), page);
    return reaching(palette.color(QPalette::Highlight), {page, plate}, 4.8);
}

bool opensOutside(const QUrl& url) {
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") ||
           scheme == QLatin1String("mailto");
}

// One row of the section list: the title on at most two lines, the second cut with an ellipsis
// when the title needs more, on a tinted rounded plate when it is the shown section. From the
// keyboard the rows are a list: the arrows move between them, Space and Return show the row's
// section, and the row with the focus wears the application's ring.
class SectionRow : public QAbstractButton {
public:
    SectionRow(const HelpSection& section, bool current, QWidget* parent)
        : QAbstractButton(parent)
        , m_current(current) {
        setText(section.title);
        setObjectName(section.id);
        setProperty("current", current);
        setFont(systemFont(rowFontSize, current ? QFont::DemiBold : QFont::Normal));
        setCursor(Qt::PointingHandCursor);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

    // The lines the title is drawn in at the given text width.
    QStringList lines(int textWidth) const {
        QTextLayout layout(text(), font());
        QTextOption option;
        option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
        layout.setTextOption(option);
        QStringList lines;
        layout.beginLayout();
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(textWidth);
            if (lines.size() == 1) {
                const QString rest = text().mid(line.textStart());
                lines.push_back(fontMetrics().elidedText(rest, Qt::ElideRight, textWidth));
                break;
            }
            lines.push_back(text().mid(line.textStart(), line.textLength()).trimmed());
        }
        layout.endLayout();
        return lines;
    }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override {
        const int count = std::max<int>(1, static_cast<int>(lines(width - 2 * sideInset).size()));
        return count * fontMetrics().lineSpacing() + 2 * verticalInset;
    }
    QSize sizeHint() const override {
        const int width = HelpContentView::sectionListWidth - 2 * 8;
        return {width, heightForWidth(width)};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (m_current) {
            QPainterPath plate;
            plate.addRoundedRect(QRectF(rect()), 6, 6);
            painter.fillPath(plate, withAlpha(palette().color(QPalette::Highlight), 0.18));
        }
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setFont(font());
        const int lineHeight = fontMetrics().lineSpacing();
        int y = verticalInset;
        for (const QString& line : lines(width() - 2 * sideInset)) {
            painter.drawText(QRect(sideInset, y, width() - 2 * sideInset, lineHeight),
                             Qt::AlignLeft | Qt::AlignVCenter, line);
            y += lineHeight;
        }
        if (hasFocus() && window()->testAttribute(Qt::WA_KeyboardFocusChange)) {
            const QColor plate =
                m_current ? withAlpha(palette().color(QPalette::Highlight), 0.18) : QColor();
            ControlStyle::paintFocusRing(painter, rect(),
                                         ControlStyle::focusColour(palette(), plate));
        }
    }

    void keyPressEvent(QKeyEvent* event) override {
        const int key = event->key();
        if (event->modifiers() == Qt::NoModifier && (key == Qt::Key_Up || key == Qt::Key_Down)) {
            moveFocus(key == Qt::Key_Down ? 1 : -1);
            event->accept();
            return;
        }
        if ((key == Qt::Key_Return || key == Qt::Key_Enter) &&
            (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
            click();
            event->accept();
            return;
        }
        QAbstractButton::keyPressEvent(event);
    }

private:
    // To the row `step` rows on, staying at the list's ends.
    void moveFocus(int step) {
        const QList<SectionRow*> rows =
            parentWidget()->findChildren<SectionRow*>(Qt::FindDirectChildrenOnly);
        std::vector<SectionRow*> shown;
        for (SectionRow* row : rows) {
            if (row->isVisibleTo(parentWidget())) {
                shown.push_back(row);
            }
        }
        std::sort(shown.begin(), shown.end(),
                  [](const SectionRow* a, const SectionRow* b) { return a->y() < b->y(); });
        const auto at = std::find(shown.begin(), shown.end(), this);
        if (at == shown.end()) {
            return;
        }
        const auto index =
            std::clamp<std::ptrdiff_t>(at - shown.begin() + step, 0, std::ssize(shown) - 1);
        shown[static_cast<size_t>(index)]->setFocus(Qt::TabFocusReason);
    }

    static constexpr int sideInset = 9;
    static constexpr int verticalInset = 6;
    const bool m_current;
};

// Writes the blocks of one section with a cursor, so that every run keeps its own format.
class DocumentWriter {
public:
    DocumentWriter(QTextDocument& document, const QPalette& palette)
        : m_document(document)
        , m_cursor(&document)
        , m_palette(palette) {}

    void write(const HelpBlock& block) {
        switch (block.kind) {
        case HelpBlock::Kind::title: {
            QTextBlockFormat format;
            format.setBottomMargin(12);
            beginBlock(format);
            m_cursor.insertText(block.title, charFormat(titleFontSize, QFont::DemiBold));
            break;
        }
        case HelpBlock::Kind::subheading: {
            QTextBlockFormat format;
            format.setTopMargin(14);
            format.setBottomMargin(6);
            beginBlock(format);
            writeRuns(block.inlines, subheadingFontSize, QFont::DemiBold);
            break;
        }
        case HelpBlock::Kind::paragraph: {
            QTextBlockFormat format = textBlockFormat();
            format.setBottomMargin(9);
            beginBlock(format);
            writeRuns(block.inlines, bodyFontSize, QFont::Normal);
            break;
        }
        case HelpBlock::Kind::bulleted:
            writeList(block.items, /*numbered=*/false);
            break;
        case HelpBlock::Kind::numbered:
            writeList(block.items, /*numbered=*/true);
            break;
        case HelpBlock::Kind::note:
            writeNote(block.inlines);
            break;
        case HelpBlock::Kind::divider: {
            QTextBlockFormat format;
            format.setTopMargin(11);
            format.setBottomMargin(11);
            format.setProperty(QTextFormat::BlockTrailingHorizontalRulerWidth,
                               QTextLength(QTextLength::PercentageLength, 100));
            beginBlock(format);
            break;
        }
        }
    }

private:
    static QTextBlockFormat textBlockFormat() {
        QTextBlockFormat format;
        format.setLineHeight(lineSpacing, QTextBlockFormat::LineDistanceHeight);
        return format;
    }

    QTextCharFormat charFormat(double size, QFont::Weight weight) const {
        QTextCharFormat format;
        format.setFontFamilies({systemFamily()});
        format.setFontPointSize(fontPoints(size));
        format.setFontWeight(weight);
        format.setForeground(m_palette.color(QPalette::Text));
        return format;
    }

    // The document's first block is there already; every later one is inserted.
    void beginBlock(const QTextBlockFormat& format, const QTextCharFormat& blockChars = {}) {
        if (m_reuseBlock) {
            m_cursor.setBlockFormat(format);
            m_cursor.setBlockCharFormat(blockChars);
            m_reuseBlock = false;
        } else {
            m_cursor.insertBlock(format, blockChars);
        }
    }

    void writeRuns(const HelpInlines& runs, double size, QFont::Weight weight) {
        for (const HelpInline& run : runs) {
            QTextCharFormat format = charFormat(size, weight);
            switch (run.kind) {
            case HelpInline::Kind::text:
                break;
            case HelpInline::Kind::bold:
                format.setFontWeight(QFont::DemiBold);
                break;
            case HelpInline::Kind::code:
                format.setFontFamilies(
                    {QFontDatabase::systemFont(QFontDatabase::FixedFont).family()});
                format.setFontFixedPitch(true);
                format.setFontPointSize(fontPoints(codeFontSize));
                format.setForeground(codeColour(m_palette));
                break;
            case HelpInline::Kind::link:
                format.setAnchor(true);
                format.setAnchorHref(run.url.toString(QUrl::FullyEncoded));
                format.setFontUnderline(true);
                format.setUnderlineStyle(QTextCharFormat::SingleUnderline);
                format.setForeground(m_palette.color(QPalette::Link));
                break;
            }
            m_cursor.insertText(run.text, format);
        }
    }

    // A list is a table of two columns, the markers and the items' texts, so that the marker's
    // colour and its distance to the text are this view's own and a long item wraps under its
    // text, not under its marker. A bullet's column ends where its ink does, so that its text
    // stands 8 px from the bullet as it is seen; numbers keep to the trailing edge of a box of 17.
    void writeList(const std::vector<HelpInlines>& items, bool numbered) {
        constexpr int leading = 4;
        constexpr int gap = 8;
        constexpr int numberBox = 17;
        QTextCharFormat markerFormat = charFormat(bodyFontSize, QFont::Normal);
        markerFormat.setForeground(secondaryColor(m_palette));
        const QString bullet = QStringLiteral("\u2022");
        const QFontMetricsF metrics(markerFormat.font());
        const int markerBox =
            numbered ? numberBox
                     : static_cast<int>(std::ceil(metrics.boundingRect(bullet).right()));

        QTextTableFormat table;
        table.setBorder(0);
        table.setCellSpacing(0);
        table.setCellPadding(0);
        table.setPadding(0);
        table.setBottomMargin(9);
        table.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        table.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, leading + markerBox),
                                         QTextLength(QTextLength::VariableLength, 0)});
        QTextTable* list = m_cursor.insertTable(static_cast<int>(items.size()), 2, table);
        for (std::size_t i = 0; i < items.size(); ++i) {
            const int row = static_cast<int>(i);
            const int below = i + 1 == items.size() ? 0 : 5;
            QTextTableCellFormat markerCell;
            markerCell.setBottomPadding(below);
            list->cellAt(row, 0).setFormat(markerCell);
            QTextCursor marker = list->cellAt(row, 0).firstCursorPosition();
            QTextBlockFormat markerBlock = textBlockFormat();
            markerBlock.setProperty(HelpContentView::listMarkerProperty, true);
            if (numbered) {
                markerBlock.setAlignment(Qt::AlignRight);
            } else {
                markerBlock.setLeftMargin(leading);
            }
            marker.setBlockFormat(markerBlock);
            marker.insertText(numbered ? QString::asprintf("%lld.", static_cast<long long>(i + 1))
                                       : bullet,
                              markerFormat);

            QTextTableCellFormat textCell;
            textCell.setLeftPadding(gap);
            textCell.setBottomPadding(below);
            list->cellAt(row, 1).setFormat(textCell);
            m_cursor = list->cellAt(row, 1).firstCursorPosition();
            m_cursor.setBlockFormat(textBlockFormat());
            // The text begins at its column: a blank the source left after the marker would
            // widen the gap.
            HelpInlines runs = items[i];
            if (!runs.empty()) {
                QString& first = runs.front().text;
                qsizetype blanks = 0;
                while (blanks < first.size() && first.at(blanks).isSpace()) {
                    ++blanks;
                }
                first.remove(0, blanks);
            }
            writeRuns(runs, bodyFontSize, QFont::Normal);
        }
        // On after the table, in the block that always follows it.
        m_cursor = list->lastCursorPosition();
        m_cursor.movePosition(QTextCursor::NextBlock);
        m_reuseBlock = true;
    }

    // A tinted plate with an accent bar down its leading side and the text beside it: a table of
    // one row, the plate's leading inset, the bar and the text. The insets are the cells' own,
    // since a table's padding would widen it beyond the page.
    void writeNote(const HelpInlines& runs) {
        constexpr int inset = 11;
        QTextTableFormat plate;
        plate.setBorder(0);
        plate.setCellSpacing(0);
        plate.setCellPadding(0);
        plate.setPadding(0);
        plate.setTopMargin(5);
        plate.setBottomMargin(5 + 9);
        plate.setWidth(QTextLength(QTextLength::PercentageLength, 100));
        plate.setBackground(withAlpha(m_palette.color(QPalette::Text), notePlateAlpha));
        plate.setColumnWidthConstraints({QTextLength(QTextLength::FixedLength, inset),
                                         QTextLength(QTextLength::FixedLength, 3),
                                         QTextLength(QTextLength::VariableLength, 0)});
        QTextTable* table = m_cursor.insertTable(1, 3, plate);
        QTextTableCellFormat bar;
        bar.setBackground(withAlpha(m_palette.color(QPalette::Highlight), 0.65));
        table->cellAt(0, 1).setFormat(bar);
        QTextTableCellFormat textCell;
        textCell.setLeftPadding(10);
        textCell.setRightPadding(inset);
        textCell.setTopPadding(inset);
        textCell.setBottomPadding(inset);
        table->cellAt(0, 2).setFormat(textCell);
        m_cursor = table->cellAt(0, 2).firstCursorPosition();
        m_cursor.setBlockFormat(textBlockFormat());
        writeRuns(runs, bodyFontSize, QFont::Normal);
        // On after the table, in the block that always follows it.
        m_cursor = table->lastCursorPosition();
        m_cursor.movePosition(QTextCursor::NextBlock);
        m_reuseBlock = true;
    }

    QTextDocument& m_document;
    QTextCursor m_cursor;
    const QPalette& m_palette;
    bool m_reuseBlock = true;
};

} // namespace

HelpContentView::HelpContentView(HelpLibrary& library, HelpSelection& selection,
                                 PublishedAppLanguage& language, TitleChange onTitleChange,
                                 QWidget* parent)
    : QWidget(parent)
    , m_library(library)
    , m_selection(selection)
    , m_language(language)
    , m_onTitleChange(std::move(onTitleChange)) {
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);

    auto* list = new QScrollArea(this);
    list->setFixedWidth(sectionListWidth);
    list->setFrameShape(QFrame::NoFrame);
    list->setWidgetResizable(true);
    list->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    list->setBackgroundRole(QPalette::Window);
    // Its rows are the stops; the list itself would be one that shows nothing.
    list->setFocusPolicy(Qt::NoFocus);
    m_listColumn = new QWidget(list);
    m_listColumn->setBackgroundRole(QPalette::Window);
    m_listLayout = new QVBoxLayout(m_listColumn);
    m_listLayout->setContentsMargins(8, 8, 8, 8);
    m_listLayout->setSpacing(1);
    m_listLayout->addStretch(1);
    list->setWidget(m_listColumn);
    row->addWidget(list);

    auto* divider = new QFrame(this);
    divider->setFrameShape(QFrame::VLine);
    divider->setFrameShadow(QFrame::Plain);
    divider->setFixedWidth(1);
    divider->setForegroundRole(QPalette::Mid);
    row->addWidget(divider);

    m_bodyStack = new QStackedWidget(this);
    auto* message = new QWidget(m_bodyStack);
    message->setAutoFillBackground(true);
    message->setBackgroundRole(QPalette::Base);
    auto* messageColumn = new QVBoxLayout(message);
    messageColumn->setContentsMargins(28, 28, 28, 28);
    messageColumn->setSpacing(8);
    messageColumn->addStretch(1);
    auto* symbol = new QLabel(message);
    symbol->setPixmap(
        style()->standardIcon(QStyle::SP_DirIcon).pixmap(messageSymbolSize, messageSymbolSize));
    symbol->setAlignment(Qt::AlignCenter);
    messageColumn->addWidget(symbol);
    m_messageLabel = new QLabel(message);
    m_messageLabel->setFont(systemFont(messageFontSize));
    m_messageLabel->setAlignment(Qt::AlignCenter);
    m_messageLabel->setWordWrap(true);
    QPalette secondary = m_messageLabel->palette();
    secondary.setColor(QPalette::WindowText, secondaryColor(secondary));
    m_messageLabel->setPalette(secondary);
    messageColumn->addWidget(m_messageLabel);
    messageColumn->addStretch(1);
    m_bodyStack->addWidget(message);

    m_browser = new QTextBrowser(m_bodyStack);
    m_browser->setFrameShape(QFrame::NoFrame);
    // Without a frame the style has nowhere to show the focus that scrolls the text.
    new ScrollAreaFocusRing(*m_browser);
    m_browser->setOpenLinks(false);
    m_browser->setOpenExternalLinks(false);
    m_browser->setTextInteractionFlags(Qt::TextBrowserInteraction | Qt::TextSelectableByKeyboard);
    m_browser->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    connect(m_browser, &QTextBrowser::anchorClicked, this, [](const QUrl& url) {
        if (opensOutside(url)) {
            QDesktopServices::openUrl(url);
        }
    });
    m_bodyStack->addWidget(m_browser);
    row->addWidget(m_bodyStack, 1);

    setMinimumSize(620, 420);

    connect(&m_library, &HelpLibrary::loadFailureChanged, this, &HelpContentView::refresh);
    connect(&m_selection, &HelpSelection::sectionIDChanged, this, &HelpContentView::refresh);
    connect(&m_language, &PublishedAppLanguage::languageChanged, this, [this] {
        refresh();
        reportTitle();
    });
    refresh();
}

AppLanguage HelpContentView::language() const {
    return m_language.language();
}

QString HelpContentView::helpTitle(AppLanguage language) {
    return language == AppLanguage::russian ? QStringLiteral("Справка Orsan")
                                            : QStringLiteral("Orsan Help");
}

std::optional<HelpSection> HelpContentView::currentSection() const {
    const std::vector<HelpSection> sections = m_library.sections(appLanguageText(language()));
    if (sections.empty()) {
        return std::nullopt;
    }
    if (const auto& chosen = m_selection.sectionID()) {
        const auto found = std::ranges::find(sections, *chosen, &HelpSection::id);
        if (found != sections.end()) {
            return *found;
        }
    }
    return sections.front();
}

QString HelpContentView::message() const {
    return m_bodyStack->currentWidget() == m_browser ? QString() : m_messageLabel->text();
}

std::vector<QAbstractButton*> HelpContentView::sectionRows() const {
    std::vector<QAbstractButton*> rows;
    for (int i = 0; i < m_listLayout->count(); ++i) {
        if (auto* row = qobject_cast<QAbstractButton*>(m_listLayout->itemAt(i)->widget())) {
            rows.push_back(row);
        }
    }
    return rows;
}

void HelpContentView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (!m_wasShown) {
        m_wasShown = true;
        reportTitle();
    }
}

void HelpContentView::reportTitle() {
    if (m_onTitleChange) {
        m_onTitleChange(helpTitle(language()));
    }
}

void HelpContentView::refresh() {
    // Asking the library for a list may record a failure, which asks for a redraw at once.
    if (m_refreshing) {
        m_refreshAgain = true;
        return;
    }
    m_refreshing = true;
    do {
        m_refreshAgain = false;
        const QString code = appLanguageText(language());
        const std::vector<HelpSection> sections = m_library.sections(code);
        const std::optional<HelpSection> current = currentSection();
        showSections(sections, current ? current->id : QString());

        if (const auto failure = m_library.loadFailure(code)) {
            showMessage(*failure);
        } else if (!current) {
            showMessage(language() == AppLanguage::russian
                            ? QStringLiteral("Разделы справки не найдены.")
                            : QStringLiteral("No help sections were found."));
        } else if (const QString identity = current->id + code; identity != m_identity) {
            // The browser drops its own first document; the documents made here are its
            // children and go once replaced.
            const QPointer<QTextDocument> previous = m_browser->document();
            m_browser->setDocument(document(m_library.blocks(*current), palette(), m_browser));
            if (previous && previous->parent() == m_browser) {
                previous->deleteLater();
            }
            m_browser->verticalScrollBar()->setValue(0);
            m_identity = identity;
            m_bodyStack->setCurrentWidget(m_browser);
        }
    } while (m_refreshAgain);
    m_refreshing = false;
}

void HelpContentView::showSections(const std::vector<HelpSection>& sections,
                                   const QString& currentID) {
    QString key = currentID;
    for (const HelpSection& section : sections) {
        key += QLatin1Char('\n') + section.id + QLatin1Char('\t') + section.title;
    }
    if (key == m_listKey) {
        return;
    }
    m_listKey = key;
    // The keyboard stays on the row of the same section when the rows are made anew.
    QString focusedID;
    for (QAbstractButton* old : sectionRows()) {
        if (old->hasFocus()) {
            focusedID = old->objectName();
        }
    }
    for (QAbstractButton* old : sectionRows()) {
        m_listLayout->removeWidget(old);
        old->hide();
        old->deleteLater();
    }
    int at = 0;
    for (const HelpSection& section : sections) {
        auto* row = new SectionRow(section, section.id == currentID, m_listColumn);
        const QString id = section.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { m_selection.setSectionID(id); });
        m_listLayout->insertWidget(at++, row);
        if (!focusedID.isEmpty() && id == focusedID) {
            // A widget takes the focus only once it is shown, which the layout would do later.
            row->show();
            row->setFocus(Qt::TabFocusReason);
        }
    }
}

void HelpContentView::showMessage(const QString& text) {
    m_messageLabel->setText(text);
    m_bodyStack->setCurrentWidget(m_bodyStack->widget(0));
    m_identity.clear();
}

QTextDocument* HelpContentView::document(const HelpBlocks& blocks, const QPalette& palette,
                                         QObject* parent) {
    auto* document = new QTextDocument(parent);
    document->setDocumentMargin(0);
    document->setIndentWidth(listIndent);
    QTextFrameFormat root = document->rootFrame()->frameFormat();
    root.setLeftMargin(26);
    root.setRightMargin(26);
    root.setTopMargin(22);
    root.setBottomMargin(22);
    document->rootFrame()->setFrameFormat(root);
    document->setDefaultFont(systemFont(bodyFontSize));
    DocumentWriter writer(*document, palette);
    for (const HelpBlock& block : blocks) {
        writer.write(block);
    }
    return document;
}
