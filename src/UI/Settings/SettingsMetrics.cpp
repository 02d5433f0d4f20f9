#include "UI/Settings/SettingsMetrics.h"

#include <QApplication>
#include <QPalette>
#include <QWidget>

namespace {

QFont pixelSizedFont(int pixelSize, QFont::Weight weight) {
    QFont font = QApplication::font();
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

namespace SettingsMetrics {

const QFont& labelFont() {
    static const QFont font = pixelSizedFont(12, QFont::Normal);
    return font;
}

const QFont& valueFont() {
    static const QFont font = pixelSizedFont(12, QFont::Normal);
    return font;
}

const QFont& footnoteFont() {
    static const QFont font = pixelSizedFont(10, QFont::Normal);
    return font;
}

const QFont& sectionTitleFont() {
    static const QFont font = pixelSizedFont(13, QFont::DemiBold);
    return font;
}

} // namespace SettingsMetrics

namespace SettingsMetrics {

void useSecondaryColor(QWidget& widget) {
    QPalette palette = widget.palette();
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.55F);
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

} // namespace SettingsMetrics
