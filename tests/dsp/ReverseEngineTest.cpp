#include "dsp/ReverseEngine.h"
#include "tests/dsp/EngineContract.h"
#include "tests/dsp/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>


namespace
{
using morvel::test::fillNoise;

struct ReverseSettings
{
    float windowBeats = 1.0f, smooth = 0.9f, filter = 0.7f, feedback = 0.3f, shimmer = 0.35f;
    float intervalRatio = 2.0f;
    int mode = 0;
    double bpm = 120.0;
};

void run (ReverseEngine& engine, const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out, const ReverseSettings& s)
{
    engine.process (in, out, s.windowBeats, s.smooth, s.filter, s.feedback, s.shimmer, s.intervalRatio, s.mode, s.bpm);
}

class ReverseHarness : public morvel::test::EngineHarness
{
public:
    explicit ReverseHarness (ReverseSettings s) : settings (s) {}
    void prepare (double sampleRate, int) override { engine.prepare (sampleRate); }
    void reset() override { engine.reset(); }
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output) override
    {
        run (engine, input, output, settings);
    }

private:
    ReverseEngine engine;
    ReverseSettings settings;
};

morvel::test::EngineCase reverseCase (std::string name, ReverseSettings s)
{
    return { std::move (name), [s] { return std::make_unique<ReverseHarness> (s); }, true };
}

// The contract expects ordinary output within about 2 s of hostile input, but at ratio 4 the engine
// replays up to five windows back: the registered case uses the shortest window. Long windows at full
// feedback are covered by the tests below.
ReverseSettings extremeSettings()
{
    ReverseSettings s;
    s.windowBeats = 0.25f;
    s.smooth = 0.0f;
    s.filter = 1.0f;
    s.feedback = 1.0f;
    s.shimmer = 1.0f;
    s.intervalRatio = 4.0f;
    s.mode = 1;
    return s;
}

const bool registered = morvel::test::registerEngineCase (reverseCase ("reverse_default", ReverseSettings {}))
                        && morvel::test::registerEngineCase (reverseCase ("reverse_extreme", extremeSettings()));

// A plain reading: FEEL 1 (weights add to 1), TONE fully open, no feedback, DEFAULT mode.
ReverseSettings plainReading (float windowBeats)
{
    ReverseSettings s;
    s.windowBeats = windowBeats;
    s.smooth = 1.0f;
    s.filter = 1.0f;
    s.feedback = 0.0f;
    s.shimmer = 0.0f;
    return s;
}

// Renders a mono input (the same on both channels) through the engine in 512-sample blocks.
struct Rendered
{
    std::vector<float> input, left, right;
};

// White noise, or noise through two one-poles at 4 kHz: smooth enough that a reading a fraction of a
// sample off still matches it.
std::vector<float> noise (int total, bool smooth)
{
    std::vector<float> x ((size_t) total);
    juce::Random random (31);
    const float c = morvel::dsp::OnePole::coefficientForFrequency (4000.0, 48000.0);
    morvel::dsp::OnePole a, b;
    for (auto& v : x)
    {
        v = random.nextFloat() * 2.0f - 1.0f;
        if (smooth)
            v = b.process (a.process (v, c), c);
    }
    return x;
}

Rendered render (ReverseEngine& engine, const ReverseSettings& s, std::vector<float> input, double sampleRate)
{
    engine.prepare (sampleRate);
    Rendered r;
    r.input = std::move (input);
    const int total = (int) r.input.size();
    r.left.resize ((size_t) total);
    r.right.resize ((size_t) total);
    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    for (int start = 0; start < total; start += 512)
    {
        const int n = std::min (512, total - start);
        in.setSize (2, n, false, false, true);
        out.setSize (2, n, false, false, true);
        for (int ch = 0; ch < 2; ++ch)
            in.copyFrom (ch, 0, r.input.data() + start, n);
        run (engine, in, out, s);
        for (int i = 0; i < n; ++i)
        {
            r.left[(size_t) (start + i)] = out.getSample (0, i);
            r.right[(size_t) (start + i)] = out.getSample (1, i);
        }
    }
    return r;
}

// Normalised correlation of out[t] with in[mirror - t] for t in [from, from + w): how well the output
// is the input played backwards about the instant mirror / 2.
double reversedCorrelation (const std::vector<float>& out, const std::vector<float>& in, int from, int w, int mirror)
{
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (int t = from; t < from + w; ++t)
    {
        const double y = out[(size_t) t];
        const double x = in[(size_t) (mirror - t)];
        sxy += x * y;
        sxx += x * x;
        syy += y * y;
    }
    return sxx > 0.0 && syy > 0.0 ? sxy / std::sqrt (sxx * syy) : 0.0;
}

double forwardCorrelation (const std::vector<float>& out, const std::vector<float>& in, int from, int w)
{
    double sxy = 0.0, sxx = 0.0, syy = 0.0;
    for (int t = from; t < from + w; ++t)
    {
        sxy += (double) in[(size_t) t] * out[(size_t) t];
        sxx += (double) in[(size_t) t] * in[(size_t) t];
        syy += (double) out[(size_t) t] * out[(size_t) t];
    }
    return sxy / std::sqrt (sxx * syy);
}

// The mirror point in [low, high] that fits best.
int bestMirror (const std::vector<float>& out, const std::vector<float>& in, int from, int w, int low, int high)
{
    int best = low;
    double bestRho = -2.0;
    for (int mirror = low; mirror <= high; ++mirror)
    {
        const double rho = reversedCorrelation (out, in, from, w, mirror);
        if (rho > bestRho)
        {
            bestRho = rho;
            best = mirror;
        }
    }
    return best;
}
} // namespace

struct WindowCase
{
    float beats;
    double bpm;
    int expected; // samples at 48 kHz
};

TEST (ReverseEngine, WindowLengthFollowsTempoAndIsClamped)
{
    const WindowCase cases[] = {
        { 0.25f, 120.0, 6000 }, { 0.5f, 120.0, 12000 }, { 1.0f, 120.0, 24000 }, { 2.0f, 120.0, 48000 },
        { 4.0f, 120.0, 96000 },
        { 4.0f, 40.0, 120001 },   // 6 s, limited to the longest window of 1 + 2.5 s
        { 0.25f, 20.0, 18000 },   // 20 BPM counts as 40
        { 4.0f, 20.0, 120001 },
        { 0.25f, 1000.0, 2400 },  // above 300 BPM counts as 300
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (testing::Message() << c.beats << " beats at " << c.bpm << " BPM");
        ReverseEngine engine;
        engine.prepare (48000.0);
        ASSERT_EQ (engine.longestWindow(), 120001);
        auto s = plainReading (c.beats);
        s.bpm = c.bpm;
        juce::AudioBuffer<float> in (2, 100), out (2, 100);
        in.clear();
        // The window after reset is 0.4 s; a new one takes effect when voice A ends its window.
        for (int b = 0; b < 191; ++b)
            run (engine, in, out, s);
        EXPECT_EQ (engine.currentWindowLength(), 19200);
        for (int b = 0; b < 2; ++b)
            run (engine, in, out, s);
        EXPECT_EQ (engine.currentWindowLength(), c.expected);
    }
}

class ReverseWindows : public testing::TestWithParam<float>
{
};

TEST_P (ReverseWindows, EachWindowCorrelatesWithTheReversedInput)
{
    // Voice A mirrors the input about the instant its window starts: out[a + m] holds in[a - m] under a
    // Hann weight; voice B adds an uncorrelated reading of the same power. With FEEL at 1 the weights
    // add to 1, so the expected correlation with the plain reversed input is
    // sum(h) / sqrt(w * sum(hA^2 + hB^2)) = 0.5 / sqrt(0.75) = 0.577, and about 0 going forwards.
    const float beats = GetParam();
    const int w = (int) (beats * 24000.0f);
    const int firstAnchor = 19200; // the 0.4 s window after reset
    ReverseEngine engine;
    const auto r = render (engine, plainReading (beats), noise (firstAnchor + 7 * w + 10, true), 48000.0);

    double sum = 0.0;
    for (int k = 1; k <= 6; ++k)
    {
        SCOPED_TRACE (k);
        const int a = firstAnchor + k * w;
        // The start can sit a few samples off a whole number of windows: the phase keeps the
        // overshoot of the window before, scaled to the new length.
        const int mirror = bestMirror (r.left, r.input, a, w, 2 * a - 8, 2 * a + 8);
        const double rho = reversedCorrelation (r.left, r.input, a, w, mirror);
        EXPECT_GT (rho, 0.45);
        EXPECT_LT (std::abs (forwardCorrelation (r.left, r.input, a, w)), 0.1);
        sum += rho;
    }
    EXPECT_NEAR (sum / 6.0, 0.577, 0.04);
}

INSTANTIATE_TEST_SUITE_P (Beats, ReverseWindows, testing::Values (0.25f, 0.5f, 1.0f, 2.0f));

TEST (ReverseEngine, RightChannelReadsEightMillisecondsFurtherBack)
{
    for (double rate : { 44100.0, 48000.0, 96000.0 })
    {
        SCOPED_TRACE (rate);
        const int w = (int) (0.5 * 60.0 / 120.0 * rate); // 1/8 at 120 BPM
        const int firstAnchor = (int) (0.4f * (float) rate);
        const int a = firstAnchor + 2 * w;
        ReverseEngine engine;
        const auto r = render (engine, plainReading (0.5f), noise (firstAnchor + 3 * w + 10, false), rate);
        const int left = bestMirror (r.left, r.input, a, w, 2 * a - 8, 2 * a + 8);
        const int right = bestMirror (r.right, r.input, a, w, left - (int) (0.012 * rate), left);
        EXPECT_NEAR (left - right, 0.008 * rate, 1.0);
    }
}

TEST (ReverseEngine, ReadTapsStayInsideTheBufferAtRatioFour)
{
    // The deepest reading is the transposed one at ratio 4 near the end of the longest window, while
    // the window before it is still being recorded: five windows back plus the right offset and the
    // point the four-point read reaches behind it. The buffer must hold all of it.
    for (double rate : { 48000.0, 192000.0 })
    {
        SCOPED_TRACE (rate);
        ReverseEngine engine;
        engine.prepare (rate);
        auto s = plainReading (4.0f);
        s.mode = 1;
        s.shimmer = 1.0f;
        s.intervalRatio = 4.0f;
        s.feedback = 1.0f;
        s.bpm = 40.0;
        const int block = rate > 100000.0 ? 4 : 1;
        juce::AudioBuffer<float> in (2, block), out (2, block);
        juce::Random random (8);
        double deepest = 0.0;
        const int blocks = (int) (16.0 * rate) / block;
        for (int b = 0; b < blocks; ++b)
        {
            // Switch between the longest and the shortest window, so windows change mid-reading.
            s.windowBeats = (b / (int) (3.1 * rate / block)) % 2 == 0 ? 4.0f : 0.25f;
            fillNoise (in, random, 0.5f);
            run (engine, in, out, s);
            for (int v = 0; v < 2; ++v)
            {
                const auto& voice = engine.voiceState (v);
                const float ratio = std::max (voice.ratio, voice.fade < 1.0f ? voice.prevRatio : 0.0f);
                for (int ch = 0; ch < 2; ++ch)
                    deepest = std::max (deepest, engine.readDepth (v, ch, ratio));
            }
        }
        EXPECT_LT (deepest + 2.0, (double) engine.recordingLength());
        EXPECT_GT (deepest, 4.5 * engine.longestWindow()) << "the test reached the deep readings";
    }
}

TEST (ReverseEngine, ReadingsStepByWholeSamplesInLongWindowsAt192k)
{
    // In a one-bar window at 192 kHz (384000 samples) a float phase would move the reading by a
    // rounded fraction of its window each sample. Each sample the writer moves on by one and the
    // plain reading one sample further back, so its depth behind the writer grows by exactly 2;
    // the reading at ratio 4 grows by 1 + 4.
    ReverseEngine engine;
    engine.prepare (192000.0);
    auto s = plainReading (4.0f);
    s.mode = 1;
    s.shimmer = 1.0f;
    s.intervalRatio = 4.0f;
    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    juce::Random random (6);
    for (int b = 0; b < 76800 / 512 + 2; ++b) // past the 0.4 s window after reset
    {
        fillNoise (in, random, 0.5f);
        run (engine, in, out, s);
    }
    ASSERT_EQ (engine.currentWindowLength(), 384000);

    juce::AudioBuffer<float> one (2, 1), oneOut (2, 1);
    int steps = 0;
    for (int i = 0; i < 40000; ++i)
    {
        const int anchor = engine.voiceState (0).anchor;
        const double plain = engine.readDepth (0, 0, 1.0f);
        const double pitched = engine.readDepth (0, 1, 4.0f);
        fillNoise (one, random, 0.5f);
        run (engine, one, oneOut, s);
        if (engine.voiceState (0).anchor != anchor)
            continue; // a new window began
        ASSERT_NEAR (engine.readDepth (0, 0, 1.0f) - plain, 2.0, 1.0e-6) << "sample " << i;
        ASSERT_NEAR (engine.readDepth (0, 1, 4.0f) - pitched, 5.0, 1.0e-6) << "sample " << i;
        ++steps;
    }
    EXPECT_GT (steps, 39000);
}

struct FeedbackCase
{
    int mode;
    float intervalRatio, smooth;
};

class ReverseFeedback : public testing::TestWithParam<FeedbackCase>
{
};

TEST_P (ReverseFeedback, BoundedAtFullFeedback)
{
    // The recording is the input plus 0.62 times a soft clip: at most 1.62 for full-scale input. A
    // four-point read overshoots by at most 1.25 times, each voice weight is at most 1, TONE is a
    // one-pole and the DC blocker's impulse response sums to 2: |out| <= 2 * 2 * 1.25 * 1.62 = 8.1.
    const auto c = GetParam();
    ReverseEngine engine;
    engine.prepare (48000.0);
    auto s = plainReading (4.0f);
    s.feedback = 1.0f;
    s.shimmer = 1.0f;
    s.smooth = c.smooth;
    s.mode = c.mode;
    s.intervalRatio = c.intervalRatio;
    juce::AudioBuffer<float> in (2, 512), out (2, 512);
    juce::Random random (12);
    constexpr int blocksPerSecond = 48000 / 512;
    std::vector<double> energyPerFiveSeconds (6, 0.0);
    float peak = 0.0f;
    for (int b = 0; b < 30 * blocksPerSecond; ++b)
    {
        fillNoise (in, random, 1.0f);
        run (engine, in, out, s);
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < 512; ++i)
            {
                const float y = out.getSample (ch, i);
                ASSERT_TRUE (std::isfinite (y));
                peak = std::max (peak, std::abs (y));
                energyPerFiveSeconds[(size_t) (b / (5 * blocksPerSecond))] += (double) y * y;
            }
    }
    EXPECT_LE (peak, 8.1f);
    EXPECT_GT (energyPerFiveSeconds[1], 0.0);
    EXPECT_LE (energyPerFiveSeconds[5], 1.25 * energyPerFiveSeconds[1]) << "the level does not grow";
}

INSTANTIATE_TEST_SUITE_P (Cases, ReverseFeedback,
                          testing::Values (FeedbackCase { 0, 1.0f, 0.0f }, FeedbackCase { 0, 1.0f, 1.0f },
                                           FeedbackCase { 1, 4.0f, 0.0f }, FeedbackCase { 1, 0.5f, 1.0f }));

TEST (ReverseEngine, NonPositiveSampleRateNeverSizesTheBuffers)
{
    for (double rate : { 0.0, -44100.0 })
    {
        SCOPED_TRACE (rate);
        ReverseEngine engine;
        engine.prepare (rate);
        EXPECT_GT (engine.recordingLength(), 0);
        EXPECT_GE (engine.currentWindowLength(), 64);
        juce::AudioBuffer<float> in (2, 512), out (2, 512);
        juce::Random random (4);
        for (int b = 0; b < 50; ++b)
        {
            fillNoise (in, random, 0.5f);
            run (engine, in, out, extremeSettings());
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 512; ++i)
                    ASSERT_TRUE (std::isfinite (out.getSample (ch, i)));
        }
    }
}
