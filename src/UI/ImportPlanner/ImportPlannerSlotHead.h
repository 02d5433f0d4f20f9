#pragma once

#include "Import/ImportPlanSlot.h"
#include "Platform/AppLanguage.h"
#include "UI/ImportPlanner/ImportPlannerMark.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <vector>

class ImportPlanModel;
class QCheckBox;
class MiddleElidedLabel;
class QLabel;
class QToolButton;
class SegmentedTimecodeControl;

// The head row of one planned slot in the planner's table: its tick box, the disclosure of its
// files, title, marks, start timecode and length. A new slot is ticked and given its start
// here; every change goes straight to the plan. The row holds no state of its own beyond the
// start field's editing; the table hands it the slot anew after every change of the plan.
class ImportPlannerSlotHead : public QWidget {
    Q_OBJECT

public:
    static constexpr int checkWidth = 20;
    static constexpr int disclosureWidth = 16;
    static constexpr int startWidth = 120;
    static constexpr int durationWidth = 96;
    // The title keeps its whole text up to this width before the file name beside it gives way.
    static constexpr int titleWholeWidth = 160;
    static constexpr double dimmedOpacity = 0.55;

    struct Inputs {
        ImportPlanSlot slot;
        bool isSelected = false;
        bool isCollapsed = false;
        bool showsVersionRows = false;
        bool isOverlapping = false;
    };

    ImportPlannerSlotHead(ImportPlanModel& model, AppLanguage language, QWidget* parent = nullptr);

    void setInputs(Inputs inputs);
    const Inputs& inputs() const { return m_inputs; }

    std::function<void()> onToggleDisclosure;

    // Slots that will not be created are dimmed: existing ones, and unticked new ones.
    static bool isDimmed(const ImportPlanSlot& slot);
    static QString title(const ImportPlanSlot& slot, const ImportPlanModel& model,
                         AppLanguage language);
    static QString slotHelp(const ImportPlanSlot& slot, const ImportPlanModel& model,
                            AppLanguage language);
    // Empty: no marks line.
    static std::vector<ImportPlannerMark> marks(const ImportPlanSlot& slot, bool isOverlapping,
                                                const ImportPlanModel& model, AppLanguage language);

    // How strongly the row is drawn: its tint and controls take this opacity, its texts the
    // dimmed colours of ImportPlannerLabels, which stay readable.
    double contentOpacity() const { return isDimmed(m_inputs.slot) ? dimmedOpacity : 1.0; }
    QCheckBox* checkBox() const { return m_check; }
    QToolButton& disclosureButton() const { return *m_disclosure; }
    QString disclosureSymbol() const;
    MiddleElidedLabel& titleLabel() const { return *m_title; }
    MiddleElidedLabel& fileNameLabel() const { return *m_fileName; }
    QWidget& versionBadge() const { return *m_badge; }
    QLabel& badgeCountLabel() const { return *m_badgeCount; }
    QLabel& alreadyLabel() const { return *m_already; }
    SegmentedTimecodeControl* startControl() const { return m_startControl; }
    QLabel& startLabel() const { return *m_startText; }
    QLabel& durationLabel() const { return *m_duration; }
    // The marks shown now, in order.
    const std::vector<ImportPlannerMark>& shownMarks() const { return m_shownMarks; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void updateMarks();
    void updateColours();

    ImportPlanModel& m_model;
    AppLanguage m_language;
    Inputs m_inputs;
    QCheckBox* m_check = nullptr;
    QWidget* m_checkCell = nullptr;
    QWidget* m_disclosureCell = nullptr;
    QToolButton* m_disclosure = nullptr;
    QLabel* m_grip = nullptr;
    QWidget* m_disclosurePlaceholder = nullptr;
    MiddleElidedLabel* m_title = nullptr;
    MiddleElidedLabel* m_fileName = nullptr;
    QWidget* m_badge = nullptr;
    QLabel* m_badgeCount = nullptr;
    QLabel* m_already = nullptr;
    QWidget* m_marksLine = nullptr;
    SegmentedTimecodeControl* m_startControl = nullptr;
    QLabel* m_startText = nullptr;
    QLabel* m_duration = nullptr;
    std::vector<ImportPlannerMark> m_shownMarks;
};
