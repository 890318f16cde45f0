/*
 * Produces a reverb tail from eight modulated delay lines that feed each other through a Hadamard
 * mix. For each sample, process reads the lines, colours, attenuates and mixes them, adds the
 * predelayed and diffused input, and only then writes back. The output is tapped from the raw line
 * reads and passes a low cut, a tone low-pass and, at low age, crushing and hiss. prepare sizes
 * the buffers and must come first; process can then work in place, since it reads a sample's
 * inputs before writing its outputs. prepare and reset set snap, which makes the next block start
 * at its own settings.
 */
#include "dsp/SpaceEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
using morvel::dsp::OnePole;

// One feedback line: its delay at size factor 1, its modulation depth and rate, and where its LFO
// starts. The phases differ so that the lines do not swing together.
struct LineConstants
{
    double timeMs, depthMs, rateHz;
    float startPhase;
};

constexpr LineConstants lineConstants[SpaceEngine::numLines] = {
    { 35.1, 0.11, 0.61, 0.0f },  { 41.3, 0.09, 0.83, 0.37f }, { 46.8, 0.13, 1.07, 0.71f },
    { 55.4, 0.10, 0.47, 0.13f }, { 62.1, 0.12, 0.93, 0.51f }, { 71.3, 0.08, 1.21, 0.89f },
    { 81.6, 0.115, 0.71, 0.27f }, { 93.2, 0.095, 1.0, 0.63f },
};

// Left chain 0..3, right chain 4..7, in processing order.
constexpr double diffuserTimesMs[SpaceEngine::numDiffusers] = { 4.77, 3.6, 12.73, 9.31, 5.45, 4.12, 11.2, 10.15 };

constexpr double maxPredelayMs = 200.0;
constexpr float butterworthDamping = 1.4142135f;
constexpr float lineFloor = 1.0e-20f;
// An input sample beyond 120 dB above full scale is not audio but a broken value; taken
// at face value it would ring at that level for the length of a tail (up to a minute).
constexpr float inputCeiling = 1.0e6f;

float decaySeconds (float decay) noexcept
{
    // Exponential from 0.3 s at 0 to 20 s at 1; 0.4 gives about 1.6 s.
    return 0.3f * std::pow (66.666664f, decay);
}

// Gain per pass of a line that loses 60 dB in `seconds`.
float lossPerPass (float lineSeconds, float seconds) noexcept
{
    // A 0.05 s line with a 1 s decay gets about 0.708 per pass, and 20 such passes multiply to
    // 0.001.
    return std::pow (10.0f, -3.0f * lineSeconds / seconds);
}

float readLinear (const std::vector<float>& line, float position) noexcept
{
    const int size = (int) line.size();
    int j = (int) position;
    const float f = position - (float) j;
    // Adding the length to a tiny negative position can round to exactly size, so that index wraps
    // to 0.
    if (j >= size)
        j -= size;
    const int next = j + 1 == size ? 0 : j + 1;
    return line[(size_t) j] + f * (line[(size_t) next] - line[(size_t) j]);
}

void fillZero (std::vector<float>& v) noexcept
{
    std::fill (v.begin(), v.end(), 0.0f);
}
} // namespace

void SpaceEngine::prepare (double newSampleRate)
{
    // The processor hands over its sanitised rate; a stray non-positive rate must still
    // never reach a line length or a modulo.
    jassert (newSampleRate > 0.0);
    sampleRate = newSampleRate > 0.0 ? newSampleRate : 44100.0;
    const double msToSamples = sampleRate / 1000.0;

    for (int l = 0; l < numLines; ++l)
    {
        const auto& k = lineConstants[l];
        // The size factor reaches 2, hence twice the delay. Modulation peaks at 2.25 depths, from
        // sine plus wander of up to 1.5 times a depth scale of 1.5, so 2.6 leaves headroom.
        const int length = (int) std::ceil (2.0 * k.timeMs * msToSamples) + 8
                           + (int) std::ceil (2.6 * k.depthMs * msToSamples);
        lines[(size_t) l].assign ((size_t) length, 0.0f);
        lfoPhase[l] = k.startPhase;
        lineWritePos[l] = 0;
        colourState[l].reset();
        splitState[l].reset();
        modOffset[l] = 0.0f;
        modDepth[l] = (float) (k.depthMs * msToSamples);
        lineDelay[l] = (float) (k.timeMs * msToSamples);
        lfoStep[l] = (float) (k.rateHz / sampleRate);
    }
    modCounter = 0;

    for (int d = 0; d < numDiffusers; ++d)
    {
        // A diffuser delays by its whole buffer, so the two extra samples are part of its delay:
        // 4.77 ms at 48 kHz becomes 229 + 2.
        diffusers[(size_t) d].assign ((size_t) std::ceil (diffuserTimesMs[d] * msToSamples) + 2, 0.0f);
        diffuserPos[d] = 0;
    }

    predelayLength = (int) std::ceil (maxPredelayMs * msToSamples) + 4;
    for (int c = 0; c < 2; ++c)
    {
        predelayLines[(size_t) c].assign ((size_t) predelayLength, 0.0f);
        predelayWritePos[c] = 0;
    }

    auto seat = [this] (Ramp& ramp, double seconds, float value) {
        ramp.reset (sampleRate, seconds);
        ramp.setCurrentAndTargetValue (value);
    };
    seat (predelaySmoother, 0.03, (float) (20.0 * msToSamples));
    seat (colourSmoother, 0.03, OnePole::coefficientForFrequency (1500.0 * std::sqrt (8.0), sampleRate));
    seat (diffusionSmoother, 0.03, 0.49f);
    const float defaultT = decaySeconds (0.4f);
    for (int l = 0; l < numLines; ++l)
    {
        const float s = (float) (lineConstants[l].timeMs / 1000.0);
        seat (highGain[l], 0.03, lossPerPass (s, defaultT));
        seat (lowGain[l], 0.03, lossPerPass (s, 1.4f * defaultT));
    }
    seat (lowCutSmoother, 0.02, morvel::dsp::Svf::Coefficients::gFor (10.0 * std::pow (150.0, 0.15), sampleRate));
    seat (ageToneSmoother, 0.02, 0.999f);

    for (int c = 0; c < 2; ++c)
    {
        lowCutState[c].reset();
        ageToneState[c].reset();
    }
    lofiEnvelope = hissLeft = hissRight = 0.0f;
    std::fill (std::begin (wander), std::end (wander), 0.0f);
    // Without this the first block would glide from the defaults above to the caller's settings.
    snap = true;
}

// Clears the buffers and filter memories without reallocating and restarts the LFOs. The ramps
// keep their values until snap moves them in the next block, and noiseState is not reseeded.
void SpaceEngine::reset()
{
    for (auto& line : lines)
        fillZero (line);
    for (auto& diffuser : diffusers)
        fillZero (diffuser);
    for (auto& predelayLine : predelayLines)
        fillZero (predelayLine);

    for (int l = 0; l < numLines; ++l)
    {
        lfoPhase[l] = lineConstants[l].startPhase;
        lineWritePos[l] = 0;
        colourState[l].reset();
        splitState[l].reset();
        modOffset[l] = 0.0f;
        wander[l] = 0.0f;
    }
    std::fill (std::begin (diffuserPos), std::end (diffuserPos), 0);
    predelayWritePos[0] = predelayWritePos[1] = 0;
    modCounter = 0;
    for (int c = 0; c < 2; ++c)
    {
        lowCutState[c].reset();
        ageToneState[c].reset();
    }
    lofiEnvelope = hissLeft = hissRight = 0.0f;
    snap = true;
}

// Runs three butterfly passes in place, at spans 1, 2 and 4. The final factor is 1/sqrt(8), which
// makes the mix preserve energy and so add no gain to the loop: a lone 1 in w[0] comes out as
// 0.3536 in all eight slots, whose squares sum to 1.
void SpaceEngine::hadamard8 (float* w) noexcept
{
    for (int span = 1; span < numLines; span *= 2)
        for (int start = 0; start < numLines; start += 2 * span)
            for (int p = start; p < start + span; ++p)
            {
                const float a = w[p];
                const float b = w[p + span];
                w[p] = a + b;
                w[p + span] = a - b;
            }
    for (int k = 0; k < numLines; ++k)
        w[k] *= 0.35355339f;
}

void SpaceEngine::process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                           float size, float decay, float diffusion, float color, float predelay, float age)
{
    const morvel::dsp::ScopedFlushToZero flushToZero;

    const int n = std::min (input.getNumSamples(), output.getNumSamples());
    const int numChannels = std::min ({ 2, input.getNumChannels(), output.getNumChannels() });
    if (n <= 0 || numChannels <= 0)
        return;
    // Before prepare the lines are empty and could not be indexed, so the output is silence.
    if (predelayLength == 0)
    {
        for (int c = 0; c < numChannels; ++c)
            output.clear (c, 0, n);
        return;
    }

    const float fs = (float) sampleRate;

    // 8^size / 4 spans 0.25 to 2, so the 35.1 ms line ranges from about 8.8 to 70.2 ms.
    const float sizeFactor = std::pow (8.0f, size) * 0.25f;
    float lineTarget[numLines];
    for (int l = 0; l < numLines; ++l)
    {
        const float length = (float) lines[(size_t) l].size();
        lineTarget[l] = juce::jlimit (2.0f, length - 2.0f, sizeFactor * (float) lineConstants[l].timeMs * fs / 1000.0f);
        if (snap)
            lineDelay[l] = lineTarget[l];
    }
    // Per-sample pole of a 150 ms glide, so a size change slides the read points, bending the
    // pitch on the way, instead of making them jump.
    const float glide = std::exp (-1.0f / (0.15f * fs));

    // Age: 0 crushed and hissy, darker, more and wilder modulation, longer lows;
    // 0.5 neutral; 1 calmer, shorter lows, denser diffusion.
    const float a = juce::jlimit (0.0f, 1.0f, age);
    const float c9 = OnePole::coefficientForFrequency (9000.0, sampleRate);
    float lowDecayScale, splitFrequency, diffuserGain, depthScale, lofiAmount, wanderAmount, ageTone;
    // Both branches meet at 0.5, so sweeping age makes no step there: each gives a low decay scale
    // of 1.4, a 350 Hz split, a diffuser gain of 0.56 and a wander amount of 0.12.
    if (a <= 0.5f)
    {
        lowDecayScale = 1.7f - 0.6f * a;
        splitFrequency = 450.0f - 200.0f * a;
        diffuserGain = 0.5f + 0.12f * a;
        depthScale = 1.5f - a;
        lofiAmount = 1.0f - 2.0f * a;
        wanderAmount = 0.5f - 0.76f * a;
        ageTone = c9 + (0.999f - c9) * 2.0f * a;
    }
    else
    {
        const float b = a - 0.5f;
        lowDecayScale = 1.4f - 0.5f * b;
        splitFrequency = 350.0f + 300.0f * b;
        diffuserGain = 0.56f + 0.12f * b;
        depthScale = 1.0f - 0.7f * b;
        lofiAmount = 0.0f;
        wanderAmount = 0.12f - 0.24f * b;
        ageTone = 0.999f;
    }
    const float splitCoef = OnePole::coefficientForFrequency (splitFrequency, sampleRate);

    const float reverbSeconds = decaySeconds (decay);
    for (int l = 0; l < numLines; ++l)
    {
        // Uses the current gliding delay, not its target, so the decay time holds while the size
        // is still moving.
        const float s = lineDelay[l] / fs;
        morvel::dsp::setTarget (highGain[l], lossPerPass (s, reverbSeconds));
        morvel::dsp::setTarget (lowGain[l], lossPerPass (s, reverbSeconds * lowDecayScale));
    }

    morvel::dsp::setTarget (colourSmoother, OnePole::coefficientForFrequency (1500.0 * std::pow (8.0, (double) color), sampleRate));
    morvel::dsp::setTarget (diffusionSmoother, diffuserGain);
    // diffusion sets this low cut, from 10 Hz at 0 through about 122 Hz at 0.5 to 1500 Hz at 1;
    // the diffusers' own gain follows age instead.
    const double lowCutHz = 10.0 * std::pow (150.0, (double) juce::jlimit (0.0f, 1.0f, diffusion));
    morvel::dsp::setTarget (lowCutSmoother, morvel::dsp::Svf::Coefficients::gFor (lowCutHz, sampleRate));
    morvel::dsp::setTarget (predelaySmoother, juce::jlimit (0.0f, (float) (predelayLength - 4), predelay * 200.0f * fs / 1000.0f));
    morvel::dsp::setTarget (ageToneSmoother, ageTone);

    if (snap)
    {
        for (auto* ramp : { &colourSmoother, &diffusionSmoother, &predelaySmoother, &lowCutSmoother, &ageToneSmoother })
            morvel::dsp::snapToTarget (*ramp);
        for (int l = 0; l < numLines; ++l)
        {
            morvel::dsp::snapToTarget (highGain[l]);
            morvel::dsp::snapToTarget (lowGain[l]);
        }
        snap = false;
    }

    const bool lofiOn = lofiAmount > 1.0e-4f;
    const float* in[2] = { input.getReadPointer (0), numChannels > 1 ? input.getReadPointer (1) : nullptr };
    float* out[2] = { output.getWritePointer (0), numChannels > 1 ? output.getWritePointer (1) : nullptr };

    for (int i = 0; i < n; ++i)
    {
        const float cc = colourSmoother.getNextValue();
        const float dg = diffusionSmoother.getNextValue();

        for (int l = 0; l < numLines; ++l)
        {
            lineDelay[l] = glide * lineDelay[l] + (1.0f - glide) * lineTarget[l];
            lfoPhase[l] += lfoStep[l];
            if (lfoPhase[l] >= 1.0f)
                lfoPhase[l] -= 1.0f;
        }

        // The offsets are renewed on every eighth sample while the phases advance on each one. The
        // counter carries over between blocks, so the spacing does not depend on block size.
        if (modCounter == 0)
        {
            for (int l = 0; l < numLines; ++l)
            {
                const float u = morvel::dsp::xorshiftUniform (noiseState);
                // A leaky average of values in -1..1 stays within -1..1, which the line lengths
                // rely on.
                wander[l] = 0.95f * wander[l] + 0.05f * (2.0f * u - 1.0f);
                modOffset[l] = (std::sin (juce::MathConstants<float>::twoPi * lfoPhase[l]) + wander[l] * wanderAmount)
                               * depthScale * modDepth[l];
            }
        }
        if (++modCounter == 8)
            modCounter = 0;

        float y[numLines], w[numLines];
        for (int l = 0; l < numLines; ++l)
        {
            const auto& line = lines[(size_t) l];
            const float length = (float) line.size();
            // The slot at the write position still holds the oldest sample, so a delay under 1
            // would blend it into the newest sound; the lower limit of 2 rules that out.
            const float d = juce::jlimit (2.0f, length - 2.0f, lineDelay[l] + modOffset[l]);
            float position = (float) lineWritePos[l] - d;
            if (position < 0.0f)
                position += length;
            y[l] = readLinear (line, position);

            const float coloured = colourState[l].process (y[l], cc);
            const float low = splitState[l].process (coloured, splitCoef);
            // With equal gains the two bands add back to the coloured signal, so the split acts
            // only through their different decay times.
            w[l] = highGain[l].getNextValue() * (coloured - low) + lowGain[l].getNextValue() * low;
        }

        hadamard8 (w);

        const float pd = predelaySmoother.getNextValue();
        for (int side = 0; side < 2; ++side)
        {
            // The absent side of a mono call is fed silence but still runs, keeping its predelay
            // and diffuser positions in step.
            float x = side < numChannels ? in[side][i] : 0.0f;
            if (! (std::abs (x) <= inputCeiling))
                x = 0.0f;

            auto& pre = predelayLines[(size_t) side];
            int& pw = predelayWritePos[side];
            // Written before the read, so a predelay of 0 returns the current sample.
            pre[(size_t) pw] = x;
            float position = (float) pw - pd;
            while (position < 0.0f)
                position += (float) predelayLength;
            float u = readLinear (pre, position);
            if (++pw == predelayLength)
                pw = 0;

            for (int k = side * 4; k < side * 4 + 4; ++k)
            {
                auto& buffer = diffusers[(size_t) k];
                int& pos = diffuserPos[k];
                const float b = buffer[(size_t) pos];
                // All-pass step: it smears transients in time while leaving the level of each
                // frequency alone. With dg at 0.5 an impulse of 1 gives 0.5 at once and 0.75 one
                // buffer length later.
                const float v = u - dg * b;
                buffer[(size_t) pos] = v;
                u = dg * v + b;
                if (++pos == (int) buffer.size())
                    pos = 0;
            }

            for (int l = side * 4; l < side * 4 + 4; ++l)
                w[l] += u;
        }

        for (int l = 0; l < numLines; ++l)
        {
            float v = w[l];
            if (! std::isfinite (v))
            {
                // An overflow is dropped together with this line's damping states,
                // so it cannot poison the network until the next reset.
                v = 0.0f;
                colourState[l].reset();
                splitState[l].reset();
            }
            else if (std::abs (v) <= lineFloor)
            {
                v = 0.0f;
            }
            auto& line = lines[(size_t) l];
            line[(size_t) lineWritePos[l]] = v;
            if (++lineWritePos[l] == (int) line.size())
                lineWritePos[l] = 0;
        }

        // Even lines go left and odd lines right, so each output draws on lines fed by both
        // inputs.
        float left = 0.25f * (y[0] + y[2] + y[4] + y[6]);
        float right = 0.25f * (y[1] + y[3] + y[5] + y[7]);

        const auto lowCut = morvel::dsp::Svf::Coefficients::fromG (lowCutSmoother.getNextValue(), butterworthDamping);
        left = lowCutState[0].process (left, lowCut).high;
        right = lowCutState[1].process (right, lowCut).high;

        const float toneCoef = ageToneSmoother.getNextValue();
        left = ageToneState[0].process (left, toneCoef);
        right = ageToneState[1].process (right, toneCoef);

        if (lofiOn)
        {
            const float u1 = morvel::dsp::xorshiftUniform (noiseState);
            const float u2 = morvel::dsp::xorshiftUniform (noiseState);
            // The envelope follows the tail slowly and scales the hiss, so the noise fades out
            // with the reverb. At full lofiAmount an envelope of 0.1 gives a gain of (0.1 + 0.02)
            // * 0.05 = 0.006.
            lofiEnvelope += ((std::abs (left) + std::abs (right)) * 0.5f - lofiEnvelope) * 0.002f;
            hissLeft += ((2.0f * u1 - 1.0f) - hissLeft) * 0.35f;
            hissRight += ((2.0f * u2 - 1.0f) - hissRight) * 0.35f;
            const float hissGain = (lofiEnvelope + 0.02f * std::min (1.0f, lofiEnvelope * 999.99994f)) * lofiAmount * 0.05f;
            const float crush = lofiAmount * 0.5f;
            left += (std::round (left * 2048.0f) / 2048.0f - left) * crush + hissLeft * hissGain;
            right += (std::round (right * 2048.0f) / 2048.0f - right) * crush + hissRight * hissGain;
        }

        // Under flush-to-zero the low cut's states can settle on a residue near 1e-35
        // instead of 0; the same floor as the lines lets the tail end in exact zeros.
        if (std::abs (left) <= lineFloor)
            left = 0.0f;
        if (std::abs (right) <= lineFloor)
            right = 0.0f;

        if (numChannels == 2)
        {
            out[0][i] = left;
            out[1][i] = right;
        }
        else
        {
            // Mono takes the average of both sides, because half of the lines are heard only in
            // the right one.
            out[0][i] = (left + right) * 0.5f;
        }
    }
}
