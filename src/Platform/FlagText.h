#pragma once

#include <QString>

// A Boolean as log lines write it: "true" or "false".
QString flagText(bool value);
