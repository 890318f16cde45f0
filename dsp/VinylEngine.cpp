/*
 * Colours a mono or stereo signal with detuned voices, chorus, sample-rate and bit reduction, and
 * tape saturation, and plays a looped crackle recording gated by the input level. Each sample goes
 * into a shared circular delay first. The main path, the detune voices and the chorus read that
 * delay, and the later stages then change the result in series before a finishing filter. Crackle
 * goes only to a separate buffer, and the dry copy is read from the same delay at a whole-sample
 * latency. prepare must run before audio, since it sizes the delay and derives the rates;
 * processIdle keeps the delay filled while the effects are not run.
 */
#include "dsp/VinylEngine.h"
#include "resources/Resources.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>

using namespace morvel::dsp;

namespace
{
// NaN compares unequal to every value, itself included, so a key holding it forces the next
// coefficient check in process to recompute.
constexpr float noKey = std::numeric_limits<float>::quiet_NaN();
constexpr float twoPi = juce::MathConstants<float>::twoPi;
constexpr float butterworthDamping = 1.4142135f;
// A mean square no audio reaches (+60 dBFS RMS): a follower above it was fed a runaway input
// and would otherwise take many seconds to come back.
constexpr float runawayEnergy = 1.0e6f;

// Nearest integer, ties to even, whatever the current rounding mode.
int roundHalfToEven (double x) noexcept
{
    // For 0.005 s at 44100 Hz, x is 220.5: below is 220, the difference is exactly 0.5 and 220 is
    // even, so the result stays 220. An input of 221.5 would go up to 222.
    const double below = std::floor (x);
    const double diff = x - below;
    auto result = (int64_t) below;
    if (diff > 0.5 || (diff == 0.5 && (result % 2) != 0))
        ++result;
    return (int) result;
}

// One-pole follower in which k is the share of the old state that is kept, so a k nearer 1 moves
// more slowly. Rising input uses attack and falling or equal input uses release.
float follow (float state, float input, float attack, float release) noexcept
{
    const float k = input > state ? attack : release;
    return (1.0f - k) * input + k * state;
}
} // namespace

VinylEngine::VinylEngine()
    : detuneKey (noKey), chorusKey (noKey), degradeKey (noKey), tapeKey (noKey), textureKey (noKey)
{
    const auto dust = morvel::resources::get (morvel::resources::dustSample);
    crackleSource = dust.data;
    crackleSourceSize = dust.size;
    chorusGain = 1.0f;
    tapeGain.fill (1.0f);
}

// Only the pointer and size are stored, so the bytes must outlive any prepare call that still has
// to decode them. Once decoding succeeds, crackle holds its own samples and prepare no longer
// reads the source.
void VinylEngine::setCrackleSource (const void* data, size_t size) noexcept
{
    crackleSource = data;
    crackleSourceSize = data != nullptr ? size : 0;
}

void VinylEngine::prepare (double newSampleRate)
{
    // A rate of 0 or less from a host would size nothing sensibly: use the default instead.
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    jassert (sampleRate > 0.0);
    const auto fs = (float) sampleRate;

    // The buffer must exceed the longest read. With detune at 1 that is the 60 ms window plus 5 ms
    // latency plus 20 ms spread, 85 ms in all, against 150 ms here. readDelay corrects a position
    // by one length only, so longer delays need a larger buffer.
    bufferLength = std::max (1024, (int) (0.15f * fs));
    delayLeft.assign ((size_t) bufferLength, 0.0f);
    delayRight.assign ((size_t) bufferLength, 0.0f);
    writePos = 0;

    // Two latencies are kept on purpose: 220.5 samples at 44100 Hz for the wow path, and the whole
    // number 220 for the dry copy and the inactive engine, which therefore need no interpolation.
    latencyExact = 0.005f * fs;
    latencySamples = juce::jlimit (1, bufferLength - 1, roundHalfToEven (0.005 * sampleRate));
    latencyFloat = (float) latencySamples;

    pitchWindow = 0.06f * fs;
    detuneSpread = 0.012f * fs;
    // The two voices start half a window apart, so their taps do not pass through the same point
    // of the crossfade together at the start.
    pitchPhaseA = 0.0f;
    pitchPhaseB = 0.5f;
    chorusPhase = wowPhase = wowNoise = 0.0f;

    // Setting current and target together removes any ramp left from before, so the first block
    // glides from these values. activeGate starts at 1, and bass mono starts at its present
    // setting instead of fading in.
    const auto seat = [this] (Ramp& ramp, double seconds, float value) {
        ramp.reset (sampleRate, seconds);
        ramp.setCurrentAndTargetValue (value);
    };
    for (auto* knob : { &detuneSmoother, &chorusSmoother, &tapeSmoother, &dustAmountSmoother, &dustTextureSmoother })
        seat (*knob, 0.03, 0.0f);
    seat (degradeSmoother, 0.05, 0.0f);
    seat (degradeGate, 0.04, 0.0f);
    seat (dustGate, 0.02, 0.0f);
    seat (activeGate, 0.04, 1.0f);
    seat (bassMonoSmoother, 0.04, bassMono ? 1.0f : 0.0f);

    // The pole of a DC blocker with a corner near 5 Hz, as 31.415928 is 2 pi times 5; at 44100 Hz
    // it is about 0.9993.
    dcPole = 1.0f - 31.415928f / fs;
    noiseSeed = 0x1234567;

    // The recording is kept at its own rate, so a change of sample rate needs no new decode, only
    // a new crackleRate. A 44100 Hz file in a 48000 Hz session advances 0.91875 frames per output
    // sample. If an earlier decode left nothing, it is tried again here.
    if (crackle.getNumSamples() == 0)
        decodeCrackle();
    crackleRate = crackleFileRate / sampleRate;

    reset();

    // The cached coefficients depend on the sample rate as well as on the knobs, so an unchanged
    // knob would otherwise keep values made for the old rate.
    detuneKey = chorusKey = degradeKey = tapeKey = textureKey = noKey;

    const double corner = std::min (0.45 * sampleRate, 150.0);
    highPass = Svf::Coefficients::fromG (Svf::Coefficients::gFor (corner, sampleRate), butterworthDamping);
}

void VinylEngine::decodeCrackle()
{
    // Zeroing the counts first means every early return leaves the engine with no recording, and
    // process skips crackle while crackleFrames is 0.
    crackleFrames = crackleChannels = 0;
    crackleFileRate = 44100.0;
    if (crackleSource == nullptr || crackleSourceSize == 0)
        return;

    juce::WavAudioFormat wav;
    // The stream reads the source bytes in place, without a copy. The reader owns the stream, and
    // the true argument has the stream deleted if no reader can be made.
    std::unique_ptr<juce::AudioFormatReader> reader (
        wav.createReaderFor (new juce::MemoryInputStream (crackleSource, crackleSourceSize, false), true));
    if (reader == nullptr || reader->lengthInSamples <= 0 || reader->numChannels == 0)
        return;

    // A file cut short would decode its missing tail as silence: treat it as no recording.
    // Its frames and the smallest possible header (RIFF, fmt and data chunk heads) must fit.
    constexpr int64_t smallestHeader = 44;
    // Bits are rounded up to whole bytes: 24-bit stereo gives 2 * 3 = 6 bytes per frame, so 1000
    // frames need a source of at least 6044 bytes. The 64-bit types keep the product below from
    // overflowing an int.
    const auto bytesPerFrame = (int64_t) reader->numChannels * (int64_t) ((reader->bitsPerSample + 7) / 8);
    if (reader->lengthInSamples > std::numeric_limits<int>::max()
        || reader->lengthInSamples * bytesPerFrame + smallestHeader > (int64_t) crackleSourceSize)
        return;

    const int channels = std::max (1, (int) reader->numChannels);
    const auto frames = (int) reader->lengthInSamples;
    crackle.setSize (channels, frames);
    if (! reader->read (crackle.getArrayOfWritePointers(), channels, 0, frames))
    {
        crackle.setSize (0, 0);
        return;
    }
    crackleChannels = channels;
    crackleFrames = frames;
    if (reader->sampleRate > 0.0)
        crackleFileRate = reader->sampleRate;
}

void VinylEngine::resetTape (int k) noexcept
{
    const auto c = (size_t) k;
    tapeLowPass[c] = tapeHighState[c] = tapeEnvelope[c] = tapeEnergyIn[c] = tapeEnergyOut[c] = 0.0f;
    tapeGain[c] = 1.0f;
}

// Clears filter, follower and crackle state but keeps the delayed audio and the knob ramps. The
// gains return to 1 and not 0, because they move by only 0.15 % of the remaining distance per
// sample and would fade the sound in.
void VinylEngine::reset() noexcept
{
    detuneHighPass.fill ({});
    chorusHighPass.fill ({});
    chorusLowPass.fill (0.0f);
    chorusEnergyIn = chorusEnergyOut = 0.0f;
    chorusGain = 1.0f;

    degradeAntiAlias.fill (0.0f);
    degradePost.fill (0.0f);
    degradeLow.fill (0.0f);
    degradeHeld.fill (0.0f);
    degradePhase.fill (1.0f); // the first sample takes a new hold

    for (int k = 0; k < 2; ++k)
        resetTape (k);

    finishLow.fill (0.0f);
    finishHigh.fill (0.0f);
    finishDc.fill ({});

    wowNoise = 0.0f;
    dustEnvelope = dustHold = dustGateLevel = 0.0f;
    crackleReadPos = 0.0;
    textureLowPass.fill (0.0f);
}

// Goes further than reset by also erasing the delayed audio, so nothing written earlier can be
// heard again.
void VinylEngine::clear() noexcept
{
    std::fill (delayLeft.begin(), delayLeft.end(), 0.0f);
    std::fill (delayRight.begin(), delayRight.end(), 0.0f);
    writePos = 0;
    reset();
}

// Linear interpolation between two neighbours: position 10.25 gives 0.75 of sample 10 and 0.25 of
// sample 11. The last index blends with index 0. The position must lie less than one length
// outside the buffer.
float VinylEngine::readDelay (int channel, float position) const noexcept
{
    const auto length = (float) bufferLength;
    if (position < 0.0f)
        position += length;
    else if (position >= length)
        position -= length;

    int i = (int) position;
    const float f = position - (float) i;
    // A tiny negative position plus the length rounds to the length itself.
    if (i >= bufferLength)
        i -= bufferLength;
    const int next = i + 1 < bufferLength ? i + 1 : 0;
    const auto& line = channel == 0 ? delayLeft : delayRight;
    return (1.0f - f) * line[(size_t) i] + f * line[(size_t) next];
}

// Shifts pitch by letting the delay drift by 1 - ratio samples per sample, so the audio is read at
// speed ratio. Each tap jumps back by a whole window when its phase wraps, but its Hann weight is
// zero there. The other tap is half a window away, and the two squared weights add up to 1, which
// keeps the power steady.
float VinylEngine::readPitchTaps (float& phase, float ratio, float baseDelay, int channels) const noexcept
{
    phase += (1.0f - ratio) / pitchWindow;
    if (phase >= 1.0f)
        phase -= 1.0f;
    else if (phase < 0.0f)
        phase += 1.0f;
    // Written as a negated range test so that NaN fails it too. It also catches a tiny negative
    // phase that became exactly 1 when 1 was added.
    if (! (phase >= 0.0f && phase < 1.0f))
        phase = 0.0f;
    float phase2 = phase + 0.5f;
    if (phase2 >= 1.0f)
        phase2 -= 1.0f;

    // With two channels both voices are made from the average of left and right, so the detune
    // width comes from the opposite pitch shifts and not from the input's own stereo image.
    const auto tap = [this, channels] (float position) {
        return channels >= 2 ? (readDelay (0, position) + readDelay (1, position)) * 0.5f : readDelay (0, position);
    };
    const auto here = (float) writePos;
    const float tapA = tap (here - (pitchWindow * phase + baseDelay));
    const float tapB = tap (here - (pitchWindow * phase2 + baseDelay));
    return std::sqrt (hannWindow (phase)) * tapA + std::sqrt (hannWindow (phase2)) * tapB;
}

// The states are tested along with the output because a NaN or infinity held in them would spoil
// all later samples. Clearing costs one sample of silence.
float VinylEngine::processFilter (Svf& state, float x) const noexcept
{
    const float y = state.process (x, highPass).high;
    if (! (std::isfinite (y) && std::isfinite (state.ic1 + state.ic2)))
    {
        state.reset();
        return 0.0f;
    }
    return y;
}

void VinylEngine::writeInput (float left, float right, int n) noexcept
{
    delayLeft[(size_t) writePos] = left;
    if (n == 2)
        delayRight[(size_t) writePos] = right;
}

void VinylEngine::writeDry (juce::AudioBuffer<float>* dryOut, int sample, int n) const noexcept
{
    if (dryOut == nullptr || dryOut->getNumChannels() < 1)
        return;
    // Runs after writeInput and before writePos moves on, so the offset is exactly latencySamples.
    // With writePos 100, latency 220 and length 6615, j is -120 and wraps to 6495.
    int j = writePos - latencySamples;
    if (j < 0)
        j += bufferLength;
    dryOut->setSample (0, sample, delayLeft[(size_t) j]);
    if (dryOut->getNumChannels() >= 2)
        dryOut->setSample (1, sample, n == 2 ? delayRight[(size_t) j] : delayLeft[(size_t) j]);
}

// Feeds the delay and the dry output without running any effect, so that a later process call
// finds current audio behind writePos. Ramps and filters do not move here.
void VinylEngine::processIdle (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>* dryOut) noexcept
{
    const int n = std::min (input.getNumChannels(), 2);
    int numSamples = input.getNumSamples();
    if (dryOut != nullptr)
        numSamples = std::min (numSamples, dryOut->getNumSamples());
    if (bufferLength < 1 || n < 1 || numSamples < 1)
        return;

    const bool silent = input.hasBeenCleared();
    const float* left = input.getReadPointer (0);
    const float* right = input.getReadPointer (n > 1 ? 1 : 0);
    for (int i = 0; i < numSamples; ++i)
    {
        writeInput (silent ? 0.0f : finiteOrZero (left[i]), silent ? 0.0f : finiteOrZero (right[i]), n);
        writeDry (dryOut, i, n);
        if (++writePos >= bufferLength)
            writePos = 0;
    }
}

void VinylEngine::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                           float detune, float chorus, float degrade, float tape, float dustAmount,
                           float dustTexture, int mode, juce::AudioBuffer<float>* dustOut,
                           juce::AudioBuffer<float>* dryOut) noexcept
{
    ScopedFlushToZero flushToZero;
    const int n = std::min ({ output.getNumChannels(), input.getNumChannels(), 2 });
    int numSamples = std::min (input.getNumSamples(), output.getNumSamples());
    if (dryOut != nullptr)
        numSamples = std::min (numSamples, dryOut->getNumSamples());
    // Clearing first leaves silence in channels and samples beyond the processed range. It happens
    // before the input is read, so input and output must be separate buffers.
    if (! output.hasBeenCleared())
        output.clear();
    if (dustOut != nullptr && ! dustOut->hasBeenCleared())
        dustOut->clear();
    if (bufferLength < 1 || n < 1 || numSamples < 1)
        return;
    const int dustChannels = dustOut != nullptr ? std::min (dustOut->getNumChannels(), n) : 0;
    if (dustChannels > 0)
        numSamples = std::min (numSamples, dustOut->getNumSamples());

    const bool dustMode = mode == 1;
    setTarget (detuneSmoother, detune);
    setTarget (chorusSmoother, chorus);
    setTarget (degradeSmoother, degrade);
    setTarget (tapeSmoother, tape);
    setTarget (dustAmountSmoother, dustAmount);
    setTarget (dustTextureSmoother, dustTexture);
    setTarget (degradeGate, degrade > 0.005f ? 1.0f : 0.0f);
    setTarget (dustGate, dustMode ? 1.0f : 0.0f);
    const bool inUse = detune > 0.0005f || chorus > 0.0005f || degrade > 0.0005f || tape > 0.0005f
                       || (dustMode && dustAmount > 0.0005f);
    setTarget (activeGate, inUse ? 1.0f : 0.0f);
    setTarget (bassMonoSmoother, bassMono ? 1.0f : 0.0f);

    const auto fs = (float) sampleRate;
    // One-pole coefficients have the form 1 - exp(-2 pi f / fs): 13 kHz here, 35 Hz and 16.5 kHz
    // for kLow35 and kHigh. The energy, attack and release values are the opposite kind, the share
    // of the old state kept over a time constant in seconds.
    const float kChorusLp = 1.0f - std::exp (-81681.414f / fs);
    const float kEnergy = std::exp (-1.0f / (0.3f * fs));
    const float kAttack = std::exp (-1.0f / (0.005f * fs));
    const float kRelease = std::exp (-1.0f / (0.12f * fs));
    const float kLow35 = 1.0f - std::exp (-219.9115f / fs);
    const float kHigh = 1.0f - std::exp (-103672.56f / fs);
    const float kDustRelease = std::exp (-1.0f / (0.02f * fs));
    const float kGateRelease = std::exp (-1.0f / (0.025f * fs));
    const float wowInc = 0.6f / fs;
    // A sine of depth D samples at 0.6 Hz changes the delay by at most D * 2 pi * 0.6 / fs per
    // sample, and 3.7699115 is 2 pi * 0.6. The sweep's pitch deviation thus peaks at 0.104 %; at
    // 44100 Hz the depth is about 12.2 samples.
    const float wowDepth = fs * 0.00104f / 3.7699115f;
    const float holdSamples = 0.12f * fs;

    const bool silentInput = input.hasBeenCleared();
    const float* inL = input.getReadPointer (0);
    const float* inR = input.getReadPointer (n > 1 ? 1 : 0);
    float* outL = output.getWritePointer (0);
    float* outR = n > 1 ? output.getWritePointer (1) : nullptr;

    for (int i = 0; i < numSamples; ++i)
    {
        const float xL = silentInput ? 0.0f : finiteOrZero (inL[i]);
        const float xR = n > 1 && ! silentInput ? finiteOrZero (inR[i]) : xL;
        writeInput (xL, xR, n);
        writeDry (dryOut, i, n);

        // All ramps advance on every sample, even for stages that are switched off, so that their
        // timing does not depend on which branches run.
        const float d = detuneSmoother.getNextValue();
        const float c = chorusSmoother.getNextValue();
        const float g = degradeSmoother.getNextValue();
        const float t = tapeSmoother.getNextValue();
        const float am = dustAmountSmoother.getNextValue();
        const float tx = dustTextureSmoother.getNextValue();
        const float gDeg = degradeGate.getNextValue();
        const float gDust = dustGate.getNextValue();
        const float act = activeGate.getNextValue();
        const float bm = bassMonoSmoother.getNextValue();

        // Wow: a slow Hann-shaped sweep with a little smoothed noise, in samples.
        const float r = 2.0f * xorshiftUniform (noiseSeed) - 1.0f;
        wowPhase += wowInc;
        wowNoise += (r - wowNoise) * 0.005f;
        if (wowPhase >= 1.0f)
            wowPhase -= 1.0f;
        const float wow = (0.18f * wowNoise + 1.0f - 2.0f * hannWindow (wowPhase)) * wowDepth;

        // A fully inactive engine reads exactly latencySamples back.
        const float delay = act >= 1.0f ? latencyExact + wow
                                        : (latencyExact - latencyFloat + wow) * act + latencyFloat;
        const float readPosition = (float) writePos - delay;
        float yL = readDelay (0, readPosition);
        float yR = n == 2 ? readDelay (1, readPosition) : yL;

        if (d > 0.0005f)
        {
            // A knob at 0.6 gives dd = 1, which means 32 cents down on the left and 32 up on the
            // right. At 1 the shift reaches about 53 cents.
            const float dd = d * 1.6666666f;
            if (dd != detuneKey)
            {
                detuneKey = dd;
                ratioDown = std::exp2 (-dd * 32.0f / 1200.0f);
                ratioUp = std::exp2 (dd * 32.0f / 1200.0f);
            }
            const float vL = readPitchTaps (pitchPhaseA, ratioDown, latencyExact, n);
            const float vR = readPitchTaps (pitchPhaseB, ratioUp, latencyExact + dd * detuneSpread, n);
            const float w = dd * 0.95f;
            // With bass mono fully on, only the part of each voice above the high-pass corner is
            // added, so the detune voices do not widen the low end. Values between 0 and 1 blend
            // the two cases during the ramp.
            if (bm > 0.0f)
            {
                const float hpL = processFilter (detuneHighPass[0], vL);
                const float hpR = processFilter (detuneHighPass[1], vR);
                yL += w * (vL + bm * (hpL - vL));
                yR += w * (vR + bm * (hpR - vR));
            }
            else
            {
                yL += w * vL;
                yR += w * vR;
                detuneHighPass.fill ({});
            }
        }
        else
        {
            detuneHighPass.fill ({});
        }

        if (c > 0.0005f)
        {
            chorusPhase += 0.513f / fs;
            if (chorusPhase >= 1.0f)
                chorusPhase -= 1.0f;
            const float tri = std::abs (chorusPhase - 0.5f) * 4.0f - 1.0f;
            const float cc = c * 1.6666666f;
            if (cc != chorusKey)
            {
                chorusKey = cc;
                chorusDepth = std::pow (cc, 0.8f);
            }
            const float swing = chorusDepth * 3.3f * 0.001f * fs;
            const float centre = 0.0035f * fs;
            const float pL = yL, pR = yR;
            const float base = (float) writePos - latencyExact;
            // The sides swing in opposite directions around 3.5 ms. At full chorus the swing is
            // nearly 5 ms and would pass the write position, but the 5 ms latency in base keeps at
            // least about 3.5 ms of delay.
            const float wR = readDelay (n == 2 ? 1 : 0, base - (centre - tri * swing));
            const float wL = readDelay (0, base - (centre + tri * swing));
            chorusLowPass[1] += (wR - chorusLowPass[1]) * kChorusLp;
            if (! std::isfinite (chorusLowPass[1]))
                chorusLowPass[1] = 0.0f;
            chorusLowPass[0] += (wL - chorusLowPass[0]) * kChorusLp;
            if (! std::isfinite (chorusLowPass[0]))
                chorusLowPass[0] = 0.0f;

            const float mix = chorusDepth * 0.62f;
            if (bm > 0.0f)
            {
                // Adding mix times the difference equals the crossfade in the other branch.
                // High-passing the difference leaves the lows of the incoming signal unchanged
                // when bm is 1.
                const float eL = chorusLowPass[0] - yL;
                yL += mix * (eL + bm * (processFilter (chorusHighPass[0], eL) - eL));
                const float eR = chorusLowPass[1] - yR;
                yR += mix * (eR + bm * (processFilter (chorusHighPass[1], eR) - eR));
            }
            else
            {
                chorusHighPass.fill ({});
                yL = (1.0f - mix) * yL + mix * chorusLowPass[0];
                yR = (1.0f - mix) * yR + mix * chorusLowPass[1];
            }

            chorusEnergyIn = (pL * pL + pR * pR) * (1.0f - kEnergy) + kEnergy * chorusEnergyIn;
            chorusEnergyOut = (yL * yL + yR * yR) * (1.0f - kEnergy) + kEnergy * chorusEnergyOut;
            // Compares the energy before and after the mix to make up level lost by cancellation,
            // limited to a boost of 1 to 1.8. The small constants give a ratio of 1 in silence.
            // The output energy is taken before the gain, so the gain does not feed back into its
            // own measurement.
            const float ratio = std::sqrt ((chorusEnergyIn + 1.0e-9f) / (chorusEnergyOut + 1.0e-9f));
            const float target = ratio < 1.0f ? 1.0f : std::min (ratio, 1.8f);
            chorusGain += (target - chorusGain) * 0.0015f;
            if (! (std::isfinite (chorusGain) && chorusEnergyIn < runawayEnergy && chorusEnergyOut < runawayEnergy))
            {
                chorusEnergyIn = chorusEnergyOut = 0.0f;
                chorusGain = 1.0f;
            }
            yL *= chorusGain;
            yR *= chorusGain;
        }
        else
        {
            chorusHighPass.fill ({});
            // When the chorus stops, its make-up gain glides back to 1 and then snaps there, since
            // dropping it at once would cause a jump in level.
            if (chorusGain != 1.0f)
            {
                chorusGain += (1.0f - chorusGain) * 0.0015f;
                if (std::abs (chorusGain - 1.0f) < 1.0e-4f)
                    chorusGain = 1.0f;
                yL *= chorusGain;
                yR *= chorusGain;
            }
        }

        float* y[2] = { &yL, &yR };

        if (gDeg > 0.0005f)
        {
            if (g != degradeKey)
            {
                degradeKey = g;
                // The hold rate falls from 44100 Hz at g = 0 to 7000 Hz at g = 1. Over the same
                // range the step grows from 2 / 65536 (16 bits) to 2 / 256 (8 bits), and the post
                // filter closes from 18 kHz to 5.5 kHz.
                const float rate = 44100.0f * std::pow (0.15873016f, g);
                degradeAaCoef = 1.0f - std::exp (-twoPi * std::min (0.45f * rate, 0.49f * fs) / fs);
                degradePostCoef = 1.0f - std::exp (-twoPi * 18000.0f * std::pow (0.30555555f, g) / fs);
                degradeLowCoef = 1.0f - std::exp (-twoPi * (55.0f * g + 35.0f) / fs);
                degradeStep = 2.0f / std::exp2 (16.0f - 8.0f * g);
                degradeHoldInc = std::min (rate / fs, 1.0f);
            }
            for (int k = 0; k < n; ++k)
            {
                const auto ch = (size_t) k;
                float& aa = degradeAntiAlias[ch];
                aa += (*y[k] - aa) * degradeAaCoef;
                // The phase keeps its remainder, so the average hold rate is right even when it
                // does not divide the sample rate. At g = 1 and 44100 Hz the increment is about
                // 0.159, a new hold every 6 or 7 samples.
                degradePhase[ch] += degradeHoldInc;
                if (degradePhase[ch] >= 1.0f)
                {
                    degradePhase[ch] -= 1.0f;
                    float dither = 0.0f;
                    // Near silence gets no dither, so the value rounds to an exact zero and the
                    // stage adds no noise of its own.
                    if (std::abs (aa) > 1.0e-5f)
                    {
                        const float r1 = xorshiftUniform (noiseSeed);
                        const float r2 = xorshiftUniform (noiseSeed);
                        dither = (r1 - r2) * 0.3f;
                    }
                    // Adding 0.5 before floor rounds to the nearest step. Without dither, 0.02 at
                    // a step of 0.0078125 is 2.56 steps and becomes 3 steps, 0.0234375.
                    degradeHeld[ch] = std::floor ((aa + dither * degradeStep) / degradeStep + 0.5f) * degradeStep;
                }
                degradePost[ch] += (degradeHeld[ch] - degradePost[ch]) * degradePostCoef;
                degradeLow[ch] += (degradePost[ch] - degradeLow[ch]) * degradeLowCoef;
                float out = degradePost[ch] - degradeLow[ch];
                if (! std::isfinite (out))
                {
                    out = degradeHeld[ch] = degradeLow[ch] = degradePost[ch] = aa = 0.0f;
                }
                *y[k] += (out - *y[k]) * gDeg;
            }
        }

        {
            // The tape stage has no off branch: at t = 0 wet is 0 and the result equals the input,
            // while its filters and followers keep tracking the signal. From t = 0.6 upwards it is
            // fully wet.
            const float tt = t * 1.6666666f;
            const float drive = 1.0f + 1.8f * tt;
            const float bias = 0.16f * tt;
            if (tt != tapeKey)
            {
                tapeKey = tt;
                // The bias makes the clipping asymmetric but shifts the resting point. Subtracting
                // its clipped value brings zero input back to zero output.
                tapeBiasOut = softClip (bias);
                tapeLowCoef = 1.0f - std::exp (-twoPi * 18000.0f * std::pow (0.12222222f, tt) / fs);
                tapeHighCoef = 1.0f - std::exp (-twoPi * (500.0f * tt * tt + 20.0f) / fs);
            }
            const float threshold = 1.0f - 0.5f * tt;
            const float slope = 1.0f + 2.4f * tt;
            const float wet = std::min (tt, 1.0f);
            for (int k = 0; k < n; ++k)
            {
                const auto ch = (size_t) k;
                const float in = *y[k];
                const float s = softClip (juce::jlimit (-2.8f, 2.8f, in * drive + bias)) - tapeBiasOut;
                const float m = std::abs (s);
                tapeEnvelope[ch] = follow (tapeEnvelope[ch], m, kAttack, kRelease);
                float gain = 1.0f;
                // Above the threshold the envelope's excess is divided by slope. For tt = 1 the
                // threshold is 0.5 and the slope 3.4, so an envelope of 0.8 gives (0.3 / 3.4 +
                // 0.5) / 0.8, a gain of about 0.74.
                if (tapeEnvelope[ch] > threshold && tapeEnvelope[ch] > 1.0e-6f)
                    gain = ((tapeEnvelope[ch] - threshold) / slope + threshold) / tapeEnvelope[ch];
                tapeLowPass[ch] += (gain * s - tapeLowPass[ch]) * tapeLowCoef;
                tapeEnergyIn[ch] = (1.0f - kEnergy) * in * in + kEnergy * tapeEnergyIn[ch];
                tapeHighState[ch] += (tapeLowPass[ch] - tapeHighState[ch]) * tapeHighCoef;
                const float h = tapeLowPass[ch] - tapeHighState[ch];
                tapeEnergyOut[ch] = (1.0f - kEnergy) * h * h + kEnergy * tapeEnergyOut[ch];
                const float ratio = juce::jlimit (0.3f, 2.5f, std::sqrt ((tapeEnergyIn[ch] + 1.0e-9f) / (tapeEnergyOut[ch] + 1.0e-9f)));
                tapeGain[ch] += (ratio - tapeGain[ch]) * 0.0015f;
                const float result = in + (tapeGain[ch] * 0.97f * h - in) * wet;
                // The energy followers are guarded too: a huge input would pin the gain for seconds.
                if (! (std::isfinite (result) && tapeEnergyIn[ch] < runawayEnergy && std::isfinite (tapeGain[ch])))
                {
                    *y[k] = std::isfinite (result) ? result : 0.0f;
                    resetTape (k);
                }
                else
                {
                    *y[k] = result;
                }
            }
        }

        // Band-limits the result to roughly 35 Hz to 16.5 kHz and removes DC, such as the tape
        // bias can create. The filters run even when act is 0, so fading back in starts from
        // settled states.
        for (int k = 0; k < n; ++k)
        {
            const auto ch = (size_t) k;
            const float in = *y[k];
            finishLow[ch] += (in - finishLow[ch]) * kLow35;
            finishHigh[ch] += ((in - finishLow[ch]) - finishHigh[ch]) * kHigh;
            float out = finishDc[ch].process (finishHigh[ch], dcPole);
            if (! std::isfinite (out))
            {
                finishLow[ch] = finishHigh[ch] = 0.0f;
                finishDc[ch].reset();
                out = 0.0f;
            }
            if (act < 1.0f)
                out = in + (out - in) * act;
            *y[k] = out;
        }

        // The crackle gate listens to the unprocessed input. A peak envelope above 0.0025 reloads
        // a 120 ms hold, 5292 samples at 44100 Hz, so short gaps do not chop the crackle; the
        // level then fades over a 25 ms time constant.
        const float peak = std::max (std::abs (xL), std::abs (xR));
        dustEnvelope = follow (dustEnvelope, peak, kAttack, kDustRelease);
        if (! std::isfinite (dustEnvelope))
            dustEnvelope = 0.0f;
        if (dustEnvelope > 0.0025f)
            dustHold = holdSamples;
        else if (dustHold > 0.0f)
            dustHold -= 1.0f;
        const float gateTarget = dustHold > 0.0f ? 1.0f : 0.0f;
        dustGateLevel = follow (dustGateLevel, gateTarget, kAttack, kGateRelease);
        const float level = am * gDust * dustGateLevel * 0.2125f;

        // While the level is practically zero the read position stands still, so the recording
        // resumes where it stopped and does not restart.
        if (crackleFrames > 0 && level > 1.0e-6f)
        {
            const int i0 = std::min ((int) crackleReadPos, crackleFrames - 1);
            const int i1 = i0 + 1 < crackleFrames ? i0 + 1 : 0;
            const auto f = (float) (crackleReadPos - i0);
            if (tx != textureKey)
            {
                textureKey = tx;
                textureCoef = 1.0f - std::exp (-twoPi * 1500.0f * std::pow (12.0f, tx) / fs);
            }
            for (int k = 0; k < n; ++k)
            {
                const auto ch = (size_t) k;
                // A mono recording feeds both sides, because the channel index is capped at the
                // last one available.
                const float* src = crackle.getReadPointer (std::min (k, crackleChannels - 1));
                const float v = src[i0] + (src[i1] - src[i0]) * f;
                textureLowPass[ch] += (v - textureLowPass[ch]) * textureCoef;
                // Texture opens the low-pass from 1.5 kHz at 0 to 18 kHz at 1 and also blends the
                // unfiltered sound back in, so at 1 the filter has no effect.
                float out = (textureLowPass[ch] + (v - textureLowPass[ch]) * tx) * level;
                if (! std::isfinite (out))
                {
                    out = 0.0f;
                    textureLowPass[ch] = 0.0f;
                }
                if (k < dustChannels)
                    dustOut->setSample (k, i, out);
            }
            crackleReadPos += crackleRate;
            if (crackleReadPos >= crackleFrames)
                crackleReadPos -= crackleFrames;
        }

        // For mono input yR is only a working copy; with no second output pointer it is dropped.
        outL[i] = yL;
        if (outR != nullptr)
            outR[i] = yR;
        if (++writePos >= bufferLength)
            writePos = 0;
    }
}
