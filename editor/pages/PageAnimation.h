#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// Per-tick animation steps of the pages: exponential approaches that settle exactly on their
// target, and clocks counted in whole 1/60 s ticks that wrap instead of growing without bound.
namespace morvel
{
// Moves value rate of the way to target, or onto it once within snap; true when it changed.
inline bool easeTowards (float& value, float target, float rate, float snap)
{
    if (value == target)
        return false;
    if (std::abs (target - value) <= snap)
        value = target;
    else
        value += (target - value) * rate;
    return true;
}

// The snap distance of hover eases, as stepHoverAmounts uses it.
inline constexpr float kHoverSnap = 0.002f;

// Clocks wrap every hour of ticks: the animation jumps once an hour instead of freezing when
// float precision runs out after days.
inline constexpr int kAnimationClockWrapTicks = 60 * 60 * 60;

// seconds one tick (1/60 s) later, counted as a whole number of ticks and wrapped to 0 every
// kAnimationClockWrapTicks; a time that is not finite starts again at 0.
inline float advanceAnimationClock (float seconds)
{
    if (! std::isfinite (seconds))
        return 0.0f;
    const double wrap = (double) kAnimationClockWrapTicks;
    double ticks = std::fmod (std::round ((double) seconds * 60.0) + 1.0, wrap);
    if (ticks < 0.0)
        ticks += wrap;
    return (float) (ticks / 60.0);
}

// A dwell time one tick later, in whole ticks (180 ticks are exactly 3.0 s), held at cap.
inline float advanceDwell (float seconds, float capSeconds)
{
    if (! std::isfinite (seconds) || seconds < 0.0f)
        seconds = 0.0f;
    const double ticks = juce::jmin (std::round ((double) seconds * 60.0) + 1.0, std::round ((double) capSeconds * 60.0));
    return (float) (ticks / 60.0);
}
} // namespace morvel
