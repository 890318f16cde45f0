/*
 * Chooses, per block, whether a pre-rendered pitched copy or the live pitch shifter supplies the
 * loop, and crossfades between them. chooseCacheSlot runs before the samples are rendered,
 * takeInlineCopy can revise its choice at a capture, and finishPitchedBlock then shifts loopOutput
 * and hands it to blendLiveAndCache. PitchBlock carries the decisions through one block, while
 * cacheBlend, blendState, fadingSlot and primeFadePos persist across blocks so fades can span
 * them.
 */
#include "loop/FreezeProcessor.h"

#include <cmath>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr float silentLevel = 1.0e-4f;

// The first channels and samples of a buffer, without copying.
juce::AudioBuffer<float> viewOf (juce::AudioBuffer<float>& buffer, int channels, int numSamples) noexcept
{
    return juce::AudioBuffer<float> (buffer.getArrayOfWritePointers(), channels, numSamples);
}
} // namespace

void FreezeProcessor::chooseCacheSlot (PitchBlock& pitch, int numChannels, int numSamples) noexcept
{
    const int slot = publishedSlot.load();
    const int length = juce::jmin ((int) ringSize, (int) loopLength);
    // A shift within 0.01 semitones counts as unpitched and needs no copy.
    const bool use = std::abs (pitch.total) > 0.01f && slotMatches (slot, pitch.total, length) && length > 1;

    pitch.useCache = use;
    if (use)
    {
        // Remembered while the slot matches, so a later block without a match can go on reading it
        // during the fade-out.
        fadingSlot = slot;
        fadingSlotLength = cacheSlots[(size_t) slot].length;
        cacheSlotInUse.store (slot);
        pitch.slot = slot;
    }
    else if (cacheBlend > 0.0f && fadingSlot >= 0 && fadingSlotLength > 1
             && fadingSlotLength <= cacheDry[(size_t) fadingSlot].getNumSamples())
    {
        // The former slot keeps playing while it fades out.
        cacheSlotInUse.store (fadingSlot);
        pitch.slot = fadingSlot;
    }
    else
    {
        fadingSlot = -1;
        cacheSlotInUse.store (-1);
        pitch.slot = -1;
    }

    // A running blend keeps the cache path active even with no slot left; it then fades against
    // the silence cleared below.
    pitch.cacheActive = use || cacheBlend > 0.0f;
    if (pitch.cacheActive)
        for (int ch = 0; ch < numChannels; ++ch)
            cacheOutput.clear (ch, 0, numSamples);
}

// At a capture in offline mode the pitched copy is rendered on the spot and plays at once.
bool FreezeProcessor::takeInlineCopy (PitchBlock& pitch, bool reverse, int numChannels, int numSamples) noexcept
{
    // This runs in the middle of a block, after chooseCacheSlot, so the lines below repeat that
    // method's bookkeeping for the new slot.
    if (! renderPitchCacheInline (pitch.total, reverse))
        return false;
    const int slot = publishedSlot.load();
    if (slot < 0)
        return false;
    pitch.useCache = true;
    pitch.slot = slot;
    fadingSlot = slot;
    fadingSlotLength = cacheSlots[(size_t) slot].length;
    cacheSlotInUse.store (slot);
    // If the cache path was already active, clearing again would wipe cached samples written
    // earlier in this block.
    if (! pitch.cacheActive)
        for (int ch = 0; ch < numChannels; ++ch)
            cacheOutput.clear (ch, 0, numSamples);
    pitch.cacheActive = true;
    return true;
}

void FreezeProcessor::finishPitchedBlock (PitchBlock& pitch, int n, int c)
{
    const int latency = pitchShifter.latencySamples;
    const int restart = pitch.restartSample;
    if (restart >= 0)
    {
        // The shifter's input becomes one stream: the pre-roll, then this block. Samples
        // before the capture carry the pre-roll's continuation, so that L samples later
        // (the shifter's delay) the pitched loop is in time from the capture on.
        for (int ch = 0; ch < 2; ++ch)
            for (int k = 0; k < latency; ++k)
                seekBuffer.setSample (ch, k, k >= restart ? primeBuffer.getSample (ch, k - restart) : 0.0f);
        // Example with latency 1000 and restart 100: seekBuffer holds 100 zeros and primeBuffer
        // 0..899, and the output's first 100 samples take primeBuffer 900..999. With restart above
        // latency, the earliest samples have a negative index and become silence.
        for (int ch = 0; ch < c; ++ch)
            for (int k = 0; k < juce::jmin (restart, n); ++k)
            {
                const int from = latency - restart + k;
                loopOutput.setSample (ch, k, from >= 0 ? primeBuffer.getSample (ch, from) : 0.0f);
            }
        pitchShifter.restartAligned (seekBuffer.getArrayOfReadPointers(), latency, pitch.total);
        loopOutputWritten = true;
    }

    // After a release the shifter keeps running until the loop level has faded out.
    if (frozen || loopLevel > silentLevel)
    {
        auto view = viewOf (loopOutput, c, n);
        pitchShifter.process (view, pitch.total);
    }

    // The samples before the capture were shifter input only, so whatever came out there is muted
    // and the fade-in begins at the capture itself.
    if (restart >= 0)
    {
        for (int ch = 0; ch < c; ++ch)
            loopOutput.clear (ch, 0, juce::jmin (restart, n));
        primeFadePos = 0;
    }
    // The position is -1 when no fade runs. A fade longer than the block resumes at sample 0 of
    // the next one, where restart is negative.
    if (primeFadePos >= 0)
    {
        int j = juce::jmax (restart, 0);
        for (; j < n && primeFadePos < primeFadeLength; ++j, ++primeFadePos)
        {
            const auto w = (float) (0.5 * (1.0 - std::cos (pi * primeFadePos / primeFadeLength)));
            for (int ch = 0; ch < c; ++ch)
                loopOutput.setSample (ch, j, loopOutput.getSample (ch, j) * w);
        }
        if (primeFadePos >= primeFadeLength)
            primeFadePos = -1;
    }

    blendLiveAndCache (pitch, n, c);
}

// Normalised correlation of the two sources, with polarity applied so an inverted copy counts as
// alike. Energies 0.04 and 0.01 with cross energy -0.016 and polarity -1 give 0.016 / 0.02 = 0.8.
// Near-silence returns 0 instead of dividing by almost nothing.
float FreezeProcessor::cacheCorrelation() const noexcept
{
    const double norm = std::sqrt (liveEnergy * cacheEnergy);
    if (norm <= 1.0e-20)
        return 0.0f;
    return (float) juce::jlimit (0.0, 1.0, cachePolarity * crossEnergy / norm);
}

// Moves cacheBlend towards the cache or back, one step per sample. blendState is 0 at rest, 1
// while measuring, 2 in a correlation-aware fade, 3 when that fade turns back with its correlation
// held, and 4 in an equal-power fade.
void FreezeProcessor::blendLiveAndCache (const PitchBlock& pitch, int n, int c) noexcept
{
    if (! pitch.useCache && cacheBlend <= 0.0f)
    {
        if (blendState != 0)
        {
            blendState = 0;
            measureCount = 0;
            liveEnergy = cacheEnergy = crossEnergy = 0.0;
            cachePolarity = 1.0f;
        }
        return;
    }

    const float goal = pitch.useCache ? 1.0f : 0.0f;
    float* live[2] = { loopOutput.getWritePointer (0), loopOutput.getWritePointer (1) };
    const float* cached[2] = { cacheOutput.getReadPointer (0), cacheOutput.getReadPointer (1) };
    const auto measure = [&] (int j) {
        for (int k = 0; k < c; ++k)
        {
            const double a = live[k][j], b = cached[k][j];
            liveEnergy += energyCoefficient * (a * a - liveEnergy);
            cacheEnergy += energyCoefficient * (b * b - cacheEnergy);
            crossEnergy += energyCoefficient * (a * b - crossEnergy);
        }
    };
    const auto resetMeasure = [this] {
        blendState = 0;
        measureCount = 0;
        liveEnergy = cacheEnergy = crossEnergy = 0.0;
    };

    for (int j = 0; j < n; ++j)
    {
        // Offline skips the measurement and starts fading at once.
        if (cacheBlend <= 0.0f && goal > 0.0f && blendState == 0)
            blendState = offline.load() ? 4 : 1;

        if (blendState == 1)
        {
            // Before fading in, measure how the two sources correlate; the output stays live.
            measure (j);
            if (goal <= 0.0f)
            {
                resetMeasure();
                continue;
            }
            if (++measureCount < measureLength)
                continue;
            blendState = 2;
            // Inverting a copy in opposite phase keeps the two from cancelling mid-fade. The sign
            // stays until the blend is back at 0, so it does not flip while the copy plays.
            cachePolarity = crossEnergy < 0.0 ? -1.0f : 1.0f;
        }
        else if (cacheBlend >= 1.0f && goal < 1.0f && blendState == 0)
            blendState = 4;
        else if (blendState == 2 && cacheBlend > goal)
        {
            blendState = 3;
            heldCorrelation = cacheCorrelation();
        }
        else if (blendState == 2)
            measure (j);

        cacheBlend = cacheBlend < goal ? juce::jmin (goal, cacheBlend + cacheBlendStep)
                                       : juce::jmax (goal, cacheBlend - cacheBlendStep);

        float liveGain, cacheGain;
        if (blendState == 2 || blendState == 3)
        {
            const float r = blendState == 2 ? cacheCorrelation() : heldCorrelation;
            const auto a = (float) (0.5 * (1.0 - std::cos (pi * cacheBlend)));
            const float b = 1.0f - a;
            // Keeps the level steady for the measured likeness. Halfway, r = 1 gives gains of 0.5
            // each, while r = 0 gives about 0.707 each; the floor avoids dividing by zero.
            const float norm = 1.0f / std::sqrt (juce::jmax (b * b + a * a + 2.0f * a * b * r, 1.0e-6f));
            liveGain = b * norm;
            cacheGain = a * norm;
        }
        else
        {
            liveGain = (float) std::cos (cacheBlend * pi * 0.5);
            cacheGain = (float) std::sin (cacheBlend * pi * 0.5);
        }
        cacheGain *= cachePolarity;

        if (cacheBlend <= 0.0f || cacheBlend >= 1.0f)
        {
            resetMeasure();
            if (cacheBlend <= 0.0f)
                cachePolarity = 1.0f;
        }

        for (int k = 0; k < c; ++k)
            live[k][j] = cacheGain * cached[k][j] + liveGain * live[k][j];
    }

    // The cache can carry sound even where the live path wrote nothing.
    if (pitch.useCache)
        loopOutputWritten = true;
}
