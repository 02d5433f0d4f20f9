/*
 * Builds and runs the window-modal dialog in which the user ticks which of the files found by name
 * to relink. The movie intake owns the list of candidates; the sheet keeps a set of ticked version
 * IDs and a map from version ID to the row's widgets. When the intake signals a change, the rows
 * are rebuilt from the list and the ticks put back from the set. The first showing fills that set
 * with the candidates whose lengths don't disagree. Cancelling empties the intake's list,
 * confirming hands it the ticked candidates, and in both cases it is the empty list that closes
 * the sheet.
 */
#include "UI/MainWindow/MediaSearchSheet.h"

#include "Model/MovieIntakeService.h"
#include "UI/Kit/ReturnKeyRule.h"
#include "UI/Kit/SymbolIcon.h"

#include <QCheckBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {

const QColor warningOrange(255, 149, 0);

bool isRussianLanguage(AppLanguage language) {
    return language == AppLanguage::russian;
}

// The sizes of the desktop's text styles, relative to the body text.
QFont scaledFont(const QFont& body, double factor, bool bold = false) {
    QFont font = body;
    font.setPointSizeF(body.pointSizeF() * factor);
    font.setBold(bold);
    return font;
}
QFont captionFont(const QFont& body) {
    return scaledFont(body, 10.0 / 13.0);
}
QFont subheadlineFont(const QFont& body) {
    return scaledFont(body, 11.0 / 13.0);
}

// Labels paint their text in the WindowText colour, so giving that role the palette's placeholder
// colour dims the text in whatever colour scheme is in use.
void makeSecondary(QLabel& label) {
    QPalette palette = label.palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label.setPalette(palette);
}

// A row whose labels belong to its check box: a click anywhere on it ticks or unticks, as on
// the check box itself.
class CandidateRow final : public QWidget {
public:
    CandidateRow(QCheckBox& checkBox, QWidget* parent)
        : QWidget(parent)
        , m_checkBox(checkBox) {}

protected:
    // Accepting the left press makes this row the receiver of the matching release. Other buttons
    // are ignored, so they pass on to the parent.
    void mousePressEvent(QMouseEvent* event) override {
        event->setAccepted(event->button() == Qt::LeftButton);
    }
    void mouseReleaseEvent(QMouseEvent* event) override {
        // A press dragged off the row and let go outside it changes nothing. The check box handles
        // clicks on itself, so one click doesn't toggle twice.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint())) {
            m_checkBox.toggle();
        }
    }

private:
    QCheckBox& m_checkBox;
};

} // namespace

MediaSearchSheet::MediaSearchSheet(MovieIntakeService& movieIntake, AppLanguage language,
                                   QWidget* parent)
    : QDialog(parent)
    , m_movieIntake(movieIntake)
    , m_language(language) {
    const bool russian = isRussianLanguage(language);
    setWindowModality(Qt::WindowModal);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(12);
    // The sheet keeps to its layout's size hint: the user can't resize it, and it grows or shrinks
    // as fitListHeight changes the list.
    column->setSizeConstraint(QLayout::SetFixedSize);

    auto* title = new QLabel(russian ? QStringLiteral("Часть медиа не найдена")
                                     : QStringLiteral("Some media could not be found"),
                             this);
    title->setFont(scaledFont(font(), 1.0, /*bold=*/true));
    column->addWidget(title);

    auto* explanation = new QLabel(
        russian ? QStringLiteral("Эти файлы найдены по имени. Отметьте те, которые применить.")
                : QStringLiteral("These files were found by name. Check the ones to use."),
        this);
    explanation->setFont(subheadlineFont(font()));
    explanation->setWordWrap(true);
    makeSecondary(*explanation);
    column->addWidget(explanation);

    m_scroll = new QScrollArea(this);
    m_scroll->setWidgetResizable(true);
    m_scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scroll->setFrameShape(QFrame::NoFrame);
    m_rowsHost = new QWidget(m_scroll);
    m_rows = new QVBoxLayout(m_rowsHost);
    m_rows->setContentsMargins(0, 0, 0, 0);
    m_rows->setSpacing(6);
    // This stretch stays last in the layout: rebuildRows inserts rows before it by index, so a
    // short list gathers at the top instead of spreading out.
    m_rows->addStretch(1);
    m_scroll->setWidget(m_rowsHost);
    // The list fixes the sheet's width: the sheet's margins and the list make it.
    m_scroll->setFixedWidth(sheetWidth - 2 * 20);
    column->addWidget(m_scroll);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    m_cancel = new QPushButton(russian ? QStringLiteral("Отмена") : QStringLiteral("Cancel"), this);
    m_useSelected = new QPushButton(
        russian ? QStringLiteral("Применить отмеченные") : QStringLiteral("Use Selected"), this);
    // Return always means "Use Selected", wherever the focus is; Escape is the dialog's cancel.
    m_cancel->setAutoDefault(false);
    // An auto-default button becomes the dialog's default while it has the focus; with this off on
    // both, the explicit default below stands.
    m_useSelected->setAutoDefault(false);
    m_useSelected->setDefault(true);
    ReturnKeyRule::guardDefaultButton(*this);
    buttons->addWidget(m_cancel);
    buttons->addWidget(m_useSelected);
    column->addLayout(buttons);

    connect(m_cancel, &QPushButton::clicked, this, &MediaSearchSheet::reject);
    connect(m_useSelected, &QPushButton::clicked, this, &MediaSearchSheet::useSelected);
    connect(&m_movieIntake, &MovieIntakeService::mediaSearchCandidatesChanged, this,
            &MediaSearchSheet::candidatesChanged);

    // The selection is still empty here, so the rows start unticked and the button disabled until
    // showEvent picks the first ticks.
    rebuildRows();
    updateUseSelected();
}

// Reached both from a row's toggled signal and from direct calls. The set changes first; after a
// click the box already agrees and is left alone, while after a direct call it is brought in line
// with its signals blocked, so that this method isn't entered again. An ID with no row still goes
// into the set.
void MediaSearchSheet::setSelected(const QUuid& versionID, bool selected) {
    if (selected) {
        m_selected.insert(versionID);
    } else {
        m_selected.remove(versionID);
    }
    if (QCheckBox* box = checkBox(versionID); box != nullptr && box->isChecked() != selected) {
        const QSignalBlocker blocker(box);
        box->setChecked(selected);
    }
    updateUseSelected();
}

// The pointer holds only until the next rebuildRows, which drops every row and makes new ones.
QCheckBox* MediaSearchSheet::checkBox(const QUuid& versionID) const {
    const auto it = m_rowsByVersion.constFind(versionID);
    return it == m_rowsByVersion.cend() ? nullptr : it->checkBox;
}

// Null as well for a row whose lengths don't disagree, since makeRow creates no warning there.
QLabel* MediaSearchSheet::lengthWarning(const QUuid& versionID) const {
    const auto it = m_rowsByVersion.constFind(versionID);
    return it == m_rowsByVersion.cend() ? nullptr : it->warning;
}

QLabel* MediaSearchSheet::folderLabel(const QUuid& versionID) const {
    const auto it = m_rowsByVersion.constFind(versionID);
    return it == m_rowsByVersion.cend() ? nullptr : it->folder;
}

QString MediaSearchSheet::lengthDisagreement(const MediaSearchCandidate& candidate,
                                             AppLanguage language) {
    const QString stored = timeText(candidate.storedDurationSeconds);
    const QString found = timeText(candidate.foundDurationSeconds);
    if (isRussianLanguage(language)) {
        return QStringLiteral("в проекте ") + stored + QStringLiteral(", у файла ") + found;
    }
    return QStringLiteral("project says ") + stored + QStringLiteral(", this file is ") + found;
}

QString MediaSearchSheet::timeText(std::optional<double> seconds) {
    const QString none = QStringLiteral("—");
    // 2^63: from there on a length has no whole count of seconds in 64 bits.
    if (!seconds || !std::isfinite(*seconds) || std::fabs(*seconds) >= 0x1p63) {
        return none;
    }
    // The checks above keep the value within what llround can return in 64 bits.
    const long long rounded = std::llround(*seconds);
    // Negating in unsigned arithmetic can't overflow, and it gives the type that %llu expects.
    const unsigned long long magnitude = rounded < 0
                                             ? 0ULL - static_cast<unsigned long long>(rounded)
                                             : static_cast<unsigned long long>(rounded);
    // 3725 seconds gives "01:02:05" and 360000 gives "100:00:00". The sign comes from the rounded
    // value: -59.5 rounds to -60 and gives "-00:01:00", while -0.4 rounds to 0 and shows no minus.
    return QString::asprintf("%s%02llu:%02llu:%02llu", rounded < 0 ? "-" : "", magnitude / 3600,
                             magnitude / 60 % 60, magnitude % 60);
}

void MediaSearchSheet::reject() {
    m_movieIntake.setMediaSearchCandidates({});
    // If emptying the list has already closed the sheet through candidatesChanged, this does
    // nothing; if the list was empty beforehand, it is what closes the sheet.
    closeIfEnded();
}

void MediaSearchSheet::useSelected() {
    // The button is disabled in this state, but the method is public and can be called without it.
    if (m_selected.isEmpty()) {
        return;
    }
    std::vector<MediaSearchCandidate> chosen;
    for (const MediaSearchCandidate& candidate : m_movieIntake.mediaSearchCandidates()) {
        if (m_selected.contains(candidate.versionID)) {
            chosen.push_back(candidate);
        }
    }
    // The chosen candidates are copies in a vector of their own, so the intake may change its list
    // while it works. The sheet doesn't close here; it waits for the list to become empty.
    m_movieIntake.applyMediaSearchCandidates(chosen);
}

void MediaSearchSheet::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    // Show events come again, for instance when a minimised window is restored; the flag keeps the
    // user's own ticks from being reset then.
    if (m_hasSetInitialSelection) {
        return;
    }
    m_hasSetInitialSelection = true;
    // A match whose length is unknown on either side counts as matching.
    m_selected.clear();
    for (const MediaSearchCandidate& candidate : m_movieIntake.mediaSearchCandidates()) {
        if (!candidate.hasDurationMismatch()) {
            m_selected.insert(candidate.versionID);
        }
    }
    for (auto it = m_rowsByVersion.cbegin(); it != m_rowsByVersion.cend(); ++it) {
        // With signals blocked the boxes don't call setSelected one by one; the set is already
        // complete, and the button is updated once after the loop.
        const QSignalBlocker blocker(it->checkBox);
        it->checkBox->setChecked(m_selected.contains(it.key()));
    }
    updateUseSelected();
}

void MediaSearchSheet::candidatesChanged() {
    // The rows are brought up to date even when the list is now empty, and only then may the sheet
    // close.
    rebuildRows();
    closeIfEnded();
}

void MediaSearchSheet::rebuildRows() {
    // Rows may go while one of their own signals is delivered.
    for (const Row& row : std::as_const(m_rowsByVersion)) {
        // Deletion waits for the event loop, so the old row is taken out of the layout and hidden
        // now; otherwise it would still count towards the list's height.
        m_rows->removeWidget(row.widget);
        row.widget->hide();
        row.widget->deleteLater();
    }
    m_rowsByVersion.clear();
    int index = 0;
    for (const MediaSearchCandidate& candidate : m_movieIntake.mediaSearchCandidates()) {
        Row row;
        m_rows->insertWidget(index++, makeRow(candidate, row));
        // Shown now rather than at the next turn of the event loop, so that the list's
        // height counts it at once.
        row.widget->show();
        m_rowsByVersion.insert(candidate.versionID, row);
    }
    fitListHeight();
}

// Fills in the row's widget pointers and returns the same widget for the layout. The check box is
// created first because CandidateRow needs a reference to it, and is then made the row's child so
// that both are deleted together.
QWidget* MediaSearchSheet::makeRow(const MediaSearchCandidate& candidate, Row& row) {
    auto* box = new QCheckBox;
    auto* widget = new CandidateRow(*box, m_rowsHost);
    box->setParent(widget);
    // Ticks survive a rebuild because they are read back from the set. This comes before the
    // connection below, so restoring one doesn't run setSelected.
    box->setChecked(m_selected.contains(candidate.versionID));
    box->setAccessibleName(candidate.displayName);
    // The handler keeps its own copy of the ID, since the candidate is only a reference into a
    // list that may be replaced while the row exists.
    const QUuid versionID = candidate.versionID;
    connect(box, &QCheckBox::toggled, this,
            [this, versionID](bool checked) { setSelected(versionID, checked); });

    auto* layout = new QHBoxLayout(widget);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(6);
    layout->addWidget(box, 0, Qt::AlignTop);

    auto* label = new QVBoxLayout;
    label->setSpacing(2);
    auto* firstLine = new QHBoxLayout;
    firstLine->setSpacing(6);
    auto* name = new QLabel(candidate.displayName, widget);
    firstLine->addWidget(name);
    if (candidate.hasDurationMismatch()) {
        const QFont caption = captionFont(font());
        auto* symbol = new QLabel(widget);
        symbol->setPixmap(SymbolIcon::pixmap(QStringLiteral("exclamationmark.triangle"),
                                             QFontInfo(caption).pointSizeF(), warningOrange,
                                             devicePixelRatioF()));
        row.warning = new QLabel(lengthDisagreement(candidate, m_language), widget);
        row.warning->setFont(caption);
        QPalette orange = row.warning->palette();
        orange.setColor(QPalette::WindowText, warningOrange);
        row.warning->setPalette(orange);
        firstLine->addWidget(symbol);
        firstLine->addWidget(row.warning);
    }
    firstLine->addStretch(1);
    label->addLayout(firstLine);

    // Only the folder is shown: "/films/a/clip.mov" gives "/films/a".
    row.folder = new QLabel(QFileInfo(candidate.url).path(), widget);
    row.folder->setFont(captionFont(font()));
    makeSecondary(*row.folder);
    // A deep folder wraps (or is cut) inside the row rather than widening the sheet.
    row.folder->setWordWrap(true);
    row.folder->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    label->addWidget(row.folder);
    layout->addLayout(label, 1);

    row.widget = widget;
    row.checkBox = box;
    return widget;
}

void MediaSearchSheet::fitListHeight() {
    // A content height of 90 gives a list of 120, 200 stays 200, and 400 is held at 280, with the
    // rest reached by scrolling.
    const int content = m_rowsHost->sizeHint().height() + 2 * m_scroll->frameWidth();
    m_scroll->setFixedHeight(std::clamp(content, minimumListHeight, maximumListHeight));
}

void MediaSearchSheet::updateUseSelected() {
    m_useSelected->setEnabled(!m_selected.isEmpty());
}

void MediaSearchSheet::closeIfEnded() {
    // The visibility test stops a second finish once the sheet has been hidden, and keeps a sheet
    // that isn't shown yet from finishing at all.
    if (m_movieIntake.mediaSearchCandidates().empty() && isVisible()) {
        // The base class is named explicitly because this class's reject would empty the list and
        // come back here.
        QDialog::reject();
    }
}
