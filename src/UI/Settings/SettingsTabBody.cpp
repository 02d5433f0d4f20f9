#include "UI/Settings/SettingsTabBody.h"

#include <QScrollArea>
#include <QVBoxLayout>

SettingsTabBody::SettingsTabBody(bool scrolls, QWidget* parent)
    : QWidget(parent)
    , m_stack(new QWidget)
    , m_sections(new QVBoxLayout(m_stack)) {
    m_sections->setContentsMargins(16, 16, 16, 16);
    m_sections->setSpacing(16);
    m_sections->addStretch(1);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (scrolls) {
        m_scrollArea = new QScrollArea(this);
        m_scrollArea->setFrameShape(QFrame::NoFrame);
        m_scrollArea->setWidgetResizable(true);
        m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        m_scrollArea->setWidget(m_stack);
        // The page is no stop of the keyboard's: Tab goes from control to control inside it,
        // and the area scrolls each into view as it comes.
        m_scrollArea->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(m_scrollArea);
    } else {
        m_stack->setParent(this);
        layout->addWidget(m_stack);
    }
}

void SettingsTabBody::addSection(QWidget* section) {
    // Before the closing stretch, which keeps the sections at the top.
    m_sections->insertWidget(m_sections->count() - 1, section);
}
