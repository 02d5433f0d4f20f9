#include "UI/PictureArea/PlayerSurfaceBinding.h"

#include "Platform/Movie/MoviePlayer.h"

#include <algorithm>
#include <optional>
#include <vector>

namespace {

using Slot = PlayerSurfaceBinding::Slot;

size_t indexOfSurface(Slot slot) {
    return static_cast<size_t>(slot);
}

} // namespace

MoviePlayer* PlayerSurfaceBinding::playerIn(Slot slot) const {
    return m_players[indexOfSurface(slot)].data();
}

void PlayerSurfaceBinding::apply(MoviePlayer& active, MoviePlayer* standby, MoviePlayer* compare) {
    std::vector<Slot> pool{Slot::primary, Slot::secondary, Slot::tertiary};

    // The slot already holding the player keeps it; otherwise the first free slot in order.
    // Identity of the player object decides, never its item.
    const auto takeSlotFor = [&](MoviePlayer* player) {
        auto holder = std::find_if(pool.begin(), pool.end(),
                                   [&](Slot slot) { return playerIn(slot) == player; });
        if (holder == pool.end()) {
            holder = pool.begin();
        }
        const Slot taken = *holder;
        pool.erase(holder);
        return taken;
    };

    struct Placement {
        Slot slot;
        MoviePlayer* player;
    };
    std::vector<Placement> placements;
    placements.push_back({takeSlotFor(&active), &active});
    for (MoviePlayer* other : {standby, compare}) {
        if (other != nullptr) {
            placements.push_back({takeSlotFor(other), other});
        }
    }

    for (const Placement& placement : placements) {
        if (playerIn(placement.slot) != placement.player) {
            m_players[indexOfSurface(placement.slot)] = placement.player;
            ++m_playerChangeCount;
        }
    }
    // A slot left over keeps no player the engine no longer hands over.
    for (Slot slot : pool) {
        if (playerIn(slot) != nullptr) {
            m_players[indexOfSurface(slot)] = nullptr;
            ++m_playerChangeCount;
        }
    }
    m_shownSlot = placements.front().slot;
}
