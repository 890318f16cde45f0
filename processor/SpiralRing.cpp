/*
 * Mixes a delayed feedback signal into the block and, separately, prepares the wet signal handed
 * to the loop engine. spiralTap adds ring samples to the buffer and empties spiralFeedSource;
 * spiralWrite measures, filters and stores what that feed buffer then holds and moves the write
 * position on by one block, so it has to follow the tap. captureWetSignal fills a scratch buffer
 * through fillWetCaptureScratch, runs its own vinyl and drive instances over it and passes on
 * either the result or wetSum.
 */
#include "processor/MorvelAudioProcessor.h"
#include "dsp/SharedDsp.h"

#include <cmath>

namespace
{
// The SPIRAL feedback never falls below this amount, whatever loop_feedback says.
constexpr float minimumSpiralFeedback = 0.28f;

double sumOfSquares (const juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // A buffer flagged as cleared counts as 0 without its samples being read.
    if (buffer.hasBeenCleared())
        return 0.0;
    double sum = 0.0;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        const auto* data = buffer.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            sum += (double) data[i] * (double) data[i];
    }
    return sum;
}

// target := (1 - m) x target + m x source, a non-finite source sample counting as 0.
void blendInto (juce::AudioBuffer<float>& target, const juce::AudioBuffer<float>& source, float m, int numChannels,
                int numSamples) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = target.getWritePointer (ch);
        const auto* in = source.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            out[i] = (1.0f - m) * out[i] + m * morvel::dsp::finiteOrZero (in[i]);
    }
}
} // namespace

void MorvelAudioProcessor::spiralTap (juce::AudioBuffer<float>& buffer, const BlockContext& block)
{
    const int n = block.numSamples;
    const int c = juce::jmin (block.numChannels, 2);
    const bool spiral = pathModeCurrent == morvel::spiralMode;

    // Every entry into SPIRAL starts from an empty ring.
    if (spiral && ! spiralWasOn)
    {
        for (auto& channel : spiralRing)
            std::fill (channel.begin(), channel.end(), 0.0f);
        spiralWritePos = 0;
        dryDelayLines[2].buffer.clear();
        dryDelayLines[2].writePos = 0;
    }
    spiralWasOn = spiral;

    if (! spiral)
    {
        // The next entry into SPIRAL starts its feedback from 0, with no filter memory or loudness
        // history left from the last one.
        spiralFeedbackSmoother.setCurrentAndTargetValue (0.0f);
        for (int ch = 0; ch < 2; ++ch)
            spiralHpIn[ch] = spiralHpOut[ch] = spiralLowPass1[ch] = spiralLowPass2[ch] = 0.0f;
        spiralLoudness = 0.0f;
        spiralLoudTime = 0.0f;
        spiralDuckGain = 1.0f;
        return;
    }

    morvel::dsp::setTarget (spiralFeedbackSmoother,
                            std::max (plainValue (morvel::ids::loopFeedback), minimumSpiralFeedback));

    const int length = spiralRingLength;
    if (length > 0)
    {
        float* out[2] { buffer.getWritePointer (0), c > 1 ? buffer.getWritePointer (1) : nullptr };
        for (int i = 0; i < n; ++i)
        {
            // Stepped before the skip below, so the ramp keeps advancing through samples too quiet
            // to add.
            const float v = spiralFeedbackSmoother.getNextValue();
            if (v <= 0.0001f)
                continue;

            // With a length of 1000, a write position of 10 and a delay of 100, the first sample
            // gives -90 and reads index 910. The loop also covers delays longer than the ring, and
            // the modulo wraps positions that run past its end.
            int idx = spiralWritePos - spiralDelay + i;
            while (idx < 0)
                idx += length;
            idx %= length;
            const float gain = block.pathFadeActive ? v * pathFadeGains[(size_t) i] : v;
            for (int ch = 0; ch < c; ++ch)
                out[ch][i] += gain * spiralRing[(size_t) ch][(size_t) idx];
        }
    }

    spiralFeedSource.clear();
}

void MorvelAudioProcessor::spiralWrite (const BlockContext& block)
{
    const int n = block.numSamples;
    const int c = juce::jmin (block.numChannels, 2);
    const float sr = (float) sampleRate;

    const float rms = std::sqrt ((float) (sumOfSquares (spiralFeedSource, c, n) / (double) (c * n)));
    // A 100 ms time constant whatever the block size: 480 samples at 48 kHz give exp(-0.1) =
    // 0.905, so the loudness moves about 9.5 % of the way to this block's rms.
    const float a = std::exp (-(float) n / (sr * 0.1f));
    spiralLoudness += (1.0f - a) * (rms - spiralLoudness);

    // Sustained loudness closes the feedback within half a second after 1.5 s; it reopens as fast.
    const float dt = (float) n / sr;
    if (spiralLoudness > 0.6f)
    {
        spiralLoudTime += dt;
        if (spiralLoudTime > 1.5f)
            spiralDuckGain = std::max (0.0f, spiralDuckGain - 2.0f * dt);
    }
    else
    {
        // One block with the smoothed loudness at or below 0.6 restarts the 1.5 s count.
        spiralLoudTime = 0.0f;
        spiralDuckGain = std::min (1.0f, spiralDuckGain + 2.0f * dt);
    }

    const int length = spiralRingLength;
    if (length <= 0)
        return;

    for (int ch = 0; ch < c; ++ch)
    {
        const auto* source = spiralFeedSource.getReadPointer (ch);
        auto& ring = spiralRing[(size_t) ch];
        int idx = spiralWritePos % length;
        for (int i = 0; i < n; ++i)
        {
            const float y = morvel::dsp::softClip (source[i]);
            // High-pass: a constant input cancels against the previous sample, leaving only the
            // old output scaled by spiralHpCoeff. Two one-pole low-passes in series follow.
            const float h = y - spiralHpIn[ch] + spiralHpOut[ch] * spiralHpCoeff;
            spiralHpIn[ch] = y;
            spiralHpOut[ch] = h;
            spiralLowPass1[ch] += (h - spiralLowPass1[ch]) * spiralLpCoeff;
            spiralLowPass2[ch] += (spiralLowPass1[ch] - spiralLowPass2[ch]) * spiralLpCoeff;

            // The duck gain acts on the way in, so samples already in the ring still play at the
            // level they were stored with.
            const float out = spiralLowPass2[ch] * spiralDuckGain;
            // Flushing tiny values keeps a decaying tail from circulating as denormals, which are
            // slow to compute with.
            ring[(size_t) idx] = std::abs (out) < 1.0e-20f ? 0.0f : out;
            idx = idx + 1 == length ? 0 : idx + 1;
        }
    }

    // Moved only after the channel loop, because both channels must start from the same position.
    spiralWritePos = (spiralWritePos + n) % length;
}

void MorvelAudioProcessor::fillWetCaptureScratch (const BlockContext& block)
{
    const int n = block.numSamples;
    for (int ch = 0; ch < block.numChannels; ++ch)
    {
        if (block.sendActiveCount > 0)
        {
            // The send engines' contributions alone.
            wetCaptureScratch.copyFrom (ch, 0, wetSum, ch, 0, n);
            if (! insertSum.hasBeenCleared())
                wetCaptureScratch.addFrom (ch, 0, insertSum, ch, 0, n, -1.0f);
        }
        else
        {
            wetCaptureScratch.copyFrom (ch, 0, dryCopy, ch, 0, n);
        }
    }
}

void MorvelAudioProcessor::captureWetSignal (const morvel::EngineSettings& s, const BlockContext& block)
{
    const int n = block.numSamples;
    const int c = block.numChannels;
    const float vinylMix = s.modulatedMix[morvel::vinylIndex];
    const float driveMix = s.modulatedMix[morvel::driveIndex];
    const bool vinylMixOn = vinylMix > 0.001f;
    const bool driveMixOn = driveMix > 0.001f;
    auto* vinylDry = block.alignActive ? &vinylAlignedInput : nullptr;

    // Crossfades the scratch in place towards vinylAlignedInput. It runs after the vinyl call,
    // which receives that buffer through vinylDry, and before the blend, so the mix is made
    // against the aligned signal.
    auto alignScratch = [&] {
        if (block.alignActive)
            crossfadeBuffers (wetCaptureScratch, wetCaptureScratch, vinylAlignedInput, block.alignStart, block.alignEnd, n);
    };

    if (vinylMixOn || driveMixOn)
    {
        fillWetCaptureScratch (block);
        const double e0 = sumOfSquares (wetCaptureScratch, c, n);

        for (const int e : block.order)
        {
            if (e == morvel::vinylIndex && wetCaptureVinyl != nullptr)
            {
                if (vinylMixOn)
                {
                    wetCaptureVinyl->process (wetCaptureScratch, engineOutput, s.vinyl.detune, s.vinyl.chorus,
                                              s.vinyl.degrade, s.vinyl.tape, s.vinyl.amount, s.vinyl.texture,
                                              s.vinyl.mode, nullptr, vinylDry);
                    alignScratch();
                    blendInto (wetCaptureScratch, engineOutput, vinylMix, c, n);
                }
                else
                {
                    wetCaptureVinyl->processIdle (wetCaptureScratch, vinylDry);
                    alignScratch();
                }
            }
            else if (e == morvel::driveIndex && driveMixOn && wetCaptureDrive != nullptr)
            {
                wetCaptureDrive->process (wetCaptureScratch, engineOutput, s.drive.drive, s.drive.character,
                                          s.drive.tone, s.drive.focus, s.drive.boost);
                blendInto (wetCaptureScratch, engineOutput, driveMix, c, n);
            }
        }

        // Bring the coloured signal back towards the loudness it had, a quarter of the way per block.
        const double e1 = sumOfSquares (wetCaptureScratch, c, n);
        // If the energy rises from 1 to 4, the ratio is sqrt(1 / 4) = 0.5 and a gain of 1 moves to
        // 0.875 in this block. Near silence the ratio is 1, which avoids dividing by almost
        // nothing.
        const float ratio = e1 > 1.0e-9 ? juce::jlimit (0.25f, 4.0f, (float) std::sqrt (e0 / e1)) : 1.0f;
        const float g = wetCaptureGain + (ratio - wetCaptureGain) * 0.25f;
        morvel::applyRamp (wetCaptureScratch, c, n, wetCaptureGain, g);
        wetCaptureGain = g;
        loopEngine.captureWet (wetCaptureScratch);
        return;
    }

    wetCaptureGain = 1.0f;
    if (wetCaptureVinyl == nullptr)
    {
        loopEngine.captureWet (wetSum);
        return;
    }

    fillWetCaptureScratch (block);
    if (block.alignActive && block.sendActiveCount > 0)
    {
        wetCaptureVinyl->processIdle (wetCaptureScratch, &vinylAlignedInput);
        alignScratch();
        // fillWetCaptureScratch took the insert part out, so only the sends were aligned; it goes
        // back in here under the same cleared check.
        if (! insertSum.hasBeenCleared())
            for (int ch = 0; ch < c; ++ch)
                wetCaptureScratch.addFrom (ch, 0, insertSum, ch, 0, n);
        loopEngine.captureWet (wetCaptureScratch);
    }
    else
    {
        // The vinyl instance still gets this block's signal, but its scratch is not used: wetSum
        // is captured as it stands.
        wetCaptureVinyl->processIdle (wetCaptureScratch, nullptr);
        loopEngine.captureWet (wetSum);
    }
}
