/*
 * Drives an echo engine with impulses, steady levels, noise and sine bursts, and compares the
 * output with sample positions and levels worked out by hand. Most tests prepare their own engine
 * and pass a whole signal to run, which cuts it into blocks and hands back the left channel. The
 * delay memory lives in the engine, so consecutive run calls on one engine continue a single
 * stream. Where an echo could return during the first 30 ms, settle has to come first, or the
 * opening crossfade would scale it. At the end, three sets of settings are registered for the
 * checks that all engines share.
 */
#include "dsp/EchoEngine.h"
#include "dsp/SharedDsp.h"
#include "tests/dsp/EngineContract.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <ostream>
#include <vector>

namespace
{
constexpr double fs = 48000.0;
constexpr int blockSize = 512;
constexpr int fadeSamples = 1440; // 30 ms at 48 kHz

// Tests fill this by position, as in { 500.0f, 0.5f, tone }, so the field order matters; fields
// left out keep these defaults, which mean no feedback and no latency.
struct EchoSettings
{
    float timeMs = 500.0f;
    float feedback = 0.0f;
    float tone = 0.0f;
    float flutter = 0.0f;
    float latency = 0.0f;
};

// Runs a mono signal through both channels in fixed blocks and returns the left output.
// `perBlock` may change the settings before each block (given the first sample index).
std::vector<float> run (EchoEngine& engine, const std::vector<float>& signal, EchoSettings settings,
                        const std::function<void (int, EchoSettings&)>& perBlock = {})
{
    std::vector<float> result (signal.size());
    juce::AudioBuffer<float> in (2, blockSize), out (2, blockSize);
    for (size_t start = 0; start < signal.size(); start += blockSize)
    {
        // The last block may be shorter: 72001 samples make 140 blocks of 512 and one of 321.
        const int n = (int) std::min<size_t> (blockSize, signal.size() - start);
        // The buffers really shrink to n, because the engine gets no separate sample count. The
        // last argument keeps the existing memory, and the old contents are not cleared, so the
        // loop below has to write every input sample.
        in.setSize (2, n, false, false, true);
        out.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < n; ++i)
                in.setSample (ch, i, signal[start + (size_t) i]);
        if (perBlock)
            perBlock ((int) start, settings);
        engine.process (in, out, settings.timeMs, settings.feedback, settings.tone, settings.flutter, settings.latency);
        for (int i = 0; i < n; ++i)
            result[start + (size_t) i] = out.getSample (0, i);
    }
    return result;
}

// The length must be at least 1, since sample 0 is written unconditionally.
std::vector<float> impulse (size_t length, float amplitude = 1.0f)
{
    std::vector<float> s (length, 0.0f);
    s[0] = amplitude;
    return s;
}

// Lets the first-block jump from the constructor's 300 ms finish on silence.
void settle (EchoEngine& engine, const EchoSettings& settings)
{
    // 2048 samples outlast the 1440-sample fade, so the engine sits on the requested tap
    // afterwards, and the zeros add nothing to the ring that could echo later.
    run (engine, std::vector<float> (2048, 0.0f), settings);
}

// The strict comparison keeps the earliest of equal peaks, and a silent or empty signal gives 0.
size_t peakIndex (const std::vector<float>& s)
{
    size_t best = 0;
    for (size_t i = 1; i < s.size(); ++i)
        if (std::abs (s[i]) > std::abs (s[best]))
            best = i;
    return best;
}

// A crossfade between two taps that both read a steady 1 shows as the constant-power
// bump sin + cos: its height (up to sqrt 2) and how many samples it stays above 1.
struct Bump
{
    float peak = 0.0f;
    int length = 0;
};

// The limit of 1.001 ignores rounding. The fade angle grows by about 0.0011 a sample (a quarter
// turn over 1440), and sin + cos rises at about the same rate at first, so only a sample or so is
// lost at each end. That is why the tests allow 4 samples of error in the length.
Bump measureBump (const std::vector<float>& s)
{
    Bump b;
    for (float v : s)
    {
        b.length += v > 1.001f ? 1 : 0;
        b.peak = std::max (b.peak, v);
    }
    return b;
}

// The caller keeps from + count within the signal and count above zero.
double rms (const std::vector<float>& s, size_t from, size_t count)
{
    double sum = 0.0;
    for (size_t i = from; i < from + count; ++i)
        sum += (double) s[i] * s[i];
    return std::sqrt (sum / (double) count);
}

// One-pole low-pass y += (x - y) k at f, as the tone filter runs it.
std::complex<double> onePoleLowPass (double cornerHz, double f)
{
    // For a 2000 Hz corner at 48 kHz, k is 1 - exp(-0.2618), about 0.23.
    const double k = 1.0 - std::exp (-2.0 * juce::MathConstants<double>::pi * cornerHz / fs);
    // A delay of one sample turns a sine at f by this angle, so z1 stands for the previous output
    // in the recursion. At f = 0 it is 1, and the response below becomes k / k = 1.
    const auto z1 = std::polar (1.0, -2.0 * juce::MathConstants<double>::pi * f / fs);
    return k / (1.0 - (1.0 - k) * z1);
}

//==============================================================================
struct ImpulseCase
{
    double sampleRate;
    float timeMs;
    size_t expectedSample;
};

// GoogleTest prints the parameter of a failing case through this operator.
std::ostream& operator<< (std::ostream& os, const ImpulseCase& c)
{
    return os << c.timeMs << " ms at " << c.sampleRate << " Hz";
}

class EchoImpulse : public testing::TestWithParam<ImpulseCase> {};

// No settle is needed here: the opening fade from 300 ms is over after 30 ms, long before either
// tap reaches the impulse. The exact comparison holds only if the tap reads a stored sample with
// no interpolation or gain left on it.
TEST_P (EchoImpulse, ComesBackAtExactlyTheDelayAndNowhereElse)
{
    const auto c = GetParam();
    EchoEngine engine;
    engine.prepare (c.sampleRate);
    const auto out = run (engine, impulse (2 * c.expectedSample), { c.timeMs });
    EXPECT_EQ (out[c.expectedSample], 1.0f);
    for (size_t i = 0; i < out.size(); ++i)
    {
        if (i != c.expectedSample)
        {
            ASSERT_EQ (out[i], 0.0f) << "sample " << i;
        }
    }
}

INSTANTIATE_TEST_SUITE_P (Rates, EchoImpulse,
                          testing::Values (ImpulseCase { 48000.0, 500.0f, 24000 }, ImpulseCase { 44100.0, 500.0f, 22050 },
                                           ImpulseCase { 96000.0, 250.0f, 24000 }, ImpulseCase { 192000.0, 500.0f, 96000 }));

//==============================================================================
TEST (EchoEngine, RepeatLevelsAtFeedbackHalfFollowTheSoftClip)
{
    // The first echo is the plain input; each later one is softClip(1.5 x 0.5 x previous) / 1.5.
    for (float amplitude : { 1.0f, 0.1f, 0.01f })
    {
        SCOPED_TRACE (amplitude);
        EchoEngine engine;
        engine.prepare (fs);
        // 72001 samples are just enough to include index 72000, the third echo.
        const auto out = run (engine, impulse (72001, amplitude), { 500.0f, 0.5f });
        const float second = morvel::dsp::softClip (0.75f * amplitude) / 1.5f;
        const float third = morvel::dsp::softClip (0.75f * second) / 1.5f;
        EXPECT_EQ (out[24000], amplitude);
        // The tolerance scales with the amplitude, so the quiet impulses are held to the same
        // relative accuracy as the loud one.
        EXPECT_NEAR (out[48000], second, 1.0e-6f * amplitude);
        EXPECT_NEAR (out[72000], third, 1.0e-6f * amplitude);
        if (amplitude <= 0.01f)
        {
            EXPECT_NEAR (20.0 * std::log10 (out[48000] / amplitude), -6.02, 0.01); // the clip is linear down here
        }
    }
}

//==============================================================================
struct TimeChangeCase
{
    float from, to;
    bool jumps;
};

std::ostream& operator<< (std::ostream& os, const TimeChangeCase& c)
{
    return os << c.from << " ms to " << c.to << " ms";
}

class EchoTimeChange : public testing::TestWithParam<TimeChangeCase> {};

// With every tap reading 1, the output level alone tells the two behaviours apart: two taps summed
// by a constant-power fade rise above 1, while a single moving tap stays at 1.
TEST_P (EchoTimeChange, SmallChangesGlideLargeOnesCrossfadeWithConstantPower)
{
    const auto c = GetParam();
    EchoEngine engine;
    engine.prepare (fs);
    // A steady input of 1 fills the ring, so every tap reads 1.
    run (engine, std::vector<float> ((size_t) fs, 1.0f), { c.from });
    // A fade still running would hold back the next time change and mix its own bump into the
    // measurement.
    ASSERT_FALSE (engine.isTimeCrossfading());

    // 4800 samples are 100 ms: enough for the whole 30 ms fade, but only half of a glide.
    const auto bump = measureBump (run (engine, std::vector<float> (4800, 1.0f), { c.to }));
    if (c.jumps)
    {
        EXPECT_NEAR (bump.peak, std::sqrt (2.0f), 1.0e-3f);
        EXPECT_NEAR (bump.length, fadeSamples, 4);
        EXPECT_EQ (engine.getCurrentTimeMs(), c.to);
    }
    else
    {
        EXPECT_LT (bump.peak, 1.0001f);
        EXPECT_EQ (bump.length, 0);
        // 100 ms into the 200 ms glide the delay is near halfway; at 200 ms it has arrived.
        const float half = 0.5f * (c.from + c.to);
        // The margin is 5 % of the change: from 500 to 502 ms the delay must read 501 ms, give or
        // take 0.1.
        EXPECT_NEAR (engine.getCurrentTimeMs(), half, 0.05f * std::abs (c.to - c.from));
        run (engine, std::vector<float> (4800, 1.0f), { c.to });
        EXPECT_EQ (engine.getCurrentTimeMs(), c.to);
    }
}

// The pairs close in on the switching point: between 2.4 and 2.6 ms of change at 500 ms, but
// between 0.4 and 0.6 ms at 20 ms. The limit therefore grows with the delay, though not in
// proportion to it.
INSTANTIATE_TEST_SUITE_P (Thresholds, EchoTimeChange,
                          testing::Values (TimeChangeCase { 500.0f, 502.0f, false }, TimeChangeCase { 500.0f, 503.0f, true },
                                           TimeChangeCase { 500.0f, 497.6f, false }, TimeChangeCase { 500.0f, 497.4f, true },
                                           TimeChangeCase { 20.0f, 20.4f, false }, TimeChangeCase { 20.0f, 20.6f, true }));

TEST (EchoEngine, AChangeDuringACrossfadeWaitsForItToFinish)
{
    EchoEngine engine;
    engine.prepare (fs);
    // Without this, the fade from 300 ms would still be running and 600 ms would itself have to
    // wait.
    settle (engine, { 500.0f });
    constexpr int n = 256;
    juce::AudioBuffer<float> in (2, n), out (2, n);
    in.clear();
    engine.process (in, out, 600.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    ASSERT_TRUE (engine.isTimeCrossfading());

    // The 1440-sample fade that started at sample 0 ends inside the block at 1280; 700 ms
    // is taken by the first block after it, at 1536.
    int takenAt = -1;
    // The upper bound ends the loop if the change is never taken; takenAt then stays -1 and the
    // final check fails.
    for (int start = n; start < 4096 && takenAt < 0; start += n)
    {
        engine.process (in, out, 700.0f, 0.0f, 0.0f, 0.0f, 0.0f);
        // The reported time is the target of the running fade, so it reads 600 from the fade's
        // first block until 700 is accepted.
        if (engine.getCurrentTimeMs() == 700.0f)
            takenAt = start;
        else
            ASSERT_EQ (engine.getCurrentTimeMs(), 600.0f);
    }
    EXPECT_EQ (takenAt, 1536);
}

//==============================================================================
TEST (EchoEngine, TimeIsClampedTo1To9000Ms)
{
    struct Case { float timeMs; size_t expectedSample; };
    // Expected positions are 48 samples per millisecond of the clamped time: 8999 ms gives 431952,
    // while 20000 ms is held at 9000 and gives 432000.
    const Case cases[] = { { 0.0f, 48 }, { -10.0f, 48 }, { 0.5f, 48 }, { 1.0f, 48 },
                           { 8999.0f, 431952 }, { 9000.0f, 432000 }, { 20000.0f, 432000 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.timeMs);
        EchoEngine engine;
        engine.prepare (fs);
        // At 1 ms the impulse returns at sample 48, well inside the opening fade, where it would
        // come back at reduced gain.
        settle (engine, { c.timeMs });
        const auto out = run (engine, impulse (c.expectedSample + 1000), { c.timeMs });
        EXPECT_EQ (peakIndex (out), c.expectedSample);
        EXPECT_FLOAT_EQ (out[c.expectedSample], 1.0f);
    }
}

//==============================================================================
TEST (EchoEngine, Feedback095OnFullScaleNoiseStaysWithinTheSoftClipBoundAndDecays)
{
    constexpr size_t delay = 4800; // 100 ms
    for (float tone : { -1.0f, 0.0f, 1.0f })
    {
        SCOPED_TRACE (tone);
        EchoEngine engine;
        engine.prepare (fs);
        // The fixed seed gives each tone setting the same noise.
        juce::Random random (7);
        std::vector<float> noise ((size_t) (10 * fs));
        for (auto& v : noise)
            v = random.nextFloat() * 2.0f - 1.0f;
        const EchoSettings settings { 100.0f, 0.95f, tone };
        const auto out = run (engine, noise, settings);

        // The ring holds input + loop; the loop's share of each output sample is bounded by 1/1.5.
        float loopPeak = 0.0f;
        // Subtracting the input from one delay earlier leaves only what the feedback loop added.
        // The first 4800 samples have no such input, and skipping them also skips the opening
        // fade.
        for (size_t i = delay; i < out.size(); ++i)
            loopPeak = std::max (loopPeak, std::abs (out[i] - noise[i - delay]));
        EXPECT_LE (loopPeak, 1.0f / 1.5f + 1.0e-6f);
        EXPECT_GT (loopPeak, 0.6f); // the loop does saturate at this feedback

        // At 10 passes a second, 20 s hold 200 passes; 0.95^200 is about 0.00004, which leaves
        // ample room below the final limit of 0.001.
        const auto tail = run (engine, std::vector<float> ((size_t) (20 * fs), 0.0f), settings);
        // Starts above the highest possible level, 1 + 1/1.5 or about 1.67, so the first second
        // passes whatever its peak is.
        float previousPeak = 2.0f;
        for (size_t second = 0; second < 20; ++second)
        {
            float peak = 0.0f;
            for (size_t i = second * (size_t) fs; i < (second + 1) * (size_t) fs; ++i)
                peak = std::max (peak, std::abs (tail[i]));
            EXPECT_LE (peak, previousPeak) << "second " << second;
            previousPeak = peak;
        }
        EXPECT_LT (previousPeak, 1.0e-3f);
    }
}

//==============================================================================
TEST (EchoEngine, PitchLatencyMovesTheOutputTapButNotTheFeedbackTap)
{
    struct Case { float latency; size_t first, second; };
    // Latency is taken off the first echo only: 24000 - 2048 = 21952. The second follows 24000
    // samples later in each case, because the loop keeps the full delay. A latency longer than the
    // delay stops the output tap 2 samples behind the input.
    const Case cases[] = { { 0.0f, 24000, 48000 }, { 2048.0f, 21952, 45952 }, { 30000.0f, 2, 24002 } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.latency);
        EchoEngine engine;
        engine.prepare (fs);
        const EchoSettings settings { 500.0f, 0.5f, 0.0f, 0.0f, c.latency };
        settle (engine, settings);
        const auto out = run (engine, impulse (c.second + 100), settings);
        EXPECT_EQ (peakIndex (out), c.first);
        EXPECT_EQ (out[c.first], 1.0f);
        EXPECT_NEAR (out[c.second], morvel::dsp::softClip (0.75f) / 1.5f, 1.0e-6f);
    }
}

TEST (EchoEngine, ALatencyChangeCrossfadesTheOutputTapOver30Ms)
{
    EchoEngine engine;
    engine.prepare (fs);
    // A full second of 1 fills the ring beyond both tap positions, so the latency change can alter
    // the level only through the fade.
    run (engine, std::vector<float> ((size_t) fs, 1.0f), { 500.0f, 0.0f, 0.0f, 0.0f, 2048.0f });
    const auto out = run (engine, std::vector<float> (4800, 1.0f), { 500.0f, 0.0f, 0.0f, 0.0f, 0.0f });
    const auto bump = measureBump (out);
    EXPECT_NEAR (bump.peak, std::sqrt (2.0f), 1.0e-3f);
    EXPECT_NEAR (bump.length, fadeSamples, 4);
    // The last sample lies well after the fade, where a single tap at full gain remains.
    EXPECT_NEAR (out.back(), 1.0f, 1.0e-5f);
}

//==============================================================================
struct ToneCase
{
    float tone;
    double frequency;
};

std::ostream& operator<< (std::ostream& os, const ToneCase& c)
{
    return os << "tone " << c.tone << " at " << c.frequency << " Hz";
}

class EchoTone : public testing::TestWithParam<ToneCase> {};

// Tone acts inside the loop, so the first repeat must match a run with tone 0, and the second
// shows one pass through the filter. Dividing by the plain run cancels the feedback gain and the
// burst's own level.
TEST_P (EchoTone, ShapesTheSecondRepeatButNotTheFirst)
{
    const auto c = GetParam();
    // A 100 ms sine burst; each echo is measured over its middle 50 ms.
    std::vector<float> burst (72000 + 4800, 0.0f);
    // The low amplitude keeps the loop in the linear part of the soft clip: 0.05 x 0.75 is only
    // 0.0375. Louder bursts would add clipping to the measured ratio.
    for (size_t i = 0; i < 4800; ++i)
        burst[i] = 0.05f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * c.frequency * (double) i / fs);

    auto echoes = [&] (float tone) {
        EchoEngine engine;
        engine.prepare (fs);
        const auto out = run (engine, burst, { 500.0f, 0.5f, tone });
        // Skipping 1200 samples (25 ms) at each end of an echo keeps the filter's start and stop
        // transients out of the measurement.
        return std::make_pair (rms (out, 24000 + 1200, 2400), rms (out, 48000 + 1200, 2400));
    };
    const auto plain = echoes (0.0f);
    const auto toned = echoes (c.tone);

    // Negative tone is a low-pass at 2000 Hz; positive tone is the signal minus a low-pass at 800
    // Hz, which is a high-pass. At 100 Hz the latter passes about 0.118, or -18.6 dB.
    const auto lowPass = onePoleLowPass (c.tone < 0.0f ? 2000.0 : 800.0, c.frequency);
    const double expected = c.tone < 0.0f ? std::abs (lowPass) : std::abs (1.0 - lowPass);
    EXPECT_NEAR (toned.first / plain.first, 1.0, 1.0e-5);
    EXPECT_NEAR (20.0 * std::log10 (toned.second / plain.second), 20.0 * std::log10 (expected), 0.3);
}

INSTANTIATE_TEST_SUITE_P (DarkAndThin, EchoTone,
                          testing::Values (ToneCase { -1.0f, 5000.0 }, ToneCase { -1.0f, 1000.0 },
                                           ToneCase { 1.0f, 100.0 }, ToneCase { 1.0f, 3000.0 }));

//==============================================================================
TEST (EchoEngine, MonoInputWritesOnlyChannelZero)
{
    EchoEngine engine;
    engine.prepare (fs);
    juce::AudioBuffer<float> in (1, blockSize), out (2, blockSize);
    in.clear();
    in.setSample (0, 0, 1.0f);
    out.clear();
    // A marker value shows both kinds of damage: it would vanish if channel 1 were cleared, and
    // other samples would change if the echo were written there. The 1 ms delay makes the echo
    // fall inside this block.
    out.setSample (1, 10, 0.25f);
    engine.process (in, out, 1.0f, 0.0f, 0.0f, 0.0f, 0.0f);
    for (int i = 0; i < blockSize; ++i)
        ASSERT_EQ (out.getSample (1, i), i == 10 ? 0.25f : 0.0f);
}

TEST (EchoEngine, ANonPositiveRateFallsBackTo44100)
{
    for (double rate : { 0.0, -48000.0 })
    {
        SCOPED_TRACE (rate);
        EchoEngine engine;
        engine.prepare (rate);
        EXPECT_EQ (engine.getRingSize(), 397434); // ceil(44100 x 9.012) + 4
        // An echo at 22050 shows that the fallback rate sets the delay as well as the ring size.
        const auto out = run (engine, impulse (22100), { 500.0f });
        EXPECT_EQ (peakIndex (out), 22050u);
    }
}

//==============================================================================
class EchoHarness : public morvel::test::EngineHarness
{
public:
    explicit EchoHarness (EchoSettings s) : settings (s) {}

    // The block size is dropped because this engine sizes its memory from the sample rate alone.
    void prepare (double sampleRate, int) override { engine.prepare (sampleRate); }
    void reset() override { engine.reset(); }
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) override
    {
        engine.process (input, output, settings.timeMs, settings.feedback, settings.tone, settings.flutter, settings.latency);
    }

private:
    EchoEngine engine;
    EchoSettings settings;
};

// The lambda holds its own copy of the settings, because it is called long after this function
// returns, once for each test. Cases that pass false for decays skip the check for silence after a
// minute.
morvel::test::EngineCase echoCase (std::string name, EchoSettings s, bool decays = true)
{
    return { std::move (name), [s] { return std::make_unique<EchoHarness> (s); }, decays };
}

// Defaults: a quarter note at 120 BPM with the parameters' defaults. The long extreme
// repeats every 9 s at feedback 0.95, so it is still audible after a minute by design.
const bool registered = morvel::test::registerEngineCase (echoCase ("echo_default", { 500.0f, 0.4275f, 0.0f, 0.15f, 0.0f }))
                        && morvel::test::registerEngineCase (echoCase ("echo_extreme_short", { 0.0f, 0.95f, -1.0f, 1.0f, 2048.0f }))
                        && morvel::test::registerEngineCase (echoCase ("echo_extreme_long", { 20000.0f, 0.95f, 1.0f, 1.0f, 2048.0f }, false));
} // namespace
