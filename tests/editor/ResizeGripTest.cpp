/*
 * Exercises the corner grip that resizes the editor by sending made-up mouse events straight to
 * its handlers. A drag changes the editor's scale at once and the release stores it in
 * processor->uiScale, while a double click goes back to scale 1. The tests read both the current
 * and the stored scale, because the two differ during a drag and on a display that is too small.
 * The others check where the grip takes the mouse and where its lines are drawn.
 */
#include "editor/shell/EditorScale.h"
#include "tests/editor/support/EditorFixture.h"

#include <cmath>

namespace
{
using morvel::test::EditorFixture;
using morvel::test::makeMouseEvent;
using morvel::test::MouseOptions;

MouseOptions doubleClick()
{
    MouseOptions o;
    o.clicks = 2;
    return o;
}

// The base SetUp runs first, and the editor has to be open before grip() is used, because that
// dereferences a pointer held by the editor.
class ResizeGrip : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
    }

    MorvelResizeGrip& grip() { return *editor->resizeGrip; }

    // Presses the grip at its centre, drags it by (dx, dy) and, when release is set, lets go.
    void dragGrip (float dx, float dy, bool release = true)
    {
        // This is 4 pixels in from the bottom right corner, (18, 18) at scale 1, which lies inside
        // the triangle that takes the mouse.
        const juce::Point<float> press ((float) grip().getWidth() - 4.0f, (float) grip().getHeight() - 4.0f);
        grip().mouseDown (makeMouseEvent (grip(), press));
        MouseOptions moved;
        moved.downPosition = press;
        moved.dragged = true;
        // Called through juce::Component, where mouseDrag is public and virtual, so an override in
        // the grip still runs.
        static_cast<juce::Component&> (grip()).mouseDrag (makeMouseEvent (grip(), press + juce::Point<float> (dx, dy), moved));
        if (release)
            grip().mouseUp (makeMouseEvent (grip(), press + juce::Point<float> (dx, dy), moved));
    }
};

// The cases follow the rule that x + y must reach the width of 22: (1, 21) gives 22 and is hit,
// (10, 11) gives 21 and is not.
TEST_F (ResizeGrip, OnlyTheTriangleBelowTheDiagonalTakesTheMouse)
{
    ASSERT_EQ (grip().getWidth(), 22);
    struct Case { int x, y; bool hit; };
    for (const Case c : { Case { 21, 21, true }, Case { 11, 11, true }, Case { 0, 21, false }, Case { 1, 21, true },
                          Case { 21, 0, false }, Case { 21, 1, true }, Case { 10, 11, false }, Case { 0, 0, false } })
    {
        SCOPED_TRACE (juce::String (c.x) + ", " + juce::String (c.y));
        EXPECT_EQ (grip().hitTest (c.x, c.y), c.hit);
    }

    // A click in the upper-left triangle goes to the view below.
    editor->setVisible (true);
    // getComponentAt finds nothing in an invisible component, so the editor is made visible first.
    // Both points lie inside the grip's bounds, and only the hit test tells them apart.
    const auto corner = grip().getBounds().getTopLeft() + juce::Point<int> (2, 2);
    EXPECT_NE (editor->getComponentAt (corner), &grip());
    EXPECT_EQ (editor->getComponentAt (grip().getBounds().getBottomRight() - juce::Point<int> (2, 2)), &grip());
}

TEST_F (ResizeGrip, DraggingKeepsTheProportionAndTheLimitsAndStoresTheScaleOnRelease)
{
    struct Case { const char* name; float dx, dy; int width, height; };
    // The axis that asks for the larger size sets the scale. In "larger", 200 to the right asks
    // for 1.2 and 40 down for 654 / 614 = 1.07, so 1.2 gives 1200 x 737. In "smaller" the two ask
    // for 0.85 and 0.67, and 0.85 wins.
    const Case cases[] {
        { "larger", 200.0f, 40.0f, 1200, 737 },
        { "smaller", -150.0f, -200.0f, 850, 522 },
        { "never below 750 x 460", -900.0f, -900.0f, 750, 460 },
        { "never beyond 1500 x 921 on an unknown display", 1500.0f, 1500.0f, 1500, 921 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        editor->setUiScale (1.0f);
        processor->uiScale = 1.0f;
        dragGrip (c.dx, c.dy, false);
        EXPECT_NEAR (editor->getWidth(), c.width, 1);
        EXPECT_NEAR (editor->getHeight(), c.height, 1);
        // Whole pixels cannot hold the proportion exactly: 750 / 460 is 1.6304 against 1.6287,
        // which the tolerance allows.
        EXPECT_NEAR ((double) editor->getWidth() / editor->getHeight(), 1000.0 / 614.0, 0.003);
        EXPECT_EQ (processor->uiScale.load(), 1.0f) << "not stored before the release";
        EXPECT_EQ (grip().getBounds().getBottomRight(), morvel::sizeForScale (editor->currentScale()))
            << "the corner of the scaled design area";
        EXPECT_FLOAT_EQ (grip().scale, editor->currentScale());

        grip().mouseUp (makeMouseEvent (grip(), { 1.0f, 1.0f }));
        EXPECT_FLOAT_EQ (processor->uiScale.load(), editor->currentScale());
    }
}

TEST_F (ResizeGrip, DoubleClickReturnsToScale1)
{
    editor->setUiScale (1.3f);
    processor->uiScale = 1.3f;
    grip().mouseDoubleClick (makeMouseEvent (grip(), { 15.0f, 15.0f }, doubleClick()));
    EXPECT_EQ (editor->getWidth(), 1000);
    EXPECT_EQ (editor->getHeight(), 614);
    EXPECT_EQ (processor->uiScale.load(), 1.0f);
}

TEST_F (ResizeGrip, OnASmallDisplayTheDragStopsAtTheFitAndADoubleClickShrinksToIt)
{
    const auto area = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay()->userArea;
    const int top = area.getBottom() - 560; // room for 560 / 614 of the design height
    const float fit = 560.0f / 614.0f;
    showInWindow ({ area.getX(), top });
    // The fit is only looked at once three start-up ticks have run, so the test waits for them
    // instead of checking straight after opening the window.
    morvel::test::pumpUntil ([this] { return editor->startupTicks >= 3; });
    EXPECT_NEAR (editor->currentScale(), fit, 0.003f) << "the start-up fit";

    // The drag asks for at least 1.4, but only 560 pixels lie below the window's top, so it stops
    // at 560 / 614 = 0.912, about 912 pixels wide, and that value is stored.
    dragGrip (400.0f, 400.0f);
    EXPECT_NEAR (editor->getWidth(), juce::roundToInt (1000.0f * fit), 1);
    EXPECT_NEAR (processor->uiScale.load(), fit, 0.003f);

    // Starting below the fit makes the double click change the size: it asks for 1, and the editor
    // ends at 0.912.
    editor->setUiScale (0.8f);
    grip().mouseDoubleClick (makeMouseEvent (grip(), { 15.0f, 15.0f }, doubleClick()));
    EXPECT_EQ (processor->uiScale.load(), 1.0f) << "scale 1 is stored, the shrink is not";
    EXPECT_NEAR (editor->currentScale(), fit, 0.003f);
}

TEST_F (ResizeGrip, LinesSitBeyondTheArtworksRoundedCorner)
{
    // At scale 1 the grip is 22 pixels with lines 1 pixel thick spanning 3, 6.5 and 10 pixels;
    // at 1.5 it is 33 pixels with 1.5-pixel lines spanning 4.5, 9.75 and 15.
    for (const float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        editor->setUiScale (scale);
        const auto image = morvel::test::renderComponent (grip());
        const int w = image.getWidth();
        ASSERT_EQ (w, juce::roundToInt (22.0f * scale));

        // The middle of each line, pulled half a pixel into the grip, is drawn in the idle colour.
        for (const float length : { 3.0f, 6.5f, 10.0f })
        {
            // Pixel centres (i + 0.5, j + 0.5) on the line x + y = 2w - length x scale.
            const float span = length * scale;
            // At scale 1 and length 3, w is 22 and i = floor(22 - 1.5 - 0.5) = 20, then j = 44 - 3
            // - 1 - 20 = 20. The centre (20.5, 20.5) sums to 41, which is 2w - 3.
            const int i = (int) std::floor ((float) w - span / 2.0f - 0.5f);
            const int j = juce::roundToInt (2.0f * (float) w - span - 1.0f - (float) i);
            const auto pixel = image.getPixelAt (i, j);
            SCOPED_TRACE (length);
            EXPECT_GT (pixel.getAlpha(), 100);
            EXPECT_NEAR (pixel.getRed(), 0x6c, 12);
        }
        // Away from the corner nothing is drawn: the artwork shows there.
        EXPECT_EQ (image.getPixelAt (w / 4, w / 4).getAlpha(), 0);
        // At scale 1 this is (20, 5). It takes the mouse, but its sum of 25 is well short of 34,
        // where the longest line runs.
        EXPECT_EQ (image.getPixelAt (w - 2, w / 4).getAlpha(), 0);
    }
}
} // namespace
