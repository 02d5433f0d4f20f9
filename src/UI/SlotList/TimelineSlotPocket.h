#pragma once

#include "Timecode/FrameRate.h"
#include "Timeline/PictureSlot.h"
#include "UI/SlotList/SlotListPresentation.h"
#include "UI/SlotParts/SlotPocketBackground.h"

#include <QUuid>
#include <QWidget>
#include <vector>

class QAction;
class QCheckBox;
class QGraphicsOpacityEffect;
class QHBoxLayout;
class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class SegmentedTimecodeControl;
class SlotListRowContext;
class SlotVersionsDisclosure;
class TimelineVersionRow;

// One slot of the slot list: its row (versions disclosure, include toggle, title and reference
// line, start and end timecode, menu), the prompt shown while a drag hovers over it, and its
// version rows with the compare controls. The whole rounded pocket is a drag source and a drop
// target; what a drop does is the list's.
class TimelineSlotPocket : public QWidget {
public:
    TimelineSlotPocket(const SlotListRowContext& list, const QUuid& slotID, QWidget* parent);

    // Builds the pocket's rows when they do not exist yet, and shows the latest slot.
    void ensureBuilt();
    bool isBuilt() const { return m_content != nullptr; }
    void update(const PictureSlot& slot);
    // The height a pocket of the slot takes before it is built.
    static double estimatedHeight(const PictureSlot& slot, bool isCollapsed);

    const QUuid& slotID() const { return m_slotID; }
    const SlotPocketBackground& background() const { return m_background; }
    bool isActive() const { return m_isActive; }
    bool isSelected() const { return m_isSelected; }
    double contentOpacity() const;

    // --- parts, for the window's tests ---
    SlotVersionsDisclosure& disclosure() const { return *m_disclosure; }
    QCheckBox& includeToggle() const { return *m_include; }
    QLabel& titleLabel() const { return *m_title; }
    // The title before it is shortened to its room.
    const QString& titleText() const { return m_titleText; }
    SegmentedTimecodeControl& startEntry() const { return *m_start; }
    QLabel& endLabel() const { return *m_end; }
    QMenu& slotMenu() const { return *m_menu; }
    QLabel& promptLabel() const { return *m_prompt; }
    const std::vector<TimelineVersionRow*>& versionRows() const { return m_versionRows; }
    bool showsVersions() const;
    QToolButton& compareButton() const { return *m_compareButton; }
    QMenu& compareMenu() const { return *m_compareMenu; }
    QPushButton& switchButton() const { return *m_switch; }
    QLabel& shortcutLabel() const { return *m_shortcut; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    // Everything the pocket shows is drawn from these; an update that changes none of them
    // costs nothing, which keeps a reorder of a long list quick.
    struct Inputs {
        PictureSlot slot;
        bool isActive = false;
        bool isSelected = false;
        bool isCollapsed = false;
        SlotPocketBackground background;
        std::optional<QString> prompt;
        std::optional<QUuid> draggedVersion;
        std::vector<SlotListPresentation::ReferenceItem> referenceItems;
        FrameRate rate;

        bool operator==(const Inputs&) const = default;
    };

    void buildRow();
    void buildCompareLine();
    void updateReferenceLine();
    void updateVersions(const PictureSlot& slot);

    const SlotListRowContext& m_list;
    const QUuid m_slotID;
    std::optional<Inputs> m_inputs;
    // The slot to show once the pocket is built.
    std::optional<PictureSlot> m_slot;
    SlotPocketBackground m_background;
    bool m_isActive = false;
    bool m_isSelected = false;

    QWidget* m_content = nullptr;
    QGraphicsOpacityEffect* m_opacity = nullptr;
    QWidget* m_row = nullptr;
    SlotVersionsDisclosure* m_disclosure = nullptr;
    QWidget* m_disclosurePlaceholder = nullptr;
    QCheckBox* m_include = nullptr;
    QLabel* m_warning = nullptr;
    QLabel* m_title = nullptr;
    QString m_titleText;
    QWidget* m_referenceLine = nullptr;
    QHBoxLayout* m_referenceLayout = nullptr;
    std::vector<SlotListPresentation::ReferenceItem> m_referenceItems;
    SegmentedTimecodeControl* m_start = nullptr;
    QLabel* m_end = nullptr;
    QMenu* m_menu = nullptr;
    QLabel* m_prompt = nullptr;
    QWidget* m_versions = nullptr;
    QVBoxLayout* m_versionsLayout = nullptr;
    std::vector<TimelineVersionRow*> m_versionRows;
    QWidget* m_compareLine = nullptr;
    QToolButton* m_compareButton = nullptr;
    QMenu* m_compareMenu = nullptr;
    QPushButton* m_switch = nullptr;
    QLabel* m_shortcut = nullptr;
};
