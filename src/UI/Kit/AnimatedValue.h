#pragma once

#include <chrono>
#include <cstdint>
#include <optional>

// A number a view draws that can glide to a new value instead of jumping to it. What is drawn at
// any moment follows only from where the glide started, its target, its curve and the time now,
// so a view reading an injected clock draws every instant of a glide exactly, and a test can
// step through it without waiting.
class AnimatedValue {
public:
    struct Animation {
        enum class Curve {
            // Starts slowly and arrives at full speed.
            easeIn,
            // Starts at full speed and settles slowly.
            easeOut
        };
        Curve curve;
        std::chrono::nanoseconds duration;

        static Animation easeIn(std::chrono::nanoseconds duration) {
            return {Curve::easeIn, duration};
        }
        static Animation easeOut(std::chrono::nanoseconds duration) {
            return {Curve::easeOut, duration};
        }
    };

    explicit AnimatedValue(double value)
        : m_from(value)
        , m_to(value) {}

    // Moves towards `target`: with an animation, from the value drawn at `now`; without, at once.
    // Setting the target it already has changes nothing, so a glide under way goes on.
    void setTarget(double target, uint64_t nowNanoseconds,
                   std::optional<Animation> animation = std::nullopt);

    double target() const { return m_to; }
    double valueAt(uint64_t nowNanoseconds) const;
    bool isAnimatingAt(uint64_t nowNanoseconds) const;

    // How far along a glide of this curve is after the given share (0 … 1) of its time.
    static double progress(Animation::Curve curve, double timeFraction);

private:
    double m_from;
    double m_to;
    uint64_t m_startNanoseconds = 0;
    std::optional<Animation> m_animation;
};
