#pragma once

#include <QWidget>

class QLabel;
class VideoTimelineListView;

// The drop zone under the last pocket of the slot list: a version dropped here becomes a slot of
// its own. It lights while a version that may leave its slot is over it.
class SlotExtractZone : public QWidget {
public:
    SlotExtractZone(VideoTimelineListView& list, QWidget* parent);

    void setLit(bool lit);
    bool isLit() const { return m_isLit; }
    QLabel& label() const { return *m_label; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    VideoTimelineListView& m_list;
    QLabel* m_label = nullptr;
    bool m_isLit = false;
};
