#pragma once

#include "UI/Navigator/PictureNavigatorStripLayout.h"

#include <QWidget>
#include <array>
#include <functional>

class QAbstractButton;
class QLabel;
class MaterialPanel;

// The timeline as a compact band: one card per slot on an hour ruler, a playhead line, an
// optional header with a title and the snap picker, over a backdrop. It never changes the
// timeline: it reports a click on a card or on the empty strip, a pick of the snap picker and a
// finished card drag to its owner, who passes the new state back in.
//
// A card drag follows the pointer freely while a dashed ghost marks where the card would land
// on the snap grid and a readout names the landing start; every card's overlap colour already
// shows the timeline as it would be after the move. Escape cancels the drag: the card goes back
// and the rest of the gesture moves nothing. Escape is caught for the whole application only
// while a drag lasts.
//
// Main thread only.
class PictureNavigatorStrip : public QWidget {
    Q_OBJECT
public:
    using Appearance = PictureNavigatorStripLayout::Appearance;
    using Inputs = PictureNavigatorStripLayout::Inputs;

    static constexpr int horizontalPadding = 13;
    static constexpr int verticalPadding = 9;
    static constexpr int rowSpacing = 3;
    static constexpr int pickerWidth = 170;
    // A press that moves less than this is a click.
    static constexpr double dragThreshold = 3;

    explicit PictureNavigatorStrip(QWidget* parent = nullptr);
    ~PictureNavigatorStrip() override;

    void setInputs(const Inputs& inputs);
    const Inputs& inputs() const { return m_inputs; }

    // Called with the finished session when a card drag is released.
    std::function<void(const PictureNavigatorDragSession&)> onMove;
    // Called with a card's slot, or with none for the empty strip.
    std::function<void(const std::optional<QUuid>&)> onSelect;
    std::function<void(PictureNavigatorSnap)> onSnapChange;

    // The band the cards lie in, 53 high; drags and clicks are measured in it.
    QWidget& stripArea() const { return *m_area; }
    QWidget& header() const { return *m_header; }
    QAbstractButton& snapButton(PictureNavigatorSnap snap) const;
    // What the strip area shows at its present width.
    PictureNavigatorStripLayout currentLayout() const;
    const std::optional<PictureNavigatorDragSession>& session() const { return m_session; }
    // Whether Escape is being caught for the application.
    bool isCatchingEscape() const { return m_isCatchingEscape; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend class PictureNavigatorStripArea;

    // The snap picker's style sheet over the picture.
    static QString overPictureSnapStyle(const QPalette& palette);
    void updateHeader();
    void pressed(QPointF position);
    void moved(QPointF position);
    void released(QPointF position);
    void installEscapeCatcher();
    void endDrag();
    void layoutBackdrop();

    Inputs m_inputs;
    QWidget* m_area = nullptr;
    QWidget* m_header = nullptr;
    QLabel* m_title = nullptr;
    QLabel* m_snapLabel = nullptr;
    std::array<QAbstractButton*, 3> m_snapButtons{};
    MaterialPanel* m_material = nullptr;

    // The gesture in progress: where the button went down and on which card.
    bool m_isPressed = false;
    QPointF m_pressPosition;
    std::optional<PictureNavigatorGeometry::Card> m_pressedCard;
    bool m_pressedCardTakesDrag = false;
    bool m_movedBeyondThreshold = false;
    std::optional<PictureNavigatorDragSession> m_session;
    bool m_isCatchingEscape = false;
};
