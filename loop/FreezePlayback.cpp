/*
 * Plays the frozen loop for one audio block. process first settles tempo, loop length, transport
 * changes and captures, then chooses a cache slot, and renderBlock reads the history rings sample
 * by sample into loopOutput and cacheOutput. Pitch shifting, the low cut and the play fade follow
 * in that order on loopOutput. Phase, window, jump and gain positions are members carried from
 * block to block, so a step moved out of order can act on stale values.
 */
#include "loop/FreezeProcessor.h"

#include <cmath>

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;
constexpr float makeUpGain = 5.6f;
constexpr float silentLevel = 1.0e-4f;

// Using floor keeps negative input in the cycle: -0.25 gives 0.75.
double fractionalPart (double x) noexcept
{
    return x - std::floor (x);
}

// Raised-cosine weight of a fade position 0..1.
float raisedCosine (double position) noexcept
{
    return (1.0f - std::cos ((float) (pi * position))) * 0.5f;
}

// Offset into a loop window of length samples at cycle position x (0..1). One cycle
// reads one sample per sample, so the last sample of a cycle is the window's last sample
// and the wrap continues into its first; reverse reads the same offsets backwards.
double loopOffset (double x, int length, bool reverse) noexcept
{
    // With length 1000, x = 0 gives 0 forwards and 999 in reverse. In reverse, x close to 1 falls
    // just below 0, so callers must wrap the result.
    return reverse ? length * (1.0 - x) - 1.0 : length * x;
}

// x brought into 0..length.
double wrapInto (double x, int length) noexcept
{
    // fmod keeps the sign of x, hence the correction for negative remainders.
    const double r = std::fmod (x, (double) length);
    return r < 0.0 ? r + length : r;
}
} // namespace

// Linear interpolation between two neighbouring ring samples. A history shorter than the ring
// reads as silence instead of running past its end.
float FreezeProcessor::readRing (const juce::AudioBuffer<float>& history, int channel, double position) const noexcept
{
    const int size = ringSize;
    if (size <= 0 || history.getNumSamples() < size)
        return 0.0f;
    const double whole = std::floor (position);
    const int i0 = wrap ((int64_t) whole);
    // The neighbour of the ring's last sample is its first.
    const int i1 = i0 + 1 < size ? i0 + 1 : 0;
    // Relaxed loads: the render thread reads the history while the audio thread may swap it.
    const float* data = history.getReadPointer (channel);
    const float a = morvel::loadSharedSample (data + i0);
    const float b = morvel::loadSharedSample (data + i1);
    return a + (b - a) * (float) (position - whole);
}

// Reads one sample of the loop window and hides the wrap with a raised-cosine crossfade over seam
// samples. preRoll tells that captured audio exists before the window, which decides where the
// crossfade takes its second source from.
float FreezeProcessor::readLoopSample (const juce::AudioBuffer<float>& history, int channel, int start,
                                       double offset, int length, int seam, bool preRoll) const noexcept
{
    const double size = ringSize;
    if (size <= 0.0)
        return 0.0f;
    // Floor also brings positions before the ring's start inside: with size 48000, -1 becomes
    // 47999.
    const auto intoRing = [size] (double p) { return p - size * std::floor (p / size); };
    const double w = intoRing (start + offset);

    if (seam > 0 && preRoll)
    {
        // The tail fades into the audio just before the window. With length 1000 and seam 100,
        // offset 949 mixes both halves equally and offset 999 reads start - 1 alone, which leads
        // straight into offset 0.
        if (offset > length - seam - 1)
        {
            const float g = raisedCosine (((length - 1) - offset) / seam);
            return readRing (history, channel, intoRing (w - length)) * (1.0f - g) + readRing (history, channel, w) * g;
        }
    }
    else if (seam > 0)
    {
        // Without history before the window the wrap is crossfaded inside it. A cycle
        // begins on a copy of the window's last seam samples fading into its head, so it
        // ends on what leads into that copy: the tail fades into itself seam + 1 samples
        // earlier, and the stream runs on across the wrap without a jump.
        if (offset < seam)
        {
            // With length 1000 and seam 100, offset 0 reads start + 899 alone. The tail branch
            // below ends at offset 999 on start + 898, so the wrap advances by exactly one sample.
            const float g = raisedCosine (offset / seam);
            const double u = intoRing (start + (length - 1) - (seam - offset));
            return readRing (history, channel, u) * (1.0f - g) + readRing (history, channel, w) * g;
        }
        if (offset > length - seam - 1)
        {
            const float g = raisedCosine (((length - 1) - offset) / seam);
            const double u = intoRing (w - (seam + 1));
            return readRing (history, channel, u) * (1.0f - g) + readRing (history, channel, w) * g;
        }
    }
    return readRing (history, channel, w);
}

// Gain of the envelope at cycle position x, with smoothstep easing between neighbouring points.
// The y values are inverted, so y = 0 is full gain and y = 1 silence. Points must be in ascending
// x and not empty; an x outside them takes the last point's value.
float FreezeProcessor::envelopeValue (float x, const EnvelopePoints& points) noexcept
{
    for (size_t j = 0; j + 1 < points.size(); ++j)
    {
        const auto& a = points[j];
        const auto& b = points[j + 1];
        if (a.x <= x && x <= b.x)
        {
            const float span = b.x - a.x;
            // Points almost on top of each other would make the division below blow up, so the
            // first one's value holds.
            if (span < 1.0e-4f)
                return 1.0f - a.y;
            const float t = (x - a.x) / span;
            // From y = 0 to y = 1 at t = 0.25 the eased step is 2.5 * 0.0625 = 0.156, giving a
            // gain of 0.844.
            return 1.0f - (a.y + (3.0f - 2.0f * t) * t * t * (b.y - a.y));
        }
    }
    return 1.0f - points.back().y;
}

void FreezeProcessor::designLowCut (LoopLowCut& filter, float cutoff) noexcept
{
    filter.cutoff = cutoff;
    const double rate = filter.sampleRate;
    // tan grows without bound as the cutoff nears half the sample rate, so it stops at 0.45 of the
    // rate, 21600 Hz at 48 kHz.
    const double fc = cutoff < 10.0f ? 10.0 : juce::jmin (0.45 * rate, (double) cutoff);
    const auto g = (float) std::tan (pi * fc / rate);
    for (size_t s = 0; s < filter.sections.size(); ++s)
    {
        // Damping of an 8th-order Butterworth: 2 sin((2s + 1) pi / 16).
        const auto k = (float) (2.0 * std::sin ((2.0 * (double) s + 1.0) * pi / 16.0));
        filter.sections[s] = morvel::dsp::Svf::Coefficients::fromG (g, k);
    }
}

// Runs the cascaded high-pass and fades it in or out through lowCut.mix, which is advanced once
// per sample so both channels share one weight.
void FreezeProcessor::processLowCut (juce::AudioBuffer<float>& buffer, int numSamples, bool enabled) noexcept
{
    const float target = enabled ? 1.0f : 0.0f;
    const int channels = juce::jmin (buffer.getNumChannels(), 2);
    numSamples = juce::jmin (numSamples, buffer.getNumSamples());
    float* data[2] = { nullptr, nullptr };
    for (int ch = 0; ch < channels; ++ch)
        data[ch] = buffer.getWritePointer (ch);

    for (int i = 0; i < numSamples; ++i)
    {
        if (lowCut.mix < target)
            lowCut.mix = juce::jmin (target, lowCut.mix + lowCut.mixStep);
        else if (lowCut.mix > target)
            lowCut.mix = juce::jmax (target, lowCut.mix - lowCut.mixStep);
        const float w = raisedCosine (lowCut.mix);

        for (int ch = 0; ch < channels; ++ch)
        {
            const float x = data[ch][i];
            float v = x;
            // The sections run even when the filter is off, so their state follows the signal and
            // switching on does not start from stale memory.
            for (size_t s = 0; s < lowCut.sections.size(); ++s)
                v = lowCut.state[ch][s].process (v, lowCut.sections[s]).high;
            // At mix 0 the samples are left untouched.
            if (lowCut.mix > 0.0f)
                data[ch][i] = x + w * (v - x);
        }
    }
}

// Entry point for one block. The result is left in loopOutput, which is cleared up front so the
// early returns leave silence.
void FreezeProcessor::process (const juce::AudioBuffer<float>& block, const BlockParams& params)
{
    const int n = juce::jmin (block.getNumSamples(), loopOutput.getNumSamples());
    const int c = juce::jmin (block.getNumChannels(), 2);
    loopOutputWritten = false;
    if (n > 0)
        loopOutput.clear (0, n);

    // Once this succeeds, each way out of the method has to call leaveAudio.
    if (! enterAudio())
        return;
    if (ringSize <= 0 || n <= 0)
    {
        leaveAudio();
        return;
    }

    const juce::ScopedNoDenormals noDenormals;

    switchOfflineMode();
    lastBlockSize = block.getNumSamples();
    if (refillActive)
        refillRings (wrap ((int64_t) writePos - refillOrigin) + n, false);

    // A tempo below 20 or not finite falls back to 120, which also keeps the divisions below away
    // from zero.
    const double tempo = params.bpm >= 20.0 && std::isfinite (params.bpm) ? params.bpm : 120.0;
    const double ppq = std::isfinite (params.ppq) ? params.ppq : 0.0;
    bpm = tempo;
    // Beats per sample: 120 bpm at 48 kHz gives 1/24000.
    const double bps = tempo / 60.0 / sampleRate;

    const float beats = lengthLadder[(size_t) juce::jlimit (0, 6, params.lengthIndex)];
    const double tempoBeat = 60.0 / tempo * sampleRate;
    // A frozen loop keeps the beat length of its capture, because the recorded samples do not
    // change when the tempo does.
    const double beat = frozen && beatSamplesAtFreeze > 0.0 ? (double) beatSamplesAtFreeze : tempoBeat;
    const int lengthSamples = ladderLength (beats, beat);
    // Computed like the loop length, so a loop at its capture tempo needs no correction.
    const int tempoLength = ladderLength (beats, tempoBeat);
    bool restart = frozen && std::abs (beats - lastLoopBeats) > 0.01f;
    loopBeats = beats;
    lastLoopBeats = beats;
    if (frozen)
        loopLength = lengthSamples;

    PitchBlock pitch;
    pitch.tempoLength = tempoLength;
    {
        float tempoPitch = 0.0f;
        // The loop is read faster or slower to follow the tempo, which shifts its pitch; this
        // cancels it. Captured at 120 bpm and played at 60, tempoLength is twice loopLength, so
        // playback sounds an octave low and the correction is +12 semitones.
        if (frozen && loopLength > 0 && tempoLength != loopLength)
            tempoPitch = 12.0f * std::log2 ((float) tempoLength / (float) loopLength);
        pitch.total = juce::jlimit (-30.0f, 30.0f, tempoPitch + juce::jlimit (-12.0f, 12.0f, params.pitch));
    }

    if (frozen && loopLength > 0)
        updateWindow (params.region, params.fineBeats);

    // A position more than one beat away from where the previous block predicted counts as a
    // transport jump.
    if (params.playSynced && expectedPpqValid && frozen && std::abs (ppq - expectedPpq) > 1.0)
        restart = true;

    // The bar test in renderBlock compares neighbouring samples within one continuous position, so
    // it could miss a jump back into the middle of a bar. While armed, such a jump triggers the
    // capture directly.
    if (armed && (params.playSynced || params.positionValid) && expectedPpqValid && ppq < expectedPpq - 0.25)
        captureNow = true;
    expectedPpq = ppq + n * bps;
    expectedPpqValid = true;

    // Arming needs the switch to go from off to on; holding it on does not arm again.
    if (params.loopOn && ! loopSwitchWasOn && ! frozen)
        armed = true;
    if (! params.loopOn)
    {
        armed = false;
        // The release happens on the switch's falling edge; renderBlock then ramps loopLevel down,
        // so the loop fades instead of stopping dead.
        if (loopSwitchWasOn)
            frozen = false;
    }
    loopSwitchWasOn = params.loopOn;
    if (! armed)
        captureNow = false;

    // When synced playback stops, the position goes back to the start. If the loop is still
    // sounding, the reset waits for the end of the fade-out so that no jump is heard.
    if (wasPlayingSynced && ! params.playSynced && frozen)
    {
        if (sounding)
            resetAfterFade = true;
        else
        {
            phaseBeats = 0.0;
            phaseFraction = 0.0f;
            playPosition = 0.0f;
        }
    }
    if (params.playSynced && frozen && ! anchorValid)
    {
        // Anchors to the start of the current four-beat bar: position 10.5 gives 8, and positions
        // before zero give 0.
        anchorPpq = std::floor (juce::jmax (ppq, 0.0) / 4.0) * 4.0;
        anchorValid = true;
        restart = true;
    }
    if (! wasPlayingSynced && params.playSynced && frozen)
    {
        restart = true;
        resetAfterFade = false;
    }
    wasPlayingSynced = params.playSynced;

    const bool playing = params.playSynced || params.playFree;
    if (playing)
    {
        // After a complete stop playback starts at full gain. A fade still under way is instead
        // turned around from its present gain.
        if (playGain < 1.0f && ! fadeRunning)
            playGain = 1.0f;
        fadingOut = false;
    }
    else if (sounding && ! fadingOut)
        fadingOut = true;

    const float gainStart = playGain;
    const int fadeDirection = playing ? (playGain < 1.0f ? 1 : 0) : (fadingOut ? -1 : 0);

    // The old playback position is kept and crossfaded out, as jumping straight to the new one
    // would click. This needs a cursor left by an earlier rendered sample.
    if (restart && sounding && playing && lastCursor.length > 1)
    {
        jumpFade = 0.0f;
        jumpFrom = lastCursor;
    }
    else if (! playing && fadeDirection == 0)
        jumpFade = 1.0f;

    // Has to come before the slot choice, so that a freshly rendered copy can be picked in this
    // block.
    if (inlineRenderPending)
    {
        inlineRenderPending = false;
        renderPitchCacheInline (pitch.total, params.reverse);
    }
    // Must precede renderBlock, which writes into the cacheOutput cleared here.
    chooseCacheSlot (pitch, c, n);

    renderBlock (params, pitch, n, c, bps, ppq, playing, fadeDirection, gainStart);

    driveCacheRequests (pitch, params.reverse, n);
    finishPitchedBlock (pitch, n, c);

    // Placed after the live and cached signals are blended, so both pass through the same filter.
    processLowCut (loopOutput, n, lowCutEnabled);

    if (fadeDirection != 0)
    {
        for (int ch = 0; ch < c; ++ch)
        {
            float* out = loopOutput.getWritePointer (ch);
            // Using j + 1 makes the last sample reach the gain stored below, and the next block
            // continues one step further without repeating a value.
            for (int j = 0; j < n; ++j)
                out[j] *= raisedCosine (juce::jlimit (0.0f, 1.0f, gainStart + (float) fadeDirection * (float) (j + 1) * fadeStep));
        }
        playGain = juce::jlimit (0.0f, 1.0f, gainStart + (float) fadeDirection * (float) n * fadeStep);
        fadeRunning = fadeDirection > 0 || gainStart > 0.0f;
    }
    else
    {
        // While stopped, this drops what the shifter or the filter may still ring out.
        if (! playing && gainStart <= 0.0f)
            loopOutput.clear (0, n);
        fadeRunning = false;
    }

    // The deferred reset comes after renderBlock has stored its phase; done earlier, it would be
    // overwritten.
    if (fadingOut && playGain <= 0.0f)
    {
        fadingOut = false;
        if (resetAfterFade)
        {
            phaseBeats = 0.0;
            phaseFraction = 0.0f;
            playPosition = 0.0f;
            resetAfterFade = false;
        }
    }

    capturePending = armed;
    loopActive = frozen && playing;
    tempoLoopLength = tempoLength;
    watchHistory();
    leaveAudio();
}

// Per sample: takes a due capture, ramps the loop level, advances the phase and reads the loop
// from the rings, then from the cache slot if one is active. The live read runs ahead by the
// shifter's delay, while the cached read does not, since the copy passes through no shifter.
void FreezeProcessor::renderBlock (const BlockParams& params, PitchBlock& pitch, int n, int c, double bps, double ppq,
                                   bool playing, int fadeDirection, float gainStart)
{
    const bool reverse = params.reverse;
    const float blend = juce::jlimit (0.0f, 1.0f, params.blend);
    const float dryWeight = 1.0f - blend;
    const float wetWeight = blend;
    const double rate = sampleRate;
    const float driftAmount = juce::jlimit (0.0f, 1.0f, params.drift);
    // At full drift the read position sways by 0.002 of a cycle at 0.1375 Hz.
    const float driftRate = 0.05f + 0.35f * (driftAmount * 0.25f);
    const float driftDepth = 0.008f * driftAmount * 0.25f;
    const float driftIncrement = driftRate / (float) rate;
    const int captured = capturedSamples;
    const int seamMax = seamLength;
    const int latency = pitchShifter.latencySamples;
    const int tempoLength = pitch.tempoLength;
    // Lets the compensation travel the whole latency in about 30 ms, 1440 samples at 48 kHz, so
    // the read position glides instead of jumping.
    const double latencyStep = tempoLength > 0 ? ((double) latency / tempoLength) / juce::jmax (rate * 0.03, 1.0) : 1.0;

    float* out[2] = { loopOutput.getWritePointer (0), loopOutput.getWritePointer (1) };
    float* cached[2] = { cacheOutput.getWritePointer (0), cacheOutput.getWritePointer (1) };
    double phase = phaseBeats;
    float fraction = phaseFraction;

    for (int i = 0; i < n; ++i)
    {
        const double ppqI = ppq + i * bps;

        if (armed)
        {
            bool take = false;
            bool anchorKnown = true;
            // A pending request fires at once. With a known position the capture waits for a bar
            // line: the sample where the beat goes from 7.9999 to 8 raises floor(beat / 4) from 1
            // to 2. With no position to align to, it is taken immediately and flagged as
            // unanchored.
            if (captureNow)
            {
                captureNow = false;
                take = true;
            }
            else if (params.playSynced || params.positionValid)
                take = std::floor (ppqI / 4.0) > std::floor ((ppqI - bps) / 4.0);
            else
            {
                take = true;
                anchorKnown = false;
            }
            if (take)
            {
                const float levelBefore = loopLevel;
                capture (i, n, ppqI, bps, anchorKnown, params.historyDelay);
                // The loop works on a local copy of the phase, so it is reloaded here to pick up
                // what capture left in the member.
                phase = phaseBeats;
                // A restart cuts off what the shifter was playing, so it is reserved for captures
                // where neither the old loop nor a cached copy is still heard.
                const bool fromSilence = levelBefore <= silentLevel && cacheBlend <= 0.0f;
                if (offline.load())
                {
                    if (fromSilence)
                        takeInlineCopy (pitch, reverse, c, n);
                }
                else if (playing && fromSilence && std::abs (pitch.total) > 0.01f && tempoLength > 0 && latency > 0
                         && latency <= primeBuffer.getNumSamples() && latency <= seekBuffer.getNumSamples())
                {
                    // Aligned restart: the loop starts L samples ahead so the shifter's output
                    // is in time from this sample; primeBuffer gets those L samples below.
                    pitch.restartSample = i;
                    latencyCompensation = (double) latency / tempoLength;
                    // The pre-roll covers the first L samples of the level ramp, so the live ramp
                    // continues from where it ends.
                    loopLevel = juce::jmin (1.0f, (float) latency * loopLevelStep);
                }
            }
        }

        const float levelTarget = frozen ? 1.0f : 0.0f;
        loopLevel = loopLevel < levelTarget ? juce::jmin (levelTarget, loopLevel + loopLevelStep)
                                            : juce::jmax (levelTarget, loopLevel - loopLevelStep);
        loopLevel = juce::jlimit (0.0f, 1.0f, loopLevel);
        // Below this level the sample is skipped altogether, and phase and drift stand still.
        if (loopLevel < silentLevel)
        {
            sounding = false;
            continue;
        }

        // During a fade-out the loop keeps moving until its gain reaches zero; otherwise the fade
        // would hold a frozen position.
        const bool advancing = playing || (fadeDirection < 0 && gainStart - (float) i * fadeStep > 0.0f);
        const float beatsLong = loopBeats;
        double increment = 0.0;
        if (advancing)
        {
            // Synced playback derives the phase from the host position, so rounding errors do not
            // build up; free playback adds up beats per sample.
            phase = wrapBeats (params.playSynced ? ppqI - anchorPpq : phase + bps);
            // Five beats into a four-beat loop gives 0.25.
            fraction = (float) (std::fmod (phase, (double) beatsLong) / beatsLong);
            increment = bps / beatsLong;
        }

        driftPhase += driftIncrement;
        if (driftPhase > 1.0f)
            driftPhase -= 1.0f;
        const double driftValue = std::sin (juce::MathConstants<float>::twoPi * driftPhase) * driftDepth;

        // The live shifter's delay is made up by reading ahead, following its blend gain.
        {
            // From a restart on, full gain is assumed: the shifter is not restarted until
            // finishPitchedBlock, so its own gain still describes the state before the capture.
            const double gainRef = pitch.restartSample >= 0 && i >= pitch.restartSample ? 1.0 : pitchShifter.currentGain();
            // Expressed in cycles: 2400 samples of delay in a 96000-sample loop is 0.025.
            const double target = tempoLength > 0 ? latency * gainRef / tempoLength : 0.0;
            latencyCompensation += juce::jlimit (-latencyStep, latencyStep, target - latencyCompensation);
        }

        const double readPhase = fractionalPart (fraction + latencyCompensation);
        const int len = loopLength;
        // The reported position leaves out the read-ahead and the drift.
        playPosition = (float) len * fraction;

        const double x = fractionalPart (readPhase + driftValue);
        const double offset = loopOffset (x, len, reverse);
        // Limited to a quarter of the loop, so the crossfades at the head and the tail cannot
        // overlap.
        const int seam = juce::jmin (len / 4, seamMax);
        const bool windowFading = windowFade < 1.0f;
        const float wNew = windowFading ? raisedCosine (windowFade) : 1.0f;
        const int offsetNow = windowOffset;
        // The window ends windowOffset samples before the freeze point and begins one loop length
        // earlier. With the freeze at 100000, offset 0 and length 96000, it starts at 4000.
        const int start = wrap ((int64_t) freezeStart - offsetNow - len);
        const int oldStart = windowFading ? wrap ((int64_t) freezeStart - previousWindowOffset - len) : start;
        // The seam may reach before the window only if that much audio was captured. With 100000
        // samples captured and a 96000-sample loop at offset 0, a seam of up to 4000 fits.
        const bool preRoll = (int64_t) offsetNow + seam + len <= captured;
        const bool oldPreRoll = (int64_t) previousWindowOffset + seam + len <= captured;

        const auto& dryHistory = frozenDry();
        const auto& wetHistory = frozenWet();
        const auto mixAt = [&] (int channel, int windowStart, double at, int length, int seamLength, bool pre) {
            return dryWeight * readLoopSample (dryHistory, channel, windowStart, at, length, seamLength, pre)
                   + wetWeight * readLoopSample (wetHistory, channel, windowStart, at, length, seamLength, pre);
        };

        if (i == pitch.restartSample)
        {
            // The loop as it plays from here, unshifted in time: the shifter's pre-roll.
            for (int j = 0; j < latency; ++j)
            {
                // Steps on from the uncompensated phase. After L samples it arrives where the main
                // read begins, as that is already L samples ahead, so the shifter's input has no
                // gap.
                const double ph = fractionalPart (fraction + j * increment);
                const double xj = fractionalPart (ph + driftValue);
                const double at = loopOffset (xj, len, reverse);
                const float g = juce::jmin (1.0f, (float) (j + 1) * loopLevelStep) * makeUpGain
                                * (params.envelopeOn ? envelopeValue ((float) ph, params.envelope) : 1.0f);
                primeBuffer.setSample (0, j, g * mixAt (0, start, at, len, seam, preRoll));
                // finishPitchedBlock copies two channels, so a mono block duplicates its first
                // one.
                primeBuffer.setSample (1, j, g * mixAt (juce::jmin (c - 1, 1), start, at, len, seam, preRoll));
            }
        }

        float sampleOut[2] = { 0.0f, 0.0f };
        for (int k = 0; k < c; ++k)
        {
            float mix = mixAt (k, start, offset, len, seam, preRoll);
            // After the window moves, the old and new positions are crossfaded with weights that
            // add up to 1.
            if (windowFading)
                mix = wNew * mix + (1.0f - wNew) * mixAt (k, oldStart, offset, len, seam, oldPreRoll);
            sampleOut[k] = mix;
        }
        if (windowFading)
            windowFade = juce::jmin (1.0f, windowFade + windowFadeStep);

        // The envelope uses the read-ahead phase, so it is delayed by the shifter together with
        // the audio it shapes.
        const float env = params.envelopeOn ? envelopeValue ((float) readPhase, params.envelope) : 1.0f;
        const float gain = loopLevel * makeUpGain * env;
        for (int k = 0; k < c; ++k)
            sampleOut[k] *= gain;

        bool audible = gain > silentLevel;
        float wJ = 1.0f;
        // Both sides of a jump keep moving during the crossfade; the old one runs on with the
        // length and speed it had when left.
        if (advancing && jumpFade < 1.0f)
        {
            wJ = raisedCosine (jumpFade);
            jumpFrom.phase = fractionalPart (jumpFrom.phase + jumpFrom.increment);
            const double p = fractionalPart (jumpFrom.phase + latencyCompensation);
            const double x2 = fractionalPart (p + driftValue);
            const int lengthFrom = jumpFrom.length;
            const double offset2 = loopOffset (x2, lengthFrom, reverse);
            const int seam2 = juce::jmin (lengthFrom / 4, seamMax);
            const float gain2 = loopLevel * makeUpGain * (params.envelopeOn ? envelopeValue ((float) p, params.envelope) : 1.0f);
            // The cursor does not record whether history precedes its window, so this read uses
            // the crossfade inside the window, which needs none.
            for (int k = 0; k < c; ++k)
                sampleOut[k] = wJ * sampleOut[k] + (1.0f - wJ) * gain2 * mixAt (k, jumpFrom.start, offset2, lengthFrom, seam2, false);
            // The old side alone can keep the sample audible while the new one sits in a silent
            // part of the envelope.
            audible = (1.0f - wJ) * gain2 + wJ * gain > silentLevel;
        }

        if (advancing && audible)
        {
            for (int k = 0; k < c; ++k)
                out[k][i] = sampleOut[k];
            loopOutputWritten = true;
        }

        if (pitch.cacheActive && advancing)
        {
            int slot = -1;
            int slotLength = 0;
            double slotPhase = 0.0;
            if (pitch.useCache)
            {
                slot = pitch.slot;
                slotLength = fadingSlotLength;
                slotPhase = fraction;
                // Kept up to date so that a slot that no longer matches can run on from here at
                // its own speed while it fades, independent of a changed loop length.
                fadingSlotPhase = fraction;
                fadingSlotIncrement = increment;
            }
            else if (pitch.slot >= 0)
            {
                slot = pitch.slot;
                slotLength = fadingSlotLength;
                fadingSlotPhase = fractionalPart (fadingSlotPhase + fadingSlotIncrement);
                slotPhase = fadingSlotPhase;
            }
            if (slot >= 0)
            {
                const auto readSlot = [&] (double cyclePhase, float level, float* dest) {
                    const double position = wrapInto (loopOffset (fractionalPart (cyclePhase + driftValue), slotLength, reverse), slotLength);
                    // Rounding while wrapping a tiny negative position can give exactly
                    // slotLength, which would index past the last sample.
                    const int i0 = juce::jmin ((int) position, slotLength - 1);
                    const int i1 = i0 + 1 < slotLength ? i0 + 1 : 0;
                    const auto f = (float) (position - i0);
                    for (int k = 0; k < c; ++k)
                    {
                        const float* d = cacheDry[(size_t) slot].getReadPointer (k);
                        const float* w = cacheWet[(size_t) slot].getReadPointer (k);
                        dest[k] = level * (dryWeight * (d[i0] + (d[i1] - d[i0]) * f) + wetWeight * (w[i0] + (w[i1] - w[i0]) * f));
                    }
                };
                const float envC = params.envelopeOn ? envelopeValue ((float) slotPhase, params.envelope) : 1.0f;
                float value[2] = { 0.0f, 0.0f };
                readSlot (slotPhase, loopLevel * makeUpGain * envC, value);
                if (pitch.useCache && advancing && wJ < 1.0f)
                {
                    float old[2] = { 0.0f, 0.0f };
                    const float envJ = params.envelopeOn ? envelopeValue ((float) jumpFrom.phase, params.envelope) : 1.0f;
                    // jumpFrom.phase was already advanced in the live crossfade above, so both
                    // paths leave the old position in step.
                    readSlot (jumpFrom.phase, loopLevel * makeUpGain * envJ, old);
                    for (int k = 0; k < c; ++k)
                        value[k] = wJ * value[k] + (1.0f - wJ) * old[k];
                }
                for (int k = 0; k < c; ++k)
                    cached[k][i] = value[k];
            }
        }

        if (jumpFade < 1.0f)
            jumpFade = juce::jmin (1.0f, jumpFade + fadeStep);

        sounding = advancing;
        // The next block's restart check uses this as the position to fade away from.
        lastCursor = { fraction, increment, len, start };
    }

    // Written back once per block; a capture in the middle of a block therefore has to reload the
    // phase itself.
    phaseBeats = phase;
    phaseFraction = fraction;
}
