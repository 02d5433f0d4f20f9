/*
 * Sets up a wrapping label that starts at the top of its space and shows markup characters
 * literally, as plain text.
 */
#include "UI/Settings/SettingFootnote.h"

#include "UI/Settings/SettingsMetrics.h"

SettingFootnote::SettingFootnote(const QString& text, QWidget* parent)
    : QLabel(text, parent) {
    setFont(SettingsMetrics::footnoteFont());
    setWordWrap(true);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignLeading | Qt::AlignTop);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    SettingsMetrics::useSecondaryColor(*this);
}
