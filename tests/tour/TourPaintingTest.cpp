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
        overlay.writeState = [] (const juce::String&) {};
        overlay.setBounds (0, 0, 1000, 614);
    }

    void settle()
    {
        for (int i = 0; i < 10000 && ! overlay.segments.empty(); ++i)
            overlay.advanceAnimation (0.016);
    }

    // The overlay painted into an image 5 units larger on every side, so what it draws
    // beyond its own edges shows.
    juce::Image paintWithBorder()
    {
        juce::Image image (juce::Image::ARGB, 1010, 624, true);
        juce::Graphics g (image);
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
    overlay.spotTarget = makeRectTarget (200.0f, 200.0f, 400.0f, 300.0f, 4.0f, 10.0f);
    overlay.spotOutline = targetOutline (*overlay.spotTarget);
    const auto image = paintWithBorder();

    EXPECT_EQ (at (image, 300.0f, 250.0f).getAlpha(), 0) << "the spotlight is cut out";
    EXPECT_EQ (at (image, 100.0f, 250.0f).getAlpha(), 178);
    // The rim along the top edge of the outline (y 190), drawn over the scrim's edge.
    juce::Colour rim;
    for (float y = 186.0f; y <= 194.0f; y += 1.0f)
        if (at (image, 300.0f, y).getBrightness() > rim.getBrightness())
            rim = at (image, 300.0f, y);
    EXPECT_GT (rim.getAlpha(), 140);
    EXPECT_GT (rim.getBrightness(), 0.5f);

    // An outline narrower than half a unit is no hole, and no rim is drawn.
    overlay.spotTarget = makePointTarget ({ 300.0f, 250.0f });
    overlay.spotOutline = targetOutline (*overlay.spotTarget);
    const auto collapsed = paintWithBorder();
    EXPECT_EQ (at (collapsed, 300.0f, 250.0f), juce::Colour (0xb2000000));
}

TEST_F (TourPainting, StepCardsButtonsAndTheirHover)
{
    overlay.state = State::Steps;
    overlay.currentStep = 9;
    overlay.scrimAlpha = 1.0f;
    overlay.cardAlpha = 1.0f;
    overlay.layoutCard();
    const auto next = overlay.cardButtonBounds (MorvelTourOverlay::Next);
    ASSERT_EQ (next.getWidth(), 84.0f);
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
    EXPECT_NEAR (faded, 255.0f * (1.0f - (1.0f - 0.35f) * (1.0f - 0.5f)), 2.0f) << "scrim 0.35 under a card at 0.5";
}

TEST_F (TourPainting, APressedCursorShrinksAboutItsTip)
{
    // The cursor at (300, 200), magnified 4 times into a small image whose origin is (296, 196).
    const auto paintCursor = [this]
    {
        juce::Image image (juce::Image::ARGB, 100, 120, true);
        juce::Graphics g (image);
        g.addTransform (juce::AffineTransform::translation (-296.0f, -196.0f).scaled (4.0f));
        overlay.paint (g);
        return image;
    };
    overlay.cursorAlpha = 1.0f;
    overlay.cursorPos = { 300.0f, 200.0f };
    const auto released = opaqueArea (paintCursor(), 250).translated (5, 5);
    overlay.pressAmount = 1.0f;
    const auto pressed = opaqueArea (paintCursor(), 250).translated (5, 5);

    ASSERT_FALSE (released.isEmpty());
    EXPECT_NEAR (released.getWidth(), 4.0f * (11.3f + 2.4f), 4.0f) << "the arrow and its rim";
    EXPECT_NEAR ((float) pressed.getWidth() / (float) released.getWidth(), 0.9f, 0.02f);
    EXPECT_NEAR ((float) pressed.getHeight() / (float) released.getHeight(), 0.9f, 0.02f);
    // Scaled about the tip, so the top-left of the rim moves by a tenth of its 1.2 offset.
    EXPECT_NEAR (pressed.getX(), released.getX(), 1.0f);
    EXPECT_NEAR (pressed.getY(), released.getY(), 1.0f);

    // The drop shadow falls below the arrow.
    overlay.pressAmount = 0.0f;
    EXPECT_GT (opaqueArea (paintCursor(), 1).getBottom(), released.getBottom() + 4);
}

TEST_F (TourPainting, NothingIsDrawnForAnEmptyCardOrWhenIdle)
{
    const auto idle = paintWithBorder();
    EXPECT_TRUE (opaqueArea (idle, 1).isEmpty());

    overlay.introAlpha = 1.0f;
    overlay.cardBounds = { 350.0f, 300.0f, 300.0f, 0.0f };
    EXPECT_TRUE (opaqueArea (paintWithBorder(), 1).isEmpty()) << "a card without height is not drawn";

    // The ripple grows from 3 to 17 units and fades.
    overlay.introAlpha = 0.0f;
    overlay.pulseCentre = { 500.0f, 300.0f };
    overlay.pulsePhase = 0.0f;
    const auto small = opaqueArea (paintWithBorder(), 1);
    overlay.pulsePhase = 0.9f;
    const auto large = opaqueArea (paintWithBorder(), 1);
    EXPECT_NEAR (small.getWidth(), 8.0f, 2.0f);
    EXPECT_NEAR (large.getWidth(), 36.0f, 3.0f);
}
} // namespace
