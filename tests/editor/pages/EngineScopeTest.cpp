/*
 * Checks the small animated engine scopes from the maths up to the pixels, together with the
 * clocks and eases that animate pages. Parameters are read into a record of slots, a curve
 * function turns that record, a position from 0 to 1, a clock and a tempo into a height, and the
 * drawing paints the curve. A null record stands for the engine's defaults. Curves are compared
 * with worked numbers, drawings by counting or comparing pixels, and the animation helpers largely
 * by exact float equality.
 */
#include "editor/pages/EngineScope.h"
#include "editor/pages/PageAnimation.h"
#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

namespace
{
using namespace morvel;

EngineScopeParams zeroRecord()
{
    return {};
}

float curve (int engine, float x, float clockSeconds, float bpm, const EngineScopeParams* params)
{
    // Derives tau from the same clock and tempo that are passed on, so a test cannot hand the
    // curve a mismatched pair.
    return engineScopeCurve (engine, x, clockSeconds, scopeTau (clockSeconds, bpm), bpm, params);
}

void setNormalised (MorvelAudioProcessor& p, const char* id, float value)
{
    // Takes the host's 0 to 1 range, not the parameter's own units.
    p.parameters.getParameter (id)->setValueNotifyingHost (value);
}

// Number of pixels whose alpha differs from zero.
int paintedPixels (const juce::Image& image)
{
    int n = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            n += image.getPixelAt (x, y).getAlpha() != 0 ? 1 : 0;
    return n;
}

bool sameImage (const juce::Image& a, const juce::Image& b)
{
    // Walks the size of the first image only and does not compare dimensions, so both must be
    // equally large. The images from drawScope are all 80 by 60.
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

juce::Image drawScope (juce::Rectangle<int> area, int engine, float clockSeconds, float bpm,
                       const EngineScopeParams* params = nullptr)
{
    // Larger than the areas the tests pass in, and cleared, so each non-transparent pixel was put
    // there by the scope.
    juce::Image image (juce::Image::ARGB, 80, 60, true);
    juce::Graphics g (image);
    drawEngineScope (g, area, engine, juce::Colour (0xff4589ff), clockSeconds, 1.0f, bpm, 1.0f, 1.0f, params);
    return image;
}

TEST (EngineScopeCurves, MatchHandWorkedPoints)
{
    // Worked by hand from the curve definitions with every slot zero (x, clock at 120 BPM).
    struct Case
    {
        const char* name;
        int engine;
        float x, clockSeconds, expected;
    };
    // For the echo at its centre, the first tap gives 0.4, its repeat at zero feedback 0.4 * 0.05
    // = 0.02, and the ripple 0.02 * sin(2), about 0.0182. Their sum times 0.3 is 0.13146.
    const Case cases[] = {
        { "grain, no grains at size 0, tau 0", 0, 0.2f, 0.0f, 0.04684755f },
        { "echo, tap 0 at the centre and its first repeat", 1, 0.5f, 0.0f, 0.13145578f },
        { "echo, far from every tap", 1, 0.0f, 0.0f, 0.0f },
        { "space, five partials at tau 0", 2, 0.0f, 0.0f, -0.00204070f },
        { "vinyl, one period in", 3, 0.5f, 0.0f, -0.018f },
        { "reverse, mid-segment, tau 0.25", 4, 0.25f, 1.0f, 0.04152004f },
        { "drive, level factor 0.3", 5, 0.25f, 0.0f, -0.01126542f },
    };
    const auto zero = zeroRecord();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (curve (c.engine, c.x, c.clockSeconds, 120.0f, &zero), c.expected, 2.0e-6f);
    }
}

TEST (EngineScopeCurves, WithoutARecordEqualTheDefaultRecord)
{
    for (int engine = 0; engine < 6; ++engine)
    {
        const auto defaults = defaultEngineScopeParams (engine);
        const auto zero = zeroRecord();
        // Guards against an empty success: if the defaults were ignored or equal to zero, the
        // exact comparison below could still hold. At least one of the 84 samples per engine must
        // differ from the zero record.
        int differsFromZero = 0;
        for (float clockSeconds : { 0.0f, 1.7f, 33.3f, 900.0f })
            for (int i = 0; i <= 20; ++i)
            {
                const float x = (float) i / 20.0f;
                SCOPED_TRACE (testing::Message() << "engine " << engine << " x " << x << " clock " << clockSeconds);
                const float none = curve (engine, x, clockSeconds, 120.0f, nullptr);
                EXPECT_EQ (none, curve (engine, x, clockSeconds, 120.0f, &defaults));
                differsFromZero += none != curve (engine, x, clockSeconds, 120.0f, &zero) ? 1 : 0;
            }
        EXPECT_GT (differsFromZero, 0) << "the defaults of engine " << engine << " are not used";
    }
}

TEST (EngineScopeCurves, StayFiniteAndBoundedAtEveryExtreme)
{
    for (int engine = 0; engine < 6; ++engine)
        for (float fill : { 0.0f, 1.0f })
            for (float bpm : { 20.0f, 120.0f, 300.0f })
                for (float clockSeconds : { 0.0f, 0.5f, 3599.9833f, 1.0e5f })
                {
                    EngineScopeParams p;
                    p.slots.fill (fill);
                    // Slot 0 of the echo is a length in bars and not a 0 to 1 amount, so its upper
                    // extreme is 1.5.
                    if (engine == 1)
                        p.slots[0] = fill * 1.5f; // echo time in bars, up to a dotted whole note
                    for (int i = 0; i <= 150; ++i)
                    {
                        const float v = curve (engine, (float) i / 150.0f, clockSeconds, bpm, &p);
                        // Assertions, so the first bad sample ends the test instead of repeating
                        // the failure for thousands of points.
                        ASSERT_TRUE (std::isfinite (v)) << "engine " << engine << " fill " << fill << " clock " << clockSeconds;
                        ASSERT_LT (std::abs (v), 4.0f) << "engine " << engine;
                    }
                }
}

TEST (EngineScopeCurves, EchoDrawsAtMostSixteenTaps)
{
    struct Case
    {
        float bars;
        int taps;
    };
    // The counts fit four plus the whole part of 1 / bars, held at 16: 0.25 gives 4 + 4 = 8, and
    // 1.5 gives 0 + 4 = 4. A length of 0 has to give the cap as well.
    for (const Case c : { Case { 0.0f, 16 }, { 0.01f, 16 }, { 0.0625f, 16 }, { 0.1f, 14 }, { 0.25f, 8 },
                          { 0.5f, 6 }, { 1.5f, 4 } })
    {
        SCOPED_TRACE (c.bars);
        EXPECT_EQ (echoScopeTapCount (c.bars), c.taps);
    }

    // Echo time 0 and full feedback: every tap sits on the same place and none fades below
    // the cut-off, so the peak is the sum of sixteen taps, finite.
    EngineScopeParams p;
    // Slot 1 is the feedback. At 1 each repeat keeps 0.95 of the one before, so the sixteen taps
    // add up to about 4.479 and the expected peak is about 1.349.
    p.slots[1] = 1.0f;
    const float peak = echoScopeCurve (0.5f, 0.0f, 0.0f, 120.0f, &p);
    float expected = 0.0f;
    for (int i = 0; i < 16; ++i)
        expected += 0.4f * std::pow (0.95f, (float) i);
    EXPECT_NEAR (peak, (expected + 0.02f * std::sin (2.0f)) * 0.3f, 1.0e-4f);
}

TEST (EngineScopeCurves, VinylWrapsItsTimeEvery240AndTheOthersDoNot)
{
    const auto vinyl = defaultEngineScopeParams (3);
    // 10 and 250 lie exactly one period of 240 apart. The grain curve at the same two times is the
    // contrast and must differ.
    EXPECT_NEAR (vinylScopeCurve (0.3f, 10.0f, &vinyl), vinylScopeCurve (0.3f, 250.0f, &vinyl), 1.0e-4f);
    const auto grain = defaultEngineScopeParams (0);
    EXPECT_GT (std::abs (grainScopeCurve (0.3f, 10.0f, &grain) - grainScopeCurve (0.3f, 250.0f, &grain)), 1.0e-3f);
}

TEST (EngineScopeParamsRead, FillsTheSlotsOfEachEngineFromItsParameters)
{
    MorvelAudioProcessor processor;
    namespace ids = morvel::ids;
    // Each parameter gets a different value, so a slot filled from the wrong one shows up.
    setNormalised (processor, ids::grainPosition, 0.1f);
    setNormalised (processor, ids::grainMix, 0.9f);
    setNormalised (processor, ids::vinylMix, 0.3f);
    setNormalised (processor, ids::reverseWindow, 0.75f);
    setNormalised (processor, ids::driveFocus, 0.8f);
    setNormalised (processor, ids::driveMix, 0.25f);

    EngineScopeParams p;
    readEngineScopeParams (processor.parameters, 0, p);
    EXPECT_FLOAT_EQ (p.slots[0], 0.1f);
    EXPECT_FLOAT_EQ (p.slots[4], 0.9f);
    for (size_t slot : { 5u, 6u, 7u })
        EXPECT_EQ (p.slots[slot], 0.0f) << "unread grain slot " << slot;

    // The same record is read again for other engines, so what an earlier engine left behind must
    // not reach the slots checked here.
    readEngineScopeParams (processor.parameters, 3, p);
    EXPECT_FLOAT_EQ (p.slots[5], 0.3f);

    readEngineScopeParams (processor.parameters, 4, p);
    EXPECT_FLOAT_EQ (p.slots[0], 0.75f);

    // Drive: slot 5 is the fixed modulation depth, slot 6 the level from drive_mix.
    readEngineScopeParams (processor.parameters, 5, p);
    EXPECT_FLOAT_EQ (p.slots[4], 0.8f);
    EXPECT_FLOAT_EQ (p.slots[5], 0.5f);
    EXPECT_FLOAT_EQ (p.slots[6], 0.25f);
    EXPECT_EQ (p.slots[7], 0.0f);

    for (int engine : { -1, 6, 99 })
    {
        // Filled with 0.5 first, so a reader that merely returned early for an unknown engine
        // would leave it behind and fail.
        p.slots.fill (0.5f);
        readEngineScopeParams (processor.parameters, engine, p);
        EXPECT_EQ (p.slots, EngineScopeParams {}.slots) << "engine " << engine;
    }
}

TEST (EngineScopeParamsRead, EchoTimeIsTheChoiceInBars)
{
    MorvelAudioProcessor processor;
    // The last five entries are the first five times 1.5, the dotted lengths: 0.0625 becomes
    // 0.09375 and 1 becomes 1.5.
    const float bars[10] = { 0.0625f, 0.125f, 0.25f, 0.5f, 1.0f, 0.09375f, 0.1875f, 0.375f, 0.75f, 1.5f };
    auto* time = processor.parameters.getParameter (morvel::ids::echoTime);
    for (int index = 0; index < 10; ++index)
    {
        SCOPED_TRACE (index);
        // The choice index is a plain value, so it is converted before it is sent: index 9 becomes
        // 1.
        time->setValueNotifyingHost (time->convertTo0to1 ((float) index));
        EngineScopeParams p;
        readEngineScopeParams (processor.parameters, 1, p);
        EXPECT_FLOAT_EQ (p.slots[0], bars[index]);
    }
}

TEST (EngineScopeParamsRead, TheDriveScopeFollowsTheDriveMix)
{
    MorvelAudioProcessor processor;
    const auto curveAt = [&processor] (float mix)
    {
        // Each call sets the mix before it reads the record, so the order in which the two calls
        // in the division run does not matter.
        setNormalised (processor, morvel::ids::driveMix, mix);
        EngineScopeParams p;
        readEngineScopeParams (processor.parameters, 5, p);
        float sum = 0.0f;
        for (int i = 0; i <= 150; ++i)
            sum += std::abs (driveScopeCurve ((float) i / 150.0f, 1.3f, &p));
        return sum;
    };
    // The level factor runs from 0.3 at mix 0 to 1.0 at mix 1.
    EXPECT_NEAR (curveAt (1.0f) / curveAt (0.0f), 1.0f / 0.3f, 1.0e-3f);
}

TEST (EngineScopeDrawing, DrawsNothingIntoAnAreaBelowTwoPixels)
{
    // One side below 2 is enough to skip drawing, even if the other is long. The check after the
    // loop shows that exactly 2 is accepted.
    for (const auto area : { juce::Rectangle<int> (10, 10, 1, 30), juce::Rectangle<int> (10, 10, 47, 1),
                             juce::Rectangle<int> (10, 10, 0, 0) })
    {
        SCOPED_TRACE (area.toString());
        EXPECT_EQ (paintedPixels (drawScope (area, 0, 1.0f, 120.0f)), 0);
    }
    EXPECT_GT (paintedPixels (drawScope ({ 10, 10, 2, 30 }, 0, 1.0f, 120.0f)), 0);
}

TEST (EngineScopeDrawing, ATempoBelowTwentyAnimatesAt120)
{
    const juce::Rectangle<int> area (5, 5, 47, 30);
    for (int engine = 0; engine < 6; ++engine)
    {
        SCOPED_TRACE (engine);
        const auto at120 = drawScope (area, engine, 7.3f, 120.0f);
        EXPECT_TRUE (sameImage (drawScope (area, engine, 7.3f, 0.0f), at120));
        EXPECT_TRUE (sameImage (drawScope (area, engine, 7.3f, 19.9f), at120));
        // Shows that tempo does change the picture at this clock, so the two equalities above mean
        // something.
        EXPECT_FALSE (sameImage (drawScope (area, engine, 7.3f, 140.0f), at120));
    }
}

TEST (EngineScopeDrawing, AnUnknownEngineDrawsAFlatLineAtMidHeight)
{
    const auto image = drawScope ({ 0, 10, 80, 40 }, 9, 1.0f, 120.0f);
    // The stroke lies on the centre line (y 30); nothing above it, the fill below it.
    EXPECT_GT (image.getPixelAt (40, 30).getAlpha(), 0);
    // Stops two rows short of the centre line, which leaves room for the thickness of the stroke.
    for (int y = 10; y < 28; ++y)
        EXPECT_EQ (image.getPixelAt (40, y).getAlpha(), 0) << "y " << y;
    EXPECT_GT (image.getPixelAt (40, 36).getAlpha(), 0);
}

TEST (ScopeEditMark, GrowsWithItsAmountAndVanishesAtZero)
{
    const auto markPixels = [] (float amount, float level)
    {
        juce::Image image (juce::Image::ARGB, 60, 40, true);
        juce::Graphics g (image);
        drawScopeEditMark (g, { 5.0f, 5.0f, 46.5f, 30.5f }, juce::Colour (0xffff4061), amount, level);
        return paintedPixels (image);
    };
    // Either factor at zero is enough to paint nothing, whatever the other is.
    EXPECT_EQ (markPixels (0.0f, 1.0f), 0);
    EXPECT_EQ (markPixels (1.0f, 0.0f), 0);
    EXPECT_GT (markPixels (1.0f, 1.0f), markPixels (0.3f, 1.0f));
}

TEST (PageAnimation, ADwellOf180TicksIsExactlyThreeSeconds)
{
    // Adding 1/60 in float 180 times ends just below 3.0; whole ticks end on it.
    float summed = 0.0f;
    for (int tick = 0; tick < 180; ++tick)
        summed += 1.0f / 60.0f;
    EXPECT_LT (summed, 3.0f) << "the fault whole ticks avoid";

    float dwell = 0.0f;
    for (int tick = 1; tick <= 180; ++tick)
    {
        dwell = advanceDwell (dwell, 60.0f);
        // One tick early, 179 / 60 is about 2.983, so a three second limit is not reached too
        // soon.
        if (tick == 179)
        {
            EXPECT_LT (dwell, 3.0f);
        }
    }
    EXPECT_EQ (dwell, 3.0f);

    // The cap of 60 seconds is 3600 ticks, so this runs well past it and shows that the value
    // stays there.
    for (int tick = 0; tick < 10000; ++tick)
        dwell = advanceDwell (dwell, 60.0f);
    EXPECT_EQ (dwell, 60.0f) << "held at its cap";
    // A value that is not a number counts as zero, so the dwell restarts with its first tick.
    EXPECT_EQ (advanceDwell (std::nanf (""), 60.0f), 1.0f / 60.0f);
}

TEST (PageAnimation, ClocksWrapInsteadOfFreezing)
{
    // After days a float clock no longer moves by 1/60; the wrapped clock keeps moving.
    const float days = 10.0f * 86400.0f;
    EXPECT_EQ (days + 1.0f / 60.0f, days) << "the fault the wrap avoids";

    // One tick before the wrap: the next step would reach 3600 and gives 0 instead.
    float clock = 3600.0f - 1.0f / 60.0f;
    clock = advanceAnimationClock (clock);
    EXPECT_EQ (clock, 0.0f);
    clock = advanceAnimationClock (clock);
    EXPECT_FLOAT_EQ (clock, 1.0f / 60.0f);

    EXPECT_LT (advanceAnimationClock (days), 3600.0f);
    // Even from a start far out of range, the clock after one step is small enough for the next
    // tick to change it.
    EXPECT_NE (advanceAnimationClock (advanceAnimationClock (days)), advanceAnimationClock (days));
    EXPECT_EQ (advanceAnimationClock (std::numeric_limits<float>::infinity()), 0.0f);

    // 60 ticks are one second, exactly.
    float second = 0.0f;
    for (int i = 0; i < 60; ++i)
        second = advanceAnimationClock (second);
    EXPECT_EQ (second, 1.0f);
}

TEST (PageAnimation, EasesSnapOntoTheirTarget)
{
    // At a rate of 0.22 a fresh hover reaches 1 on the 27th step, as stepHoverAmounts does.
    float hover = 0.0f;
    int steps = 0;
    // Counts the calls that still moved the value and ends on the first that returns false. The
    // loop depends on the snap, which puts the value exactly on its target.
    while (easeTowards (hover, 1.0f, 0.22f, kHoverSnap))
        ++steps;
    EXPECT_EQ (steps, 27);
    EXPECT_EQ (hover, 1.0f);
    EXPECT_FALSE (easeTowards (hover, 1.0f, 0.22f, kHoverSnap)) << "a settled value does not move";
}
} // namespace
