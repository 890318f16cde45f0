/*
 * Checks what the tour overlay draws by painting it into off-screen images and reading the pixels
 * back. The first group of tests sets the overlay's alphas, targets and button state directly, or
 * runs the start animation to its end, then compares sampled colours and the extent of the painted
 * area. The second group puts a table of state changes through two overlays, one painted before
 * the change and one not, and requires identical images. In both groups the 1000 by 614 bounds
 * have to be set before anything is laid out or painted.
 */
#include "tests/editor/support/EditorFixture.h"
#include "tour/MorvelTourOverlay.h"

#include "tests/tour/support/GeometryPrinters.h"

#include <gtest/gtest.h>

namespace
{
using namespace morvel::tour;
using State = MorvelTourOverlay::TourState;

class TourPainting : public testing::Test
{
protected:
    void SetUp() override
    {
        // A callback that drops its text keeps these tests from storing tour state through the
        // overlay.
        overlay.writeState = [] (const juce::String&) {};
        overlay.setBounds (0, 0, 1000, 614);
    }

    void settle()
    {
        // The animation is stepped by hand, 16 ms at a time, until no segments are left. The cap
        // of 10000 steps, 160 seconds of animation, keeps one that does not end from hanging the
        // test.
        for (int i = 0; i < 10000 && ! overlay.segments.empty(); ++i)
            overlay.advanceAnimation (0.016);
    }

    // The overlay painted into an image 5 units larger on every side, so what it draws
    // beyond its own edges shows.
    juce::Image paintWithBorder()
    {
        juce::Image image (juce::Image::ARGB, 1010, 624, true);
        juce::Graphics g (image);
        // Overlay unit (0, 0) lands on pixel (5, 5). at() adds the same 5 and opaqueArea() takes
        // it off, so the three have to change together. The image starts cleared, so alpha 0 means
        // that nothing was painted there.
        g.setOrigin (5, 5);
        overlay.paint (g);
        return image;
    }

    juce::Colour at (const juce::Image& image, float x, float y) const
    {
        return image.getPixelAt (juce::roundToInt (x) + 5, juce::roundToInt (y) + 5);
    }

    // Pixels of at least the given alpha, as a rectangle in overlay units.
    static juce::Rectangle<int> opaqueArea (const juce::Image& image, int minAlpha)
    {
        // The bounds start inverted, so right is still -1 when no pixel qualifies, and that gives
        // the empty rectangle. Right and bottom are inclusive, hence the + 1: pixels 5 to 7 give x
        // 0 and width 3.
        int left = image.getWidth(), top = image.getHeight(), right = -1, bottom = -1;
        for (int y = 0; y < image.getHeight(); ++y)
            for (int x = 0; x < image.getWidth(); ++x)
                if (image.getPixelAt (x, y).getAlpha() >= minAlpha)
                {
                    left = std::min (left, x);
                    top = std::min (top, y);
                    right = std::max (right, x);
                    bottom = std::max (bottom, y);
                }
        return right < 0 ? juce::Rectangle<int>() : juce::Rectangle<int> (left - 5, top - 5, right - left + 1, bottom - top + 1);
    }

    MorvelTourOverlay overlay;
};

TEST_F (TourPainting, TheScrimCoversEverythingBeyondTheEdgesWithoutASpotlight)
{
    overlay.start();
    settle();
    ASSERT_EQ (overlay.state, State::Intro);
    const auto image = paintWithBorder();

    EXPECT_EQ (at (image, 20.0f, 20.0f), juce::Colour (0xb2000000)) << "0.7 x 255 rounded to even";
    EXPECT_EQ (at (image, 990.0f, 600.0f).getAlpha(), 178);
    EXPECT_EQ (at (image, -3.0f, -3.0f).getAlpha(), 178) << "4 beyond the edge";
    EXPECT_EQ (at (image, 1002.0f, 616.0f).getAlpha(), 178);
    // The outermost border pixel stays clear, which shows that the scrim really ends there and is
    // not just cut off by the image.
    EXPECT_EQ (at (image, -5.0f, -5.0f).getAlpha(), 0);

    // The intro card sits on the scrim, nearly opaque and dark.
    const auto card = overlay.cardBounds;
    const auto inside = at (image, card.getX() + 8.0f, card.getBottom() - 6.0f);
    EXPECT_GT (inside.getAlpha(), 250);
    EXPECT_LT (inside.getBrightness(), 0.06f);
}

TEST_F (TourPainting, TheSpotlightIsAHoleWithARim)
{
    overlay.scrimAlpha = 1.0f;
    // No animation runs to derive the outline, so it is set beside the target by hand. The corners
    // grown by the margin of 10 put it at x 190 to 410 and y 190 to 310: (300, 250) lies inside
    // and (100, 250) outside.
    overlay.spotTarget = makeRectTarget (200.0f, 200.0f, 400.0f, 300.0f, 4.0f, 10.0f);
    overlay.spotOutline = targetOutline (*overlay.spotTarget);
    const auto image = paintWithBorder();

    EXPECT_EQ (at (image, 300.0f, 250.0f).getAlpha(), 0) << "the spotlight is cut out";
    EXPECT_EQ (at (image, 100.0f, 250.0f).getAlpha(), 178);
    // The rim along the top edge of the outline (y 190), drawn over the scrim's edge.
    juce::Colour rim;
    // Nine rows around the expected edge are searched for the brightest pixel, so the check does
    // not depend on how the line falls on the pixel rows. rim begins as transparent black with
    // brightness 0, and stays so if nothing brighter is found.
    for (float y = 186.0f; y <= 194.0f; y += 1.0f)
        if (at (image, 300.0f, y).getBrightness() > rim.getBrightness())
            rim = at (image, 300.0f, y);
    EXPECT_GT (rim.getAlpha(), 140);
    EXPECT_GT (rim.getBrightness(), 0.5f);

    // An outline narrower than half a unit is no hole, and no rim is drawn.
    overlay.spotTarget = makePointTarget ({ 300.0f, 250.0f });
    overlay.spotOutline = targetOutline (*overlay.spotTarget);
    const auto collapsed = paintWithBorder();
    // With the hole collapsed, the point has the same colour as the unbroken scrim of the intro.
    EXPECT_EQ (at (collapsed, 300.0f, 250.0f), juce::Colour (0xb2000000));
}

TEST_F (TourPainting, StepCardsButtonsAndTheirHover)
{
    overlay.state = State::Steps;
    overlay.currentStep = 9;
    overlay.scrimAlpha = 1.0f;
    overlay.cardAlpha = 1.0f;
    // Works out the card for the state and step written above, so it has to run before the
    // button's bounds are read.
    overlay.layoutCard();
    const auto next = overlay.cardButtonBounds (MorvelTourOverlay::Next);
    ASSERT_EQ (next.getWidth(), 84.0f);
    // Close to the button's corner, so the sample meets its fill and not its caption.
    const juce::Point<float> buttonSpot (next.getX() + 4.0f, next.getY() + 5.0f);

    const auto plain = at (paintWithBorder(), buttonSpot.x, buttonSpot.y);
    EXPECT_LT (plain.getBrightness(), 0.3f) << "an unhovered button is dark";

    overlay.hoveredButton = MorvelTourOverlay::Next;
    const auto image = paintWithBorder();
    EXPECT_GT (at (image, buttonSpot.x, buttonSpot.y).getBrightness(), 0.95f) << "a hovered button is white";
    // Its caption is dark: the darkest pixel across the button's middle row.
    float darkest = 1.0f;
    for (float x = next.getX() + 10.0f; x < next.getRight() - 10.0f; x += 1.0f)
        darkest = std::min (darkest, at (image, x, next.getCentreY()).getBrightness());
    EXPECT_LT (darkest, 0.3f);

    // The step card fades with the scrim.
    overlay.hoveredButton = -1;
    const juce::Point<float> panelSpot (overlay.cardBounds.getX() + 6.0f, overlay.cardBounds.getBottom() - 6.0f);
    const int full = at (paintWithBorder(), panelSpot.x, panelSpot.y).getAlpha();
    overlay.scrimAlpha = 0.5f;
    const int faded = at (paintWithBorder(), panelSpot.x, panelSpot.y).getAlpha();
    EXPECT_EQ (full, 255);
    // The scrim at half strength is 0.7 x 0.5 = 0.35. cardAlpha is still 1, so the card's 0.5
    // comes from scrimAlpha alone. What shows through is 0.65 x 0.5 = 0.325, which leaves 255 x
    // 0.675, about 172.
    EXPECT_NEAR (faded, 255.0f * (1.0f - (1.0f - 0.35f) * (1.0f - 0.5f)), 2.0f) << "scrim 0.35 under a card at 0.5";
}

TEST_F (TourPainting, APressedCursorShrinksAboutItsTip)
{
    // The cursor at (300, 200), magnified 4 times into a small image whose origin is (296, 196).
    const auto paintCursor = [this]
    {
        juce::Image image (juce::Image::ARGB, 100, 120, true);
        juce::Graphics g (image);
        // Translation comes first and scaling second: the tip at (300, 200) goes to (4, 4) and
        // then to pixel (16, 16), which leaves room for the rim above it and to its left.
        g.addTransform (juce::AffineTransform::translation (-296.0f, -196.0f).scaled (4.0f));
        overlay.paint (g);
        return image;
    };
    overlay.cursorAlpha = 1.0f;
    overlay.cursorPos = { 300.0f, 200.0f };
    // opaqueArea() takes off a 5-pixel border that this image does not have, so it is added back.
    // The threshold of 250 leaves out the soft shadow and partly covered edge pixels.
    const auto released = opaqueArea (paintCursor(), 250).translated (5, 5);
    overlay.pressAmount = 1.0f;
    const auto pressed = opaqueArea (paintCursor(), 250).translated (5, 5);

    ASSERT_FALSE (released.isEmpty());
    EXPECT_NEAR (released.getWidth(), 4.0f * (11.3f + 2.4f), 4.0f) << "the arrow and its rim";
    EXPECT_NEAR ((float) pressed.getWidth() / (float) released.getWidth(), 0.9f, 0.02f);
    EXPECT_NEAR ((float) pressed.getHeight() / (float) released.getHeight(), 0.9f, 0.02f);
    // Scaled about the tip, so the top-left of the rim moves by a tenth of its 1.2 offset.
    EXPECT_NEAR (pressed.getX(), released.getX(), 1.0f);
    // The rim's 1.2 units are 4.8 pixels beside the tip and 4.32 when pressed, a shift of about
    // half a pixel. Shrinking about the middle would move the left side by about 2.7 pixels and
    // fail.
    EXPECT_NEAR (pressed.getY(), released.getY(), 1.0f);

    // The drop shadow falls below the arrow.
    overlay.pressAmount = 0.0f;
    // A threshold of 1 takes in the faint shadow, while released was measured with 250 and ends at
    // the arrow's rim.
    EXPECT_GT (opaqueArea (paintCursor(), 1).getBottom(), released.getBottom() + 4);
}

TEST_F (TourPainting, NothingIsDrawnForAnEmptyCardOrWhenIdle)
{
    const auto idle = paintWithBorder();
    EXPECT_TRUE (opaqueArea (idle, 1).isEmpty());

    overlay.introAlpha = 1.0f;
    // introAlpha is full, so the missing height is what keeps the card from being drawn.
    overlay.cardBounds = { 350.0f, 300.0f, 300.0f, 0.0f };
    EXPECT_TRUE (opaqueArea (paintWithBorder(), 1).isEmpty()) << "a card without height is not drawn";

    // The ripple grows from 3 to 17 units and fades.
    overlay.introAlpha = 0.0f;
    overlay.pulseCentre = { 500.0f, 300.0f };
    overlay.pulsePhase = 0.0f;
    const auto small = opaqueArea (paintWithBorder(), 1);
    overlay.pulsePhase = 0.9f;
    const auto large = opaqueArea (paintWithBorder(), 1);
    // The widths are diameters: a radius of 3 makes 6 pixels and one of 17 makes 34, and the
    // expected values add two to each.
    EXPECT_NEAR (small.getWidth(), 8.0f, 2.0f);
    EXPECT_NEAR (large.getWidth(), 36.0f, 3.0f);
}

// The overlay keeps what it draws from between paints (the spotlight's paths, the cards'
// layers, the cursor's shapes). Painted once, changed, and painted again, it must look as an
// overlay painted first in the changed state does, at scale 1 and 1.5.
struct CacheCase
{
    const char* name;
    // base brings a fresh overlay into the first state and change takes it on from there. Both are
    // run on two separate overlays, so their effect may depend on nothing but the overlay passed
    // in.
    std::function<void (MorvelTourOverlay&)> base, change;
};

// GoogleTest finds this function by argument-dependent lookup and prints the name instead of the
// object's bytes.
void PrintTo (const CacheCase& c, std::ostream* os)
{
    *os << c.name;
}

// Puts the overlay where a finished move to the step would leave it. The step must have a target,
// because the outline is derived from its value, and layoutCard() runs last so that the state and
// step are in place.
void settledStep (MorvelTourOverlay& o, int step)
{
    o.state = State::Steps;
    o.currentStep = step;
    o.scrimAlpha = o.cardAlpha = o.pointerProgress = 1.0f;
    o.spotTarget = o.currentStepTarget (step);
    o.spotOutline = targetOutline (*o.spotTarget);
    o.layoutCard();
}

// Leaves the state as constructed, so it expects an overlay that has not yet moved on from there.
void settledIntro (MorvelTourOverlay& o)
{
    o.scrimAlpha = o.introAlpha = 1.0f;
    o.layoutCard();
}

// The entries aim at what a cache could wrongly keep. Two steps with cards of equal size show that
// size alone cannot identify a kept card, and moving the outline by (12.5, 3.25) keeps its shape
// but shifts it by fractions of a unit.
const CacheCase cacheCases[] {
    { "hover-on-next", [] (auto& o) { settledStep (o, 3); }, [] (auto& o) { o.hoveredButton = MorvelTourOverlay::Next; } },
    { "hover-off-close", [] (auto& o) { settledStep (o, 3); o.hoveredButton = MorvelTourOverlay::Close; },
      [] (auto& o) { o.hoveredButton = -1; } },
    { "next-step", [] (auto& o) { settledStep (o, 1); }, [] (auto& o) { settledStep (o, 2); } },
    { "same-size-card-other-step", [] (auto& o) { settledStep (o, 6); }, [] (auto& o) { settledStep (o, 7); } },
    { "card-fades", [] (auto& o) { settledStep (o, 0); }, [] (auto& o) { o.cardAlpha = 0.55f; o.cardSlide = 0.4f; } },
    { "scrim-fades", [] (auto& o) { settledStep (o, 0); }, [] (auto& o) { o.scrimAlpha = 0.6f; } },
    { "spotlight-moves",
      [] (auto& o) { settledStep (o, 0); },
      [] (auto& o) {
          for (auto& p : o.spotOutline)
              p += juce::Point<float> (12.5f, 3.25f);
      } },
    { "spotlight-shrinks-to-a-point",
      [] (auto& o) { settledStep (o, 4); },
      [] (auto& o) { o.spotOutline = targetOutline (makePointTarget (targetCentroid (*o.spotTarget))); } },
    { "spotlight-goes", [] (auto& o) { settledStep (o, 4); }, [] (auto& o) { o.spotTarget.reset(); } },
    { "cursor-moves",
      [] (auto& o) { settledStep (o, 0); o.cursorAlpha = 1.0f; o.cursorPos = { 190.0f, 348.0f }; },
      [] (auto& o) { o.cursorPos = { 191.3f, 346.6f }; } },
    { "cursor-presses",
      [] (auto& o) { settledStep (o, 0); o.cursorAlpha = 1.0f; o.cursorPos = { 190.0f, 348.0f }; },
      [] (auto& o) { o.pressAmount = 0.7f; } },
    { "cursor-fades",
      [] (auto& o) { settledStep (o, 0); o.cursorAlpha = 1.0f; o.cursorPos = { 400.0f, 420.0f }; },
      [] (auto& o) { o.cursorAlpha = 0.35f; } },
    { "intro-hover", [] (auto& o) { settledIntro (o); }, [] (auto& o) { o.hoveredButton = MorvelTourOverlay::Never; } },
    { "intro-to-outro",
      [] (auto& o) { settledIntro (o); },
      [] (auto& o) {
          o.state = State::Outro;
          o.layoutCard();
      } },
    { "intro-closes", [] (auto& o) { settledIntro (o); }, [] (auto& o) { o.close (false); } },
    { "resized", [] (auto& o) { settledStep (o, 8); }, [] (auto& o) { o.setBounds (0, 0, 900, 560); } },
};

class TourPaintingCache : public testing::TestWithParam<std::tuple<CacheCase, float>>
{
protected:
    static juce::Image paintAt (MorvelTourOverlay& o, float scale)
    {
        juce::Image image (juce::Image::ARGB, juce::roundToInt (1000 * scale), juce::roundToInt (614 * scale), true);
        juce::Graphics g (image);
        // The background's colour varies across the image, so translucent parts are compared as
        // blended over it and not over emptiness.
        g.setGradientFill ({ juce::Colours::orange, 0.0f, 0.0f, juce::Colours::teal, (float) image.getWidth(),
                             (float) image.getHeight(), false });
        g.fillAll();
        g.addTransform (juce::AffineTransform::scale (scale));
        o.paint (g);
        return image;
    }

    static void prepare (MorvelTourOverlay& o)
    {
        o.writeState = [] (const juce::String&) {};
        o.setBounds (0, 0, 1000, 614);
    }
};

TEST_P (TourPaintingCache, APaintAfterAChangeEqualsAFirstPaint)
{
    const auto& [c, scale] = GetParam();
    MorvelTourOverlay painted, first;
    prepare (painted);
    prepare (first);
    c.base (painted);
    paintAt (painted, scale);
    paintAt (painted, scale == 1.0f ? 1.5f : 1.0f); // caches also made at the other scale
    paintAt (painted, scale);
    c.change (painted);
    // This overlay gets the same calls in the same order, so the paints in between are the one
    // difference between the two.
    c.base (first);
    c.change (first);

    juce::Point<int> at;
    // The compared values are evaluated before the failure message is built, so the message can
    // use the position written through the pointer.
    EXPECT_EQ (morvel::test::largestChannelDifference (paintAt (painted, scale), paintAt (first, scale), &at), 0)
        << "at " << at.toString();
}

INSTANTIATE_TEST_SUITE_P (Changes, TourPaintingCache, testing::Combine (testing::ValuesIn (cacheCases), testing::Values (1.0f, 1.5f)),
                          [] (const testing::TestParamInfo<std::tuple<CacheCase, float>>& info) {
                              // GoogleTest accepts letters, digits and underscores in these names,
                              // so hyphens are replaced: "hover-on-next" at scale 1.5 becomes
                              // hover_on_next_1_5x. The suffix keeps the two scales of a case
                              // apart, as names must be unique.
                              auto name = juce::String (std::get<0> (info.param).name).replace ("-", "_");
                              return (name + (std::get<1> (info.param) == 1.0f ? "_1x" : "_1_5x")).toStdString();
                          });

} // namespace
