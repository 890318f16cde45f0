/*
 * Checks the embedded chassis artwork against the numbers the editor draws with: image sizes,
 * frame archives and their placement tables, knob and fader travel, reel rotation, and the lit
 * outline on the button art. Resources are looked up by index and decoded within the test that
 * needs them, so no test depends on another. Angles run clockwise from straight up while y grows
 * downwards, hence the sine for x and the minus cosine for y. Placement tables hold x, y, width
 * and height in half design units, so they are halved before they meet the geometry.
 */
#include "editor/main/ChassisGeometry.h"
#include "editor/main/FrameArchive.h"
#include "resources/FaderCapPlacement.h"
#include "resources/Knob0PointerPlacement.h"
#include "resources/Knob1PointerPlacement.h"
#include "resources/Knob2PointerPlacement.h"
#include "resources/LoopGlowPressedOutline.h"
#include "resources/LoopGlowReleasedOutline.h"
#include "resources/Resources.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace res = morvel::resources;
namespace chassis = morvel::geometry::chassis;
constexpr float pi = juce::MathConstants<float>::pi;

// An index without data gives a null image, which callers catch with isValid() before they read a
// size or a pixel.
juce::Image decode (int index)
{
    const auto r = res::get (index);
    return r.isEmpty() ? juce::Image() : juce::ImageFileFormat::loadFrom (r.data, r.size);
}

struct ImageCase
{
    int index;
    int width, height;
};

TEST (ChassisArt, EveryImageIsEmbeddedAtItsSize)
{
    for (const auto c : { ImageCase { res::knobPanel, 1042, 378 }, { res::loopButtonPressed, 956, 215 },
                          { res::loopButtonPressedLoopAvailable, 956, 215 }, { res::loopButtonReleased, 1329, 773 },
                          { res::loopButtonReleasedLoopAvailable, 1329, 773 }, { res::knobCaps, 1091, 422 },
                          { res::cablePlug, 291, 204 }, { res::faderSlot, 242, 27 }, { res::pressedReelSheet, 1580, 1700 },
                          { res::releasedReelSheet, 1740, 1880 } })
    {
        SCOPED_TRACE (res::get (c.index).name != nullptr ? res::get (c.index).name : "missing");
        const auto image = decode (c.index);
        // A fatal failure leaves the whole test, so images later in the list are not reached.
        ASSERT_TRUE (image.isValid());
        EXPECT_EQ (image.getWidth(), c.width);
        EXPECT_EQ (image.getHeight(), c.height);
    }
}

struct ArchiveCase
{
    const char* name;
    int index;
    // One row per frame number. The pointer carries no row count, so the loop relies on the table
    // having rows 0 to 100.
    const std::int16_t (*placement)[4];
    int frame0Width, frame0Height;
};

TEST (ChassisArt, FrameArchivesHoldOneHundredAndOneFramesAtTwiceTheSizeOfTheirPlacements)
{
    for (const auto& c : { ArchiveCase { "LOOP VOL", res::knob0PointerFrames, knob0PointerPlacement, 27, 27 },
                           ArchiveCase { "FILTER", res::knob1PointerFrames, knob1PointerPlacement, 27, 27 },
                           ArchiveCase { "MIX", res::knob2PointerFrames, knob2PointerPlacement, 27, 27 },
                           ArchiveCase { "fader", res::faderCapFrames, faderCapPlacement, 225, 214 } })
    {
        SCOPED_TRACE (c.name);
        const auto r = res::get (c.index);
        FrameArchive archive;
        archive.open (r.data, r.size);
        ASSERT_NE (archive.zip, nullptr);
        EXPECT_EQ (archive.zip->getNumEntries(), 101);
        // Frames count from 0, so 101 is the first index past the end and has to give a null image
        // rather than repeat the last frame.
        EXPECT_TRUE (archive.getFrame (101).isNull());
        for (int f = 0; f <= 100; ++f)
        {
            const auto frame = archive.getFrame (f);
            ASSERT_TRUE (frame.isValid()) << f;
            EXPECT_EQ (frame.getWidth(), c.placement[f][2]) << f;
            EXPECT_EQ (frame.getHeight(), c.placement[f][3]) << f;
        }
        // The literal size pins frame 0, which catches an archive and its table changing together;
        // the comparison above cannot see that.
        EXPECT_EQ (archive.getFrame (0).getWidth(), c.frame0Width);
        EXPECT_EQ (archive.getFrame (0).getHeight(), c.frame0Height);
    }
}

TEST (ChassisArt, KnobPointersCircleTheirKnobFromMinusToPlus135Degrees)
{
    // The order matters: table k has to belong to the knob that knobCentre (k) describes.
    const std::int16_t (*tables[3])[4] = { knob0PointerPlacement, knob1PointerPlacement, knob2PointerPlacement };
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (k);
        const auto centre = chassis::knobCentre (k).toDesign();
        // The frame's centre lies along the pointer's direction: clockwise from straight up.
        for (const int f : { 0, 25, 50, 75, 100 })
        {
            const juce::Rectangle<float> r (0.5f * tables[k][f][0], 0.5f * tables[k][f][1], 0.5f * tables[k][f][2],
                                            0.5f * tables[k][f][3]);
            const auto d = r.getCentre() - centre;
            // These arguments turn the usual angle from the x axis into one clockwise from up: d =
            // (0, -10) gives 0 and d = (10, 0) gives pi / 2.
            const float angle = std::atan2 (d.x, -d.y);
            // Frame 0 is expected at -135 degrees, 25 at -67.5, 50 at 0 and 100 at +135. The
            // tolerance is just under 3 degrees, slightly more than one frame's step of 2.7.
            EXPECT_NEAR (angle, -0.75f * pi + 1.5f * pi * (float) f / 100.0f, 0.05f) << f;
            EXPECT_LT (d.getDistanceFromOrigin(), chassis::kKnobHitRadius * morvel::kDesignScale);
        }
    }
}

TEST (ChassisArt, TheFaderCapMovesAcrossTheWholeTravelInEvenSteps)
{
    for (int f = 0; f <= 100; ++f)
    {
        const float x = 0.5f * faderCapPlacement[f][0];
        const float travel = chassis::faderCapX (f) * morvel::kDesignScale;
        // The cap's left edge stays 52 design units left of the travel position, give or take
        // rounding by half a unit. With one offset for every frame, the steps are as even as those
        // of faderCapX().
        EXPECT_NEAR (x - travel, -52.0f, 0.51f) << f;
        EXPECT_EQ (faderCapPlacement[f][2], 225);
        EXPECT_EQ (faderCapPlacement[f][3], 214);
    }
}

// Alpha of a sheet cell along a circle round a hub: where the reel lets light through.
struct Cell
{
    // Held by reference, so a Cell must not outlive its sheet; the reel test uses each one within
    // a single expression.
    const juce::Image& sheet;
    int frame, width, height;
    juce::Point<float> hub; // hub centre within the cell

    float alphaAt (float radius, float angle) const
    {
        // Cells lie row by row: the remainder picks the column, the quotient the row. With 10
        // columns, for example, frame 25 would be in column 5 of row 2, both counted from 0.
        const int x = (frame % chassis::kReelColumns) * width + juce::roundToInt (hub.x + radius * std::sin (angle));
        const int y = (frame / chassis::kReelColumns) * height + juce::roundToInt (hub.y - radius * std::cos (angle));
        return sheet.getPixelAt (x, y).getFloatAlpha();
    }

    // The angle of the downbeat dot, which sits on one spoke: at its radius, the shortest run of
    // light round the hub (the openings make four longer ones).
    float markerAngle() const
    {
        constexpr int steps = 720;
        const float radius = chassis::kReelHubRadius * chassis::kReelMarkerRadius;
        std::vector<bool> lit (steps);
        for (int i = 0; i < steps; ++i)
            lit[(size_t) i] = alphaAt (radius, 2.0f * pi * (float) i / (float) steps) > 0.5f;
        int first = 0;
        while (first < steps && lit[(size_t) first])
            ++first; // start on a dark step, so no run wraps
        // Starting at the full circle lets any shorter run replace it; among equally short runs
        // the first one found stays.
        int bestStart = -1, bestLength = steps;
        for (int n = 0; n < steps;)
        {
            const int i = (first + n) % steps;
            if (! lit[(size_t) i])
            {
                ++n;
                continue;
            }
            int length = 0;
            // The bound on n + length stops the wrapped index from counting a step twice.
            while (n + length < steps && lit[(size_t) ((first + n + length) % steps)])
                ++length;
            if (length < bestLength)
            {
                bestLength = length;
                // Left unwrapped, so the angle can exceed a full turn. The reel test folds that
                // away with std::remainder.
                bestStart = first + n;
            }
            n += length;
        }
        // The middle of the run: five lit steps from 40 cover 40 to 44, so the result is step 42,
        // or 21 degrees.
        return 2.0f * pi * ((float) bestStart + 0.5f * (float) (bestLength - 1)) / (float) steps;
    }
};

TEST (ChassisArt, TwoHundredReelCellsMakeExactlyOneClockwiseTurn)
{
    struct SheetCase { int index; const int (&cell)[4]; chassis::LoopFace face; };
    for (const auto& c : { SheetCase { res::pressedReelSheet, chassis::kPressedReelCell, chassis::LoopFace::pressed },
                           SheetCase { res::releasedReelSheet, chassis::kReleasedReelCell, chassis::LoopFace::released } })
    {
        const auto sheet = decode (c.index);
        ASSERT_TRUE (sheet.isValid());
        const auto image = c.face == chassis::LoopFace::pressed ? chassis::kLoopPressedImage : chassis::kLoopReleasedImage;
        // Subtracting the image's origin and the cell's origin moves the reel centre into the
        // cell. No scale is applied, so one unit here is one sheet pixel.
        const auto centre = chassis::reelCentre (c.face).toPoint() - juce::Point<float> (image.x + (float) c.cell[0], image.y + (float) c.cell[1]);
        const juce::Point<float> hub (centre.x - chassis::kReelHubOffset, centre.y);
        // Frame 0 is the reference, so the marker may start at any angle and only the turn since
        // then counts.
        const float start = Cell { sheet, 0, c.cell[2], c.cell[3], hub }.markerAngle();
        for (const int f : { 25, 50, 100, 150, 199 })
        {
            SCOPED_TRACE (f);
            const float turned = Cell { sheet, f, c.cell[2], c.cell[3], hub }.markerAngle() - start;
            const float expected = 2.0f * pi * (float) f / (float) chassis::kReelFrames;
            // The remainder lies between -pi and pi, so a turn of 359 degrees matches an expected
            // -1. The tolerance is about 3.4 degrees, just under two of the 200 frames.
            EXPECT_NEAR (std::remainder (turned - expected, 2.0f * pi), 0.0f, 0.06f);
        }
    }
}

TEST (ChassisArt, TheLitOutlineLiesOnTheDiffuserDrawnInTheButtonArt)
{
    // points is a flat list of x, y pairs for three polygons in a row: counts[0] points of the
    // ring's outside, counts[1] of its inside, then counts[2] more.
    struct OutlineCase { const float* points; const int (&counts)[3]; const int (&expected)[3]; int noLoop, loop; chassis::LoopFace face; };
    for (const auto& c : { OutlineCase { loopGlowPressedOutlinePoints, loopGlowPressedOutlineCounts, chassis::kPressedOutlinePoints,
                                         res::loopButtonPressed, res::loopButtonPressedLoopAvailable, chassis::LoopFace::pressed },
                           OutlineCase { loopGlowReleasedOutlinePoints, loopGlowReleasedOutlineCounts, chassis::kReleasedOutlinePoints,
                                         res::loopButtonReleased, res::loopButtonReleasedLoopAvailable, chassis::LoopFace::released } })
    {
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ (c.counts[i], c.expected[i]);

        // Every point lies on the button's face.
        const auto image = c.face == chassis::LoopFace::pressed ? chassis::kLoopPressedImage : chassis::kLoopReleasedImage;
        const auto face = chassis::loopFace (c.face).toRectangle() - juce::Point<float> (image.x, image.y);
        for (int i = 0; i < c.counts[0] + c.counts[1] + c.counts[2]; ++i)
            EXPECT_TRUE (face.contains (c.points[2 * i], c.points[2 * i + 1])) << i;

        // Midway between the ring's outside and inside polygons the art shows the diffuser in
        // the look's colour: red without a loop, green with one.
        const auto noLoop = decode (c.noLoop), loop = decode (c.loop);
        ASSERT_TRUE (noLoop.isValid() && loop.isValid());
        const float* outside = c.points;
        const float* inside = c.points + 2 * c.counts[0];
        // Its last point therefore lies beside the outside's first, and their midpoint falls
        // within the ring.
        const int last = c.counts[1] - 1; // the inside runs the other way round
        const auto onRing = juce::Point<float> ((outside[0] + inside[2 * last]) * 0.5f, (outside[1] + inside[2 * last + 1]) * 0.5f)
                                .roundToInt();
        const auto red = noLoop.getPixelAt (onRing.x, onRing.y);
        const auto green = loop.getPixelAt (onRing.x, onRing.y);
        // A lead of 20 out of 255 rules out a grey pixel. The sum is done in int, so it cannot
        // wrap at 255.
        EXPECT_GT (red.getRed(), red.getGreen() + 20);
        EXPECT_GT (green.getGreen(), green.getRed() + 20);
    }
}
} // namespace
