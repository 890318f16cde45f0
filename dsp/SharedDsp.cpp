/*
 * Provides the Hann lookup and the scope guard that switches the processor's denormal handling;
 * without SSE the guard does nothing and the control word reads as 0.
 */
#include "dsp/SharedDsp.h"

#if defined(__SSE__) || defined(_M_X64) || defined(__x86_64__)
 #include <xmmintrin.h>
 #define MORVEL_HAS_MXCSR 1
#else
 #define MORVEL_HAS_MXCSR 0
#endif

namespace morvel::dsp
{
float hannWindow (float x) noexcept
{
    // Built on the first call and shared by later ones, so that first call costs 4097 cosines.
    static const WindowTable table ([] (double t) {
        return (1.0 - std::cos (juce::MathConstants<double>::twoPi * t)) / 2.0;
    });
    return table (x);
}

uint32_t ScopedFlushToZero::currentControlWord() noexcept
{
#if MORVEL_HAS_MXCSR
    return _mm_getcsr();
#else
    return 0;
#endif
}

ScopedFlushToZero::ScopedFlushToZero() noexcept
{
#if MORVEL_HAS_MXCSR
    saved = _mm_getcsr();
    _mm_setcsr (saved | 0x8040u);
#endif
}

ScopedFlushToZero::~ScopedFlushToZero() noexcept
{
#if MORVEL_HAS_MXCSR
    _mm_setcsr (saved);
#endif
}
} // namespace morvel::dsp
