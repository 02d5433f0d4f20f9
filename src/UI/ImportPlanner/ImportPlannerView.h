#pragma once

#include "Import/ImportSchemeKind.h"
#include "Platform/AppLanguage.h"
#include "UI/ImportPlanner/ImportPlannerTable.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <set>

class ImportPlanModel;
class ImportPlannerStrip;
class MiddleElidedLabel;
class QComboBox;
class QLabel;
class QPushButton;
class TimecodeField;
class PublishedAppLanguage;

// The planner window's content: the plan's table, the scheme and the plan's commands, a
// preview of the timeline after the import, and the status line with Cancel and the
// confirmation. It changes the plan only through the plan's operations; confirming and
// cancelling are the window's business. Its texts follow the stored language at once.
class ImportPlannerView : public QWidget {
    Q_OBJECT

public:
    static constexpr int minimumWidth = 700;
    static constexpr int minimumHeight = 420;

    ImportPlannerView(ImportPlanModel& model, PublishedAppLanguage& language,
                      std::function<void()> onConfirm, std::function<void()> onCancel,
                      QWidget* parent = nullptr);

    // Why the confirmation is disabled; none when the plan can be applied.
    static std::optional<QString> disabledReason(const ImportPlanModel& model,
                                                 AppLanguage language);
    // Whether some selected id is a file of a slot of several files.
    static bool canSplit(const ImportPlanModel& model, const std::set<QUuid>& selection);

    AppLanguage language() const { return m_language; }
    ImportPlannerTable::State& tableState() { return m_tableState; }
    const QStringList& unparsedPaste() const { return m_unparsedPaste; }

    ImportPlannerTable& table() const { return *m_table; }
    ImportPlannerStrip& strip() const { return *m_strip; }
    QComboBox& schemeMenu() const { return *m_schemeMenu; }
    QLabel& timecodeInfo() const { return *m_timecodeInfo; }
    TimecodeField& startField() const { return *m_startField; }
    TimecodeField& stepField() const { return *m_stepField; }
    QPushButton& mergeButton() const { return *m_merge; }
    QPushButton& splitButton() const { return *m_split; }
    QPushButton& pasteButton() const { return *m_paste; }
    QPushButton& fillButton() const { return *m_fill; }
    QPushButton& episodeButton() const { return *m_episode; }
    MiddleElidedLabel& pasteWarning() const { return *m_warning; }
    QWidget& groupingNotice() const { return *m_grouping; }
    QPushButton& splitAllButton() const { return *m_splitAll; }
    QLabel& statusIcon() const { return *m_statusIcon; }
    QLabel& statusLabel() const { return *m_status; }
    QPushButton& cancelButton() const { return *m_cancel; }
    QPushButton& confirmButton() const { return *m_confirm; }

    // Chooses the scheme as the menu does; the current-timecode scheme is kept out while no
    // timecode has arrived from the DAW.
    void chooseScheme(ImportSchemeKind kind);
    // Pastes the clipboard's text as the timecodes of the ticked new slots.
    void pasteTimecodes();
    void refresh();

protected:
    bool event(QEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Return that no control took: the confirmation, unless the control with the keyboard acts
    // on Return itself. True when the key was Return.
    bool takeReturn(const QKeyEvent& key);

    void build();
    QWidget* buildControls();
    QWidget* buildFooter();
    void updateLanguage();

    ImportPlanModel& m_model;
    PublishedAppLanguage& m_publishedLanguage;
    std::function<void()> m_onConfirm;
    std::function<void()> m_onCancel;
    AppLanguage m_language;
    ImportPlannerTable::State m_tableState;
    QStringList m_unparsedPaste;

    QWidget* m_content = nullptr;
    ImportPlannerTable* m_table = nullptr;
    ImportPlannerStrip* m_strip = nullptr;
    QComboBox* m_schemeMenu = nullptr;
    // The window the view is shown in, whose keys it watches for Return.
    QWidget* m_watchedWindow = nullptr;
    QLabel* m_timecodeInfo = nullptr;
    QLabel* m_startLabel = nullptr;
    TimecodeField* m_startField = nullptr;
    QLabel* m_stepLabel = nullptr;
    TimecodeField* m_stepField = nullptr;
    QPushButton* m_merge = nullptr;
    QPushButton* m_split = nullptr;
    QPushButton* m_paste = nullptr;
    QPushButton* m_fill = nullptr;
    QPushButton* m_episode = nullptr;
    MiddleElidedLabel* m_warning = nullptr;
    QWidget* m_grouping = nullptr;
    QLabel* m_groupingText = nullptr;
    QPushButton* m_splitAll = nullptr;
    QLabel* m_statusIcon = nullptr;
    QLabel* m_status = nullptr;
    QPushButton* m_cancel = nullptr;
    QPushButton* m_confirm = nullptr;
};
