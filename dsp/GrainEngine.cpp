/*
 * Turns the input into overlapping grains read from a recording of it. For each sample, process
 * records the input, lets the spawn counter decide whether spawnGrain fills a free voice, sums the
 * active voices and passes the sum through diffusion, a low-pass and the regen loop. spawnGrain
 * sets a voice's start, speed, pan and length once; after that process moves and ends it. prepare
 * has to run first, because process gives silence while ringSize is 0. prepare and reset share
 * clearAudioState, which also makes the next process call jump straight to its parameter values.
 */
#include "dsp/GrainEngine.h"

#include <algorithm>
#include <cmath>

using namespace morvel::dsp;

namespace
{
constexpr double pi = juce::MathConstants<double>::pi;

// Crossfades between neighbouring shapes: 0.25 gives half Tukey and half Hann, 0.75 half Hann and
// half percussive. Both branches give the plain Hann value at 0.5, so a sweep has no step there.
float windowAt (float phase, float shape) noexcept
{
    const float h = hannWindow (phase);
    if (shape <= 0.5f)
    {
        const float t = grainTukeyWindow (phase);
        return t + (h - t) * 2.0f * shape;
    }
    const float p = grainPercussiveWindow (phase);
    return h + (p - h) * 2.0f * (shape - 0.5f);
}
} // namespace

float grainTukeyWindow (float x) noexcept
{
    static const WindowTable table ([] (double t) {
        if (t < 0.1)
            return (1.0 - std::cos (pi * t / 0.1)) / 2.0;
        if (t > 0.9)
            return (1.0 - std::cos (pi * (1.0 - t) / 0.1)) / 2.0;
        return 1.0;
    });
    return table (x);
}

float grainPercussiveWindow (float x) noexcept
{
    static const WindowTable table ([] (double t) {
        if (t < 0.03)
            return (1.0 - std::cos (pi * t / 0.03)) / 2.0;
        // The decay has fallen to exp (-3.88) at t = 1, since 4 * 0.97 = 3.88. Subtracting that
        // and rescaling makes it run from 1 to 0, so a grain ends without a click; the max removes
        // a tiny negative rounding result.
        const double e0 = std::exp (-3.88);
        return std::max (0.0, (std::exp (-4.0 * (t - 0.03)) - e0) / (1.0 - e0));
    });
    return table (x);
}

void GrainAllpass::setLength (int length)
{
    buffer.assign ((size_t) std::max (1, length), 0.0f);
    pos = 0;
}

void GrainAllpass::clear() noexcept
{
    std::fill (buffer.begin(), buffer.end(), 0.0f);
    pos = 0;
}

GrainEngine::GrainEngine() = default;

void GrainEngine::prepare (double newSampleRate, int /*maxBlockSize*/)
{
    // The processor hands over a sanitised rate; a rate that is not positive must never size a ring.
    jassert (newSampleRate > 0.0 && std::isfinite (newSampleRate));
    sampleRate = (newSampleRate > 0.0 && std::isfinite (newSampleRate)) ? newSampleRate : 44100.0;

    ringSize = (int) (8.0 * sampleRate);
    ring.setSize (1, ringSize);

    sizeSmoother.reset (sampleRate, 0.05);
    densitySmoother.reset (sampleRate, 0.08);
    textureSmoother.reset (sampleRate, 0.08);
    spraySmoother.reset (sampleRate, 0.08);
    sizeSmoother.setCurrentAndTargetValue (0.5f);
    densitySmoother.setCurrentAndTargetValue (0.55f);
    textureSmoother.setCurrentAndTargetValue (0.0f);
    spraySmoother.setCurrentAndTargetValue (0.2f);

    for (size_t i = 0; i < diffusers.size(); ++i)
        diffusers[i].setLength (diffuserLengths[i]);
    for (size_t i = 0; i < regenAllpasses.size(); ++i)
        regenAllpasses[i].setLength (regenAllpassLengths[i]);

    regenSmoothed = -1.0f;
    regenLength = std::max (1, (int) (sampleRate * 0.18));
    regenCoef = OnePole::coefficientForTime (0.02, sampleRate);
    regenLeft.assign ((size_t) regenLength, 0.0f);
    regenRight.assign ((size_t) regenLength, 0.0f);

    clearAudioState();
    spawnCounter = 99999; // the first sample of the next block spawns a grain

    // Build every window table now, so the audio thread never does.
    grainTukeyWindow (0.5f);
    grainPercussiveWindow (0.5f);
    hannWindow (0.5f);
}

void GrainEngine::reset() noexcept
{
    for (auto& d : diffusers)
        d.clear();
    for (auto& a : regenAllpasses)
        a.clear();
    std::fill (regenLeft.begin(), regenLeft.end(), 0.0f);
    std::fill (regenRight.begin(), regenRight.end(), 0.0f);
    clearAudioState();
    spawnCounter = 0; // the next sample spawns
}

// Leaves the diffusers, regen allpasses and regen delay lines alone, so a caller has to clear or
// reassign those itself.
void GrainEngine::clearAudioState() noexcept
{
    ring.clear();
    writePos = 0;
    voices.fill (GrainVoice {});
    spawnInterval = 1;
    pinkRows.fill (0.0f);
    pinkSum = 0.0f;
    pinkCounter = 0;
    snap = true;
    warmLeft.reset();
    warmRight.reset();
    regenPos = 0;
    clipLowLeft.reset();
    clipLowRight.reset();
    dcLeft.reset();
    dcRight.reset();
}

float GrainEngine::grainLengthSamples (float size, double bpm) const noexcept
{
    double beats;
    if (size >= 0.6745f)
    {
        beats = (double) size * 1.875 + 0.125;
    }
    else
    {
        const double u = juce::jlimit (0.0, 1.0, ((double) size - 0.07) / 0.6045);
        beats = 0.01 * std::pow (138.9, u);
    }
    // NaN would pass through jlimit, so it is turned into 0 first and ends up as 20 BPM.
    const double tempo = juce::jlimit (20.0, 300.0, std::isnan (bpm) ? 0.0 : bpm);
    const double samplesPerBeat = 60.0 / tempo * sampleRate;
    return std::max (4.0f, (float) (beats * samplesPerBeat));
}

int GrainEngine::activeVoiceCount() const noexcept
{
    return (int) std::count_if (voices.begin(), voices.end(), [] (const GrainVoice& v) { return v.active; });
}

// Adds one fresh random value to seven held ones, where row k is redrawn every 2^k calls, so the
// result drifts more slowly than white noise. Each of the eight terms lies in -1..1, and the
// factor 0.125 keeps the sum there too.
float GrainEngine::pinkNoise() noexcept
{
    const int c = pinkCounter;
    pinkCounter = c + 1;
    // The set bits are those that flip when the counter steps: 3 to 4 gives 3 ^ 4 = 7, so rows 0,
    // 1 and 2 are redrawn, while 4 to 5 gives 1 and redraws row 0 alone.
    const int changed = c ^ (c + 1);
    for (int k = 0; k < 7; ++k)
    {
        if ((changed & (1 << k)) != 0)
        {
            pinkSum -= pinkRows[(size_t) k];
            pinkRows[(size_t) k] = 2.0f * random.nextFloat() - 1.0f;
            pinkSum += pinkRows[(size_t) k];
        }
    }
    return (pinkSum + (2.0f * random.nextFloat() - 1.0f)) * 0.125f;
}

void GrainEngine::spawnGrain (float position, float len, float texture, float reverseProbability,
                              float spray, float intervalRatio) noexcept
{
    // With all voices busy the grain is dropped, not queued; process has already restarted the
    // counter, so the next try comes after another full interval.
    auto* v = std::find_if (voices.begin(), voices.end(), [] (const GrainVoice& g) { return ! g.active; });
    if (v == voices.end())
        return;

    const double fs = sampleRate;
    const double ringLength = (double) ringSize;
    const double writer = (double) writePos;

    const float r1 = random.nextFloat();
    const bool reverse = reverseProbability > r1;

    const float r2 = random.nextFloat();
    // The start lies 0.05 s behind the writer plus up to 1.5 s scaled by position: position 0.5
    // with r2 = 0.5 gives 0.375 + 0.05 = 0.425 s.
    double start = writer - ((double) r2 * 1.5 * position * fs + 0.05 * fs);

    float rate = 1.0f;
    float amp = 1.0f;
    if (intervalRatio != 1.0f)
    {
        if (random.nextFloat() < 0.6f)
        {
            rate = intervalRatio;
            amp = 0.7f;
        }
    }
    if (spray > 0.0f)
    {
        const float r4 = random.nextFloat();
        rate *= std::pow (2.0f, (2.0f * r4 - 1.0f) * spray * 25.0f / 1200.0f);
        const float r5 = random.nextFloat();
        amp *= 1.0f - r5 * spray * 0.4f;
    }

    if (rate > 1.1f)
    {
        // A grain that reads faster than the writer starts far enough back to end before reaching it.
        const double avail = ringLength - (0.25 * position + 0.02) * fs;
        // The cap leaves room for the offsets added to start below. At position 1 avail is 8 -
        // 0.27 = 7.73 s, so the farthest start is 7.73 + 0.01 + 0.25 = 7.99 s back, still inside
        // the ring.
        if ((double) rate * len > avail)
            len = std::max (1.0f, (float) (avail / rate));
        const float r6 = random.nextFloat();
        start = writer - ((double) rate * len + 0.01 * fs + (double) r6 * 0.25 * position * fs);
    }

    if (reverse)
    {
        rate = -std::abs (rate);
        const float r7 = random.nextFloat();
        // Replaces the start chosen above, since a backward grain moves away from the writer. The
        // max keeps a random spread of up to 0.05 s even at position 0.
        start = writer - 0.05 * fs - (double) r7 * std::max (1.5 * position * fs, 0.05 * fs) - std::abs ((double) rate) * len;
    }

    while (start < 0.0)
        start += ringLength;
    while (start >= ringLength)
        start -= ringLength;

    v->readPos = start;
    v->rate = rate;
    v->active = true;
    v->phase = 0.0f;
    v->amp = amp;

    // A quarter circle gives equal-power panning: the squares of the two gains add up to 1.
    const float angle = random.nextFloat() * juce::MathConstants<float>::halfPi;
    v->gainLeft = std::cos (angle);
    v->gainRight = std::sin (angle);

    const float r9 = random.nextFloat();
    v->length = std::max (1.0f, len * (1.0f + spray * 0.4f * (2.0f * r9 - 1.0f)));

    v->shape = texture;
    // Reading fast folds high frequencies back, so a one-pole low-pass with its corner near
    // Nyquist / |rate| dulls such grains: rate 2 gives 1 - exp (-1.571) = 0.79.
    v->toneCoef = std::abs (rate) > 1.05f ? 1.0f - std::exp (-juce::MathConstants<float>::pi / std::abs (rate)) : 1.0f;
    v->tone = 0.0f;
}

float GrainEngine::readRing (double position) const noexcept
{
    return readCatmullRom (ring.getReadPointer (0), ringSize, position);
}

// position, reverseProbability and intervalRatio hold for the whole block, while size and texture
// glide per sample. Density and spray use their block-start values, and their ramps then skip
// ahead by the block length to stay in time.
void GrainEngine::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                           float position, float size, float density, float spray, float warmth, float texture,
                           float reverseProbability, float intervalRatio, float regen, double bpm) noexcept
{
    const ScopedFlushToZero flushToZero;

    // Arguments stay inside the ranges the ring and the voices are built for; non-finite ones count as 0.
    position = juce::jlimit (0.0f, 1.0f, finiteOrZero (position));
    size = juce::jlimit (0.07f, 1.0f, finiteOrZero (size));
    density = juce::jlimit (0.0f, 1.0f, finiteOrZero (density));
    spray = juce::jlimit (0.0f, 1.0f, finiteOrZero (spray));
    texture = juce::jlimit (0.0f, 1.0f, finiteOrZero (texture));
    reverseProbability = juce::jlimit (0.0f, 1.0f, finiteOrZero (reverseProbability));
    intervalRatio = std::isfinite (intervalRatio) ? juce::jlimit (0.25f, 4.0f, intervalRatio) : 1.0f;
    regen = juce::jlimit (0.0f, 0.4f, finiteOrZero (regen));

    const int n = std::min (input.getNumSamples(), output.getNumSamples());
    const int chIn = std::min (input.getNumChannels(), 2);
    const int chOut = std::min (output.getNumChannels(), 2);
    const float inv = chIn > 0 ? 1.0f / (float) chIn : 1.0f;

    setTarget (sizeSmoother, size);
    setTarget (densitySmoother, density);
    setTarget (spraySmoother, spray);
    setTarget (textureSmoother, texture);
    if (snap)
    {
        snapToTarget (sizeSmoother);
        snapToTarget (densitySmoother);
        snapToTarget (spraySmoother);
        snapToTarget (textureSmoother);
        snap = false;
    }

    // Clearing comes before the early return, so an unusable call still leaves silence. It also
    // comes before input is read, so the two buffers must not share memory.
    if (! output.hasBeenCleared())
        output.clear();
    if (ringSize < 1 || n < 1 || chOut < 1)
        return;

    const float d = densitySmoother.getCurrentValue();
    densitySmoother.skip (n);
    const float baseLength = grainLengthSamples (sizeSmoother.getCurrentValue(), bpm);
    // Density 0 spaces grains one length apart; density 1 divides that by 32, so about 32 overlap,
    // just under the 36 voices. At 0.5 the divisor is 1 + 31 * 0.25 = 8.75.
    const int base = std::max (1, (int) (baseLength / (1.0f + 31.0f * d * d)));
    const float sp = spraySmoother.getCurrentValue();
    spraySmoother.skip (n);
    const float jitter = sp * 0.25f + 0.08f;
    const float w = juce::jlimit (0.0f, 1.0f, finiteOrZero (warmth));
    const float warmCoef = OnePole::coefficientForFrequency (4000.0 * std::pow (4.5, 1.0 - (double) w), sampleRate);

    const float* inLeft = chIn > 0 ? input.getReadPointer (0) : nullptr;
    const float* inRight = chIn > 1 ? input.getReadPointer (1) : nullptr;
    float* ringData = ring.getWritePointer (0);
    float* outLeft = output.getWritePointer (0);
    float* outRight = chOut > 1 ? output.getWritePointer (1) : nullptr;

    for (int i = 0; i < n; ++i)
    {
        float mono = inLeft != nullptr ? inLeft[i] : 0.0f;
        if (inRight != nullptr)
            mono += inRight[i];
        // A non-finite input would stay in the ring for eight seconds: it is recorded as 0.
        ringData[writePos] = finiteOrZero (mono * inv);
        if (++writePos >= ringSize)
            writePos = 0;

        const float sz = sizeSmoother.getNextValue();
        const float tx = textureSmoother.getNextValue();

        if (++spawnCounter >= spawnInterval)
        {
            spawnCounter = 0;
            spawnGrain (position, grainLengthSamples (sz, bpm), tx, reverseProbability, sp, intervalRatio);
            // The noise lies in -1..1 and jitter is at most 0.33, so the spacing stays within
            // about a third of base. It is set only here, so a density change takes effect at the
            // next spawn.
            spawnInterval = std::max (1, (int) ((1.0f + pinkNoise() * jitter) * (float) base));
        }

        float left = 0.0f, right = 0.0f;
        int k = 0;
        const double ringLength = (double) ringSize;
        for (auto& v : voices)
        {
            if (! v.active)
                continue;
            ++k;
            const float s = readRing (v.readPos);
            v.tone += (s - v.tone) * v.toneCoef;
            const float g = windowAt (v.phase, v.shape) * v.tone * v.amp;
            left += g * v.gainLeft;
            right += g * v.gainRight;
            v.phase += 1.0f / v.length;
            v.readPos += (double) v.rate;
            if (v.readPos >= ringLength)
                v.readPos -= ringLength;
            if (v.readPos < 0.0)
                v.readPos += ringLength;
            if (v.phase >= 1.0f)
                v.active = false;
        }

        // The sum of unrelated grains grows roughly with the square root of their count, so four
        // voices are scaled by 0.5. The 0 case avoids a division by zero.
        const float norm = k > 0 ? 1.0f / std::sqrt ((float) k) : 0.0f;
        left *= norm;
        right *= norm;

        float diffusedLeft = left, diffusedRight = right;
        // The diffusers run even when the mix below is 0, so their loops already hold current
        // sound when texture rises past 0.25.
        for (size_t s = 0; s < 4; ++s)
        {
            diffusedLeft = diffusers[s].process (diffusedLeft, diffuserGain);
            diffusedRight = diffusers[s + 4].process (diffusedRight, diffuserGain);
        }
        // Texture up to 0.25 stays undiffused; 0.625 gives (0.625 - 0.25) / 0.75 = 0.5, an even
        // mix.
        const float t = juce::jlimit (0.0f, 1.0f, (tx - 0.25f) / 0.75f);
        left += (diffusedLeft - left) * t;
        right += (diffusedRight - right) * t;

        // A runaway value also poisons the diffuser loops feeding this stage: clear them with it.
        warmLeft.process (left, warmCoef);
        if (! isFinite (warmLeft.y))
        {
            warmLeft.reset();
            for (size_t s = 0; s < 4; ++s)
                diffusers[s].clear();
        }
        warmRight.process (right, warmCoef);
        if (! isFinite (warmRight.y))
        {
            warmRight.reset();
            for (size_t s = 4; s < 8; ++s)
                diffusers[s].clear();
        }

        if (regenSmoothed < 0.0f || std::abs (regen - regenSmoothed) <= 1.0e-6f)
            regenSmoothed = regen;
        else
            regenSmoothed += (regen - regenSmoothed) * regenCoef;
        // The loop below is fed even at regen 0, so this gain has to hide its echo there. It is
        // fully open from 0.018, and above that regen changes only how strongly the repeats feed
        // back.
        const float gr = juce::jlimit (0.0f, 1.0f, regenSmoothed / 0.018f);

        // Read before the slot is overwritten below, so it holds the sample stored about 0.18 s
        // ago.
        const float delayedLeft = regenLeft[(size_t) regenPos];
        const float delayedRight = regenRight[(size_t) regenPos];
        outLeft[i] = warmLeft.y + gr * delayedLeft;
        if (outRight != nullptr)
            outRight[i] = warmRight.y + gr * delayedRight;

        float fl = warmLeft.y + regenSmoothed * 0.8f * delayedLeft;
        float fr = warmRight.y + regenSmoothed * 0.8f * delayedRight;
        fl = regenAllpasses[1].process (regenAllpasses[0].process (fl, regenAllpassGain), regenAllpassGain);
        fr = regenAllpasses[3].process (regenAllpasses[2].process (fr, regenAllpassGain), regenAllpassGain);
        clipLowLeft.process (softClip (fl), 0.35f);
        clipLowRight.process (softClip (fr), 0.35f);
        // The DC blocker sits inside the loop so that a constant offset cannot keep circulating.
        regenLeft[(size_t) regenPos] = finiteOrZero (dcLeft.process (clipLowLeft.y, 0.995f));
        regenRight[(size_t) regenPos] = finiteOrZero (dcRight.process (clipLowRight.y, 0.995f));
        if (++regenPos >= regenLength)
            regenPos = 0;
    }
}
