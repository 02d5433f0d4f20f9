/*
 * Describes errno values as QString: one form ignores the locale, the other decodes strerror's
 * bytes in the locale's encoding.
 */
#include "Platform/SystemErrorText.h"

#include <cstring>

namespace SystemErrorText {

QString english(int error) {
    const char* text = strerrordesc_np(error);
    return text != nullptr ? QString::fromUtf8(text) : QStringLiteral("error %1").arg(error);
}

QString localized(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace SystemErrorText
