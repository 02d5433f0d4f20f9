#include "UI/PictureArea/PlayerSurfaceBinding.h"

#include "support/FakeMoviePlayer.h"

#include <gtest/gtest.h>
#include <memory>

namespace {

using Slot = PlayerSurfaceBinding::Slot;

// What the three slots hold and which one is shown.
struct SlotsState {
    MoviePlayer* primary = nullptr;
    MoviePlayer* secondary = nullptr;
    MoviePlayer* tertiary = nullptr;
    Slot shown = Slot::primary;
    bool operator==(const SlotsState&) const = default;
};

SlotsState stateOf(const PlayerSurfaceBinding& binding) {
    return {binding.playerIn(Slot::primary), binding.playerIn(Slot::secondary),
            binding.playerIn(Slot::tertiary), binding.shownSlot()};
}

void PrintTo(const SlotsState& state, std::ostream* out) {
    *out << "{" << state.primary << ", " << state.secondary << ", " << state.tertiary << ", shown "
         << static_cast<int>(state.shown) << "}";
}

struct Players {
    FakeMoviePlayer a, b, c, d;
};

} // namespace

TEST(PlayerSurfaceBinding, BeforeAnyPlayerThePrimarySlotIsShownAndEmpty) {
    PlayerSurfaceBinding binding;
    EXPECT_EQ(stateOf(binding), (SlotsState{nullptr, nullptr, nullptr, Slot::primary}));
    EXPECT_EQ(binding.shownPlayer(), nullptr);
}

// A sequence of hand-overs from the engine, each with the slots it must leave and how many
// slots were given another player or cleared by it.
TEST(PlayerSurfaceBinding, RoleChangesMoveOnlyTheShownSlot) {
    Players p;
    struct Step {
        const char* name;
        MoviePlayer* active;
        MoviePlayer* standby;
        MoviePlayer* compare;
        SlotsState expected;
        uint64_t playerChanges;
    };
    const Step steps[] = {
        {"only an active player",
         &p.a,
         nullptr,
         nullptr,
         {&p.a, nullptr, nullptr, Slot::primary},
         1},
        {"a standby comes", &p.a, &p.b, nullptr, {&p.a, &p.b, nullptr, Slot::primary}, 1},
        // The cut to the standby: the slot that already holds b is shown, nothing re-attached.
        {"standby becomes active", &p.b, &p.a, nullptr, {&p.a, &p.b, nullptr, Slot::secondary}, 0},
        {"the same players again", &p.b, &p.a, nullptr, {&p.a, &p.b, nullptr, Slot::secondary}, 0},
        {"a compare comes", &p.b, &p.a, &p.c, {&p.a, &p.b, &p.c, Slot::secondary}, 1},
        {"compare and active change places",
         &p.c,
         &p.a,
         &p.b,
         {&p.a, &p.b, &p.c, Slot::tertiary},
         0},
        // The compare player is no longer given: its slot goes back, empty and hidden.
        {"compare released", &p.c, &p.a, nullptr, {&p.a, nullptr, &p.c, Slot::tertiary}, 1},
        {"standby released", &p.c, nullptr, nullptr, {nullptr, nullptr, &p.c, Slot::tertiary}, 1},
    };
    PlayerSurfaceBinding binding;
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        const uint64_t changesBefore = binding.playerChangeCount();
        binding.apply(*step.active, step.standby, step.compare);
        EXPECT_EQ(stateOf(binding), step.expected);
        EXPECT_EQ(binding.playerChangeCount() - changesBefore, step.playerChanges);
        EXPECT_EQ(binding.shownPlayer(), step.active);
    }
}

// Slots holding Y, X, Z; then N (new) active, Y standby, Z compare: the active player is placed
// first, in the first slot not holding a player still given, so N takes the primary slot from Y,
// Y moves to the secondary slot in place of X, Z stays, and X is held nowhere.
TEST(PlayerSurfaceBinding, ANewActivePlayerTakesTheFirstFreeSlotBeforeTheOthersAreKept) {
    FakeMoviePlayer x, y, z, n;
    PlayerSurfaceBinding binding;
    binding.apply(y, &x, &z);
    ASSERT_EQ(stateOf(binding), (SlotsState{&y, &x, &z, Slot::primary}));

    binding.apply(n, &y, &z);
    EXPECT_EQ(stateOf(binding), (SlotsState{&n, &y, &z, Slot::primary}));
}

// The engine drops a standby lane without a new surface generation: the slot forgets the
// destroyed player instead of keeping a pointer to it, and the next binding reuses the slot.
TEST(PlayerSurfaceBinding, ASlotForgetsAPlayerThatIsDestroyed) {
    FakeMoviePlayer active;
    auto standby = std::make_unique<FakeMoviePlayer>();
    PlayerSurfaceBinding binding;
    binding.apply(active, standby.get(), nullptr);
    standby.reset();
    EXPECT_EQ(stateOf(binding), (SlotsState{&active, nullptr, nullptr, Slot::primary}));

    FakeMoviePlayer next;
    binding.apply(active, &next, nullptr);
    EXPECT_EQ(stateOf(binding), (SlotsState{&active, &next, nullptr, Slot::primary}));
}
