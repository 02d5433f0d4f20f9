/*
 * Computes a gliding number from its start, target, start time and curve, with no timer of its
 * own. Setting a target records these, and valueAt works out the number for whatever time it is
 * given. Reading changes nothing, so a finished glide is simply one whose time has run out.
 */
#include "UI/Kit/AnimatedValue.h"

#include <QEasingCurve>
#include <QPointF>
#include <algorithm>

namespace {

// The usual timing curves: cubic Béziers from (0, 0) to (1, 1) with the control points
// (0.42, 0), (1, 1) for ease-in and (0, 0), (0.58, 1) for ease-out.
QEasingCurve bezier(QPointF first, QPointF second) {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(first, second, QPointF(1.0, 1.0));
    return curve;
}

// The curves are built once, on first use, and live until the program ends, so the returned
// reference stays valid.
const QEasingCurve& easingFor(AnimatedValue::Animation::Curve curve) {
    static const QEasingCurve easeIn = bezier(QPointF(0.42, 0.0), QPointF(1.0, 1.0));
    static const QEasingCurve easeOut = bezier(QPointF(0.0, 0.0), QPointF(0.58, 1.0));
    return curve == AnimatedValue::Animation::Curve::easeIn ? easeIn : easeOut;
}

} // namespace

double AnimatedValue::progress(Animation::Curve curve, double timeFraction) {
    const double clamped = std::clamp(timeFraction, 0.0, 1.0);
    // The end is returned as exactly 1 rather than left to the spline's approximation.
    if (clamped >= 1.0) {
        return 1.0;
    }
    return easingFor(curve).valueForProgress(clamped);
}

void AnimatedValue::setTarget(double target, uint64_t nowNanoseconds,
                              std::optional<Animation> animation) {
    if (target == m_to) {
        return;
    }
    const bool glides = animation && animation->duration.count() > 0;
    // Must be read before the members below change, since valueAt works from them. A glide from 0
    // to 10 that is redirected to 20 while drawn at 4 goes on from 4 without a jump.
    m_from = glides ? valueAt(nowNanoseconds) : target;
    m_to = target;
    m_startNanoseconds = nowNanoseconds;
    m_animation = glides ? animation : std::nullopt;
}

double AnimatedValue::valueAt(uint64_t nowNanoseconds) const {
    if (!isAnimatingAt(nowNanoseconds)) {
        return m_to;
    }
    // A clock read before the glide began (it cannot go back, but a caller may hold an old
    // reading) draws the start.
    const double elapsed =
        nowNanoseconds > m_startNanoseconds ? double(nowNanoseconds - m_startNanoseconds) : 0.0;
    const double fraction = elapsed / double(m_animation->duration.count());
    return m_from + (m_to - m_from) * progress(m_animation->curve, fraction);
}

bool AnimatedValue::isAnimatingAt(uint64_t nowNanoseconds) const {
    if (!m_animation) {
        return false;
    }
    // The first test also keeps the unsigned subtraction from wrapping. With start 100 and
    // duration 50, the times 90 and 149 count as animating and 150 does not.
    return nowNanoseconds < m_startNanoseconds ||
           nowNanoseconds - m_startNanoseconds <
               static_cast<uint64_t>(m_animation->duration.count());
}
