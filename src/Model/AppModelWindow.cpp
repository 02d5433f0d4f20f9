/*
 * Moves the caller's window services into the model, replacing those held before.
 */
#include "Model/AppModel.h"

// ---------------------------------------------------------------- the application's windows

void AppModel::setWindowServices(WindowServices services) {
    m_windowServices = std::move(services);
}
