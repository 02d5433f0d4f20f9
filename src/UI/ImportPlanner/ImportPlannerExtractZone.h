#pragma once

#include <QWidget>

class ImportPlannerTable;
class QLabel;

// The dashed zone under the planner's new slots: a file dropped here becomes a slot of its
// own. It lights while a file that may leave its slot is over it.
class ImportPlannerExtractZone : public QWidget {
    Q_OBJECT

public:
    ImportPlannerExtractZone(ImportPlannerTable& table, QWidget* parent = nullptr);

    void refresh();
    bool isActive() const { return m_isActive; }
    QLabel& label() const { return *m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    ImportPlannerTable& m_table;
    QLabel* m_label = nullptr;
    bool m_isActive = false;
};
