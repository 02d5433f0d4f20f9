/*
 * Makes and colours the texts of the planner's rows on top of the shared palette and chrome
 * helpers. make and makeName both build a label and colour it through setColor; fillMarks combines
 * make, color and dimmed to replace a whole line of marks. Of the two ways to weaken a colour,
 * dimmed keeps texts readable, while faded simply scales the alpha.
 */
#include "UI/ImportPlanner/ImportPlannerLabels.h"

#include "UI/Kit/ChromeColors.h"
#include "UI/Kit/DarkPanelPalette.h"
#include "UI/Kit/MiddleElidedLabel.h"

#include <QApplication>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QLabel>
#include <QLayoutItem>
#include <QSizePolicy>
#include <algorithm>

QLabel* ImportPlannerLabels::make(const QString& text, double pointSize, QFont::Weight weight,
                                  const QColor& color, bool monospaced, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = monospaced ? QFontDatabase::systemFont(QFontDatabase::FixedFont) : label->font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    // Otherwise QLabel would guess the format, and a text that looks like markup would be rendered
    // as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    setColor(*label, color);
    return label;
}

MiddleElidedLabel* ImportPlannerLabels::makeName(const QString& text, double pointSize,
                                                 QFont::Weight weight, const QColor& color,
                                                 QWidget* parent) {
    auto* label = new MiddleElidedLabel(parent);
    QFont font = label->font();
    font.setPointSizeF(pointSize);
    font.setWeight(weight);
    label->setFont(font);
    label->setFullText(text);
    setColor(*label, color);
    return label;
}

void ImportPlannerLabels::setColor(QLabel& label, const QColor& color) {
    ChromeColors::setTextColor(label, color);
}

QColor ImportPlannerLabels::primary() {
    return DarkPanelPalette::primary();
}

QColor ImportPlannerLabels::secondary() {
    return DarkPanelPalette::secondary();
}

QColor ImportPlannerLabels::tertiary() {
    return DarkPanelPalette::tertiary();
}

QColor ImportPlannerLabels::accent() {
    return DarkPanelPalette::accent();
}

QColor ImportPlannerLabels::color(ImportPlannerMark::Tone tone) {
    switch (tone) {
    case ImportPlannerMark::Tone::red:
        return ChromeColors::red();
    case ImportPlannerMark::Tone::orange:
        return ChromeColors::orange();
    case ImportPlannerMark::Tone::secondary:
        // Leaves for the return after the switch, which also gives a value outside the enum a
        // colour.
        break;
    }
    return secondary();
}

void ImportPlannerLabels::fillMarks(QWidget& row, const std::vector<ImportPlannerMark>& marks,
                                    double rowOpacity) {
    // The layout is made on the first call and refilled on later ones. The row must come with no
    // layout or with a horizontal one.
    auto* layout = qobject_cast<QHBoxLayout*>(row.layout());
    if (layout == nullptr) {
        layout = new QHBoxLayout(&row);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->setSpacing(6);
    }
    while (QLayoutItem* item = layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            // Deletion waits for the event loop, so the old mark is hidden at once to keep it from
            // showing beside the new ones.
            widget->hide();
            widget->deleteLater();
        }
        // takeAt hands over the item, and deleting that does not delete its widget, hence the two
        // separate disposals.
        delete item;
    }
    for (const ImportPlannerMark& mark : marks) {
        const QColor tone = color(mark.tone);
        layout->addWidget(make(mark.text, 9, mark.isMedium ? QFont::Medium : QFont::Normal,
                               dimmed(tone, rowOpacity), false, &row));
    }
    // The loop above removed the previous stretch along with the marks, so it is added again each
    // time.
    layout->addStretch(1);
    row.setVisible(!marks.empty());
}

QColor ImportPlannerLabels::dimmed(const QColor& color, double opacity) {
    const bool white = color.red() == 255 && color.green() == 255 && color.blue() == 255;
    if (!white || opacity >= 1) {
        return color;
    }
    // A white at this strength over the rows' ground (a pocket on the panel's ground) gives
    // about 3.9:1.
    constexpr float faintestReadable = 0.42F;
    QColor result = color;
    // White at alpha 0.9 and opacity 0.5 becomes 0.45; at alpha 0.6 the product is 0.3 and is
    // raised to 0.42.
    result.setAlphaF(std::max(faintestReadable, static_cast<float>(color.alphaF() * opacity)));
    return result;
}

QColor ImportPlannerLabels::faded(QColor color, double opacity) {
    // Scales the alpha the colour already has, with no lower limit: 0.5 at opacity 0.7 gives 0.35.
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}
