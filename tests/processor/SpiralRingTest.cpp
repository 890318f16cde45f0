#include "dsp/SharedDsp.h"
#include "tests/processor/CoreTestRig.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
using morvel::test::CoreRig;
namespace ids = morvel::ids;

constexpr double rate = 48000.0;
constexpr int latency = 240;
constexpr int ringDelay = 2400; // 50 ms at 48 kHz
constexpr int block = 256;

// Vinyl with every knob at 0 is a plain delay by its latency, so the SPIRAL loop around it
// is linear: out = x delayed + the ring's return, delayed by the vinyl once more.
void plainVinylOnly (CoreRig& rig)
{
    rig.set (ids::vinylBypass, 0.0f);
    rig.set (ids::vinylMix, 1.0f);
    for (const char* id : { ids::vinylDetune, ids::vinylChorus, ids::vinylDegrade, ids::vinylTape, ids::vinylAmount, ids::vinylTexture })
        rig.set (id, 0.0f);
}

juce::AudioBuffer<float> impulseThroughSpiral (float loopFeedback, int impulseAt, float amplitude)
{
    CoreRig rig;
    plainVinylOnly (rig);
    rig.set (ids::pathMode, 2.0f);
    rig.set (ids::loopFeedback, loopFeedback);
    return rig.run (impulseAt + 3 * (ringDelay + latency), morvel::test::impulseAt (impulseAt, amplitude));
}

TEST (SpiralRing, AnImpulseReturns2400SamplesLaterAtTheFeedbackAmount)
{
    constexpr int at = 9600; // past the vinyl's activity ramp and the 20 ms feedback glide
    constexpr float amplitude = 0.5f;
    const auto low = impulseThroughSpiral (0.0f, at, amplitude);   // 0.28, the floor
    const auto high = impulseThroughSpiral (0.4f, at, amplitude);  // the maximum

    const int arrival = at + latency;
    const int firstReturn = arrival + ringDelay + latency; // the vinyl delays the return as well
    EXPECT_NEAR (high.getSample (0, arrival), amplitude, 1.0e-6f);
    for (int i = arrival + 1; i < firstReturn; ++i)
        ASSERT_EQ (high.getSample (0, i), 0.0f) << i;

    // The first returned sample: the clipped impulse through the DC blocker (which passes
    // its first sample unchanged) and two one-poles at 1.5 kHz.
    const float a = 1.0f - std::exp (-9424.778f / (float) rate);
    EXPECT_NEAR (high.getSample (0, firstReturn), 0.4f * a * a * morvel::dsp::softClip (amplitude), 1.0e-6f);

    // Every returned sample scales with the feedback amount.
    double energy = 0.0;
    for (int i = firstReturn; i < firstReturn + ringDelay; ++i)
    {
        ASSERT_NEAR (low.getSample (0, i) * 0.4f, high.getSample (0, i) * 0.28f, 1.0e-7f) << i;
        energy += (double) high.getSample (0, i) * high.getSample (0, i);
    }
    EXPECT_GT (energy, 1.0e-4);
}

// SPIRAL entered from another mode starts with an empty ring. A twin in PARALLEL, which has
// no feedback and runs the vinyl in series the same way, gives the same output until the
// first return.
TEST (SpiralRing, NothingIsFedBackInThe50msAfterEnteringAgain)
{
    CoreRig spiral, reference;
    for (auto* rig : { &spiral, &reference })
        plainVinylOnly (*rig);

    const auto input = morvel::test::sineWave (220.0, rate, 0.5f);
    const int enterAt = 40 * block;
    const int leaveAt = 120 * block;
    const int returnAt = 160 * block;
    auto schedule = [&] (CoreRig& rig, float mode) {
        return [&rig, mode, enterAt, leaveAt, returnAt] (int64_t start) {
            if (start == enterAt || start == returnAt)
                rig.set (ids::pathMode, mode);
            else if (start == leaveAt)
                rig.set (ids::pathMode, 0.0f);
        };
    };
    const int total = returnAt + 40 * block;
    const auto a = spiral.run (total, input, block, schedule (spiral, 2.0f));
    const auto b = reference.run (total, input, block, schedule (reference, 1.0f));

    for (const int changeAt : { enterAt, returnAt })
    {
        SCOPED_TRACE (changeAt);
        // The path fade switches at the second block start after the change.
        const int entered = changeAt + 2 * block;
        const int firstReturn = entered + ringDelay + latency;
        EXPECT_LT (morvel::test::maxDifference (a, b, changeAt, firstReturn), 1.0e-6f);
        EXPECT_GT (morvel::test::maxDifference (a, b, firstReturn, firstReturn + 480), 1.0e-3f);
    }
}

// The feedback's own part of the output: what the ring returned.
double feedbackRms (const juce::AudioBuffer<float>& out, const morvel::test::Signal& input, double from, double to)
{
    double sum = 0.0;
    const int begin = (int) (from * rate), end = (int) (to * rate);
    for (int i = begin; i < end; ++i)
    {
        const double fb = out.getSample (0, i) - input (i - latency, 0);
        sum += fb * fb;
    }
    return std::sqrt (sum / (end - begin));
}

// A feed whose 100 ms loudness stays above 0.6 for 1.5 s is ducked to silence within the
// next 0.5 s; once the loudness is 0.6 or less the duck reopens as fast.
TEST (SpiralRing, TheDuckClosesOnSustainedLoudnessAndReopens)
{
    const double quietFrom = 3.0;
    const morvel::test::Signal input = [quietFrom] (int64_t i, int) {
        const float amplitude = i < (int64_t) (quietFrom * rate) ? 1.0f : 0.2f;
        return i < 0 ? 0.0f : amplitude * (float) std::sin (juce::MathConstants<double>::twoPi * 200.0 * (double) i / rate);
    };

    CoreRig rig;
    plainVinylOnly (rig);
    rig.set (ids::pathMode, 2.0f);
    const auto out = rig.run ((int) (4.5 * rate), input);

    // The loudness passes 0.6 about 0.2 s in; the duck starts closing 1.5 s later.
    const double open = feedbackRms (out, input, 1.0, 1.6);
    EXPECT_GT (open, 0.05);
    EXPECT_LT (feedbackRms (out, input, 2.0, 2.05), open * 0.5);
    EXPECT_EQ (feedbackRms (out, input, 2.35, 2.95), 0.0);

    // Reopened: the steady feedback of the quiet signal, as in a twin that never ducked.
    CoreRig twin;
    plainVinylOnly (twin);
    twin.set (ids::pathMode, 2.0f);
    const morvel::test::Signal quiet = [&] (int64_t i, int ch) { return input (i + (int64_t) (quietFrom * rate), ch); };
    const auto steady = twin.run ((int) (1.5 * rate), quiet);
    const double reopened = feedbackRms (out, input, 3.8, 4.4);
    const double reference = feedbackRms (steady, quiet, 0.8, 1.4);
    EXPECT_GT (reference, 0.01);
    EXPECT_NEAR (reopened / reference, 1.0, 0.02);
    EXPECT_GT (feedbackRms (out, input, 3.2, 3.3), 0.0); // already on its way back
}
} // namespace

namespace
{
// The wet history the loop engine recorded up to the block before LOOP went on: sample k
// counts back from the newest.
float wetHistory (const CoreRig& rig, int channel, int k)
{
    const auto& engine = rig.p.loopEngine;
    const int size = engine.ringSize;
    const int index = ((engine.freezeStart - 1 - k) % size + size) % size;
    return engine.frozenWet().getSample (channel, index);
}

// Runs the input for total samples, then captures a loop at once (host stopped).
void runAndCapture (CoreRig& rig, const morvel::test::Signal& input, int total, juce::AudioBuffer<float>* output)
{
    const auto out = rig.run (total, input);
    if (output != nullptr)
        *output = out;
    rig.set (ids::freezeEnabled, 1.0f);
    rig.run (block, input);
    ASSERT_TRUE (rig.p.loopEngine.frozen);
}

TEST (WetCapture, WithoutVinylOrDriveItIsTheSendsMixedOutput)
{
    // The echo alone at mix 1: the output is its mixed output, 240 samples later.
    CoreRig rig;
    rig.set (ids::echoBypass, 0.0f);
    rig.set (ids::echoTime, 0.0f);
    rig.set (ids::echoFeedback, 0.5f);
    rig.set (ids::echoMix, 1.0f);
    const auto input = morvel::test::sineWave (440.0, rate, 0.4f);
    constexpr int total = 64 * block;
    juce::AudioBuffer<float> out;
    runAndCapture (rig, input, total, &out);

    for (int k = latency; k < 8000; ++k)
        ASSERT_NEAR (wetHistory (rig, 0, k), out.getSample (0, total - 1 - k + latency), 1.0e-6f) << k;
    EXPECT_GT (morvel::test::rms (out, 0, total - 4000, total), 0.05);
}

TEST (WetCapture, VinylAloneColoursTheDryInputAtItsLevel)
{
    const auto input = morvel::test::sineWave (300.0, rate, 0.4f);
    constexpr int total = 64 * block;

    // Every knob at 0: the copy is a plain delay and the level match stays at 1.
    {
        CoreRig rig;
        plainVinylOnly (rig);
        runAndCapture (rig, input, total, nullptr);
        for (int k = 0; k < 8000; ++k)
            ASSERT_NEAR (wetHistory (rig, 0, k), input (total - 1 - k - latency, 0), 2.0e-3f) << k;
    }

    // Degrade and tape change the level; the capture is brought back to the dry level.
    CoreRig rig;
    plainVinylOnly (rig);
    rig.set (ids::vinylDegrade, 1.0f);
    rig.set (ids::vinylTape, 1.0f);
    juce::AudioBuffer<float> out;
    runAndCapture (rig, input, total, &out);
    double wet = 0.0;
    for (int k = 0; k < 9600; ++k)
        wet += (double) wetHistory (rig, 0, k) * wetHistory (rig, 0, k);
    const double wetDb = 10.0 * std::log10 (wet / 9600.0 / (0.4 * 0.4 / 2.0));
    EXPECT_NEAR (wetDb, 0.0, 0.5);
    // The vinyl engine itself, in the output, is not level matched: about 9 dB down here.
    const double outDb = 20.0 * std::log10 (morvel::test::rms (out, 0, total - 9600, total) / (0.4 / std::sqrt (2.0)));
    EXPECT_LT (outDb, -3.0);
}
} // namespace
