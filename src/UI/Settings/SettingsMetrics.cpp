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
    // The role, not a colour taken from the palette of the moment: a form shown in a dark panel
    // gets the panel's palette only once it is in the panel, and a colour copied before then
    // would be the desktop's, dark on dark.
    widget.setForegroundRole(QPalette::PlaceholderText);
}

} // namespace SettingsMetrics
