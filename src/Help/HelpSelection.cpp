/*
 * Holds the chosen section identifier and signals only real changes, once the new value is stored.
 */
#include "Help/HelpSelection.h"

HelpSelection::HelpSelection(QObject* parent)
    : QObject(parent) {}

void HelpSelection::setSectionID(const std::optional<QString>& sectionID) {
    if (sectionID == m_sectionID) {
        return;
    }
    m_sectionID = sectionID;
    emit sectionIDChanged();
}
