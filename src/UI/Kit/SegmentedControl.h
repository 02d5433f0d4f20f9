#pragma once

#include <QColor>
#include <QPalette>
#include <QStringList>
#include <QWidget>

class QAbstractButton;
class QButtonGroup;

// A row of joined buttons of which exactly one is chosen: the desktop has no such control of
// its own. Setting the choice from the program reports nothing; the user's clicks report the
// segment chosen, also the one already chosen.
class SegmentedControl : public QWidget {
    Q_OBJECT
public:
    // The chosen segment against the others and the ground; its text against its fill.
    static constexpr double chosenRatio = 3.6;
    // Aimed a little above 4.5:1: colours are rounded to 8 bits and text is antialiased.
    static constexpr double textRatio = 4.8;

    struct Colours {
        QColor segment;
        QColor text;
        QColor outline;
        QColor chosen;
        QColor chosenText;
    };
    // The colours the segments are drawn in, from the palette of the window they are in.
    static Colours coloursFor(const QPalette& palette);

    explicit SegmentedControl(const QStringList& labels, QWidget* parent = nullptr);

    int count() const;
    // -1: no segment chosen.
    int currentIndex() const;
    void setCurrentIndex(int index);
    QAbstractButton* segment(int index) const;

signals:
    void activated(int index);

private:
    QButtonGroup* m_group;
};
