/*
 * Runs one audio block from host input to finished output. The fades are worked out first, then
 * the dry copy is taken, LFOs and transport are followed, the loop engine is fed and the effect
 * chain runs; the dry share, loop layer and dust are added after it, before gain, pitch, filter
 * and limiting. A BlockContext carries fade gains and alignment between these steps, while ramps,
 * fade states and previous gains live in the processor and continue in the next block. Atomics
 * link it to the message thread, which is how a preset change gets its silent moment.
 */
#include "processor/MorvelAudioProcessor.h"
#include "dsp/SharedDsp.h"

#include <cmath>

namespace
{
using morvel::advance;

void multiplyByGains (juce::AudioBuffer<float>& buffer, int numChannels, int numSamples, const float* gains) noexcept
{
    for (int ch = 0; ch < numChannels; ++ch)
        juce::FloatVectorOperations::multiply (buffer.getWritePointer (ch), gains, numSamples);
}

// Averages the first two channels and ignores further ones. Halving keeps the range: 1.0 on both
// sides stays 1.0.
float monoSample (const juce::AudioBuffer<float>& buffer, int numChannels, int i) noexcept
{
    return numChannels >= 2 ? (buffer.getSample (0, i) + buffer.getSample (1, i)) * 0.5f : buffer.getSample (0, i);
}
} // namespace

void MorvelAudioProcessor::processInternal (juce::AudioBuffer<float>& buffer, const TransportState& transport)
{
    const int n = buffer.getNumSamples();
    const int c = buffer.getNumChannels();
    // An empty block moves no fade or countdown. The level sums in writeDisplayData divide by n
    // and c and rely on this return.
    if (n == 0 || c == 0)
        return;

    const juce::ScopedNoDenormals noDenormals;
    BlockContext block;
    block.numSamples = n;
    block.numChannels = c;

    // Input clean-up; writing every sample also removes a cleared mark.
    duplicateMonoInput (buffer);
    for (int ch = 0; ch < c; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        for (int i = 0; i < n; ++i)
            data[i] = morvel::dsp::finiteOrZero (data[i]);
    }
    processBypassDelay (buffer, false);

    // The preset fade has to run first: runPathFade multiplies its own gains into the preset gains
    // and uses the preset silence to change path unheard.
    const auto presetFade = runPresetFade (n);
    runPathFade (n, presetFade, block);

    // The last argument keeps the allocated memory when it is large enough. Old contents are not
    // kept, so each scratch buffer must be written before it is read.
    for (auto* scratch : scratchBuffers())
        scratch->setSize (c, n, false, false, true);

    morvel::dsp::setTarget (mixSmoother, plainValue (morvel::ids::mix));

    // The dry copy, delayed like the vinyl engine while that engine is switched in.
    for (int ch = 0; ch < c; ++ch)
        dryCopy.copyFrom (ch, 0, buffer, ch, 0, n);
    morvel::dsp::setTarget (vinylAlignFade, isOn (morvel::ids::vinylBypass) ? 0.0f : 1.0f);
    const auto align = advance (vinylAlignFade, n);
    block.alignStart = align.start;
    block.alignEnd = align.end;
    // Either end above zero counts, so the block in which the fade reaches 0 is still crossfaded
    // and does not jump.
    block.alignActive = align.start > 0.0f || align.end > 0.0f;
    // The line runs even while the alignment is out, so its history is already filled when the
    // vinyl engine is switched in.
    dryDelayLines[0].process (dryCopy, alignedDry, n, vinylLatency);
    if (block.alignActive)
        crossfadeBuffers (alignedDry, dryCopy, alignedDry, align.start, align.end, n);
    block.dryReference = block.alignActive ? &alignedDry : &dryCopy;

    loopEngine.captureDry (*block.dryReference);

    hostBpm.store (transport.bpmValid ? transport.bpm : 0.0, std::memory_order_relaxed);
    hostPlaying.store (transport.isPlaying, std::memory_order_relaxed);
    hostPpq.store (transport.ppq, std::memory_order_relaxed);
    // The LFOs must advance before applyLfoModulation takes their outputs, and both come before
    // the gains and engine settings that use the modulated values.
    lfoBank.update (n, transport.bpm, transport.ppq, transport.isPlaying, transport.ppqValid);
    applyLfoModulation (lfoBank.outputs.data());
    // An offset of 0 gives unity gain; -1.5 would give -0.5 and is held at 0, so modulation cannot
    // invert the signal.
    const float dryInLevel = juce::jlimit (0.0f, 2.0f, 1.0f + dryInOffset);
    const float wetOutLevel = juce::jlimit (0.0f, 2.0f, 1.0f + wetOutOffset);

    // Ramps from the previous block's gain, so a modulated level moves without a step at the block
    // border.
    morvel::applyRamp (buffer, c, n, inputGainPrev, dryInLevel);
    inputGainPrev = dryInLevel;

    bool playFree = false, playSynced = false;
    followTransport (transport, n, playFree, playSynced);
    feedLoopEngine (buffer, transport, playFree, playSynced, block);
    sendLoopIntoChain (buffer, block);

    // First of two uses of the fade gains: it fades what enters the chain, so delays and tails are
    // not fed at full level during a fade.
    if (block.fadeGains != nullptr)
        multiplyByGains (buffer, c, n, block.fadeGains);

    const auto settings = readEngineSettings (transport);
    runEffectChain (buffer, settings, block);

    // Runs before the dry share is added, so halftime acts on the chain's output and not on the
    // dry signal.
    halftimeEngine.process (buffer, isOn (morvel::ids::fxHalftime), transport.bpm, transport.ppq, transport.isPlaying,
                            transport.beatsPerBar);

    const auto mix = advance (mixSmoother, n);
    // Skipped when the mix is practically full at both ends. At a steady 0.25 the result is 0.25
    // of the chain plus 0.75 of the dry reference.
    if (mix.start < 0.999f || mix.end < 0.999f)
    {
        morvel::applyRamp (buffer, c, n, mix.start, mix.end);
        for (int ch = 0; ch < c; ++ch)
            buffer.addFromWithRamp (ch, 0, block.dryReference->getReadPointer (ch), n, 1.0f - mix.start, 1.0f - mix.end);
    }

    // The loop layer after the chain: the share of the loop that the send did not take.
    const float layerTarget = loopLayerGain > 0.001f && loopEngine.loopOutputWritten
                                  ? (1.0f - loopSendSmoother.getCurrentValue()) * loopLayerGain
                                  : 0.0f;
    // The old gain is tested too, so a layer that has just ended still ramps down to 0. With a
    // send of 0.4 and a layer gain of 0.5, the target is 0.6 * 0.5 = 0.3.
    if (layerTarget > 0.001f || loopLayerAddGain > 0.001f)
    {
        // The loop takes the delayed copy whenever the dry reference does, which keeps the two in
        // time with each other.
        const auto& source = block.alignActive ? alignedLoop : loopEngine.loopOutput;
        const int samples = juce::jmin (source.getNumSamples(), n);
        const int channels = juce::jmin (source.getNumChannels(), c);
        if (samples > 0)
            for (int ch = 0; ch < channels; ++ch)
                buffer.addFromWithRamp (ch, 0, source.getReadPointer (ch), samples, loopLayerAddGain, layerTarget);
    }
    // Stored even when nothing was added, because the next ramp starts from this value.
    loopLayerAddGain = layerTarget;

    // The dust joins after the dry and wet mix, so it follows the vinyl engine's own wet gain and
    // not the main mix.
    const float dustGain = wetMixSmoothers[morvel::vinylIndex].getCurrentValue();
    if (dustActive && dustGain > 0.001f)
        for (int ch = 0; ch < juce::jmin (dustLayer.getNumChannels(), c); ++ch)
            buffer.addFrom (ch, 0, dustLayer, ch, 0, n, dustGain);

    morvel::applyRamp (buffer, c, n, outputGainPrev, wetOutLevel);
    outputGainPrev = wetOutLevel;

    // Shifts the complete output, with dry share and loop layer. reportLatency comes after it so
    // that it reads the running state this block left behind.
    fxPitchShifter.process (buffer, plainValue (morvel::ids::fxPitch));
    reportLatency();

    masterFilter.process (buffer, plainValue (morvel::ids::masterFilter));

    for (int ch = 0; ch < c; ++ch)
    {
        auto* data = buffer.getWritePointer (ch);
        // Catches non-finite values from the chain and holds peaks within 4.0, about 12 dB above
        // full scale.
        for (int i = 0; i < n; ++i)
            data[i] = juce::jlimit (-4.0f, 4.0f, morvel::dsp::finiteOrZero (data[i]));
    }

    // Second use of the same gains: dry share, loop layer and dust joined after the first one and
    // would stay audible without it. At gain 0.5, a wet sample that passes unchanged ends at 0.25.
    if (block.fadeGains != nullptr)
        multiplyByGains (buffer, c, n, block.fadeGains);

    // While the vinyl engine is out, the whole output carries its latency, so the latency
    // reported to the host holds either way.
    if (vinylLatency > 0)
    {
        // Fed in each block while there is latency, so the delayed copy is ready when the engine
        // is switched out. At alignment 0 the output is this copy; at 1 the buffer is left alone.
        dryDelayLines[3].process (buffer, outputAlignDelayed, n, vinylLatency);
        if (align.start < 1.0f || align.end < 1.0f)
            crossfadeBuffers (buffer, outputAlignDelayed, buffer, align.start, align.end, n);
    }

    writeDisplayData (buffer, n, c);
}

// Steps through fading out, silent, waiting for the apply and fading in, then back to idle.
// Reaching zero and acting on it fall in different blocks: the engines are reset and the apply is
// requested at the start of the block after the one that reached silence.
MorvelAudioProcessor::PresetFadeBlock MorvelAudioProcessor::runPresetFade (int n)
{
    if (presetFadeRequest.exchange (false, std::memory_order_acq_rel))
    {
        // A new fade ends any wait for an apply; the next silence starts a new one.
        presetApplyWaiting.store (false, std::memory_order_release);
        presetFadeState = PresetFadeState::FadingOut;
        presetFadeGain = std::min (1.0f, presetFadeGain);
        // A full fade lasts 25 ms: at 48000 Hz that is 1200 samples, a step of 1/1200. A request
        // during a fade-in turns around from the present gain.
        presetFadeStep = 1.0f / ((float) sampleRate * 0.025f);
    }

    PresetFadeBlock fade;
    // Taken before the state moves on, so the block in which the fade-in ends still gets its gains
    // applied.
    fade.active = presetFadeState != PresetFadeState::Idle;
    fade.atSilence = fade.active && presetFadeGain <= 0.0f;

    if (presetFadeState == PresetFadeState::Silent)
    {
        resetAllEngines();
        // Without a pending tree the fade served the reset alone, and the output comes straight
        // back.
        if (pendingPresetFlag.exchange (false, std::memory_order_acq_rel))
        {
            presetWaitSamples = 0;
            // The waiting mark must be set before the request: applyPendingPresetTree checks it,
            // and in the other order it could find it unset and start another fade.
            presetApplyWaiting.store (true, std::memory_order_release);
            presetApplyRequested.store (true, std::memory_order_release);
            presetFadeState = PresetFadeState::WaitingForApply;
        }
        else
        {
            presetFadeState = PresetFadeState::FadingIn;
        }
    }

    if (presetFadeState == PresetFadeState::WaitingForApply)
    {
        presetWaitSamples += n;
        // Gives up after 250 ms, so a busy message thread cannot keep the output silent. At 48000
        // Hz with blocks of 512 the limit is 12000 samples, passed in the 24th block (12288). A
        // later apply then finds the waiting mark cleared and asks for a new fade.
        if (presetApplyDone.exchange (false, std::memory_order_acq_rel) || presetWaitSamples > (int) (sampleRate * 0.25))
        {
            presetApplyWaiting.store (false, std::memory_order_release);
            presetFadeState = PresetFadeState::FadingIn;
        }
    }

    if (fade.active)
    {
        if ((int) presetFadeGains.size() < n)
            presetFadeGains.resize ((size_t) n);

        // The state can change inside the block. Once it is Silent, or while it waits, neither
        // branch runs and the gain stays at 0 for the remaining samples.
        for (int i = 0; i < n; ++i)
        {
            if (presetFadeState == PresetFadeState::FadingOut)
            {
                presetFadeGain -= presetFadeStep;
                if (presetFadeGain <= 0.0f)
                {
                    presetFadeGain = 0.0f;
                    presetFadeState = PresetFadeState::Silent;
                }
            }
            else if (presetFadeState == PresetFadeState::FadingIn)
            {
                presetFadeGain += presetFadeStep;
                if (presetFadeGain >= 1.0f)
                {
                    presetFadeGain = 1.0f;
                    presetFadeState = PresetFadeState::Idle;
                }
            }
            presetFadeGains[(size_t) i] = presetFadeGain;
        }
    }

    return fade;
}

// States are 0 for steady, 1 for fading out and 2 for fading in. A mode change during the fade-in
// waits until the state is 0 again.
void MorvelAudioProcessor::runPathFade (int n, const PresetFadeBlock& presetFade, BlockContext& block)
{
    const int mode = juce::jlimit (0, 2, choiceIndex (morvel::ids::pathMode));
    // The first block, or one that starts in preset silence, takes the mode at once, since there
    // is nothing audible to fade.
    if (pathModeCurrent < 0 || presetFade.atSilence)
    {
        pathModeCurrent = mode;
        pathFadeState = 0;
        pathFadeGain = 1.0f;
    }
    else if (pathFadeState == 0 && mode != pathModeCurrent)
    {
        pathFadeState = 1;
    }
    else if (pathFadeState == 1 && pathFadeGain <= 0.0f)
    {
        // The mode is read afresh here, so several changes during one fade-out lead straight to
        // the latest.
        pathModeCurrent = mode;
        pathFadeState = 2;
    }

    block.pathFadeActive = pathFadeState != 0;
    if (block.pathFadeActive)
    {
        if ((int) pathFadeGains.size() < n)
            pathFadeGains.resize ((size_t) n);

        // 10 ms each way. At 48000 Hz that is 480 samples, so a block of 512 reaches zero and
        // holds it for about 32 samples before the next block changes the path.
        const float step = 1.0f / ((float) sampleRate * 0.01f);
        for (int i = 0; i < n; ++i)
        {
            if (pathFadeState == 1)
            {
                pathFadeGain = std::max (pathFadeGain - step, 0.0f);
            }
            else if (pathFadeState == 2)
            {
                pathFadeGain += step;
                if (pathFadeGain >= 1.0f)
                {
                    pathFadeGain = 1.0f;
                    pathFadeState = 0;
                }
            }
            pathFadeGains[(size_t) i] = pathFadeGain;
        }

        // Both fades are folded into the preset gains, so the caller has one array to apply.
        if (presetFade.active)
            juce::FloatVectorOperations::multiply (presetFadeGains.data(), pathFadeGains.data(), n);
    }

    if (presetFade.active)
        block.fadeGains = presetFadeGains.data();
    else if (block.pathFadeActive)
        block.fadeGains = pathFadeGains.data();
}

void MorvelAudioProcessor::followTransport (const TransportState& transport, int n, bool& playFree, bool& playSynced)
{
    // An autoplay switch acts at once; the parameter follows when the message thread has
    // told the host, and until then the switch stands in for it.
    const int requested = requestedLoopPlaying.load (std::memory_order_acquire);
    // A negative request means that none is open, and the parameter decides.
    bool loopPlaying = requested >= 0 ? requested > 0 : isOn (morvel::ids::loopPlaying);
    const bool autoplay = isOn (morvel::ids::loopAutoplay);
    const bool playing = transport.isPlaying;

    auto switchLoop = [&] (bool on) {
        loopPlaying = on;
        requestedLoopPlaying.store (on ? 1 : 0, std::memory_order_release);
    };

    if (playing != prevHostPlaying)
    {
        if (playing)
        {
            // A restart cancels a stop that is still counting down, so the loop plays through a
            // short pause of the transport.
            autoplayStopCountdown = -1;
            if (autoplay)
                switchLoop (true);
        }
        else if (autoplay)
        {
            switchLoop (false);
        }
        else if (loopPlaying)
        {
            // Without autoplay the loop outlives the host stop by 40 ms. At 48000 Hz that is 1920
            // samples; with blocks of 512 the count goes 1408, 896, 384, -128, so the fourth block
            // after the stop switches it off.
            autoplayStopCountdown = (int) (sampleRate * 0.04);
        }
    }
    else if (autoplayStopCountdown >= 0 && ! playing)
    {
        autoplayStopCountdown -= n;
        if (autoplayStopCountdown <= 0)
        {
            autoplayStopCountdown = -1;
            if (loopPlaying)
                switchLoop (false);
        }
    }
    prevHostPlaying = playing;

    playFree = loopPlaying && ! playing;
    playSynced = loopPlaying && playing;

    // Starting the loop while the host is stopped plays it from its beginning.
    if (! prevLoopPlaying && playFree)
    {
        // A loop that was already playing when the host stopped does not come here, because
        // prevLoopPlaying is true, and so it runs on from its present position.
        loopEngine.phaseBeats = 0.0;
        loopEngine.phaseFraction = 0.0f;
        loopEngine.playPosition = 0.0f;
    }
    prevLoopPlaying = loopPlaying;
}

void MorvelAudioProcessor::feedLoopEngine (juce::AudioBuffer<float>& buffer, const TransportState& transport,
                                           bool playFree, bool playSynced, const BlockContext& block)
{
    FreezeProcessor::BlockParams params;
    params.loopOn = isOn (morvel::ids::freezeEnabled);
    params.playFree = playFree;
    params.reverse = isOn (morvel::ids::freezeReverse);
    params.lengthIndex = choiceIndex (morvel::ids::freezeLength);
    params.drift = 0.5f;
    // Limited after modulation, since an LFO can push the value past the parameter's own range.
    params.pitch = juce::jlimit (-12.0f, 12.0f, modulatedValue (morvel::ids::freezePitch));
    params.blend = juce::jlimit (0.0f, 1.0f, modulatedValue (morvel::ids::freezeBlend));
    params.envelopeOn = isOn (morvel::ids::freezeAdsrEnabled);
    for (size_t i = 0; i < params.envelope.size(); ++i)
        params.envelope[i] = { envelopePoints[i].x.load (std::memory_order_relaxed),
                               envelopePoints[i].y.load (std::memory_order_relaxed) };
    params.bpm = transport.bpm;
    params.ppq = transport.ppq;
    params.playSynced = playSynced;
    params.positionValid = transport.isPlaying && transport.ppqValid;
    // Past the middle of the alignment fade the captured dry signal counts as delayed, so the
    // engine is given the vinyl latency as its history offset.
    params.historyDelay = block.alignEnd >= 0.5f ? vinylLatency : 0;

    const bool mute = isOn (morvel::ids::freezeMute);
    const float layer = juce::jlimit (0.0f, 1.0f, modulatedValue (morvel::ids::freezeLayer));

    // Read once, so that the length check and the capture check below agree within the block.
    const bool restored = regionRestored.load (std::memory_order_acquire);
    if (params.lengthIndex != prevLengthIndex)
    {
        // A restored state brings its own region along with its length, and the length change it
        // causes must not wipe that region.
        if (! restored)
        {
            loopRegion.store (1, std::memory_order_relaxed);
            regionFineOffset.store ({ 0.0f, 0 }, std::memory_order_relaxed);
        }
        prevLengthIndex = params.lengthIndex;
    }

    // Loaded after the possible reset above, so a new length plays with region 1 in this same
    // block.
    params.region = loopRegion.load (std::memory_order_relaxed);
    params.fineBeats = regionFineBeats (params.region);
    loopLayerGain = mute ? 0.0f : layer;
    loopEngine.offlineRequested = isNonRealtime();
    loopEngine.lowCutEnabled = isOn (morvel::ids::loopLowcut);

    loopEngine.process (buffer, params);

    // Read after process, so a capture that begins in this block is noticed. The region reset
    // below reaches the engine with the next block's parameters.
    const bool frozenNow = loopEngine.frozen;
    if (frozenNow)
    {
        // A new capture starts at the newest region, unless a restored region waits for it.
        if (! prevFrozen && ! restored)
        {
            loopRegion.store (1, std::memory_order_relaxed);
            regionFineOffset.store ({ 0.0f, 0 }, std::memory_order_relaxed);
        }
        // The restored region has been taken up, so later captures and length changes start from
        // region 1 again.
        if (restored)
            regionRestored.store (false, std::memory_order_release);
    }
    prevFrozen = frozenNow;

    dryDelayLines[1].process (loopEngine.loopOutput, alignedLoop, block.numSamples, vinylLatency);
    if (block.alignActive)
        crossfadeBuffers (alignedLoop, loopEngine.loopOutput, alignedLoop, block.alignStart, block.alignEnd,
                          block.numSamples);
}

void MorvelAudioProcessor::reportLatency()
{
    const int pitchLatency = fxPitchShifter.isRunning() ? fxPitchShifter.latencySamples : 0;
    // The two parts are compared with the last reported ones, so the request is written on a
    // change and not in each block. The pitch part counts as 0 while the shifter is not running.
    if (pitchLatency != reportedPitchLatency || vinylLatency != reportedVinylLatency)
    {
        requestedLatency.store (pitchLatency + vinylLatency, std::memory_order_release);
        reportedPitchLatency = pitchLatency;
        reportedVinylLatency = vinylLatency;
    }
}

void MorvelAudioProcessor::writeDisplayData (const juce::AudioBuffer<float>& buffer, int n, int c)
{
    float inputMax = 0.0f;
    // dryCopy was taken before the input gain and the fades, so the input meter shows the level as
    // it arrived.
    const int dryChannels = dryCopy.getNumChannels();
    for (int i = 0; i < n; ++i)
        inputMax = std::max (inputMax, std::abs (monoSample (dryCopy, dryChannels, i)));
    inputLevel.store (inputMax, std::memory_order_relaxed);

    const float* mono = buffer.getReadPointer (0);
    int count = n;
    if (c >= 2)
    {
        // Limited to the scratch size, so a longer block shows its first part and nothing is
        // allocated here.
        count = std::min ((int) displayMonoScratch.size(), n);
        for (int i = 0; i < count; ++i)
            displayMonoScratch[(size_t) i] = (buffer.getSample (0, i) + buffer.getSample (1, i)) * 0.5f;
        mono = displayMonoScratch.data();
    }

    auto ringIndex = displayRingWriteIndex.load (std::memory_order_relaxed);
    auto peakIndex = peakWriteIndex.load (std::memory_order_relaxed);
    for (int i = 0; i < count; ++i)
    {
        const float v = mono[i];
        displayRing[(size_t) ringIndex].store (v, std::memory_order_relaxed);
        ringIndex = (ringIndex + 1) % displayRingSize;

        // The run carries on across blocks until samplesPerPeak is reached. Both extremes start
        // from 0 and the low one is stored as a positive size: samples from -0.5 to 0.2 give 0.2
        // and 0.5.
        peakRunMax = std::max (peakRunMax, v);
        peakRunMin = std::min (peakRunMin, v);
        if (++peakRunCount >= samplesPerPeak)
        {
            peakMax[(size_t) peakIndex].store (std::max (peakRunMax, 0.0f), std::memory_order_relaxed);
            peakMin[(size_t) peakIndex].store (peakRunMin < 0.0f ? -peakRunMin : 0.0f, std::memory_order_relaxed);
            peakIndex = (peakIndex + 1) % peakCount;
            peakRunCount = 0;
            peakRunMax = peakRunMin = 0.0f;
        }
    }
    displayRingWriteIndex.store (ringIndex, std::memory_order_relaxed);
    peakWriteIndex.store (peakIndex, std::memory_order_relaxed);
    displayUpdated.store (true, std::memory_order_relaxed);

    double rmsSum = 0.0;
    float peak = 0.0f;
    if (! buffer.hasBeenCleared())
        for (int ch = 0; ch < c; ++ch)
        {
            const float* data = buffer.getReadPointer (ch);
            double squares = 0.0;
            for (int i = 0; i < n; ++i)
            {
                squares += (double) data[i] * (double) data[i];
                peak = std::max (peak, std::abs (data[i]));
            }
            // Adds the RMS of each channel, and the sum is divided by c below: 0.2 and 0.4 give
            // 0.3. The peak is the largest over all channels.
            rmsSum += std::sqrt (squares / n);
        }
    outputRms.store ((float) (rmsSum / c), std::memory_order_relaxed);
    outputPeak.store (peak, std::memory_order_relaxed);
}

// Clears the sound held in engines, pitch shifters and the spiral ring but leaves the gain ramps
// where they are; resetAllEngines adds those.
void MorvelAudioProcessor::clearEngineHistory()
{
    grainEngine.reset();
    echoEngine.reset();
    spaceEngine.reset();
    vinylEngine.clear();
    reverseEngine.reset();
    halftimeEngine.reset();

    fxPitchShifter.reset();
    for (auto& shifter : echoPitchShifters)
        shifter.reset();

    for (auto& channel : echoWarmState)
        channel[0] = channel[1] = 0.0f;
    echoPitchFade = 0.0f;

    // Overwrites the ring in place, so its size stays and no memory is allocated.
    for (auto& channel : spiralRing)
        std::fill (channel.begin(), channel.end(), 0.0f);
}

// Besides clearing the history it ends the running ramps at their targets. Such jumps would be
// heard in normal playing, which is why runPresetFade calls it at zero gain.
void MorvelAudioProcessor::resetAllEngines()
{
    clearEngineHistory();

    for (auto& ramp : wetMixSmoothers)
        morvel::dsp::snapToTarget (ramp);
    for (auto& ramp : dryMixSmoothers)
        morvel::dsp::snapToTarget (ramp);
    morvel::dsp::snapToTarget (loopSendSmoother);
    morvel::dsp::snapToTarget (parallelNormSmoother);
    morvel::dsp::snapToTarget (serialNormSmoother);
    morvel::dsp::snapToTarget (spiralFeedbackSmoother);

    for (int ch = 0; ch < 2; ++ch)
        spiralHpIn[ch] = spiralHpOut[ch] = spiralLowPass1[ch] = spiralLowPass2[ch] = 0.0f;
    spiralLoudness = 0.0f;
    spiralLoudTime = 0.0f;
    // A gain rests at 1, unlike the filter and loudness states above, which rest at 0.
    spiralDuckGain = 1.0f;
}
