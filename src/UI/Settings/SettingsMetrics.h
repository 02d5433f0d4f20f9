#pragma once

#include <QFont>

// The four fonts every settings form shares, made once on first use. Sizes are in the
// window's logical pixels, the unit the forms' widths and spacings use.
namespace SettingsMetrics {

// 12, regular.
const QFont& labelFont();
// 12, regular; the value texts at the end of a row.
const QFont& valueFont();
// 10, regular.
const QFont& footnoteFont();
// 13, semibold.
const QFont& sectionTitleFont();

} // namespace SettingsMetrics

class QWidget;

namespace SettingsMetrics {

// Dims a text widget to the secondary text colour of whatever palette it is shown in.
void useSecondaryColor(QWidget& widget);

} // namespace SettingsMetrics
