#pragma once

#include "Import/ImportPlanRow.h"
#include "Import/ImportPlanSlot.h"
#include "Platform/AppLanguage.h"
#include "UI/ImportPlanner/ImportPlannerMark.h"

#include <QWidget>
#include <optional>
#include <vector>

class ImportPlanModel;
class MiddleElidedLabel;
class QLabel;
class QToolButton;

// One file of a planned slot in the planner's table: whether it is the active or the compare
// file with its letter, its name and marks, how much longer or shorter than the active file it
// is, and its length. Its one button makes it the active file. Made afresh by the table after
// every change of the plan.
class ImportPlannerVersionRow : public QWidget {
    Q_OBJECT

public:
    static constexpr double ghostOpacity = 0.45;

    struct Inputs {
        ImportPlanRow row;
        ImportPlanSlot slot;
        bool isSelected = false;
        bool isGhost = false;
    };

    ImportPlannerVersionRow(ImportPlanModel& model, AppLanguage language, Inputs inputs,
                            QWidget* parent = nullptr);

    const Inputs& inputs() const { return m_inputs; }
    bool isActive() const { return m_inputs.row.id == m_inputs.slot.activeVersionID; }
    bool isCompared() const { return m_inputs.slot.compareVersionID == m_inputs.row.id; }
    // "largecircle.fill.circle", "circle" or "circle.dotted".
    QString statusSymbol() const;
    // "A", "B" or a single space.
    QString letter() const;
    double contentOpacity() const { return m_inputs.isGhost ? ghostOpacity : 1.0; }

    static std::vector<ImportPlannerMark>
    versionMarks(const ImportPlanRow& row, const ImportPlanModel& model, AppLanguage language);

    QToolButton& activationButton() const { return *m_button; }
    MiddleElidedLabel& nameLabel() const { return *m_name; }
    QLabel& deltaLabel() const { return *m_delta; }
    QLabel& durationLabel() const { return *m_duration; }
    const std::vector<ImportPlannerMark>& shownMarks() const { return m_shownMarks; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ImportPlanModel& m_model;
    Inputs m_inputs;
    QToolButton* m_button = nullptr;
    MiddleElidedLabel* m_name = nullptr;
    QLabel* m_delta = nullptr;
    QLabel* m_duration = nullptr;
    std::vector<ImportPlannerMark> m_shownMarks;
};
