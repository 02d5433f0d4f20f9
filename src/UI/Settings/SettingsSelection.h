#pragma once

#include "UI/Settings/SettingsTab.h"

#include <QObject>

// The tab the settings window shows. It belongs to the window's controller, so the choice
// outlives a closed window for the rest of the run; it is not stored.
class SettingsSelection : public QObject {
    Q_OBJECT
public:
    explicit SettingsSelection(QObject* parent = nullptr)
        : QObject(parent) {}

    SettingsTab tab() const { return m_tab; }
    void setTab(SettingsTab tab) {
        if (tab == m_tab) {
            return;
        }
        m_tab = tab;
        emit tabChanged(tab);
    }

signals:
    void tabChanged(SettingsTab tab);

private:
    SettingsTab m_tab = SettingsTab::general;
};
