/*
 * Runs the six effect engines over one audio block and mixes their outputs in one of three path
 * modes. Parameters are first gathered into an EngineSettings, and the loop engine's output may be
 * added to the input; runEffectChain then visits the engines in the stored order, passing each
 * running one through runEngine, cleanEngineOutput and a mix step. Chain mode feeds one engine's
 * result into the next, parallel mode sums the sends and then runs the inserts on that sum, and
 * spiral mode gives the engines a common input and averages the inserts. The mix smoothers and the
 * engines' own state carry over between blocks, so a smoother must advance just once per block.
 */
#include "processor/MorvelAudioProcessor.h"
#include "dsp/SharedDsp.h"

#include <cmath>

namespace morvel
{
namespace
{
// A ramp that reaches its end value on the last sample of the block.
struct ExactRamp
{
    float start, step;

    // Divides by numSamples - 1, so 5 samples from 0 to 1 give 0, 0.25, 0.5, 0.75, 1. JUCE's own
    // gain ramps divide by the full length and stop one step short. A one-sample block stays at
    // the start value.
    ExactRamp (float s, float e, int numSamples) noexcept
        : start (s), step (numSamples < 2 ? 0.0f : (e - s) / (float) (numSamples - 1)) {}

    float at (int i) const noexcept { return start + (float) i * step; }
};
} // namespace

// Builds the order in a local array and accepts it only if the six values are distinct and within
// 0 to 5, which makes them a permutation. The slots are loaded one by one, so a read during a
// reorder can see a duplicate such as 0, 1, 1; the previous valid order is then used for this
// block and lastValid stays as it was.
std::array<int, 6> readChainOrder (const std::array<std::atomic<int>, 6>& stored, std::array<int, 6>& lastValid) noexcept
{
    std::array<int, 6> order {};
    bool seen[6] {};
    for (size_t i = 0; i < order.size(); ++i)
    {
        const int e = stored[i].load (std::memory_order_relaxed);
        if (e < 0 || e > 5 || seen[e])
            return lastValid;
        seen[e] = true;
        order[i] = e;
    }
    lastValid = order;
    return order;
}

// Lowers the dry part inside an already mixed block by adding it again with negative gain. With
// dry at 0.4 the reference is added at -0.6, so a unity copy in the block ends at 0.4. This
// cancels only if the reference has the same timing as the copy in the block.
void subtractChainDry (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& dryReference,
                       const juce::AudioBuffer<float>* loop, int loopChannels, float loopGain0, float loopGain1,
                       float dry0, float dry1, int numSamples, int numChannels) noexcept
{
    if (dry0 >= 0.9999f && dry1 >= 0.9999f)
        return;

    for (int ch = 0; ch < numChannels; ++ch)
        block.addFromWithRamp (ch, 0, dryReference.getReadPointer (ch), numSamples, -(1.0f - dry0), -(1.0f - dry1));

    // The loop entered at its own send gain, so its share to remove is that gain times (1 - dry):
    // at gain 0.5 and dry 0.4 it is added at -0.3.
    if (loop != nullptr)
    {
        const int samples = juce::jmin (loop->getNumSamples(), numSamples);
        for (int ch = 0; ch < juce::jmin (loopChannels, numChannels); ++ch)
            block.addFromWithRamp (ch, 0, loop->getReadPointer (ch), samples, -(1.0f - dry0) * loopGain0,
                                   -(1.0f - dry1) * loopGain1);
    }
}

// Overwrites block with p times the wet sum plus dry times the untouched chain input, so what
// block held before does not matter.
void mixParallelSum (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& wetSum,
                     const juce::AudioBuffer<float>& chainInput, float p0, float p1, float dry0, float dry1,
                     int numSamples, int numChannels) noexcept
{
    const ExactRamp p (p0, p1, numSamples), dry (dry0, dry1, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = block.getWritePointer (ch);
        const auto* wet = wetSum.getReadPointer (ch);
        const auto* in = chainInput.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            out[i] = p.at (i) * wet[i] + dry.at (i) * in[i];
    }
}

// wetSum holds the inserts as well as the sends, so wet - inserts leaves the sends alone. That
// lets q scale the inserts and p the sends independently. The input is lowered both by the
// inserts' average dry mix iw and by the sends' dry gain: iw 0.25 and dry 0.8 leave 0.6 of it.
void mixSpiralSum (juce::AudioBuffer<float>& block, const juce::AudioBuffer<float>& chainInput,
                   const juce::AudioBuffer<float>& insertSum, const juce::AudioBuffer<float>& wetSum,
                   float iw0, float iw1, float dry0, float dry1, float q0, float q1, float p0, float p1,
                   int numSamples, int numChannels) noexcept
{
    const ExactRamp iw (iw0, iw1, numSamples), dry (dry0, dry1, numSamples), q (q0, q1, numSamples),
        p (p0, p1, numSamples);
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* out = block.getWritePointer (ch);
        const auto* in = chainInput.getReadPointer (ch);
        const auto* inserts = insertSum.getReadPointer (ch);
        const auto* wet = wetSum.getReadPointer (ch);
        for (int i = 0; i < numSamples; ++i)
            out[i] = (1.0f - iw.at (i)) * dry.at (i) * in[i] + q.at (i) * inserts[i] + p.at (i) * (wet[i] - inserts[i]);
    }
}

void applyRamp (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, float g0, float g1) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        buffer.applyGainRamp (ch, 0, numSamples, g0, g1);
}

void zeroNonFinite (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples) noexcept
{
    // Asking for a write pointer would drop the buffer's cleared flag, which cleanEngineOutput
    // tests next, so a cleared buffer is left alone.
    if (buffer.hasBeenCleared())
        return;
    for (int ch = 0; ch < numChannels; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < numSamples; ++i)
            data[i] = dsp::finiteOrZero (data[i]);
    }
}
} // namespace morvel

namespace
{
using morvel::advance;

// Both tables are indexed by engine number. readEngineSettings stores its mix values under the
// same index and runEffectChain reads them back with it, so the two tables and the engine index
// constants must keep one order.
constexpr const char* bypassIds[6] { morvel::ids::grainBypass, morvel::ids::echoBypass, morvel::ids::spaceBypass,
                                     morvel::ids::vinylBypass, morvel::ids::reverseBypass, morvel::ids::driveBypass };
constexpr const char* mixIds[6] { morvel::ids::grainMix, morvel::ids::echoMix, morvel::ids::spaceMix,
                                  morvel::ids::vinylMix, morvel::ids::reverseMix, morvel::ids::driveMix };

// The grain engine's output enters the mix at this level.
constexpr float grainOutputLevel = 0.4f;
} // namespace

// Adds the loop engine's output to the chain input and records in block how much was added, so
// that runEffectChain can later take the same amount down with the dry gain. The copy in
// loopSendBuffer must therefore stay unchanged until the chain has finished.
void MorvelAudioProcessor::sendLoopIntoChain (juce::AudioBuffer<float>& buffer, BlockContext& block)
{
    const int n = block.numSamples;
    const int c = block.numChannels;
    const bool send = isOn (morvel::ids::freezeFxSend);
    const bool routed = isOn (morvel::ids::freezeEnabled) && loopEngine.loopOutputWritten;

    morvel::dsp::setTarget (loopSendSmoother, routed && send ? 1.0f : 0.0f);

    // After the send is switched off, copying goes on until the smoother has faded below 0.001,
    // otherwise the loop would stop with a click.
    const bool copyLoop = routed && (send || loopSendSmoother.getCurrentValue() > 0.001f);
    block.loopSendChannels = 0;
    block.loopSendSamples = 0;
    if (copyLoop)
    {
        const auto& loop = loopEngine.loopOutput;
        block.loopSendSamples = juce::jmin (loop.getNumSamples(), n);
        block.loopSendChannels = juce::jmin (loop.getNumChannels(), c);
        for (int ch = 0; ch < block.loopSendChannels; ++ch)
            loopSendBuffer.copyFrom (ch, 0, loop, ch, 0, block.loopSendSamples);
    }

    // The start gain uses the previous block's layer gain and the end gain the current one, so the
    // product of both gains is continuous across block borders. The smoother must be read before
    // and after skip.
    const float s0 = loopSendSmoother.getCurrentValue() * prevLoopLayerGain;
    loopSendSmoother.skip (n);
    const float s1 = loopSendSmoother.getCurrentValue() * loopLayerGain;
    block.loopSendStart = s0;
    block.loopSendEnd = s1;

    block.loopSendAdded = copyLoop && block.loopSendSamples > 0 && (s0 > 0.001f || s1 > 0.001f);
    if (block.loopSendAdded)
        for (int ch = 0; ch < block.loopSendChannels; ++ch)
            buffer.addFromWithRamp (ch, 0, loopSendBuffer.getReadPointer (ch), block.loopSendSamples, s0, s1);

    // Updated even when nothing was sent, so the next ramp starts from the right layer gain.
    prevLoopLayerGain = loopLayerGain;
}

// Turns parameters into clamped engine arguments for one block. Choice indices that select from a
// table are clamped before the lookup.
morvel::EngineSettings MorvelAudioProcessor::readEngineSettings (const TransportState& transport)
{
    using namespace morvel::ids;
    auto unit = [this] (const char* id) { return juce::jlimit (0.0f, 1.0f, modulatedValue (id)); };

    morvel::EngineSettings s;
    for (size_t e = 0; e < 6; ++e)
    {
        // A bypassed engine gets mix 0 instead of being cut off, so its smoothers fade it out. The
        // modulated mix drives the wet level and the plain mix the dry level, so modulation moves
        // the effect without pumping the dry signal.
        const bool bypassed = isOn (bypassIds[e]);
        s.modulatedMix[e] = bypassed ? 0.0f : unit (mixIds[e]);
        s.plainMix[e] = bypassed ? 0.0f : juce::jlimit (0.0f, 1.0f, plainValue (mixIds[e]));
    }

    float grainInterval = 1.0f;
    // Without this mutation the ratio stays 1. With it, index 0 gives 0.5, index 2 gives 4, and
    // other values give 2.
    if (choiceIndex (grainMutation) == 1)
    {
        const int index = choiceIndex (morvel::ids::grainInterval);
        grainInterval = index == 0 ? 0.5f : (index == 2 ? 4.0f : 2.0f);
    }
    s.grain = { unit (grainPosition), juce::jlimit (0.07f, 1.0f, modulatedValue (grainSize)), unit (grainDensity),
                unit (grainSpray), unit (grainWarmth), unit (grainTexture), 0.0f, grainInterval,
                unit (grainRegen) * 0.4f };

    // Beats over tempo gives minutes, and 60000 turns them into milliseconds: half a beat at 120
    // bpm is 250 ms. The tempo must not be zero. Feedback is held at or below 0.95.
    s.echo = { (float) (echoTimeBeats (choiceIndex (echoTime)) / transport.bpm * 60000.0),
               juce::jlimit (0.0f, 0.95f, modulatedValue (echoFeedback)),
               juce::jlimit (-1.0f, 1.0f, modulatedValue (echoTone)), unit (echoFlutter),
               choiceIndex (echoMutation), choiceIndex (echoPitchInterval), isOn (echoPitchWarm) };

    // The age control counts only in mutation 1; otherwise a fixed 0.5 is passed, so a leftover
    // knob position has no effect. Drive focus below works the same way.
    s.space = { unit (spaceSize), unit (spaceDecay), unit (spaceDiffusion), unit (spaceColor), unit (spacePredelay),
                choiceIndex (spaceMutation) == 1 ? unit (spaceAge) : 0.5f };

    s.vinyl = { unit (vinylDetune), unit (vinylChorus), unit (vinylDegrade), unit (vinylTape), unit (vinylAmount),
                unit (vinylTexture), choiceIndex (vinylMutation) };

    static constexpr float windowBeats[] { 0.25f, 0.5f, 1.0f, 2.0f, 4.0f };
    static constexpr float reverseRatios[] { 0.5f, 2.0f, 4.0f };
    s.reverse = { windowBeats[juce::jlimit (0, 4, choiceIndex (reverseWindow))], unit (reverseSmooth),
                  unit (reverseFilter), unit (reverseFeedback), unit (reverseShimmer),
                  reverseRatios[juce::jlimit (0, 2, choiceIndex (reverseInterval))], choiceIndex (reverseMutation) };

    s.drive = { unit (driveDrive), unit (driveCharacter), unit (driveTone),
                choiceIndex (driveMutation) == 1 ? unit (driveFocus) : 0.5f, unit (driveBoost) };

    s.bpm = transport.bpm;
    return s;
}

// Processes buffer in place. The engine loop fills wetSum and insertSum and, in chain mode, buffer
// itself; the part after the loop normalises the sums for the path mode. The sums are cleared here
// because mixEngineOutput only adds to them.
void MorvelAudioProcessor::runEffectChain (juce::AudioBuffer<float>& buffer, const morvel::EngineSettings& settings,
                                           BlockContext& block)
{
    const int n = block.numSamples;
    const int c = block.numChannels;
    const int mode = pathModeCurrent;

    wetSum.clear();
    insertSum.clear();
    dustActive = false;
    block.vinylInSpiral = false;

    // Runs before the input is copied, so any change it makes to buffer is also heard by engines
    // that read chainInputCopy.
    spiralTap (buffer, block);

    if (mode != morvel::chainMode)
    {
        for (int ch = 0; ch < c; ++ch)
            chainInputCopy.copyFrom (ch, 0, buffer, ch, 0, n);
        if (mode == morvel::parallelMode)
            buffer.clear();
    }

    morvel::ChainMix mix { buffer, wetSum, insertSum, spiralFeedSource, n, c, mode };
    int activeCount = 0;
    int sendActiveCount = 0;
    driveEngine.spiral = mode == morvel::spiralMode;
    const bool bassMono = isOn (morvel::ids::vinylBassMono);
    vinylEngine.bassMono = bassMono;
    if (wetCaptureVinyl != nullptr)
        wetCaptureVinyl->bassMono = bassMono;

    // Read once and kept in block, so runParallelInserts uses the same order even if the stored
    // one changes meanwhile.
    block.order = morvel::readChainOrder (fxOrder, lastValidFxOrder);

    for (const int e : block.order)
    {
        auto& wet = wetMixSmoothers[(size_t) e];
        auto& dry = dryMixSmoothers[(size_t) e];
        const float modulatedMix = settings.modulatedMix[(size_t) e];
        const float plainMix = settings.plainMix[(size_t) e];
        const bool insert = morvel::isInsertEngine (e);

        // Both targets and both current values must be below 0.001. An engine whose mix was just
        // set to 0 therefore keeps running until its fade has ended.
        const bool inactive = modulatedMix < 0.001f && wet.getCurrentValue() < 0.001f && plainMix < 0.001f
                              && dry.getCurrentValue() < 0.001f;
        if (inactive)
        {
            morvel::dsp::setTarget (wet, 0.0f);
            morvel::dsp::setTarget (dry, 0.0f);
            wet.skip (n);
            dry.skip (n);
            // Reset once, on the change from active to inactive, so old tails are not heard when
            // the engine comes back.
            if (engineActive[e])
            {
                resetEngineGoneInactive (e);
                engineActive[e] = false;
            }

            // The vinyl delay line keeps running, so the block keeps its latency.
            if (e == morvel::vinylIndex && mode != morvel::parallelMode)
            {
                // During alignment the engine hands back the delayed input and the block is
                // blended towards it. Parallel mode is left out because runParallelInserts feeds
                // the idle vinyl engine itself, and feeding it twice would push two blocks through
                // its delay line.
                if (mode == morvel::chainMode && block.alignActive)
                {
                    vinylEngine.processIdle (buffer, &vinylAlignedInput);
                    crossfadeBuffers (buffer, buffer, vinylAlignedInput, block.alignStart, block.alignEnd, n);
                }
                else if (mode == morvel::chainMode)
                {
                    vinylEngine.processIdle (buffer, nullptr);
                }
                else
                {
                    vinylEngine.processIdle (chainInputCopy, nullptr);
                }
            }
            continue;
        }

        ++activeCount;
        if (! insert)
            ++sendActiveCount;
        // Set before the parallel inserts are put off, so they too are reset when they later go
        // inactive. Their smoothers are not touched here; runParallelInserts advances them.
        engineActive[e] = true;
        if (mode == morvel::parallelMode && insert)
            continue;

        morvel::dsp::setTarget (wet, modulatedMix);
        morvel::dsp::setTarget (dry, plainMix);
        // In chain mode the input is the running result, so order matters; in the other modes it
        // is the block as it was before any engine.
        const auto& input = mode == morvel::chainMode ? buffer : chainInputCopy;
        const bool vinylDry = mode == morvel::chainMode && block.alignActive;
        runEngine (e, input, settings, block, vinylDry ? &vinylAlignedInput : nullptr);
        cleanEngineOutput (e, block);

        if (e == morvel::vinylIndex)
        {
            dustActive = settings.vinyl.mode == 1;
            if (vinylDry)
                crossfadeBuffers (buffer, buffer, vinylAlignedInput, block.alignStart, block.alignEnd, n);
        }

        // The vinyl part is kept apart in spiral mode because it is already late by the engine's
        // latency, and must not be delayed again with the rest.
        const bool vinylPart = e == morvel::vinylIndex && mode == morvel::spiralMode;
        if (vinylPart)
            block.vinylInSpiral = true;
        mixEngineOutput (mix, engineOutput, wet, dry, insert, vinylPart ? &spiralVinylPart : nullptr);
    }
    block.sendActiveCount = sendActiveCount;

    // The dry gain follows the send with the highest dry mix, not the sum of them, so adding a
    // second send at the same level does not lower the dry signal further.
    const float dStart = morvel::sendDryGain (mix.maxDryStart);
    const float dEnd = morvel::sendDryGain (mix.maxDryEnd);
    // Scaling by one over the square root keeps the level of unrelated signals roughly constant:
    // four sends are each taken at 0.5.
    const float parallelNorm = sendActiveCount > 0 ? 1.0f / std::sqrt ((float) sendActiveCount) : 1.0f;

    if (mode == morvel::chainMode)
    {
        // The sends left the dry signal and the sent loop untouched on their way through;
        // past a send mix of 0.5 both are taken down by the same dry gain.
        const auto* loop = ! block.loopSendAdded ? nullptr : (block.alignActive ? &alignedLoop : &loopSendBuffer);
        morvel::subtractChainDry (buffer, *block.dryReference, loop, block.loopSendChannels, block.loopSendStart,
                                  block.loopSendEnd, dStart, dEnd, n, c);
    }
    else if (mode == morvel::parallelMode)
    {
        // Smoothed because the number of running sends can change from one block to the next, and
        // the factor would jump, for example from 1 to 0.71.
        morvel::dsp::setTarget (parallelNormSmoother, parallelNorm);
        const auto p = advance (parallelNormSmoother, n);
        morvel::mixParallelSum (buffer, wetSum, chainInputCopy, p.start, p.end, dStart, dEnd, n, c);
        // Comes after the mix, which needs the raw sum with its own normalisation. From here on
        // wetSum holds the plain average of the sends.
        if (sendActiveCount > 0)
            wetSum.applyGain (1.0f / (float) sendActiveCount);
        // The inserts run last, so they process the dry signal and the sends together.
        runParallelInserts (buffer, settings, block);
    }
    else
    {
        const int serialCount = activeCount - sendActiveCount;
        // The inserts are averaged, not chained, so two of them count half each. With none running
        // the factor rests at 1 and avoids a division by zero.
        morvel::dsp::setTarget (serialNormSmoother, serialCount > 0 ? 1.0f / (float) serialCount : 1.0f);
        const auto q = advance (serialNormSmoother, n);
        morvel::dsp::setTarget (parallelNormSmoother, parallelNorm);
        const auto p = advance (parallelNormSmoother, n);

        // The average dry mix of the running inserts.
        const float iwStart = serialCount > 0 ? juce::jlimit (0.0f, 1.0f, q.start * mix.insertDryStartSum) : 0.0f;
        // Dry mixes of 0.2 and 0.6 with q at 0.5 give 0.4. The clamp matters while q still glides
        // from 1 down to 0.5, when the product can pass 1 and would turn the input's gain
        // negative.
        const float iwEnd = serialCount > 0 ? juce::jlimit (0.0f, 1.0f, q.end * mix.insertDryEndSum) : 0.0f;
        morvel::mixSpiralSum (buffer, chainInputCopy, insertSum, wetSum, iwStart, iwEnd, dStart, dEnd, q.start, q.end,
                              p.start, p.end, n, c);

        // The vinyl engine's part already carries its latency; everything else is delayed to match it.
        const float qStep = n < 2 ? 0.0f : (q.end - q.start) / (float) (n - 1);
        for (int ch = 0; ch < c; ++ch)
        {
            auto* rest = spiralRest.getWritePointer (ch);
            const auto* mixed = buffer.getReadPointer (ch);
            const auto* vinyl = spiralVinylPart.getReadPointer (ch);
            for (int i = 0; i < n; ++i)
                rest[i] = block.vinylInSpiral ? mixed[i] - (q.start + (float) i * qStep) * vinyl[i] : mixed[i];
        }
        // Runs in every spiral block, aligned or not, so the line already holds recent signal when
        // alignment fades in.
        dryDelayLines[2].process (spiralRest, spiralRestDelayed, n, vinylLatency);

        if (block.alignActive)
        {
            // Divides by n, not n - 1, so the position joins the next block without repeating a
            // value. The weight below is the same raised cosine as in crossfadeBuffers.
            const float tStep = (block.alignEnd - block.alignStart) / (float) n;
            for (int ch = 0; ch < c; ++ch)
            {
                auto* out = buffer.getWritePointer (ch);
                const auto* rest = spiralRest.getReadPointer (ch);
                const auto* delayed = spiralRestDelayed.getReadPointer (ch);
                const auto* vinyl = spiralVinylPart.getReadPointer (ch);
                for (int i = 0; i < n; ++i)
                {
                    const float t = block.alignStart + (float) i * tStep;
                    const float w = t <= 0.0f ? 0.0f : (t >= 1.0f ? 1.0f : 0.5f - 0.5f * std::cos (juce::MathConstants<float>::pi * t));
                    const float vinylPartSample = block.vinylInSpiral ? (q.start + (float) i * qStep) * vinyl[i] : 0.0f;
                    // The vinyl part goes in undelayed while the rest moves from its direct to its
                    // delayed copy. Without alignment this step is skipped and buffer keeps the
                    // undelayed mix.
                    out[i] = vinylPartSample + (w < 1.0f ? rest[i] + (delayed[i] - rest[i]) * w : delayed[i]);
                }
            }
        }
    }

    captureWetSignal (settings, block);
    // Comes after the engine loop, when the engines have finished adding to spiralFeedSource.
    if (mode == morvel::spiralMode)
        spiralWrite (block);
}

// Runs the inserts one after another on the finished parallel mix, in chain order. The inactive
// test gives the same answer as in runEffectChain, because that loop left the smoothers of active
// inserts unmoved.
void MorvelAudioProcessor::runParallelInserts (juce::AudioBuffer<float>& buffer, const morvel::EngineSettings& settings,
                                               const BlockContext& block)
{
    const int n = block.numSamples;
    const int c = block.numChannels;

    for (const int e : block.order)
    {
        if (! morvel::isInsertEngine (e))
            continue;

        auto& wet = wetMixSmoothers[(size_t) e];
        auto& dry = dryMixSmoothers[(size_t) e];
        const float modulatedMix = settings.modulatedMix[(size_t) e];
        const float plainMix = settings.plainMix[(size_t) e];
        const bool inactive = modulatedMix < 0.001f && wet.getCurrentValue() < 0.001f && plainMix < 0.001f
                              && dry.getCurrentValue() < 0.001f;

        if (inactive)
        {
            if (e == morvel::vinylIndex)
            {
                // An idle vinyl engine still gets the signal, at its place in the order, so its
                // delay line stays filled and alignment can go on.
                vinylEngine.processIdle (buffer, block.alignActive ? &vinylAlignedInput : nullptr);
                if (block.alignActive)
                    crossfadeBuffers (buffer, buffer, vinylAlignedInput, block.alignStart, block.alignEnd, n);
            }
            continue;
        }

        morvel::dsp::setTarget (wet, modulatedMix);
        morvel::dsp::setTarget (dry, plainMix);
        const auto w = advance (wet, n);
        const auto d = advance (dry, n);

        runEngine (e, buffer, settings, block, block.alignActive ? &vinylAlignedInput : nullptr);
        cleanEngineOutput (e, block);
        if (e == morvel::vinylIndex)
        {
            dustActive = settings.vinyl.mode == 1;
            if (block.alignActive)
                crossfadeBuffers (buffer, buffer, vinylAlignedInput, block.alignStart, block.alignEnd, n);
        }

        // The existing signal is scaled by one minus the dry mix and the engine added at its wet
        // mix: with both at 0.3, the result is 0.7 of the signal plus 0.3 of the effect. Any
        // alignment blend must come first, so that it is the aligned signal that gets scaled.
        morvel::applyRamp (buffer, c, n, 1.0f - d.start, 1.0f - d.end);
        for (int ch = 0; ch < c; ++ch)
            buffer.addFromWithRamp (ch, 0, engineOutput.getReadPointer (ch), n, w.start, w.end);
    }
}

// Writes one engine's result to engineOutput, which is shared, so it must be mixed before the next
// call. Only the vinyl engine uses vinylDryOut.
void MorvelAudioProcessor::runEngine (int engine, const juce::AudioBuffer<float>& input,
                                      const morvel::EngineSettings& s, const BlockContext& block,
                                      juce::AudioBuffer<float>* vinylDryOut)
{
    switch (engine)
    {
        case morvel::grainIndex:
            grainEngine.process (input, engineOutput, s.grain.position, s.grain.size, s.grain.density, s.grain.spray,
                                 s.grain.warmth, s.grain.texture, s.grain.reverseProbability, s.grain.intervalRatio,
                                 s.grain.regen, s.bpm);
            break;

        case morvel::echoIndex:
        {
            const bool isPitch = s.echo.mode == 1;
            const int k = s.echo.pitchInterval;
            // On entering pitch mode the shifters and the warm filter start empty, so nothing from
            // the last use is heard.
            if (isPitch && ! echoPitchWasOn)
            {
                for (auto& shifter : echoPitchShifters)
                    shifter.reset();
                for (auto& channel : echoWarmState)
                    channel[0] = channel[1] = 0.0f;
            }
            else if (isPitch && k == 5 && k != echoPitchPrevInterval)
            {
                // Only interval 5 uses the second shifter, so it still holds old audio when that
                // interval is chosen again. The first one has been running and is left alone.
                echoPitchShifters[1].reset();
            }

            const juce::AudioBuffer<float>* echoInput = &input;
            float pitchLatency = 0.0f;
            // The pitch stage keeps running after the mode is left, until the fade reaches 0. It
            // works on a copy because the input must stay intact for the crossfade and for later
            // engines.
            if (isPitch || echoPitchFade > 0.0f)
            {
                const int n = block.numSamples;
                const int channels = input.getNumChannels();
                echoPitchBuffer.setSize (channels, n, false, false, true);
                for (int ch = 0; ch < channels; ++ch)
                {
                    if (input.hasBeenCleared())
                        echoPitchBuffer.clear (ch, 0, n);
                    else
                        echoPitchBuffer.copyFrom (ch, 0, input, ch, 0, n);
                }
                processEchoPitchStage (echoPitchBuffer, k, s.echo.pitchWarm);

                if (isPitch)
                {
                    echoPitchFade = 1.0f;
                    pitchLatency = (float) echoPitchShifters[0].latencySamples;
                }
                else
                {
                    // Leaving PITCH: the echo input crosses back to the plain signal over 25 ms.
                    const float f0 = echoPitchFade;
                    // At 48 kHz the fade lasts 1200 samples, so blocks of 480 take it from 1 to
                    // 0.6, 0.2 and then 0, where max stops it from going negative.
                    const float f1 = std::max (0.0f, f0 - (float) n / ((float) sampleRate * 0.025f));
                    echoPitchFade = f1;
                    for (int ch = 0; ch < channels; ++ch)
                    {
                        auto* pitched = echoPitchBuffer.getWritePointer (ch);
                        const auto* plain = input.getReadPointer (ch);
                        for (int i = 0; i < n; ++i)
                        {
                            // Counting from i + 1 puts the last sample exactly on f1, and the next
                            // block goes on one step further.
                            const float g = f0 + (float) (i + 1) * (f1 - f0) / (float) n;
                            pitched[i] = g * (pitched[i] - plain[i]) + plain[i];
                        }
                    }
                }
                echoInput = &echoPitchBuffer;
            }

            echoEngine.process (*echoInput, engineOutput, s.echo.timeMs, s.echo.feedback, s.echo.tone, s.echo.flutter,
                                pitchLatency);
            // Stored last, since the tests above compare against the previous block's values.
            echoPitchWasOn = isPitch;
            echoPitchPrevInterval = k;
            break;
        }

        case morvel::spaceIndex:
            spaceEngine.process (input, engineOutput, s.space.size, s.space.decay, s.space.diffusion, s.space.color,
                                 s.space.predelay, s.space.age);
            break;

        case morvel::vinylIndex:
            vinylEngine.process (input, engineOutput, s.vinyl.detune, s.vinyl.chorus, s.vinyl.degrade, s.vinyl.tape,
                                 s.vinyl.amount, s.vinyl.texture, s.vinyl.mode, &dustLayer, vinylDryOut);
            break;

        case morvel::reverseIndex:
            reverseEngine.process (input, engineOutput, s.reverse.windowBeats, s.reverse.smooth, s.reverse.filter,
                                   s.reverse.feedback, s.reverse.shimmer, s.reverse.intervalRatio, s.reverse.mode, s.bpm);
            break;

        case morvel::driveIndex:
            driveEngine.fadeGains = block.fadeGains;
            driveEngine.process (input, engineOutput, s.drive.drive, s.drive.character, s.drive.tone, s.drive.focus,
                                 s.drive.boost);
            break;

        default:
            break;
    }
}

// Order matters: bad samples are replaced before any gain is applied or the output is mixed, so
// they cannot spread into the sums. pathFadeGains must hold at least one value per sample of the
// block.
void MorvelAudioProcessor::cleanEngineOutput (int engine, const BlockContext& block)
{
    const int n = block.numSamples;
    const int c = block.numChannels;
    morvel::zeroNonFinite (engineOutput, c, n);
    if (block.pathFadeActive && ! engineOutput.hasBeenCleared())
        for (int ch = 0; ch < c; ++ch)
            juce::FloatVectorOperations::multiply (engineOutput.getWritePointer (ch), pathFadeGains.data(), n);
    if (engine == morvel::grainIndex)
        engineOutput.applyGain (grainOutputLevel);
}

void MorvelAudioProcessor::resetEngineGoneInactive (int engine)
{
    switch (engine)
    {
        case morvel::grainIndex: grainEngine.reset(); break;
        case morvel::echoIndex:
            // Clearing the pitch flags too makes the next start count as a fresh entry into pitch
            // mode, and drops a crossfade that was still under way.
            echoEngine.reset();
            echoPitchWasOn = false;
            echoPitchFade = 0.0f;
            break;
        case morvel::spaceIndex: spaceEngine.reset(); break;
        case morvel::vinylIndex: vinylEngine.reset(); break;
        case morvel::reverseIndex: reverseEngine.reset(); break;
        case morvel::driveIndex: driveEngine.reset(); break;
        default: break;
    }
}

// Advances both smoothers and adds engineOutput to the targets the path mode needs. Inserts
// replace part of the signal; sends are added on top, and their dry levels are only collected for
// the shared dry gain applied after the loop.
void MorvelAudioProcessor::mixEngineOutput (morvel::ChainMix& mix, const juce::AudioBuffer<float>& engineOutput,
                                            juce::SmoothedValue<float>& wet, juce::SmoothedValue<float>& dry,
                                            bool insert, juce::AudioBuffer<float>* spiralVinylTarget)
{
    const int n = mix.numSamples;
    const int c = mix.numChannels;
    const auto d = advance (dry, n);
    const auto w = advance (wet, n);

    auto addTo = [&] (juce::AudioBuffer<float>& target, float g0, float g1) {
        for (int ch = 0; ch < c; ++ch)
            target.addFromWithRamp (ch, 0, engineOutput.getReadPointer (ch), n, g0, g1);
    };

    if (insert)
    {
        mix.insertDryStartSum += d.start;
        mix.insertDryEndSum += d.end;
        if (mix.pathMode == morvel::chainMode)
        {
            morvel::applyRamp (mix.block, c, n, 1.0f - d.start, 1.0f - d.end);
            addTo (mix.block, w.start, w.end);
        }
        // Inserts go into both sums, which is what lets mixSpiralSum separate them from the sends
        // again.
        addTo (mix.wetSum, w.start, w.end);
        addTo (mix.insertSum, w.start, w.end);
        if (mix.pathMode == morvel::spiralMode)
            addTo (mix.spiralFeedSource, w.start, w.end);
        if (spiralVinylTarget != nullptr)
        {
            // Cleared first because addTo accumulates. The gains equal those used for insertSum,
            // so this part can later be subtracted from the mix exactly.
            spiralVinylTarget->clear();
            addTo (*spiralVinylTarget, w.start, w.end);
        }
        return;
    }

    // Taken before the early return, so a send with a silent wet side still has its say in the dry
    // gain.
    mix.maxDryStart = std::max (mix.maxDryStart, d.start);
    mix.maxDryEnd = std::max (mix.maxDryEnd, d.end);
    if (w.start <= 0.0005f && w.end <= 0.0005f)
        return;

    const float g0 = morvel::sendWetGain (w.start);
    const float g1 = morvel::sendWetGain (w.end);
    if (mix.pathMode == morvel::chainMode)
        addTo (mix.block, g0, g1);
    addTo (mix.wetSum, g0, g1);
    // The spiral feed takes sends at a fixed share of the raw wet mix, not at the sendWetGain
    // level, whereas inserts enter it at their full wet mix.
    if (mix.pathMode == morvel::spiralMode)
        addTo (mix.spiralFeedSource, morvel::ChainMix::spiralSendShare * w.start, morvel::ChainMix::spiralSendShare * w.end);
}

// Shifts the buffer in place. Interval 5 stacks a fifth and an octave, 7 and 12 semitones up, and
// needs a copy because the first shifter overwrites its input; the sum is then lowered to 0.72.
// Other values of k pick a single shift, so k = 3 gives 19 semitones.
void MorvelAudioProcessor::processEchoPitchStage (juce::AudioBuffer<float>& buffer, int k, bool warm)
{
    const int n = buffer.getNumSamples();
    const int channels = buffer.getNumChannels();

    if (k == 5)
    {
        echoPitchCopy.setSize (channels, n, false, false, true);
        for (int ch = 0; ch < channels; ++ch)
            echoPitchCopy.copyFrom (ch, 0, buffer, ch, 0, n);
        echoPitchShifters[0].process (buffer, 7.0f);
        echoPitchShifters[1].process (echoPitchCopy, 12.0f);
        for (int ch = 0; ch < channels; ++ch)
            buffer.addFrom (ch, 0, echoPitchCopy, ch, 0, n);
        buffer.applyGain (0.72f);
    }
    else
    {
        static constexpr float semitones[] { -12.0f, 7.0f, 12.0f, 19.0f, 24.0f };
        echoPitchShifters[0].process (buffer, semitones[juce::jlimit (0, 4, k)]);
    }

    if (warm)
    {
        // Coefficient of a one-pole low-pass at 5 kHz, about 0.48 at 48 kHz. Two such stages run
        // in series for a steeper slope, and their state is held by reference so the filter
        // continues smoothly into the next block.
        const float a = 1.0f - std::exp (-juce::MathConstants<float>::twoPi * 5000.0f / (float) sampleRate);
        for (int ch = 0; ch < juce::jmin (channels, 2); ++ch)
        {
            auto* data = buffer.getWritePointer (ch);
            float& s1 = echoWarmState[ch][0];
            float& s2 = echoWarmState[ch][1];
            for (int i = 0; i < n; ++i)
            {
                s1 += (data[i] - s1) * a;
                s2 += (s1 - s2) * a;
                data[i] = s2;
            }
        }
    }
}
