/*
 * Tests the drawing and input helpers shared by the editor's views. The drawing helpers paint into
 * small images, and the tests sample pixels at places worked out from the geometry or compare with
 * the same shapes stroked directly. The knob drag tests need no real pointer: KnobWarp feeds
 * made-up positions and display rectangles to advanceKnobDrag, which updates a KnobDragState and
 * returns the y to use and whether to move the pointer. That state carries over from one call to
 * the next, so the order of the calls within a test matters.
 */
#include "editor/toolkit/ViewToolkit.h"
#include "resources/Resources.h"
#include "tests/editor/support/EditorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace
{
using namespace morvel;

// The cases follow 255 - (255 - c) / (1 + 0.6 x amount), cut down to a whole number. For blue 0x61
// = 97 at amount 1 that is 255 - 158 / 1.6 = 156.25, so 156 or 0x9c; a channel at 255 stays where
// it is.
TEST (ViewToolkit, LightenColourMovesEachChannelTowardsWhite)
{
    struct Case { juce::uint32 colour; float amount; juce::uint32 expected; };
    const Case cases[] {
        { 0xff000000, 1.0f, 0xff5f5f5f }, // 255 - 255 / 1.6 = 95.625, truncated
        { 0xff000000, 0.0f, 0xff000000 },
        { 0xff000000, 2.0f, 0xff5f5f5f }, // amounts are clamped to 0..1
        { 0xff000000, -1.0f, 0xff000000 },
        { 0x80ff4061, 1.0f, 0x80ff879c }, // alpha unchanged; 255 - 191 x 0.625 = 135.625
        { 0xffffffff, 0.5f, 0xffffffff },
        { 0xff646464, 0.5f, 0xff878787 }, // f = 1 / 1.3: 255 - 155 / 1.3 = 135.77
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString ((int) c.colour) + " " + juce::String (c.amount));
        const auto expected = juce::Colour (c.expected);
        const auto got = lightenColour (juce::Colour (c.colour), c.amount);
        EXPECT_EQ (got.getARGB(), expected.getARGB()) << juce::String::toHexString ((int) got.getARGB());
    }
}

// The points of a path's line segments, in order.
std::vector<juce::Point<float>> verticesOf (const juce::Path& path)
{
    // Curves and closing elements are skipped, so this suits only paths made of straight segments.
    // For both kinds taken here, x1 and y1 are the point the element leads to.
    std::vector<juce::Point<float>> out;
    for (juce::Path::Iterator it (path); it.next();)
        if (it.elementType == juce::Path::Iterator::startNewSubPath || it.elementType == juce::Path::Iterator::lineTo)
            out.push_back ({ it.x1, it.y1 });
    return out;
}

float distanceToPolyline (juce::Point<float> p, const std::vector<juce::Point<float>>& line)
{
    // An empty line gives a huge distance, so a tolerance check against it fails instead of
    // passing unnoticed. A line of one point has no segments and is measured to that point.
    float best = line.empty() ? 1.0e9f : p.getDistanceFrom (line.front());
    for (size_t i = 1; i < line.size(); ++i)
    {
        const juce::Line<float> segment (line[i - 1], line[i]);
        juce::Point<float> nearest;
        best = juce::jmin (best, segment.getDistanceFromPoint (p, nearest));
    }
    return best;
}

TEST (ViewToolkit, SimplifiedPolylinesKeepEveryPointWithinToleranceAndTheEndsAndCorners)
{
    struct Case
    {
        const char* name;
        std::function<juce::Point<float> (int)> point;
        int count;
        int mostVertices;  // what the simplified line may keep at most
        int fewestVertices; // and at least
    };
    const float tolerance = 0.05f;
    // The bounds follow from the shapes. The V of "corner" needs its two ends and the tip, so 3.
    // "square_wave" has 100 points in five runs of 20, and each run needs both its ends, so 10. In
    // "back_and_forth" the first and last point coincide, and dropping any turn would leave a
    // point 5 away from the line.
    const Case cases[] {
        { "straight", [] (int i) { return juce::Point<float> ((float) i * 0.3f, 2.0f + (float) i * 0.1f); }, 151, 8, 2 },
        { "sine", [] (int i) { return juce::Point<float> ((float) i * 0.31f, 20.0f + 12.0f * std::sin ((float) i * 0.04f)); }, 151, 100, 10 },
        { "corner", [] (int i) { return juce::Point<float> ((float) i, (float) std::abs (i - 20)); }, 41, 4, 3 },
        { "square_wave", [] (int i) { return juce::Point<float> ((float) i * 0.5f, (i / 20) % 2 == 0 ? 0.0f : 10.0f); }, 100, 20, 10 },
        { "one_point", [] (int) { return juce::Point<float> (3.0f, 4.0f); }, 1, 1, 1 },
        { "two_points", [] (int i) { return juce::Point<float> ((float) i, 1.0f); }, 2, 2, 2 },
        { "back_and_forth", [] (int i) { return juce::Point<float> (i % 2 == 0 ? 0.0f : 5.0f, 0.0f); }, 9, 9, 9 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        std::vector<juce::Point<float>> points;
        for (int i = 0; i < c.count; ++i)
            points.push_back (c.point (i));
        juce::Path path;
        addSimplifiedPolyline (path, points.data(), c.count, tolerance);
        const auto kept = verticesOf (path);
        ASSERT_FALSE (kept.empty());
        EXPECT_EQ (kept.front(), points.front());
        EXPECT_EQ (kept.back(), points.back());
        EXPECT_LE ((int) kept.size(), c.mostVertices);
        EXPECT_GE ((int) kept.size(), c.fewestVertices);
        // Measures the input points against the kept line, not the other way round, as it is the
        // dropped points that could stray. The extra 1.0e-4 absorbs float rounding.
        for (size_t i = 0; i < points.size(); ++i)
            EXPECT_LE (distanceToPolyline (points[i], kept), tolerance + 1.0e-4f) << "point " << i;
        // The kept points are the line's own, in order.
        size_t next = 0;
        // next only moves forward, so a kept point that is missing from the rest of the input runs
        // it off the end and fails.
        for (const auto& k : kept)
        {
            while (next < points.size() && points[next] != k)
                ++next;
            EXPECT_LT (next, points.size()) << k.toString() << " is not one of the points, or out of order";
        }
    }

    // A count of 0 must add nothing and must not read the points, which are null here.
    juce::Path empty;
    addSimplifiedPolyline (empty, nullptr, 0, tolerance);
    EXPECT_TRUE (empty.isEmpty());
}

// The value has to arrive exactly. Covering 0.22 of the remaining gap each time would still leave
// 0.78 to the power of 27, about 0.0012, so the last step has to set the target itself. Rising and
// falling controls take the same number of steps.
TEST (ViewToolkit, HoverAmountsReachTheirTargetOnThe27thStep)
{
    float amounts[24] {};
    amounts[7] = 1.0f; // a control losing the hover
    for (int call = 1; call <= 27; ++call)
    {
        SCOPED_TRACE (call);
        const bool moving = stepHoverAmounts (amounts, 3, 0.22f);
        if (call < 27)
        {
            EXPECT_LT (amounts[3], 1.0f);
            EXPECT_TRUE (moving);
        }
        else
        {
            EXPECT_EQ (amounts[3], 1.0f) << "26 easing steps, then the snap";
            EXPECT_EQ (amounts[7], 0.0f);
        }
        EXPECT_EQ (amounts[0], 0.0f);
    }
    // The false return tells the caller that nothing changed any more, so it has to come only
    // after the snap and not with it or before.
    EXPECT_FALSE (stepHoverAmounts (amounts, 3, 0.22f)) << "nothing moves once there";

    // No hover lets everything fall to 0.
    for (int call = 0; call < 27; ++call)
        stepHoverAmounts (amounts, -1, 0.22f);
    for (float a : amounts)
        EXPECT_EQ (a, 0.0f);
}

// A square image of the knob drawn at artwork (0, 0) with artwork size 603 (200 pixels).
juce::Image knobImage (float value, bool ring)
{
    // The artwork size of 603 times kDesignScale is about 200 pixels, so the knob fills the image
    // and its centre is near (100, 100).
    juce::Image image (juce::Image::ARGB, 200, 200, true);
    juce::Graphics g (image);
    drawKnob (g, 0.0f, 0.0f, 603.0f, value, juce::Colour (0xffff4061), {}, ring);
    return image;
}

// The pixel at angle (radians clockwise from up) and radius (fraction of the knob size).
juce::Colour pixelAt (const juce::Image& image, float angle, float radius)
{
    // Sine goes with x and the negated cosine with y because the angle starts at the top and image
    // y grows downwards. Angle 0 at radius 0.3799 is 76 pixels above the centre, near (100, 24).
    const float c = 603.0f * kDesignScale, centre = c / 2.0f;
    return image.getPixelAt ((int) std::floor (centre + std::sin (angle) * radius * c),
                             (int) std::floor (centre - std::cos (angle) * radius * c));
}

bool isValueColour (juce::Colour p)
{
    // The alpha limit rejects the faint white track, which is mostly transparent, and the green
    // limit rejects white and grey. The knob colour has red 255 and green 64.
    return p.getAlpha() > 200 && p.getRed() > 200 && p.getGreen() < 120;
}

TEST (ViewToolkit, KnobDrawsItsValueArcAndPointerFromMinus135To135Degrees)
{
    const float pi = juce::MathConstants<float>::pi;
    const auto at0 = knobImage (0.0f, false);
    const auto at1 = knobImage (1.0f, false);

    // Value 0: only the faint track on the arc's radius, no value arc.
    for (const float angle : { -0.6f * pi, 0.0f, 0.6f * pi })
    {
        SCOPED_TRACE (angle);
        const auto track = pixelAt (at0, angle, 0.3799f);
        EXPECT_FALSE (isValueColour (track));
        EXPECT_GT (track.getAlpha(), 0);
        EXPECT_TRUE (isValueColour (pixelAt (at1, angle, 0.3799f))) << "value 1: the full arc";
    }
    // The pointer, between radius 0.3107 and 0.3799, points at -135 degrees at 0, +135 at 1.
    EXPECT_TRUE (isValueColour (pixelAt (at0, -0.75f * pi, 0.345f)));
    // The pointer shares the value colour, so its two end positions are told apart by testing that
    // each end is empty when the pointer is at the other.
    EXPECT_FALSE (isValueColour (pixelAt (at0, 0.75f * pi, 0.345f)));
    EXPECT_TRUE (isValueColour (pixelAt (at1, 0.75f * pi, 0.345f)));
    EXPECT_FALSE (isValueColour (pixelAt (at1, -0.75f * pi, 0.345f)));
    // Nothing below the knob between the arc's ends, and nothing in the middle.
    EXPECT_EQ (pixelAt (at1, pi, 0.3799f).getAlpha(), 0);
    // Straight down, at pi, lies in the 90-degree gap between the arc's ends at -135 and +135
    // degrees.
    EXPECT_EQ (pixelAt (at1, 0.0f, 0.0f).getAlpha(), 0);

    // The ring starts at the pointer and runs 280 degrees clockwise.
    const auto ringed = knobImage (0.0f, true);
    // From -135 degrees the ring reaches +145, so the top is covered. The next sample, 0.3 radians
    // before the pointer, is at about -152 degrees, the same as 208, which lies in the gap from
    // 145 to 225.
    EXPECT_GT (pixelAt (ringed, 0.0f, 0.2799f).getAlpha(), 0);
    EXPECT_EQ (pixelAt (ringed, -0.75f * pi - 0.3f, 0.2799f).getAlpha(), 0) << "the ring's gap before the pointer";
    EXPECT_EQ (pixelAt (at0, 0.0f, 0.2799f).getAlpha(), 0) << "no ring unless asked";
}

// The knob as Graphics::strokePath draws its parts, which the toolkit fills from kept outlines.
juce::Image knobStrokedDirectly (float value, bool ring, float scale)
{
    juce::Image image (juce::Image::ARGB, 300, 300, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (scale));
    // start is -135 degrees in radians, and the factor 4.712389 below is the sweep of 270 degrees.
    // Value 0.37 gives t = 1.7436 - 2.3562 = -0.6126, about 35 degrees left of the top.
    const float c = 603.0f * kDesignScale, cx = c / 2.0f, cy = c / 2.0f, start = -2.3561945f;
    const float t = value * 4.712389f + start;
    const auto stroke = [&] (float radius, float from, float to, float thickness, juce::Colour colour)
    {
        juce::Path arc;
        arc.addCentredArc (cx, cy, radius, radius, 0.0f, from, to, true);
        g.setColour (colour);
        g.strokePath (arc, juce::PathStrokeType (thickness, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    };
    const juce::Colour colour (0xffff4061);
    // The parts are translucent and overlap, so the order of ring, track, value arc and pointer
    // affects the blended pixels and has to match drawKnob.
    if (ring)
        stroke (0.2799f * c, t, t + 6.2831855f - 1.39626f, 0.0308f * c, juce::Colour (0xff676767).withAlpha ((juce::uint8) 0x59));
    stroke (0.3799f * c, start, -start, 0.0317f * c, juce::Colours::white.withAlpha ((juce::uint8) 0x38));
    // The value arc is left out until t is 0.001 radians past the start, so at value 0 only the
    // track and the pointer are drawn.
    if (t > -2.3551946f)
        stroke (0.3799f * c, start, t, 0.0476f * c, colour.withAlpha ((juce::uint8) 0xf2));
    juce::Path pointer;
    pointer.startNewSubPath (cx + std::sin (t) * 0.3799f * c, cy - std::cos (t) * 0.3799f * c);
    pointer.lineTo (cx + std::sin (t) * 0.3107f * c, cy - std::cos (t) * 0.3107f * c);
    g.setColour (colour.withAlpha ((juce::uint8) 0xf2));
    g.strokePath (pointer, juce::PathStrokeType (0.0476f * c, juce::PathStrokeType::curved, juce::PathStrokeType::rounded));
    return image;
}

TEST (ViewToolkit, KnobsFromKeptOutlinesEqualStrokingThemAtEveryValueAndScale)
{
    struct Case { float value; bool ring; float scale; };
    // Value 0.37 with a ring comes back at scales 1 and 1.5 after other values and scales were
    // drawn, so an outline kept for one scale and used at another would show as a difference.
    const Case cases[] { { 0.0f, true, 1.0f }, { 0.37f, true, 1.0f }, { 0.37f, true, 1.5f }, { 1.0f, false, 1.5f },
                         { 0.37f, true, 1.0f }, { 0.5f, false, 0.75f }, { 0.37f, true, 1.5f } };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.value) + (c.ring ? " ring" : "") + " at " + juce::String (c.scale));
        juce::Image image (juce::Image::ARGB, 300, 300, true);
        {
            juce::Graphics g (image);
            g.addTransform (juce::AffineTransform::scale (c.scale));
            drawKnob (g, 0.0f, 0.0f, 603.0f, c.value, juce::Colour (0xffff4061), {}, c.ring);
        }
        EXPECT_EQ (morvel::test::largestChannelDifference (image, knobStrokedDirectly (c.value, c.ring, c.scale)), 0);
    }
}

TEST (ViewToolkit, KeptTextWidthsAreTheMeasuredWidthsOfEachFontAndText)
{
    // The other fonts differ from the first in kerning, height, typeface or horizontal scale. If a
    // kept width were looked up without one of these, two of the fonts would share a width and one
    // would fail.
    const juce::Font fonts[] { getDisplayFont (13.0f, 0.04f), getDisplayFont (13.0f, 0.0f), getDisplayFont (13.5f, 0.04f),
                               getMonoFont (13.0f), getBoldFont (13.0f, 0.04f), getDisplayFont (13.0f, 0.04f).withHorizontalScale (0.8f) };
    for (const auto* text : { "PRESETS", "DUB ROOM ", "1/16 BARS" })
        for (const auto& font : fonts)
        {
            SCOPED_TRACE (juce::String (text) + " " + font.toString() + " " + juce::String (font.getExtraKerningFactor()));
            juce::GlyphArrangement glyphs;
            glyphs.addLineOfText (font, text, 0.0f, 0.0f);
            // The last argument counts whitespace, which matters for the trailing space of "DUB
            // ROOM ".
            const float measured = glyphs.getBoundingBox (0, -1, true).getWidth();
            EXPECT_EQ (textWidth (font, text), measured);
            EXPECT_EQ (textWidth (font, text), measured) << "kept";
        }
}

TEST (ViewToolkit, ToggleSwitchHalfwayDrawsTheThumbHalfwayInTheHalfwayColour)
{
    juce::Image image (juce::Image::RGB, 100, 40, true);
    {
        juce::Graphics g (image);
        g.fillAll (juce::Colours::black);
        drawToggleSwitch (g, { 0.0f, 0.0f, 100.0f, 40.0f }, 0.5f, juce::Colour (0xff00e1a8), false);
    }
    // h 40: line 4.2, pad 5.6, thumb radius 10.2; centres run from x 20 to x 80.
    const auto mid = juce::Colour (0xff5a5c5e).interpolatedWith (juce::Colour (0xff00e1a8), 0.5f);
    // Halfway, the thumb is centred at x 50 and covers about 39.8 to 60.2, so 58 is inside it, 8
    // pixels from the middle and away from the brighter centre.
    const auto thumb = image.getPixelAt (58, 20); // in the thumb, outside its highlight
    EXPECT_NEAR (thumb.getRed(), mid.getRed(), 2);
    EXPECT_NEAR (thumb.getGreen(), mid.getGreen(), 2);
    EXPECT_NEAR (thumb.getBlue(), mid.getBlue(), 2);

    const auto highlight = image.getPixelAt (50, 20);
    const auto bright = mid.withBrightness (std::min (1.0f, mid.getBrightness() * 1.5f));
    EXPECT_NEAR (highlight.getGreen(), bright.getGreen(), 2);
    EXPECT_GT (highlight.getBrightness(), thumb.getBrightness());

    // A thumb at the off end would cover x 9.8 to 30.2 and one at the on end 69.8 to 90.2, so
    // these two pixels would show either.
    EXPECT_EQ (image.getPixelAt (25, 20), juce::Colours::black) << "no thumb at the off end";
    EXPECT_EQ (image.getPixelAt (75, 20), juce::Colours::black) << "no thumb at the on end";
    EXPECT_NEAR (image.getPixelAt (50, 2).getGreen(), mid.getGreen(), 3) << "the outline";
}

TEST (ViewToolkit, ValueBarFillsUpToItsEndAndTracksBeyond)
{
    juce::Image image (juce::Image::ARGB, 120, 20, true);
    {
        juce::Graphics g (image);
        // Artwork (0, 0, 330, 45): 109.45 x 14.93 pixels, the value ending at artwork 165.
        drawValueBar (g, 0.0f, 0.0f, 330.0f, 45.0f, 165.0f, juce::Colours::red, juce::Colours::blue);
    }
    // Artwork 165 is about pixel 54.7, so x 30 lies in the filled part and x 80 in the track. The
    // bar ends at 109.45, before x 115.
    EXPECT_EQ (image.getPixelAt (30, 7), juce::Colours::red);
    EXPECT_EQ (image.getPixelAt (80, 7), juce::Colours::blue);
    EXPECT_EQ (image.getPixelAt (115, 7).getAlpha(), 0) << "beyond the bar";
}

TEST (ViewToolkit, TextWidthCountsWhitespace)
{
    const auto font = getDisplayFont (13.266998f, 0.025f);
    EXPECT_EQ (textWidth (font, ""), 0.0f);
    EXPECT_GT (textWidth (font, "AB"), textWidth (font, "A"));
    EXPECT_GT (textWidth (font, "A "), textWidth (font, "A"));
    // Twice the height gives about twice the width. The factor is 1.9 because hinting or rounding
    // may keep it from being exact.
    EXPECT_GT (textWidth (getDisplayFont (26.0f), "PLAY"), 1.9f * textWidth (getDisplayFont (13.0f), "PLAY"));
}

TEST (ViewToolkit, FontsUseTheEmbeddedTypefacesOrTheDefaultSans)
{
    struct Case { juce::Font font; int resource; float height, kerning; };
    const Case cases[] {
        { getDisplayFont (13.0f, 0.04f), resources::displayFont, 13.0f, 0.04f },
        { getMonoFont (9.5f), resources::monoFont, 9.5f, 0.0f },
        { getBoldFont (20.0f, 0.0f), resources::boldFont, 20.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.resource);
        EXPECT_FLOAT_EQ (c.font.getHeight(), c.height);
        EXPECT_FLOAT_EQ (c.font.getExtraKerningFactor(), c.kerning);
        ASSERT_NE (c.font.getTypefacePtr(), nullptr);
        // Without the embedded font the typeface must be the one a plain juce::Font of that height
        // gets. With it, only the height, the kerning and the presence of a typeface are checked.
        if (resources::get (c.resource).isEmpty())
        {
                EXPECT_EQ (c.font.getTypefacePtr()->getName(), juce::Font (c.height).getTypefacePtr()->getName());
        }
    }
}

TEST (ViewToolkit, TheTypefacesAreReleasedWhenJuceShutsDown)
{
    // The threadsafe style starts the test program anew for the child process instead of carrying
    // on from a fork, which matters when other threads may be running.
    GTEST_FLAG_SET (death_test_style, "threadsafe");
    // deleteAll would pull shared JUCE objects from under the later tests, so it runs in a child
    // process. The local typeface keeps its own reference, which leaves the object alive to be
    // asked; a lower count then shows that other holders let go. _Exit ends the child without
    // running static destructors.
    EXPECT_EXIT (
        {
            const auto typeface = getDisplayFont (12.0f).getTypefacePtr();
            const int held = typeface->getReferenceCount();
            juce::DeletedAtShutdown::deleteAll();
            std::_Exit (typeface->getReferenceCount() < held ? 0 : 1);
        },
        testing::ExitedWithCode (0), "");
}

TEST (ViewToolkit, TheFooterIconIsTheTintedLogoWhenEmbedded)
{
    const auto icon = makeTintedIcon();
    // Holds whether or not the logo is embedded: the icon is null exactly when the resource is
    // empty.
    EXPECT_EQ (icon == nullptr, resources::get (resources::footerLogo).isEmpty());
}

TEST (ViewToolkit, BackArrowIsDrawnIntoItsFixedPlace)
{
    juce::Image arrow (juce::Image::ARGB, 162, 88, true);
    arrow.clear (arrow.getBounds(), juce::Colours::white);
    juce::Image page (juce::Image::ARGB, 100, 120, true);
    {
        juce::Graphics g (page);
        drawBackArrow (g, arrow, 1.0f);
        // A null image is passed as well; the page must still show the arrow from the first call
        // and nothing around it.
        drawBackArrow (g, {}, 1.0f);
    }
    EXPECT_GT (page.getPixelAt (73, 110).getAlpha(), 200);
    EXPECT_EQ (page.getPixelAt (60, 110).getAlpha(), 0);
    EXPECT_EQ (page.getPixelAt (73, 100).getAlpha(), 0);
}

TEST (ViewToolkit, HeldGesturesAreReleasedOnce)
{
    juce::AudioParameterFloat parameter ("x", "X", 0.0f, 1.0f, 0.5f);
    struct Ends : juce::AudioProcessorParameter::Listener
    {
        void parameterValueChanged (int, float) override {}
        // Counts only the ends of gestures, so a begin leaves the count unchanged and a second end
        // would show.
        void parameterGestureChanged (int, bool starting) override { count += starting ? 0 : 1; }
        int count = 0;
    } ends;
    parameter.addListener (&ends);

    juce::AudioParameterFloat* held = nullptr;
    // With nothing held the call must do nothing, so a view may call it without checking first.
    releaseHeldGesture (held);
    EXPECT_EQ (ends.count, 0);

    parameter.beginChangeGesture();
    held = &parameter;
    releaseHeldGesture (held);
    // Clearing the caller's pointer is what makes the second call harmless: it finds nothing held,
    // and the count stays at 1.
    EXPECT_EQ (held, nullptr);
    releaseHeldGesture (held);
    EXPECT_EQ (ends.count, 1);

    // A view hidden mid-drag ends the gesture and the drag, and shows the cursor again.
    juce::Component view;
    KnobDragState drag;
    drag.savedCursor = juce::MouseCursor::UpDownResizeCursor;
    drag.cursorOwner = &view;
    drag.cursorHidden = true;
    drag.warpPending = true;
    drag.accumulatedOffset = 40.0f;
    // Sets the view up as it is in the middle of a drag, with the cursor hidden and the one to
    // restore kept in savedCursor.
    view.setMouseCursor (juce::MouseCursor::NoCursor);
    parameter.beginChangeGesture();
    juce::AudioProcessorParameter* heldBase = &parameter;
    abandonKnobDrag (drag, heldBase);
    EXPECT_EQ (heldBase, nullptr);
    EXPECT_EQ (ends.count, 2);
    EXPECT_FALSE (drag.cursorHidden);
    EXPECT_FALSE (drag.warpPending);
    EXPECT_EQ (drag.accumulatedOffset, 0.0f);
    EXPECT_EQ (view.getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    // ends is declared after parameter and so destroyed before it; taking it off here keeps the
    // parameter from holding a pointer to a dead listener.
    parameter.removeListener (&ends);
}

// The warp, as pure arithmetic over display areas. The component's top is at screen y 100.
class KnobWarp : public testing::Test
{
protected:
    // Takes a screen point and derives the component's y from it, as a real event would carry
    // both. The state is the fixture's, so calls in a row make up one drag.
    KnobDragStep drag (juce::Point<float> p, const DisplayAreas& displays)
    {
        return advanceKnobDrag (state, p, p.y - 100.0f, displays, &toLocalY);
    }

    // Starts a new drag from an empty state, which also drops any offset or pending warp left by
    // the drag before it.
    void press (juce::Point<float> p)
    {
        state = {};
        state.startPoint = p;
        state.currentY = p.y - 100.0f;
    }

    std::function<float (juce::Point<float>)> toLocalY = [] (juce::Point<float> s) { return s.y - 100.0f; };
    KnobDragState state;
    const DisplayAreas single { { 0, 0, 1600, 1000 } };
    // The lower display begins at y 1000, exactly where the upper one ends, so the two share that
    // edge.
    const DisplayAreas stacked { { 0, 0, 1600, 1000 }, { 0, 1000, 1600, 1000 } };
};

// 10 and 996 are the positions nearest to an edge here and must not warp, whereas the tests below
// expect a warp at 2 and at 998.
TEST_F (KnobWarp, ADragAwayFromTheEdgesNeverMovesThePointer)
{
    press ({ 800.0f, 500.0f });
    for (const float y : { 450.0f, 300.0f, 10.0f, 600.0f, 996.0f })
    {
        SCOPED_TRACE (y);
        const auto step = drag ({ 800.0f, y }, single);
        EXPECT_FALSE (step.movePointer);
        EXPECT_EQ (step.y, y - 100.0f);
    }
    EXPECT_FALSE (state.cursorHidden);
}

// The press is at local y 400 and the edge at -98, so the warp back to 500 leaves an offset of
// -498 to be added from then on. A pointer at 499 then gives 399 - 498 = -99, one less than at the
// edge.
TEST_F (KnobWarp, TheTopEdgeWarpsBackToThePressAndTheValueStaysContinuous)
{
    press ({ 800.0f, 500.0f });
    const auto atEdge = drag ({ 800.0f, 2.0f }, single);
    ASSERT_TRUE (atEdge.movePointer);
    EXPECT_TRUE (atEdge.hideCursor);
    EXPECT_EQ (atEdge.pointerTarget, juce::Point<int> (800, 500));
    EXPECT_EQ (atEdge.y, -98.0f);
    EXPECT_TRUE (state.cursorHidden);
    EXPECT_TRUE (state.warpPending);

    // An event queued before the move, still at the edge, is ignored, not counted twice.
    const auto stale = drag ({ 800.0f, 1.0f }, single);
    // While a warp is pending, a position still at the edge cannot be told from one sent before
    // the pointer moved, so the last value is returned again.
    EXPECT_FALSE (stale.movePointer);
    EXPECT_EQ (stale.y, -98.0f);
    EXPECT_TRUE (state.warpPending);

    // From the new place the value keeps decreasing smoothly.
    float last = -98.0f;
    for (const float y : { 499.0f, 490.0f, 300.0f })
    {
        SCOPED_TRACE (y);
        const auto step = drag ({ 800.0f, y }, single);
        EXPECT_FALSE (step.movePointer);
        EXPECT_EQ (step.y, y - 598.0f);
        EXPECT_LT (step.y, last);
        last = step.y;
    }
    EXPECT_FALSE (state.warpPending);

    // A second warp keeps the cursor hidden, and the value still continuous.
    const auto again = drag ({ 800.0f, 0.5f }, single);
    EXPECT_TRUE (again.movePointer);
    EXPECT_FALSE (again.hideCursor);
    // The second warp happens at 0.5 - 598 = -597.5 and puts the pointer back at 500. Moving on to
    // 497 takes off 3 more, which gives -600.5.
    EXPECT_EQ (drag ({ 800.0f, 497.0f }, single).y, 0.5f - 598.0f - 3.0f);

    // On release the pointer comes back 4 pixels inside the edge where it was pushed.
    EXPECT_EQ (knobReleasePoint (state.lastRawPoint, single), juce::Point<int> (800, 4));
}

TEST_F (KnobWarp, APressNearTheEdgeWarpsTo120PixelsInside)
{
    struct Case { juce::Point<float> pressAt, edge; juce::Point<int> target; };
    // Each coordinate of the press is held within 120 pixels of the display's sides on its own, so
    // x stays in 120 to 1480 and y in 120 to 880. The press at (20, 980) moves in both, to (120,
    // 880).
    const Case cases[] {
        { { 800.0f, 50.0f }, { 800.0f, 1.0f }, { 800, 120 } },
        { { 20.0f, 980.0f }, { 20.0f, 999.0f }, { 120, 880 } },
        { { 1590.0f, 500.0f }, { 1590.0f, 998.0f }, { 1480, 500 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.pressAt.toString());
        press (c.pressAt);
        const auto step = drag (c.edge, single);
        ASSERT_TRUE (step.movePointer);
        EXPECT_EQ (step.pointerTarget, c.target);
    }
}

// At 999 the pointer is within a pixel of the upper display's bottom, but the lower display
// continues there and the pointer can move on, so no warp is needed.
TEST_F (KnobWarp, TheSharedEdgeOfStackedDisplaysIsNoEdge)
{
    press ({ 800.0f, 900.0f });
    EXPECT_FALSE (drag ({ 800.0f, 999.0f }, stacked).movePointer);
    EXPECT_FALSE (drag ({ 800.0f, 1001.0f }, stacked).movePointer);
    EXPECT_TRUE (drag ({ 800.0f, 1998.0f }, stacked).movePointer) << "the lower display's bottom is an edge";

    press ({ 800.0f, 1500.0f });
    const auto step = drag ({ 800.0f, 1.0f }, stacked);
    EXPECT_EQ (step.pointerTarget, juce::Point<int> (800, 1500)) << "back to the press, on its own display";
    EXPECT_TRUE (drag ({ 800.0f, 999.0f }, single).movePointer) << "one display: its bottom is an edge";
}

TEST_F (KnobWarp, NoEventComponentMeansNoWarp)
{
    press ({ 800.0f, 500.0f });
    // The function is passed by pointer so that it can be absent. The local y of the target cannot
    // be worked out then, and the given y comes back unchanged even at the edge.
    const auto step = advanceKnobDrag (state, { 800.0f, 1.0f }, -99.0f, single, nullptr);
    EXPECT_FALSE (step.movePointer);
    EXPECT_EQ (step.y, -99.0f);
}

// The left and top sides belong to a display and the right and bottom ones do not, so x 1600
// belongs to the second display alone and only from y 200 down.
TEST (ViewToolkit, DisplayTestsAreHalfOpen)
{
    const DisplayAreas displays { { 0, 0, 1600, 1000 }, { 1600, 200, 800, 600 } };
    struct Case { juce::Point<float> p; bool on; };
    for (const Case c : { Case { { 0.0f, 0.0f }, true }, Case { { 1599.9f, 999.9f }, true },
                          Case { { 1600.0f, 100.0f }, false }, Case { { 1600.0f, 200.0f }, true },
                          Case { { -0.1f, 5.0f }, false }, Case { { 5.0f, 1000.0f }, false },
                          Case { { 2399.0f, 799.0f }, true }, Case { { 2400.0f, 799.0f }, false } })
    {
        SCOPED_TRACE (c.p.toString());
        EXPECT_EQ (isOnAnyDisplay (c.p, displays), c.on);
    }
    EXPECT_EQ (displayAreaFor ({ 2000, 500 }, displays), &displays[1]);
    // (2000, 100) is 100 pixels above the second display but 400 to the right of the first.
    EXPECT_EQ (displayAreaFor ({ 2000, 100 }, displays), &displays[1]) << "nearest when none contains it";
    EXPECT_EQ (displayAreaFor ({ 1, 1 }, {}), nullptr);
    // The point is above the second display, whose top is at 200, so y moves to 204, 4 pixels
    // inside, and x stays.
    EXPECT_EQ (knobReleasePoint ({ 1700.0f, 150.0f }, displays), juce::Point<int> (1700, 204));
}

TEST (ViewToolkit, ThePressPointIsTheSourcesLogicalPositionWhateverTheGlobalScale)
{
    // getScreenPosition is already divided by the global scale; dividing again would place
    // the warp target (and the pointer) at half the distance from the screen's origin.
    juce::Component view;
    view.setBounds (0, 0, 100, 100);
    for (const float scale : { 1.0f, 2.0f })
    {
        SCOPED_TRACE (scale);
        juce::Desktop::getInstance().setGlobalScaleFactor (scale);
        const auto e = morvel::test::makeMouseEvent (view, { 10.0f, 10.0f });
        KnobDragState s;
        beginKnobDrag (s, e);
        EXPECT_EQ (s.startPoint, e.source.getScreenPosition());
        EXPECT_EQ (s.currentY, 10.0f);
    }
    // The Desktop is shared by the whole program, so a scale of 2 left behind would change the
    // tests that follow. The checks above are EXPECTs, which do not return early, so this line is
    // reached after a failure too.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
}
} // namespace
