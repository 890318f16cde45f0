/*
 * Feeds the half-speed stage a ramp whose values encode their own sample index, so an output value
 * reveals which input sample was read. runOnRamp plays a host transport block by block,
 * readDistance turns an output value into a delay, and restartTimes turns those delays into the
 * places where half-speed segments began; the bar-line, clamp and host-jump tests compare these
 * with worked-out positions. Block splitting, mono input, an unprepared stage and ring wrapping
 * are checked directly on the engine. The harness enters the stage in the shared engine contract,
 * once with the host playing and once stopped.
 */
#include "dsp/HalftimeEngine.h"
#include "tests/dsp/EngineContract.h"
#include "tests/dsp/Measure.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <vector>

namespace
{
constexpr double sampleRate = 48000.0;
constexpr int blockSize = 512;
// The longest run, 3.5 segments of 384,000 samples, ends near 1.35, where neighbouring floats lie
// about 0.12 of a step apart, so a read position can still be recovered to well under a sample.
constexpr double rampStep = 1.0e-6; // input sample k carries the value k * rampStep
constexpr int fadeLength = 211;     // 4.4 ms at 48 kHz

class HalftimeHarness : public morvel::test::EngineHarness
{
public:
    explicit HalftimeHarness (bool playing) : hostPlaying (playing) {}
    void prepare (double sr, int maxBlock) override
    {
        engine.prepare (sr, maxBlock);
        rate = sr;
    }
    void reset() override { engine.reset(); }
    void process (const juce::AudioBuffer<float>& in, juce::AudioBuffer<float>& out) override
    {
        out.makeCopyOf (in, true);
        engine.process (out, true, 120.0, ppq, hostPlaying, 4.0);
        // 120 BPM is two quarter notes per second, so 512 samples at 48 kHz advance ppq by 0.0213.
        // It advances for a stopped host too, and reset() does not rewind it.
        ppq += in.getNumSamples() * 2.0 / rate;
    }

private:
    HalftimeEngine engine;
    bool hostPlaying;
    double rate = 48000.0, ppq = 0.0;
};

// The value itself is unimportant: the initialiser runs during static initialisation, which puts
// both cases on the list before the tests start.
const bool registered = [] {
    morvel::test::registerEngineCase ({ "halftime_synced", [] { return std::make_unique<HalftimeHarness> (true); } });
    morvel::test::registerEngineCase ({ "halftime_free", [] { return std::make_unique<HalftimeHarness> (false); } });
    return true;
}();

struct Host
{
    double bpm = 120.0;
    double beatsPerBar = 4.0;
    bool playing = true;
    // Position in quarter notes reported for a block starting at this sample.
    std::function<double (int64_t)> ppqAt = [] (int64_t sample) { return (double) sample / 24000.0; };
};

// Runs the stage over a ramp (sample k = k * rampStep) and returns the output.
std::vector<float> runOnRamp (const Host& host, int64_t length, int block = blockSize)
{
    HalftimeEngine engine;
    engine.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, block);
    std::vector<float> output;
    output.reserve ((size_t) length);
    // Only whole blocks are rendered, so the output can be up to block - 1 samples shorter than
    // length.
    for (int64_t start = 0; start + block <= length; start += block)
    {
        for (int i = 0; i < block; ++i)
            for (int ch = 0; ch < 2; ++ch)
                buffer.setSample (ch, i, (float) ((double) (start + i) * rampStep));
        engine.process (buffer, true, host.bpm, host.ppqAt (start), host.playing, host.beatsPerBar);
        output.insert (output.end(), buffer.getReadPointer (0), buffer.getReadPointer (0) + block);
    }
    return output;
}

// How far behind the write head the output sample w was read, in samples.
double readDistance (const std::vector<float>& output, int64_t w)
{
    // Dividing by rampStep gives the input index that was read: an output of 0.0965 at w = 97000
    // is index 96500, a distance of 500.
    return (double) w - (double) output[(size_t) w] / rampStep;
}

// The start of the half-speed segment each output sample belongs to, for the runs in which
// it stays put (outside crossfades and the initial blend).
std::vector<int64_t> restartTimes (const std::vector<float>& output)
{
    std::vector<int64_t> times;
    double runValue = -1.0e9;
    int runLength = 0;
    for (int64_t w = 0; w < (int64_t) output.size(); ++w)
    {
        // Inverts distance = 4 + (w - start) / 2. At w = 97000 a distance of 504 gives 97000 - 2 *
        // 500 = 96000. Undelayed input has distance 0 and gives w + 8, which moves by one per
        // sample and so never forms a run.
        const double start = (double) w - 2.0 * (readDistance (output, w) - 4.0);
        // The comparison is with the first value of the run, not the previous one, so a slow drift
        // ends the run instead of being followed.
        if (std::abs (start - runValue) < 0.75)
        {
            // 300 matches are more than a crossfade lasts. Testing for equality reports a run
            // once, and the check against times.back() keeps a segment that was briefly disturbed
            // from being listed twice.
            if (++runLength == 300 && (times.empty() || std::llround (runValue) != times.back()))
                times.push_back (std::llround (runValue));
        }
        else
        {
            runValue = start;
            runLength = 0;
        }
    }
    return times;
}

TEST (HalftimeEngine, PlaysEachBarsFirstHalfAtHalfSpeedFromItsBarLine)
{
    const int64_t bar = 96000; // 4 beats at 120 BPM, 48 kHz
    const auto output = runOnRamp ({}, 4 * bar + blockSize);
    for (int64_t barStart = bar; barStart <= 3 * bar; barStart += bar)
    {
        SCOPED_TRACE (barStart);
        // The first fadeLength + 2 samples still contain the previous segment fading out. After
        // them the distance grows by half a sample per sample: 504 at j = 1000.
        for (int64_t j = fadeLength + 2; j < bar; j += 7)
            ASSERT_NEAR (readDistance (output, barStart + j), 4.0 + 0.5 * (double) j, 0.15) << "j " << j;
    }
}

struct ClampCase
{
    const char* name;
    double bpm, beatsPerBar, expectedSegment;
};

class HalftimeClamps : public testing::TestWithParam<ClampCase>
{
};

TEST_P (HalftimeClamps, FreeRunningSegmentsUseTheClampedBarLength)
{
    const auto param = GetParam();
    Host host;
    host.bpm = param.bpm;
    host.beatsPerBar = param.beatsPerBar;
    host.playing = false;
    // Three and a half segments leave room for at least three detectable starts, and the extra
    // blocks make up for the partial block runOnRamp drops.
    const auto length = (int64_t) (3.5 * param.expectedSegment) + 4 * blockSize;
    const auto times = restartTimes (runOnRamp (host, length));
    ASSERT_GE (times.size(), 3u);
    // Spacings are compared rather than absolute starts, because a stopped host gives no bar line
    // to measure from. The tolerance covers fractional lengths such as 11531.5 samples at 999 BPM.
    for (size_t k = 1; k < times.size(); ++k)
        EXPECT_NEAR ((double) (times[k] - times[k - 1]), param.expectedSegment, 1.5) << "segment " << k;
}

// Limits can act one after another: 10 BPM is raised to 20, where four beats last 12 s, and that
// is cut to 8 s. At 999 BPM a quarter of a beat lasts 15 ms and is stretched to 50 ms, or 2400
// samples.
INSTANTIATE_TEST_SUITE_P (
    Transport, HalftimeClamps,
    testing::Values (ClampCase { "bpm_0_is_120", 0.0, 4.0, 96000.0 },
                     ClampCase { "bpm_1_is_120", 1.0, 4.0, 96000.0 },
                     ClampCase { "bpm_10_is_20_and_limited_to_8_s", 10.0, 4.0, 8.0 * 48000.0 },
                     ClampCase { "bpm_2000_is_999", 2000.0, 4.0, 4.0 * 60.0 / 999.0 * 48000.0 },
                     ClampCase { "bar_0_1_is_0_25_beats", 120.0, 0.1, 6000.0 },
                     ClampCase { "bar_100_is_64_beats", 999.0, 100.0, 64.0 * 60.0 / 999.0 * 48000.0 },
                     ClampCase { "short_bar_lengthened_to_50_ms", 999.0, 0.25, 2400.0 }),
    [] (const auto& info) { return std::string (info.param.name); });

struct WrapCase
{
    const char* name;
    int block;
    std::function<double (int64_t)> ppqAt;
    std::vector<int64_t> expectedRestarts; // within the checked window
};

class HalftimeHostJumps : public testing::TestWithParam<WrapCase>
{
};

TEST_P (HalftimeHostJumps, RestartOnlyWhereTheReadingIsNotAlreadyInPlace)
{
    const auto& param = GetParam();
    Host host;
    host.ppqAt = param.ppqAt;
    const auto output = runOnRamp (host, 300000, param.block);
    std::vector<int64_t> window;
    // The window leaves out the ordinary bar lines at 96,000 and 288,000, so what remains is the
    // effect of the jump.
    for (auto t : restartTimes (output))
        if (t > 100000 && t < 280000)
            window.push_back (t);
    EXPECT_EQ (window, param.expectedRestarts);
}

// A two-bar host loop (8 beats, 192,000 samples).
double loopedPpq (int64_t sample)
{
    return (double) (sample % 192000) / 24000.0;
}

// With 448-sample blocks the wrap comes 256 samples into the block at 191,744, and the block at
// 192,192 is the first to report the new position. The mid-bar jump goes from beat 6.25 to beat 2,
// two beats or 48,000 samples before the next bar line.
INSTANTIATE_TEST_SUITE_P (
    Transport, HalftimeHostJumps,
    testing::Values (
        // The loop end falls on a block start: the wrap block starts on the bar line.
        WrapCase { "loop_wrap_on_a_block_start", 500, loopedPpq, { 192000 } },
        // The loop end falls inside a block: the bar line restarts there, and the next block's
        // jump finds the reading already in place.
        WrapCase { "loop_wrap_inside_a_block", 448, loopedPpq, { 192000 } },
        // A jump to the middle of a bar restarts at once, then the bar lines follow the new position.
        WrapCase { "jump_to_mid_bar", 512,
                   [] (int64_t s) { return s < 150016 ? (double) s / 24000.0 : 2.0 + (double) (s - 150016) / 24000.0; },
                   { 150016, 150016 + 48000 } }),
    [] (const auto& info) { return std::string (info.param.name); });

TEST (HalftimeEngine, OneLongBlockEqualsSixteenShortOnes)
{
    HalftimeEngine whole, split;
    whole.prepare (sampleRate, blockSize);
    split.prepare (sampleRate, blockSize);
    juce::AudioBuffer<float> a (2, blockSize), b (2, 32);
    juce::Random random (9);

    // The jump at 200,000 lies inside a block, so the engines first see it at the next block
    // start, 200,192.
    const auto ppqAt = [] (int64_t s) { return s < 200000 ? (double) s / 24000.0 : 1.5 + (double) (s - 200000) / 24000.0; };
    for (int64_t start = 0; start < 400000; start += blockSize)
    {
        morvel::test::fillNoise (a, random, 0.5f);
        juce::AudioBuffer<float> expected (a);
        const bool enabled = start < 300000 || start > 340000;
        whole.process (expected, enabled, 120.0, ppqAt (start), true, 4.0);
        for (int sub = 0; sub < blockSize; sub += 32)
        {
            for (int ch = 0; ch < 2; ++ch)
                b.copyFrom (ch, 0, a, ch, sub, 32);
            // Inside the block the host position advances with the samples.
            const double ppq = ppqAt (start) + sub / 24000.0;
            // ppq is extrapolated from the long block's start instead of calling ppqAt (start +
            // sub), which would show the split engine the jump earlier than the whole one. The
            // results must then match bit for bit, also across the disabled stretch.
            split.process (b, enabled, 120.0, ppq, true, 4.0);
            for (int ch = 0; ch < 2; ++ch)
                for (int i = 0; i < 32; ++i)
                    ASSERT_EQ (b.getSample (ch, i), expected.getSample (ch, sub + i)) << "sample " << start + sub + i;
        }
    }
}

TEST (HalftimeEngine, MonoBuffersAndUnpreparedStagesAreSafe)
{
    HalftimeEngine unprepared;
    juce::AudioBuffer<float> buffer (1, blockSize);
    buffer.clear();
    buffer.setSample (0, 3, 0.5f);
    // Without prepare() the stage must pass the buffer through unchanged.
    unprepared.process (buffer, true, 120.0, 0.0, true, 4.0);
    EXPECT_EQ (buffer.getSample (0, 3), 0.5f);

    HalftimeEngine engine;
    engine.prepare (sampleRate, blockSize);
    // 400 blocks cover about 8.5 beats, so the mono signal crosses the bar lines at beats 4 and 8.
    for (int b = 0; b < 400; ++b)
    {
        for (int i = 0; i < blockSize; ++i)
            buffer.setSample (0, i, (float) std::sin (0.01 * (b * blockSize + i)));
        engine.process (buffer, true, 120.0, b * blockSize / 24000.0, true, 4.0);
        for (int i = 0; i < blockSize; ++i)
            ASSERT_LE (std::abs (buffer.getSample (0, i)), 1.01f);
    }
}

TEST (HalftimeEngine, WrapKeepsPositionsInsideTheRing)
{
    HalftimeEngine engine;
    engine.prepare (44100.0, blockSize);
    // This repeats the ring length the engine is expected to choose at 44.1 kHz and has to change
    // along with it.
    const double length = 64 + (int) (4.6 * 44100.0); // 202,924
    // -1.0e-17 is the delicate value: adding length to it rounds to length itself, which is
    // already one past the last valid position.
    for (double p : { -1.0e-17, -1.0, 0.0, length, length + 3.5, -2.5 * length, 7.25 * length })
    {
        const double w = engine.wrap (p);
        EXPECT_GE (w, 0.0) << p;
        EXPECT_LT (w, length) << p;
    }
    EXPECT_EQ (engine.wrap (length + 3.5), 3.5);
    EXPECT_EQ (engine.wrap (-1.0), length - 1.0);
}
} // namespace
