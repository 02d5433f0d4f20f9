#pragma once

#include <QColor>

// The one warm-white colour of every light the CRT switch-off draws: the beam, its glow and the
// fading dot.
namespace CRTPhosphor {

QColor color();

} // namespace CRTPhosphor
