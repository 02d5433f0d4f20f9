#pragma once

#include "Platform/AppLanguage.h"
#include "Project/MediaSearchCandidate.h"

#include <QDialog>
#include <QHash>
#include <QSet>
#include <QUuid>
#include <optional>

class MovieIntakeService;
class QCheckBox;
class QLabel;
class QPushButton;
class QScrollArea;
class QVBoxLayout;

// The sheet that offers the files found by name for versions whose movies are missing. Each
// match is a row with a check box, the name it was matched by, the folder it was found in and,
// when its length disagrees with the project's, a warning with both lengths. Only the ticked
// matches are relinked.
//
// The rows follow the movie intake's list of candidates; the sheet ends when that list becomes
// empty (cancel, a finished relink, or the main window's dismissal). Cancel is Escape, "Use
// Selected" is Return and cannot be pressed while nothing is ticked.
//
// Main thread only.
class MediaSearchSheet : public QDialog {
    Q_OBJECT
public:
    static constexpr int sheetWidth = 560;
    static constexpr int minimumListHeight = 120;
    static constexpr int maximumListHeight = 280;

    // The language is fixed for the sheet's life; nothing is ticked until it is first shown.
    MediaSearchSheet(MovieIntakeService& movieIntake, AppLanguage language,
                     QWidget* parent = nullptr);

    AppLanguage language() const { return m_language; }

    // The tick of one version's row.
    bool isSelected(const QUuid& versionID) const { return m_selected.contains(versionID); }
    void setSelected(const QUuid& versionID, bool selected);
    const QSet<QUuid>& selected() const { return m_selected; }
    bool hasSetInitialSelection() const { return m_hasSetInitialSelection; }

    // The widgets of the row of a version; none when no row shows it.
    QCheckBox* checkBox(const QUuid& versionID) const;
    QLabel* lengthWarning(const QUuid& versionID) const;
    QLabel* folderLabel(const QUuid& versionID) const;
    QPushButton& cancelButton() const { return *m_cancel; }
    QPushButton& useSelectedButton() const { return *m_useSelected; }
    QScrollArea& list() const { return *m_scroll; }

    // "project says 01:02:05, this file is 01:00:00" / "в проекте …, у файла …".
    static QString lengthDisagreement(const MediaSearchCandidate& candidate, AppLanguage language);
    // Whole seconds, halves away from zero, as "HH:MM:SS" with as many hour digits as needed;
    // "—" for no length, and for a length that is not a number or has no whole count of
    // seconds.
    static QString timeText(std::optional<double> seconds);

    // Cancel: the movie intake's candidates are emptied and nothing is relinked.
    void reject() override;
    // The ticked candidates, in the movie intake's order, are relinked.
    void useSelected();

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Row {
        QWidget* widget = nullptr;
        QCheckBox* checkBox = nullptr;
        QLabel* warning = nullptr;
        QLabel* folder = nullptr;
    };

    void candidatesChanged();
    void rebuildRows();
    QWidget* makeRow(const MediaSearchCandidate& candidate, Row& row);
    void fitListHeight();
    void updateUseSelected();
    void closeIfEnded();

    MovieIntakeService& m_movieIntake;
    const AppLanguage m_language;
    QSet<QUuid> m_selected;
    bool m_hasSetInitialSelection = false;

    QScrollArea* m_scroll = nullptr;
    QWidget* m_rowsHost = nullptr;
    QVBoxLayout* m_rows = nullptr;
    QHash<QUuid, Row> m_rowsByVersion;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_useSelected = nullptr;
};
