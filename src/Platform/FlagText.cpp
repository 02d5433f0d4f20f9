/*
 * Returns one of two compile-time literals, so a call allocates nothing.
 */
#include "Platform/FlagText.h"

QString flagText(bool value) {
    return value ? QStringLiteral("true") : QStringLiteral("false");
}
