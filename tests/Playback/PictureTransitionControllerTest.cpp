#include "Playback/PictureTransitionController.h"

#include "support/ManualScheduler.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

using namespace std::chrono_literals;

namespace {

struct Output {
    bool pictureOutputEnabled = true;
    PictureTransitionPhase phase = PictureTransitionPhase::idle;
    bool operator==(const Output&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Output& state) {
    return out << "{enabled=" << state.pictureOutputEnabled
               << " phase=" << static_cast<int>(state.phase) << "}";
}

// A controller on a clock the test moves, with every log line and signal recorded.
struct Transition {
    std::shared_ptr<ManualScheduler> scheduler = std::make_shared<ManualScheduler>();
    PictureTransitionController controller{scheduler};
    QStringList log;
    std::vector<PictureTransitionPhase> phaseSignals;
    std::vector<bool> enabledSignals;

    Transition() {
        controller.setDiagnosticLog([this](const QString& line) { log << line; });
        QObject::connect(&controller, &PictureTransitionController::phaseChanged,
                         [this](PictureTransitionPhase phase) { phaseSignals.push_back(phase); });
        QObject::connect(&controller, &PictureTransitionController::pictureOutputEnabledChanged,
                         [this](bool enabled) { enabledSignals.push_back(enabled); });
    }

    Output state() const { return {controller.pictureOutputEnabled(), controller.phase()}; }
};

constexpr Output on{true, PictureTransitionPhase::idle};
constexpr Output off{false, PictureTransitionPhase::idle};

} // namespace

TEST(PictureTransitionControllerTest, CRTSwitchOffStepsThroughItsPhasesAndStaysOff) {
    Transition t;
    t.controller.turnPictureOff(PictureOffAnimationStyle::crt);
    // Off from the first instant, before any of the collapse is drawn.
    EXPECT_EQ(t.state(), (Output{false, PictureTransitionPhase::collapsingVertical}));
    EXPECT_TRUE(t.controller.isSwitchingOff());

    // Each phase begins when the one before has lasted its time, not a nanosecond earlier:
    // 0.09 s, then 0.015 s, 0.065 s and 0.075 s, 0.245 s in all.
    struct Step {
        std::chrono::nanoseconds at;
        PictureTransitionPhase phase;
    };
    const std::vector<Step> steps{
        {90ms, PictureTransitionPhase::beam},
        {105ms, PictureTransitionPhase::collapsingHorizontal},
        {170ms, PictureTransitionPhase::afterglow},
        {245ms, PictureTransitionPhase::idle},
    };
    PictureTransitionPhase before = PictureTransitionPhase::collapsingVertical;
    for (const Step& step : steps) {
        t.scheduler->advance(step.at - 1ns - t.scheduler->now());
        EXPECT_EQ(t.controller.phase(), before) << step.at.count();
        t.scheduler->advance(1ns);
        EXPECT_EQ(t.controller.phase(), step.phase) << step.at.count();
        before = step.phase;
    }
    EXPECT_EQ(t.state(), off);
    EXPECT_FALSE(t.controller.isSwitchingOff());
    EXPECT_EQ(t.scheduler->requestedDelays(),
              (std::vector<std::chrono::nanoseconds>{90ms, 15ms, 65ms, 75ms}));
    EXPECT_EQ(t.scheduler->pendingCount(), 0u);

    EXPECT_EQ(t.log,
              (QStringList{"picture_off_requested mode=crt", "picture_off_transition_started",
                           "picture_off_transition_completed"}));
    EXPECT_EQ(t.enabledSignals, std::vector<bool>{false});
    EXPECT_EQ(t.phaseSignals,
              (std::vector<PictureTransitionPhase>{
                  PictureTransitionPhase::collapsingVertical, PictureTransitionPhase::beam,
                  PictureTransitionPhase::collapsingHorizontal, PictureTransitionPhase::afterglow,
                  PictureTransitionPhase::idle}));
}

TEST(PictureTransitionControllerTest, OnAgainMidSequenceCancelsItsRemainingSteps) {
    Transition t;
    t.controller.turnPictureOff(PictureOffAnimationStyle::crt);
    t.scheduler->advance(100ms);
    ASSERT_EQ(t.controller.phase(), PictureTransitionPhase::beam);
    t.log.clear();

    t.controller.turnPictureOn();
    EXPECT_EQ(t.state(), on);
    EXPECT_FALSE(t.controller.isSwitchingOff());
    EXPECT_EQ(t.log, (QStringList{"picture_on_requested", "picture_off_transition_cancelled"}));
    EXPECT_EQ(t.scheduler->pendingCount(), 0u);

    const auto phasesBefore = t.phaseSignals;
    t.scheduler->advance(1s);
    EXPECT_EQ(t.state(), on);
    EXPECT_EQ(t.phaseSignals, phasesBefore);
    EXPECT_EQ(t.log.size(), 2);
}

TEST(PictureTransitionControllerTest, AStepWhoseTimerFiredBeforeTheCancelChangesNothing) {
    // The timer of the next step has fired and its call is on its way when the picture is
    // switched on and off again: the old sequence's step must not move the new one.
    Transition t;
    t.scheduler->setIgnoresCancellation(true);
    t.controller.turnPictureOff(PictureOffAnimationStyle::crt);
    t.scheduler->advance(50ms);
    t.controller.turnPictureOn();
    t.controller.turnPictureOff(PictureOffAnimationStyle::crt);
    t.log.clear();

    // At 90 ms the stale first step comes due; the new sequence's first step only at 140 ms.
    t.scheduler->advance(40ms);
    EXPECT_EQ(t.state(), (Output{false, PictureTransitionPhase::collapsingVertical}));
    t.scheduler->advance(50ms);
    EXPECT_EQ(t.state(), (Output{false, PictureTransitionPhase::beam}));
    t.scheduler->advance(1s);
    EXPECT_EQ(t.state(), off);
    EXPECT_EQ(t.log, QStringList{"picture_off_transition_completed"});

    // Switched on while the stale steps are still due: they leave it on.
    t.controller.turnPictureOn();
    t.scheduler->advance(1s);
    EXPECT_EQ(t.state(), on);
}

TEST(PictureTransitionControllerTest, InstantSwitchOffAndRepeatedRequests) {
    using Action = std::function<void(PictureTransitionController&)>;
    struct Case {
        const char* name;
        // Run on a fresh controller; what it logged and announced is forgotten before `then`.
        Action first;
        Action then;
        Output state;
        QStringList log;
        std::vector<bool> enabledSignals;
    };
    const Action offCRT = [](PictureTransitionController& c) {
        c.turnPictureOff(PictureOffAnimationStyle::crt);
    };
    const Action offInstant = [](PictureTransitionController& c) {
        c.turnPictureOff(PictureOffAnimationStyle::instant);
    };
    const Action pictureOn = [](PictureTransitionController& c) { c.turnPictureOn(); };
    const Action nothing = [](PictureTransitionController&) {};
    const Output switching{false, PictureTransitionPhase::collapsingVertical};
    const std::vector<Case> cases{
        {"instant off",
         nothing,
         offInstant,
         off,
         {"picture_off_requested mode=instant", "picture_off_completed"},
         {false}},
        {"on while on", nothing, pictureOn, on, {"picture_on_requested"}, {}},
        {"on while off", offInstant, pictureOn, on, {"picture_on_requested"}, {true}},
        {"crt off while switching", offCRT, offCRT, switching, {}, {}},
        {"instant off while switching", offCRT, offInstant, switching, {}, {}},
        {"crt off while off", offInstant, offCRT, off, {}, {}},
        {"instant off while off", offInstant, offInstant, off, {}, {}},
    };
    for (const Case& c : cases) {
        Transition t;
        c.first(t.controller);
        t.log.clear();
        t.enabledSignals.clear();
        t.phaseSignals.clear();
        const std::size_t requested = t.scheduler->requestedDelays().size();
        const std::size_t cancelled = t.scheduler->cancelCount();
        c.then(t.controller);
        EXPECT_EQ(t.state(), c.state) << c.name;
        EXPECT_EQ(t.log, c.log) << c.name;
        EXPECT_EQ(t.enabledSignals, c.enabledSignals) << c.name;
        // None of these moves the phase, starts a sequence or disturbs a running one.
        EXPECT_TRUE(t.phaseSignals.empty()) << c.name;
        EXPECT_EQ(t.scheduler->requestedDelays().size(), requested) << c.name;
        EXPECT_EQ(t.scheduler->cancelCount(), cancelled) << c.name;
    }
}

TEST(PictureTransitionControllerTest, WithoutALogEverythingBehavesTheSame) {
    auto scheduler = std::make_shared<ManualScheduler>();
    PictureTransitionController controller(scheduler);
    controller.turnPictureOff(PictureOffAnimationStyle::crt);
    scheduler->advance(245ms);
    EXPECT_FALSE(controller.pictureOutputEnabled());
    EXPECT_EQ(controller.phase(), PictureTransitionPhase::idle);
    controller.turnPictureOn();
    EXPECT_TRUE(controller.pictureOutputEnabled());
}

TEST(PictureTransitionControllerTest, AControllerGoneMidSequenceLeavesNothingPending) {
    auto scheduler = std::make_shared<ManualScheduler>();
    {
        PictureTransitionController controller(scheduler);
        controller.turnPictureOff(PictureOffAnimationStyle::crt);
        scheduler->advance(100ms);
    }
    EXPECT_EQ(scheduler->pendingCount(), 0u);
    // A step that was already on its way finds the controller gone.
    scheduler->setIgnoresCancellation(true);
    {
        PictureTransitionController controller(scheduler);
        controller.turnPictureOff(PictureOffAnimationStyle::crt);
    }
    scheduler->advance(1s);
    EXPECT_EQ(scheduler->pendingCount(), 0u);
}

TEST(PictureTransitionControllerTest, SwitchedOnByAWatcherOfAPhaseTheSequenceGoesNoFurther) {
    // Whoever watches the phase may switch the picture on as it changes; the step that
    // announced the phase must then not schedule the rest of the old sequence.
    Transition t;
    QObject::connect(&t.controller, &PictureTransitionController::phaseChanged,
                     [&t](PictureTransitionPhase phase) {
                         if (phase == PictureTransitionPhase::beam) {
                             t.controller.turnPictureOn();
                         }
                     });
    t.controller.turnPictureOff(PictureOffAnimationStyle::crt);
    t.scheduler->advance(90ms);
    EXPECT_EQ(t.state(), on);
    EXPECT_FALSE(t.controller.isSwitchingOff());
    EXPECT_EQ(t.scheduler->pendingCount(), 0u);
    t.scheduler->advance(1s);
    EXPECT_EQ(t.state(), on);
    EXPECT_FALSE(t.log.contains("picture_off_transition_completed"));
}
