#pragma once

// Where a CRT-style switch-off stands: the picture collapses to a horizontal line
// (collapsingVertical), shows as a bright line (beam), shrinks to a dot
// (collapsingHorizontal) and fades (afterglow). Outside a switch-off the phase is idle,
// whether the picture is on or off.
enum class PictureTransitionPhase {
    idle,
    collapsingVertical,
    beam,
    collapsingHorizontal,
    afterglow
};
