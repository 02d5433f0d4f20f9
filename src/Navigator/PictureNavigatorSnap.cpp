#include "Navigator/PictureNavigatorSnap.h"

#include <limits>

namespace PictureNavigatorSnaps {

int64_t stepSeconds(PictureNavigatorSnap snap) {
    static constexpr std::array<int64_t, 3> steps = {60, 600, 3600};
    return steps[static_cast<size_t>(snap)];
}

int64_t snap(PictureNavigatorSnap snap, int64_t frame, const FrameRate& frameRate) {
    const int64_t step = stepSeconds(snap) * static_cast<int64_t>(frameRate.timecodeBase);
    const int64_t f = frame < 0 ? 0 : frame;
    if (step < 1) {
        return f;
    }
    const int64_t lower = f - f % step;
    const int64_t remainder = f - lower;
    if (2 * remainder < step) {
        return lower;
    }
    // The next grid line may lie beyond the largest frame; the line below is then the
    // nearest one that exists.
    if (lower > std::numeric_limits<int64_t>::max() - step) {
        return lower;
    }
    return lower + step;
}

} // namespace PictureNavigatorSnaps

void to_json(nlohmann::json& json, const PictureNavigatorSnap& snap) {
    PictureNavigatorSnaps::texts.write(json, snap);
}

void from_json(const nlohmann::json& json, PictureNavigatorSnap& snap) {
    snap = PictureNavigatorSnaps::texts.read(json);
}
