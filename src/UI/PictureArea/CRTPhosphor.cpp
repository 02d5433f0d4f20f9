/*
 * Builds the light's colour on first use and returns a copy.
 */
#include "UI/PictureArea/CRTPhosphor.h"

namespace CRTPhosphor {

QColor color() {
    static const QColor phosphor = QColor::fromRgbF(1.0f, 0.972f, 0.933f, 1.0f);
    return phosphor;
}

} // namespace CRTPhosphor
