#pragma once

#include "processor/MorvelAudioProcessor.h"

#include <cmath>
#include <functional>

namespace morvel::test
{
// Planar stereo blocks of a captured history: dry left, dry right, wet left, wet right, frame 0
// the oldest.
using HistoryFill = std::function<void (float* dryLeft, float* dryRight, float* wetLeft, float* wetRight, int frames)>;

// Gives a prepared processor's loop engine a held loop of loopBeats (at 120 BPM) within 16
// beats of history ending at ring index end, as a restored project would; without a fill the
// history is a quiet sine.
inline void restoreHeldLoop (MorvelAudioProcessor& processor, int loopBeats, int end, const HistoryFill& fill = {})
{
    const double rate = processor.loopEngine.sampleRate;
    const int beat = (int) std::lround (rate / 2.0);
    const int frames = 16 * beat;
    juce::MemoryBlock dry ((size_t) frames * 2 * sizeof (float), true), wet ((size_t) frames * 2 * sizeof (float), true);
    auto* d = static_cast<float*> (dry.getData());
    auto* w = static_cast<float*> (wet.getData());
    if (fill)
        fill (d, d + frames, w, w + frames, frames);
    else
        for (int i = 0; i < frames; ++i)
            d[i] = d[frames + i] = w[i] = w[frames + i] = 0.25f * (float) std::sin (i * 0.01);
    processor.loopEngine.restoreStateSnapshot (dry, wet, true, end, loopBeats * beat, end, rate, (float) loopBeats,
                                               frames, 0);
}
} // namespace morvel::test
