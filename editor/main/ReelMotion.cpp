/*
 * Advances the reel's angle one time step at a time. The loop flags given to update choose the
 * state, and then one mover runs: followStep while the loop plays, otherwise stepAnimation, which
 * plays the current ease or lets the speed die away. An ease is described by start, distance,
 * duration and rate, filled in by startCueing, startStopping or press. Position and velocity carry
 * over between states, so a new ease can start from the present motion.
 */
#include "editor/main/ReelMotion.h"

#include <algorithm>
#include <cmath>

namespace
{
// Nearest whole number, halves away from zero.
double nearestWhole (double x) noexcept
{
    return std::round (x);
}
} // namespace

double ReelMotion::easeSlope() noexcept
{
    static const double k = 4.6 / (1.0 - std::exp (-4.6));
    return k;
}

double ReelMotion::ease (double t) noexcept
{
    static const double norm = 1.0 - std::exp (-4.6);
    return (1.0 - std::exp (-4.6 * t)) / norm;
}

int ReelMotion::frame (int frames) const noexcept
{
    if (frames <= 0 || ! std::isfinite (position))
        return 0;
    const double f = nearestWhole ((double) frames * (position - std::floor (position)));
    // Rounding can reach frames itself: position 2.995 with 60 frames rounds to 60, which wraps to
    // frame 0.
    const int n = (int) f % frames;
    return n < 0 ? n + frames : n;
}

void ReelMotion::update (double dt, double secondsPerBar, double target, bool hasLoop, bool capturePending,
                         bool loopActive)
{
    const double bar = secondsPerBar <= 0.01 ? 2.0 : secondsPerBar;
    const double r = 1.0 / bar;

    if (hasLoop && loopActive)
    {
        if (state != following)
        {
            state = following;
            animating = false;
            if (target >= 0.0)
                position = target;
            else
                anchor = std::ceil (position - 0.000001);
        }
        followStep (dt, r, target);
        return;
    }

    if (hasLoop || ! capturePending)
    {
        if (state == cueing || state == following)
            startStopping();
    }
    else if (state != cueing)
    {
        startCueing (bar, r, target);
    }

    if (state == following)
        followStep (dt, r, target);
    else
        stepAnimation (dt);
}

void ReelMotion::followStep (double dt, double r, double target)
{
    velocity = r;
    const double p = position + dt * r;
    if (target >= 0.0)
    {
        // A gap over a quarter turn is jumped, a smaller one closed by a quarter per call: from
        // 3.0, target 3.5 gives 3.5 and target 3.1 gives 3.025.
        position = std::abs (target - p) > 0.25 ? target : p + 0.25 * (target - p);
        // Keeps the free-running reference current, so following goes on smoothly if the host
        // position disappears.
        anchor = position;
    }
    else
    {
        anchor += dt * r;
        position = p + 0.08 * (anchor - p);
    }
}

void ReelMotion::stepAnimation (double dt)
{
    if (animating)
    {
        elapsed += dt;
        const double t = std::clamp (elapsed / duration, 0.0, 1.0);
        const double old = position;
        position = start + distance * ease (t) + rate * elapsed;
        if (dt > 0.0)
            velocity = (position - old) / dt;
        if (t >= 1.0)
        {
            animating = false;
            // The last step usually overshoots duration, and rate * elapsed with it; rounding puts
            // the reel exactly on the turn.
            position = nearestWhole (position);
            velocity = 0.0;
            if (state == stopping)
                state = idle;
        }
        return;
    }

    // Coasting.
    velocity *= std::exp (-2.53 * dt);
    position += velocity * dt;
}

void ReelMotion::startCueing (double bar, double r, double target)
{
    // Seconds to the next bar: target 4.75 with a 2 s bar gives 0.5.
    const double untilBar = target >= 0.0 ? std::max ((1.0 - (target - std::floor (target))) * bar, 0.05) : 0.05;
    // The whole turn the reel lands on: nearest to where it would land if the ease started at
    // its present speed (the ease covers (velocity - r) L / K, the steady rate r L more), at
    // least the next turn, and never so near that the ease would start by turning backwards
    // (its speed starts at distance K / L + r).
    const double k = easeSlope();
    const double natural = position + (velocity - r) * untilBar / k + r * untilBar;
    const double nearestForward = std::ceil (position + r * untilBar * (1.0 - 1.0 / k) - 1e-9);
    const double goal = std::max ({ nearestWhole (natural), nearestForward, std::floor (position) + 1.0 });
    start = position;
    duration = std::max (untilBar, 0.0001);
    elapsed = 0.0;
    rate = r;
    // The steady rate adds r * untilBar back: from 0.2 to turn 1 with 0.25 from the rate, the ease
    // covers 0.55.
    distance = goal - position - r * untilBar;
    animating = true;
    state = cueing;
}

void ReelMotion::startStopping()
{
    start = position;
    state = stopping;
    animating = true;
    elapsed = 0.0;
    duration = 0.9;
    // Travels at least 0.12 turns: 2.5 stops at 3, but 2.9 goes on to 4.
    distance = std::ceil (position + 0.12) - position;
    rate = 0.0;
}

void ReelMotion::press()
{
    velocity += 5.5;
    animating = false;
    if (state == idle || state == stopping)
    {
        start = position;
        distance = std::ceil (position + 1.5) - position;
        // Chosen so the ease starts at the present speed: 2 turns at 5.5 per second take about
        // 1.69 s.
        duration = std::max (std::clamp (easeSlope() * distance / velocity, 0.4, 2.5), 0.0001);
        elapsed = 0.0;
        rate = 0.0;
        animating = true;
    }
}
