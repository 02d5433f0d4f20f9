#pragma once

#include <QPointer>
#include <array>
#include <cstddef>
#include <cstdint>

class MoviePlayer;

// Which of the engine's players each of the surface's three slots holds, and which slot is
// shown. Slots keep their players across role changes: when standby becomes active at a cut,
// or compare and active change places, only the shown slot changes, so nothing is re-attached
// at the moment of the cut and a paused or pre-rolled player keeps its picture. A slot gives up
// its player only when the engine no longer hands that player over, or when the slot is needed
// for an active player that no slot holds yet (the active player is placed first).
//
// A slot whose player is destroyed holds none from then on: the engine may drop a lane without
// a new surface generation, and a dead player is never asked for a frame.
//
// Main thread only.
class PlayerSurfaceBinding {
public:
    enum class Slot { primary, secondary, tertiary };
    static constexpr size_t slotCount = 3;

    // Binds the slots to the players and shows the active player's slot.
    void apply(MoviePlayer& active, MoviePlayer* standby, MoviePlayer* compare);

    MoviePlayer* playerIn(Slot slot) const;
    // Exactly one slot is shown: the primary one before the first apply.
    Slot shownSlot() const { return m_shownSlot; }
    bool isShown(Slot slot) const { return slot == m_shownSlot; }
    // The player of the shown slot: the active player of the last apply while it lives.
    MoviePlayer* shownPlayer() const { return playerIn(m_shownSlot); }
    // How often a slot was given another player or cleared, over the binding's life.
    uint64_t playerChangeCount() const { return m_playerChangeCount; }

private:
    std::array<QPointer<MoviePlayer>, slotCount> m_players;
    Slot m_shownSlot = Slot::primary;
    uint64_t m_playerChangeCount = 0;
};
