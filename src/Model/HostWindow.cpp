/*
 * Defines the constructor, which hands the parent to QObject, and the destructor.
 */
#include "Model/HostWindow.h"

HostWindow::HostWindow(QObject* parent)
    : QObject(parent) {}

HostWindow::~HostWindow() = default;
