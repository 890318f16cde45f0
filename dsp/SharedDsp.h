#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <limits>

// Building blocks shared by the effect engines, the half-speed stage and the master filter.
namespace morvel::dsp
{
// Rational soft clip: exact +-1 beyond +-3, slope 1 at 0.
inline float softClip (float x) noexcept
{
    if (x < -3.0f)
        return -1.0f;
    if (x > 3.0f)
        return 1.0f;
    const float x2 = x * x;
    return x * (27.0f + x2) / (27.0f + 9.0f * x2);
}

inline bool isFinite (float x) noexcept { return std::isfinite (x); }

// Replaces a non-finite value by 0.
inline float finiteOrZero (float x) noexcept { return std::isfinite (x) ? x : 0.0f; }

// Advances a 32-bit xorshift state and returns a value in [0, 1].
inline float xorshiftUniform (uint32_t& state) noexcept
{
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return (float) (state & 0x7FFFFFFFu) * 4.656613e-10f;
}

// A 4097-entry table of a window on [0, 1], linearly interpolated on lookup.
class WindowTable
{
public:
    static constexpr int size = 4096;

    template <typename Fn>
    explicit WindowTable (Fn&& windowAt)
    {
        for (int i = 0; i <= size; ++i)
            table[(size_t) i] = (float) windowAt ((double) i / (double) size);
    }

    // x in [0, 1); x == 1 wraps to the first entry.
    float operator() (float x) const noexcept
    {
        const float p = x * (float) size;
        const int whole = (int) p;
        const int i = whole & (size - 1);
        const float f = p - (float) whole;
        return table[(size_t) i] + (table[(size_t) i + 1] - table[(size_t) i]) * f;
    }

private:
    std::array<float, size + 1> table {};
};

// One point of a Hann window, (1 - cos(2 pi x)) / 2, for 0 <= x < 1.
float hannWindow (float x) noexcept;

// Catmull-Rom read of a ring of size samples at a position in [0, size): the four points
// around it, indices wrapped.
inline float readCatmullRom (const float* ring, int size, double position) noexcept
{
    int i = (int) position;
    const float f = (float) (position - (double) i);
    if (i >= size)
        i -= size;
    const int im1 = i == 0 ? size - 1 : i - 1;
    const int i1 = i + 1 >= size ? i + 1 - size : i + 1;
    const int i2 = i1 + 1 >= size ? i1 + 1 - size : i1 + 1;
    const float ym1 = ring[im1], y0 = ring[i], y1 = ring[i1], y2 = ring[i2];
    const float c1 = 0.5f * (y1 - ym1);
    const float c2 = ym1 - 2.5f * y0 + 2.0f * y1 - 0.5f * y2;
    const float c3 = 1.5f * (y0 - y1) + 0.5f * (y2 - ym1);
    return ((c3 * f + c2) * f + c1) * f + y0;
}

// y += (x - y) * c.
struct OnePole
{
    float y = 0.0f;

    float process (float x, float c) noexcept { return y += (x - y) * c; }
    void reset() noexcept { y = 0.0f; }

    static float coefficientForFrequency (double hz, double sampleRate) noexcept
    {
        return (float) (1.0 - std::exp (-juce::MathConstants<double>::twoPi * hz / sampleRate));
    }
    static float coefficientForTime (double seconds, double sampleRate) noexcept
    {
        return (float) (1.0 - std::exp (-1.0 / (seconds * sampleRate)));
    }
};

// y = x - x[n-1] + R y[n-1].
struct DcBlocker
{
    float xPrev = 0.0f;
    float yPrev = 0.0f;

    float process (float x, float pole) noexcept
    {
        const float y = x - xPrev + pole * yPrev;
        xPrev = x;
        yPrev = y;
        return y;
    }
    void reset() noexcept { xPrev = yPrev = 0.0f; }
};

// Topology-preserving state-variable filter.
struct Svf
{
    struct Coefficients
    {
        float g = 0.0f, k = 1.4142135f, a1 = 1.0f, a2 = 0.0f, a3 = 0.0f;

        static Coefficients fromG (float g, float k) noexcept
        {
            Coefficients c;
            c.g = g;
            c.k = k;
            c.a1 = 1.0f / (1.0f + g * (g + k));
            c.a2 = g * c.a1;
            c.a3 = g * c.a2;
            return c;
        }

        // The cutoff is kept below Nyquist so tan() stays finite and positive.
        static float gFor (double cutoffHz, double sampleRate) noexcept
        {
            const double f = juce::jlimit (0.0, 0.49 * sampleRate, cutoffHz);
            return (float) std::tan (juce::MathConstants<double>::pi * f / sampleRate);
        }

        static Coefficients make (double cutoffHz, double sampleRate, float k) noexcept
        {
            return fromG (gFor (cutoffHz, sampleRate), k);
        }
    };

    struct Outputs
    {
        float low, band, high;
    };

    float ic1 = 0.0f;
    float ic2 = 0.0f;

    Outputs process (float x, const Coefficients& c) noexcept
    {
        const float q3 = x - ic2;
        const float q1 = c.a1 * ic1 + c.a2 * q3;
        const float q2 = ic2 + c.a2 * ic1 + c.a3 * q3;
        ic1 = 2.0f * q1 - ic1;
        ic2 = 2.0f * q2 - ic2;
        return { q2, q1, x - c.k * q1 - q2 };
    }

    void reset() noexcept { ic1 = ic2 = 0.0f; }
};

// Sets flush-to-zero and denormals-are-zero for its lifetime and restores the
// caller's control word when it goes out of scope.
class ScopedFlushToZero
{
public:
    ScopedFlushToZero() noexcept;
    ~ScopedFlushToZero() noexcept;

    ScopedFlushToZero (const ScopedFlushToZero&) = delete;
    ScopedFlushToZero& operator= (const ScopedFlushToZero&) = delete;

    // The current floating-point control word (MXCSR on x86), for tests.
    static uint32_t currentControlWord() noexcept;

private:
    uint32_t saved = 0;
};

// True when a and b are equal within float precision (relative epsilon, or the
// smallest normal float near zero); non-finite values compare exactly.
inline bool approximatelyEqual (float a, float b) noexcept
{
    if (! (std::isfinite (a) && std::isfinite (b)))
        return a == b;
    const float diff = std::abs (a - b);
    return diff <= std::numeric_limits<float>::min()
           || diff <= std::numeric_limits<float>::epsilon() * std::max (std::abs (a), std::abs (b));
}

// Hands a new target to a linear ramp; a target approximately equal to the
// current one leaves a running ramp untouched.
inline void setTarget (juce::SmoothedValue<float>& ramp, float target) noexcept
{
    if (! approximatelyEqual (target, ramp.getTargetValue()))
        ramp.setTargetValue (target);
}

// Jumps a ramp to its target (the snap after prepare or reset).
inline void snapToTarget (juce::SmoothedValue<float>& ramp) noexcept
{
    ramp.setCurrentAndTargetValue (ramp.getTargetValue());
}
} // namespace morvel::dsp
