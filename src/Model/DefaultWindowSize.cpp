/*
 * Turns a window size into its stored text and back; the way back searches with the forward
 * function, so both directions share one spelling.
 */
#include "Model/DefaultWindowSize.h"

namespace DefaultWindowSizes {

QString rawValue(DefaultWindowSize size) {
    switch (size) {
    case DefaultWindowSize::actual:
        return QStringLiteral("actual");
    case DefaultWindowSize::half:
        return QStringLiteral("half");
    case DefaultWindowSize::quarter:
        return QStringLiteral("quarter");
    case DefaultWindowSize::rememberLast:
        return QStringLiteral("rememberLast");
    case DefaultWindowSize::fullScreen:
        return QStringLiteral("fullScreen");
    }
    // Reached only by a value outside the five cases, since each case returns above.
    return {};
}

std::optional<DefaultWindowSize> fromRawValue(const QString& text) {
    for (const DefaultWindowSize size : allCases) {
        if (rawValue(size) == text) {
            return size;
        }
    }
    return std::nullopt;
}

} // namespace DefaultWindowSizes
