#pragma once

#include <QUuid>
#include <QWidget>

class QAction;
class QGraphicsOpacityEffect;
class QLabel;
class QMenu;
class SettingFileName;
class SlotListRowContext;
struct PictureSlot;
struct PictureVersion;

// One version of a slot in the slot list: its mark (active, compare or neither), its A/B letter,
// label, file name, duration and difference to the active version, and its menu. Dragged, it
// carries the version to another slot or to the extract zone.
class TimelineVersionRow : public QWidget {
public:
    TimelineVersionRow(const SlotListRowContext& list, const QUuid& versionID, const QUuid& slotID,
                       QWidget* parent);

    void update(const PictureVersion& version, const PictureSlot& slot);

    const QUuid& versionID() const { return m_versionID; }
    const QString& markSymbol() const { return m_markSymbol; }
    QLabel& letterLabel() const { return *m_letter; }
    QLabel& nameLabel() const { return *m_label; }
    SettingFileName& fileName() const { return *m_fileName; }
    QLabel& durationLabel() const { return *m_duration; }
    QLabel& deltaLabel() const { return *m_delta; }
    QMenu& menu() const { return *m_menu; }
    QAction& compareAction() const { return *m_compare; }
    QAction& renameAction() const { return *m_rename; }
    QAction& removeAction() const { return *m_remove; }
    double contentOpacity() const;

protected:
private:
    const SlotListRowContext& m_list;
    const QUuid m_versionID;
    const QUuid m_slotID;
    QString m_markSymbol;
    QString m_markKey;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QLabel* m_mark = nullptr;
    QLabel* m_letter = nullptr;
    QLabel* m_label = nullptr;
    SettingFileName* m_fileName = nullptr;
    QLabel* m_duration = nullptr;
    QLabel* m_delta = nullptr;
    QMenu* m_menu = nullptr;
    QAction* m_makeActive = nullptr;
    QAction* m_compare = nullptr;
    QAction* m_rename = nullptr;
    QAction* m_replace = nullptr;
    QAction* m_remove = nullptr;
};
