/*
 * Storing the state emits nothing; only a noted change signals, gated by the flag last stored.
 */
#include "Model/OpenProjectState.h"

#include <utility>

OpenProjectState::OpenProjectState(QObject* parent)
    : QObject(parent) {}

void OpenProjectState::setOpenProject(bool isOpen, std::optional<QString> projectFile) {
    m_isProjectOpen = isOpen;
    // A path passed with isOpen false is dropped, so none outlives its project.
    m_projectFile = isOpen ? std::move(projectFile) : std::nullopt;
}

void OpenProjectState::noteProjectChanged() {
    if (m_isProjectOpen) {
        emit projectChangeNoted();
    }
}
