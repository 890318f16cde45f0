#include "tests/processor/CoreTestRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <thread>

namespace
{
using morvel::test::CoreRig;
using morvel::test::setPlain;
namespace ids = morvel::ids;

constexpr double rate = 48000.0;

// A bank on its own parameters, prepared at 48 kHz, with LFO 1 at depth 1.
class LfoBankFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        bank.prepare (rate);
        setPlain (p, ids::lfo1Depth, 1.0f);
    }

    // Runs the bank stopped in 32-sample pieces until the rate glide has ended.
    void settle (double bpm = 120.0)
    {
        for (int i = 0; i < 200; ++i)
            bank.update (32, bpm, 0.0, false, false);
    }

    MorvelAudioProcessor p;
    LfoBank bank { p.parameters };
};

TEST_F (LfoBankFixture, RatesAt120BpmFollowTheSync)
{
    struct Case { int sync; float hz; };
    for (const Case c : { Case { 0, 16.0f }, { 1, 8.0f }, { 2, 4.0f }, { 3, 2.0f }, { 4, 1.0f }, { 5, 0.5f }, { 6, 0.25f } })
    {
        SCOPED_TRACE (c.sync);
        setPlain (p, ids::lfo1Sync, (float) c.sync);
        settle();
        EXPECT_FLOAT_EQ (bank.lfos[0].rate.getCurrentValue(), c.hz);

        // A quarter second advances the phase by a quarter of the rate in cycles.
        const double before = bank.lfos[0].phase;
        bank.update (12000, 120.0, 0.0, false, false);
        double advanced = bank.lfos[0].phase - before;
        advanced -= std::floor (advanced);
        const double expected = std::fmod (c.hz * 0.25, 1.0);
        EXPECT_NEAR (std::min (std::abs (advanced - expected), 1.0 - std::abs (advanced - expected)), 0.0, 1.0e-6);
    }
}

TEST_F (LfoBankFixture, ARateChangeGlidesExponentiallyOver80ms)
{
    setPlain (p, ids::lfo1Sync, 6.0f); // 0.25 Hz at 120 BPM
    settle();
    setPlain (p, ids::lfo1Sync, 0.0f); // 16 Hz: six octaves up

    bank.update (1920, 120.0, 0.0, false, false); // 40 ms, half the glide
    EXPECT_NEAR (bank.lfos[0].rate.getCurrentValue(), 2.0f, 2.0f * 0.001f); // the geometric middle
    bank.update (1920, 120.0, 0.0, false, false);
    EXPECT_FLOAT_EQ (bank.lfos[0].rate.getCurrentValue(), 16.0f);

    // A new tempo glides as well.
    bank.update (32, 240.0, 0.0, false, false);
    EXPECT_GT (bank.lfos[0].rate.getCurrentValue(), 16.0f);
    EXPECT_LT (bank.lfos[0].rate.getCurrentValue(), 16.5f);
}

TEST_F (LfoBankFixture, ANearlyEqualRateLeavesTheGlideRunning)
{
    setPlain (p, ids::lfo1Sync, 0.0f);
    bank.update (480, 120.0, 0.0, false, false);
    ASSERT_LT (bank.lfos[0].rate.getCurrentValue(), 16.0f);

    // A tempo a hair above 120 gives a rate one float step above 16 Hz; taking it as a new
    // target would restart the 80 ms glide from where it stands.
    const double bpm = 120.0 * (1.0 + 1.5e-7);
    ASSERT_NE ((float) (bpm / 60.0 / 0.125), 16.0f);
    bank.update (3360, bpm, 0.0, false, false);
    EXPECT_FLOAT_EQ (bank.lfos[0].rate.getCurrentValue(), 16.0f);
}

TEST_F (LfoBankFixture, ThePhaseLocksToAValidHostPosition)
{
    setPlain (p, ids::lfo1Sync, 5.0f); // 1/1: four beats, 0.5 Hz at 120 BPM
    settle();

    // ppq 9.5 over four beats is 0.375 of a cycle at the block start, plus the block's advance.
    bank.update (32, 120.0, 9.5, true, true);
    EXPECT_NEAR (bank.lfos[0].phase, 0.375 + 32.0 * 0.5 / rate, 1.0e-9);
}

TEST_F (LfoBankFixture, EveryBlockPublishesThePhasesItReached)
{
    setPlain (p, ids::lfo2Sync, 3.0f);
    bank.update (480, 120.0, 0.0, false, false);
    for (int lfo = 0; lfo < 3; ++lfo)
    {
        SCOPED_TRACE (lfo);
        EXPECT_GT (bank.lfos[(size_t) lfo].phase, 0.0);
        EXPECT_EQ (bank.currentPhase (lfo), bank.lfos[(size_t) lfo].phase);
    }
    bank.reset();
    EXPECT_EQ (bank.currentPhase (1), 0.0);
    EXPECT_EQ (bank.currentPhase (-1), 0.0);
    EXPECT_EQ (bank.currentPhase (3), 0.0);
}

TEST_F (LfoBankFixture, WithoutAValidPositionThePhaseRunsOn)
{
    setPlain (p, ids::lfo1Sync, 5.0f);
    settle();
    const double start = bank.lfos[0].phase;

    // A playing host without a position must not pull the phase back to 0 every block.
    for (int block = 0; block < 10; ++block)
        bank.update (480, 120.0, 0.0, true, false);
    EXPECT_NEAR (bank.lfos[0].phase, std::fmod (start + 4800.0 * 0.5 / rate, 1.0), 1.0e-9);

    // A stopped host leaves the phase free even with a position.
    bank.update (480, 120.0, 9.5, false, true);
    EXPECT_NEAR (bank.lfos[0].phase, std::fmod (start + 5280.0 * 0.5 / rate, 1.0), 1.0e-9);
}

TEST (LfoShapes, TakeTheirValuesAtKeyPhases)
{
    const float twoPi = juce::MathConstants<float>::twoPi;
    struct Case { const char* name; int shape; float m, edge, expected; };
    const Case cases[] {
        { "sine at 0", LfoBank::sine, 0.0f, 0.0f, 0.0f },
        { "sine at a quarter", LfoBank::sine, 0.25f, 0.0f, 1.0f },
        { "triangle starts at -1", LfoBank::triangle, 0.0f, 0.0f, -1.0f },
        { "triangle peaks at the middle", LfoBank::triangle, 0.5f, 0.0f, 1.0f },
        { "triangle at a quarter", LfoBank::triangle, 0.25f, 0.0f, 0.0f },
        { "hard square, first half", LfoBank::square, 0.1f, 0.0f, 1.0f },
        { "hard square, second half", LfoBank::square, 0.6f, 0.0f, -1.0f },
        // 16 Hz: edge 0.048, a ramp centred on the zero crossing.
        { "16 Hz square at the crossing", LfoBank::square, 0.0f, 0.048f, 0.0f },
        { "16 Hz square half way up", LfoBank::square, 0.012f, 0.048f, 0.5f },
        { "16 Hz square at the ramp end", LfoBank::square, 0.024f, 0.048f, 1.0f },
        { "16 Hz square falling", LfoBank::square, 0.5f - 0.012f, 0.048f, 0.5f },
        // 83.3 Hz and up: a trapezoid whose ramps take a quarter of the period each.
        { "trapezoid half way up", LfoBank::square, 0.0625f, 0.25f, 0.5f },
        { "trapezoid top", LfoBank::square, 0.25f, 0.25f, 1.0f },
        { "organic at 0", LfoBank::organic, 0.0f, 0.0f, 0.25f * std::sin (0.5f) + 0.15f * std::sin (1.0f) },
        { "organic at a quarter", LfoBank::organic, 0.25f, 0.0f,
          0.6f + 0.25f * std::sin (twoPi * 0.5f + 0.5f) + 0.15f * std::sin (twoPi * 0.75f + 1.0f) },
        { "random away from the wrap", LfoBank::random, 0.3f, 0.01f, std::sin (13.0f * 0.3f + 0.5f) * std::sin (31.0f * 0.3f) },
    };
    for (const auto& c : cases)
        EXPECT_NEAR (LfoBank::waveform (c.shape, c.m, c.edge), c.expected, 1.0e-5f) << c.name;
}

TEST (LfoShapes, RandomIsContinuousAcrossTheWrap)
{
    auto f = [] (float x) { return std::sin (13.0f * x + 0.5f) * std::sin (31.0f * x); };
    constexpr int steps = 20000;
    for (const float edge : { 0.003f, 0.048f, 0.25f })
    {
        SCOPED_TRACE (edge);
        // The steepest slope is the wave's own (at most 13 + 31) or the crossfade's across the wrap.
        const float a = edge * 0.5f;
        const float slope = std::max (44.0f, std::abs (f (a) - f (1.0f - a)) / edge);
        const float allowed = 1.1f * slope / (float) steps;

        float previous = LfoBank::waveform (LfoBank::random, (float) (steps - 1) / (float) steps, edge);
        for (int i = 0; i < steps; ++i)
        {
            const float v = LfoBank::waveform (LfoBank::random, (float) i / (float) steps, edge);
            ASSERT_LE (std::abs (v - previous), allowed) << "step " << i;
            previous = v;
        }
    }
    // Without smoothing the wave jumps where its ends do not meet.
    EXPECT_GT (std::abs (f (1.0f) - f (0.0f)), 0.1f);
}

TEST_F (LfoBankFixture, APhaseOffsetShiftsEveryShapeByItsFraction)
{
    for (int shape = 0; shape < 5; ++shape)
    {
        SCOPED_TRACE (shape);
        LfoBank::LfoState plain, shifted;
        plain.sampleRate = shifted.sampleRate = rate;
        const float a = LfoBank::shapeValue (plain, 1.0f, 0.8f, shape, 0.0f, 12000);  // phase 0.25
        const float b = LfoBank::shapeValue (shifted, 1.0f, 0.8f, shape, 0.25f, 0); // phase 0 + 0.25
        EXPECT_NEAR (a, b, 1.0e-5f);
        EXPECT_NEAR (b, 0.8f * LfoBank::waveform (shape, 0.25f, 0.003f), 1.0e-6f);
        EXPECT_EQ (shifted.lastValue, b);
    }
}

TEST (LfoTargets, MapLabelsToParameterIds)
{
    struct Case { int engine; const char* label; const char* id; };
    const Case cases[] {
        { 0, "SCATTER", "grain_position" }, { 0, "POSITION", "grain_position" }, { 0, "SIZE", "grain_size" },
        { 0, "DENSITY", "grain_density" }, { 0, "SPRAY", "grain_spray" }, { 0, "SHAPE", "grain_texture" },
        { 0, "SHIMMER", "grain_texture" }, { 0, "TEXTURE", "grain_texture" }, { 0, "REGEN", "grain_regen" },
        { 0, "FILTER", "grain_warmth" }, { 0, "WARMTH", "grain_warmth" }, { 0, "REVERSE", "grain_reverse" },
        { 0, "MIX", "grain_mix" },
        { 1, "FEEDBACK", "echo_feedback" }, { 1, "TONE", "echo_tone" }, { 1, "FLUTTER", "echo_flutter" },
        { 1, "MIX", "echo_mix" },
        { 2, "SIZE", "space_size" }, { 2, "DECAY", "space_decay" }, { 2, "LOW CUT", "space_diffusion" },
        { 2, "DIFFUSION", "space_diffusion" }, { 2, "COLOR", "space_color" }, { 2, "PREDELAY", "space_predelay" },
        { 2, "MIX", "space_mix" }, { 2, "AGE", "space_age" }, { 2, "RATE", "space_age" }, { 2, "DEPTH", "space_age" },
        { 2, "SCATTER RATE", "space_age" }, { 2, "SCATTER DEPTH", "space_age" },
        { 3, "DETUNE", "vinyl_detune" }, { 3, "CHORUS", "vinyl_chorus" }, { 3, "DEGRADE", "vinyl_degrade" },
        { 3, "TAPE", "vinyl_tape" }, { 3, "AMOUNT", "vinyl_amount" }, { 3, "TEXTURE", "vinyl_texture" },
        { 3, "MIX", "vinyl_mix" },
        { 4, "FEEL", "reverse_smooth" }, { 4, "TONE", "reverse_filter" }, { 4, "FEEDBACK", "reverse_feedback" },
        { 4, "SHIMMER", "reverse_shimmer" }, { 4, "STUTTER", "reverse_shimmer" }, { 4, "MIX", "reverse_mix" },
        { 5, "DRIVE", "drive_drive" }, { 5, "CHARACTER", "drive_character" }, { 5, "TONE", "drive_tone" },
        { 5, "FILTER", "drive_tone" }, { 5, "BOOST", "drive_boost" }, { 5, "FOCUS", "drive_focus" },
        { 5, "MIX", "drive_mix" },
        { 6, "LEVEL", "__dry_in__" }, { 6, "", "__dry_in__" }, { 7, "ANY", "__wet_out__" },
        // Nothing for placeholders, lower case, labels of another engine or unknown engines.
        { 6, "(NONE)", "" }, { 0, "(SIZE)", "" }, { 0, "mix", "" }, { 1, "SIZE", "" }, { 5, "FEEL", "" },
        { -1, "MIX", "" }, { 8, "MIX", "" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (MorvelAudioProcessor::lfoTargetParamId (c.engine, c.label), juce::String (c.id))
            << c.engine << " " << c.label;
}

// The LFO outputs of the last block and the offsets they produced.
class LfoRouting : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig.set (ids::lfo1Depth, 0.7f);
        rig.set (ids::lfo2Depth, 0.4f);
        rig.set (ids::lfo2Sync, 1.0f);
        rig.set (ids::lfo3Depth, 0.5f);
    }

    void runBlock() { rig.run (64, morvel::test::silence(), 64); }
    float offset (const char* id) { return rig.p.getParamSlot (id).lfoOffset; }
    float output (int lfo) const { return rig.p.lfoBank.outputs[(size_t) lfo]; }

    CoreRig rig;
};

TEST_F (LfoRouting, TwoLfosOnOneKnobAddUp)
{
    rig.p.setLfoTarget (0, 0, "SIZE");
    rig.p.setLfoTarget (1, 0, "SIZE");
    runBlock();
    ASSERT_NE (output (0), 0.0f);
    EXPECT_FLOAT_EQ (offset (ids::grainSize), output (0) + output (1));

    // Linking the same LFO again adds it once.
    rig.p.setLfoTarget (0, 0, "SIZE");
    runBlock();
    EXPECT_FLOAT_EQ (offset (ids::grainSize), output (0) + output (1));
    EXPECT_EQ (rig.p.lfoRoutes.at (ids::grainSize).size(), 2u);
}

TEST_F (LfoRouting, RelinkingMovesTheOffsetAndTheOldKnobReturnsToZero)
{
    rig.p.setLfoTarget (0, 0, "SIZE");
    runBlock();
    ASSERT_NE (offset (ids::grainSize), 0.0f);

    rig.p.setLfoTarget (0, 2, "DECAY");
    runBlock();
    EXPECT_EQ (offset (ids::grainSize), 0.0f);
    EXPECT_FLOAT_EQ (offset (ids::spaceDecay), output (0));
    EXPECT_EQ (rig.p.lfoSlots[0].engine, 2);
    EXPECT_EQ (rig.p.lfoSlots[0].label, "DECAY");

    rig.p.clearLfoTarget (0);
    runBlock();
    EXPECT_EQ (offset (ids::spaceDecay), 0.0f);
    EXPECT_EQ (rig.p.lfoSlots[0].engine, -1);
    EXPECT_TRUE (rig.p.lfoRoutes.empty());
}

TEST_F (LfoRouting, ALabelWithoutMappingSetsTheSlotOnly)
{
    rig.p.setLfoTarget (2, 6, "(NONE)");
    EXPECT_EQ (rig.p.lfoSlots[2].engine, 6);
    EXPECT_TRUE (rig.p.lfoRoutes.empty());

    rig.p.setLfoTarget (3, 0, "SIZE");  // no fourth LFO
    rig.p.setLfoTarget (-1, 0, "SIZE");
    EXPECT_TRUE (rig.p.lfoRoutes.empty());
    rig.p.clearLfoTarget (2);
    EXPECT_EQ (rig.p.lfoSlots[2].engine, -1);
}

TEST_F (LfoRouting, ABusyLockCostsOneBlockOfModulation)
{
    rig.p.setLfoTarget (0, 1, "FEEDBACK");
    runBlock();
    ASSERT_NE (offset (ids::echoFeedback), 0.0f);

    rig.p.lfoRouteLock.store (1);
    runBlock();
    EXPECT_EQ (offset (ids::echoFeedback), 0.0f);
    rig.p.lfoRouteLock.store (0);
    runBlock();
    EXPECT_FLOAT_EQ (offset (ids::echoFeedback), output (0));
}

TEST_F (LfoRouting, SixteenTargetsAtMost)
{
    // Seventeen routed targets: the map's first sixteen in id order get offsets.
    const char* targets[] { ids::grainPosition, ids::grainSize, ids::grainTexture, ids::grainWarmth, ids::grainMix,
                            ids::grainMutation, ids::grainReverse, ids::grainBypass, ids::echoTime, ids::echoFeedback,
                            ids::echoTone, ids::echoFlutter, ids::echoMix, ids::echoMutation, ids::echoBypass,
                            ids::echoPitchInterval, ids::spaceSize };
    std::vector<juce::String> routed;
    for (const char* id : targets)
    {
        rig.p.addLfoRoute (id, 0);
        routed.push_back (id);
    }
    std::sort (routed.begin(), routed.end());
    runBlock();
    for (size_t i = 0; i < routed.size(); ++i)
    {
        const char* id = nullptr;
        for (const char* candidate : targets)
            if (routed[i] == candidate)
                id = candidate;
        SCOPED_TRACE (routed[i].toStdString());
        EXPECT_EQ (offset (id), i < 16 ? output (0) : 0.0f);
    }
}

// The input level: LFO 1 at depth 1 on a slow SQR holds -1 for a while.
TEST (LfoLevels, ADryInOffsetOfMinusOneSilencesTheEffectsButNotTheDryMix)
{
    CoreRig rig;
    rig.set (ids::lfo1Depth, 1.0f);
    rig.set (ids::lfo1Shape, (float) LfoBank::square);
    rig.set (ids::lfo1Sync, 6.0f); // 0.25 Hz at 120 BPM: four seconds per cycle
    rig.set (ids::lfo1Phase, 0.75f); // the bottom of the square
    rig.set (ids::mix, 0.5f);
    rig.p.setLfoTarget (0, 6, "LEVEL");

    const auto out = rig.run (9600, morvel::test::constant (0.5f));
    // Dry 0.5 x 0.5; the wet half carries nothing once the input level has ramped to 0.
    const int latency = rig.p.getLatencySamples();
    for (int i = 4800; i < 9600; ++i)
        ASSERT_NEAR (out.getSample (0, i), 0.25f, 1.0e-5f) << i - latency;
}
} // namespace

namespace
{
// Route edits on one thread while another processes: the audio side only ever tries the
// lock once, and the offsets after the last edit follow the final links. Run it in a
// ThreadSanitizer build to check the sharing itself.
TEST (LfoRouteSharing, EditsDuringProcessingStayConsistent)
{
    CoreRig rig (48000.0, 256);
    rig.set (ids::lfo1Depth, 0.6f);
    rig.set (ids::lfo2Depth, 0.3f);
    rig.set (ids::lfo3Depth, 0.9f);
    rig.set (ids::driveBypass, 0.0f);

    std::atomic<bool> done { false };
    std::thread editor ([&] {
        const std::pair<int, const char*> targets[] { { 0, "SIZE" }, { 5, "DRIVE" }, { 5, "MIX" }, { 6, "LEVEL" },
                                                      { 7, "LEVEL" }, { 1, "FEEDBACK" } };
        for (int i = 0; i < 3000; ++i)
        {
            const auto& [engine, label] = targets[(size_t) i % std::size (targets)];
            rig.p.setLfoTarget (i % 3, engine, label);
            if (i % 7 == 0)
                rig.p.clearLfoTarget ((i + 1) % 3);
        }
        rig.p.clearLfoTarget (0);
        rig.p.clearLfoTarget (1);
        rig.p.setLfoTarget (2, 5, "DRIVE");
        done = true;
    });

    bool finite = true;
    while (! done)
    {
        const auto out = rig.run (256, morvel::test::sineWave (220.0, 48000.0, 0.3f));
        for (int i = 0; i < 256; ++i)
            finite = finite && std::isfinite (out.getSample (0, i)) && std::abs (out.getSample (0, i)) <= 4.0f;
    }
    editor.join();
    EXPECT_TRUE (finite);

    rig.run (256, morvel::test::silence());
    EXPECT_FLOAT_EQ (rig.p.getParamSlot (ids::driveDrive).lfoOffset, rig.p.lfoBank.outputs[2]);
    for (const char* id : { ids::grainSize, ids::driveMix, ids::echoFeedback })
        EXPECT_EQ (rig.p.getParamSlot (id).lfoOffset, 0.0f) << id;
    EXPECT_EQ (rig.p.lfoRoutes.size(), 1u);
}
} // namespace
