#pragma once

#include <QAbstractButton>

// The capsule that shows or hides a slot's version rows: a stack symbol, the number of versions
// and a chevron that points down while they are shown. Filled with the accent colour while
// expanded, pale while collapsed.
class SlotVersionsDisclosure : public QAbstractButton {
public:
    explicit SlotVersionsDisclosure(QWidget* parent = nullptr);

    void show(int versionCount, bool isExpanded, const QString& tooltip);
    int versionCount() const { return m_count; }
    bool isExpanded() const { return m_isExpanded; }
    // The chevron's turn: 90° while expanded, 0° while collapsed.
    double chevronRotation() const { return m_isExpanded ? 90 : 0; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int m_count = 0;
    bool m_isExpanded = true;
};
