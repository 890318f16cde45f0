/*
 * Checks the arithmetic that ties the editor's scale to its pixel size, then the shrinking that
 * relies on it when an editor first appears. A scale is the window's size over the 1000 x 614
 * design. The first four tests feed tables of numbers to free functions and need no editor. The
 * EditorStartupFit tests open a real one, place it against the display's user area and pump ticks,
 * because the fit happens on ticks that the editor counts.
 */
#include "editor/shell/EditorScale.h"
#include "tests/editor/support/EditorFixture.h"

#include <cmath>

namespace
{
using morvel::test::EditorFixture;

TEST (EditorScale, SizeAndScaleConvertBothWays)
{
    struct Case { int width, height; float scale; };
    // The smaller of width / 1000 and height / 614 wins: 1200 x 614 gives 1.2 and 1.0, so 1.0,
    // while 750 x 460 gives 0.75 and about 0.749. A tiny or empty size ends at 0.1, so it does not
    // yield a zero scale.
    for (const Case c : { Case { 1000, 614, 1.0f }, Case { 1500, 921, 1.5f }, Case { 750, 460, 460.0f / 614.0f },
                          Case { 1200, 614, 1.0f }, Case { 1000, 900, 1.0f }, Case { 10, 10, 0.1f }, Case { 0, 0, 0.1f } })
    {
        SCOPED_TRACE (juce::String (c.width) + " x " + juce::String (c.height));
        EXPECT_FLOAT_EQ (morvel::scaleForSize (c.width, c.height), c.scale);
    }
    // Both heights land on a half, 614 * 1.25 = 767.5 and 614 * 0.75 = 460.5, and the half goes to
    // the even number: 768 and 460.
    EXPECT_EQ (morvel::sizeForScale (1.25f), juce::Point<int> (1250, 768));
    EXPECT_EQ (morvel::sizeForScale (0.75f), juce::Point<int> (750, 460));
}

TEST (EditorScale, FitIsTheRoomFromTheEditorsCornerToTheUserAreasEdges)
{
    struct Case
    {
        const char* name;
        juce::Rectangle<int> userArea, editor; // editor on screen at scale
        float scale, fit;
    };
    // The room runs from the editor's top-left corner to the area's right and bottom edges, and
    // the tighter side decides. On the second display that is 3200 - 2020 = 1180 across and 720 -
    // 100 = 620 down, so 620 / 614 is taken over 1180 / 1000. If either rectangle is empty the fit
    // is 1.5, the largest scale.
    const Case cases[] {
        { "1280 x 720 display, editor at 1.5 in its corner", { 0, 0, 1280, 720 }, { 0, 0, 1500, 921 }, 1.5f, 720.0f / 614.0f },
        { "1280 x 680 user area", { 0, 0, 1280, 680 }, { 0, 0, 1500, 921 }, 1.5f, 680.0f / 614.0f },
        { "editor placed inside the area", { 0, 0, 1280, 720 }, { 100, 50, 1000, 614 }, 1.0f, 670.0f / 614.0f },
        { "narrow area: the width decides", { 0, 0, 900, 1400 }, { 0, 0, 1000, 614 }, 1.0f, 0.9f },
        { "second display to the right", { 1920, 0, 1280, 720 }, { 2020, 100, 750, 460 }, 460.0f / 614.0f, 620.0f / 614.0f },
        { "a task bar at the top", { 0, 40, 1280, 680 }, { 0, 40, 1000, 614 }, 1.0f, 680.0f / 614.0f },
        { "empty user area", { 0, 0, 0, 0 }, { 0, 0, 1000, 614 }, 1.0f, 1.5f },
        { "empty editor", { 0, 0, 1280, 720 }, { 0, 0, 0, 0 }, 1.0f, 1.5f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_NEAR (morvel::fitScaleInUserArea (c.editor, c.userArea, c.scale), c.fit, 1.0e-4f);
    }
}

TEST (EditorScale, ShrinksOnlyBelowTheFitAndNeverBelow075)
{
    struct Case { float current, fit; bool shrinks; };
    // A gap of 0.003 is left alone and one of 0.01 is not. A fit of exactly 0.75 still shrinks,
    // 0.7 does not, and a NaN fit changes nothing.
    for (const Case c : { Case { 1.1f, 1.097f, false }, Case { 1.1f, 1.09f, true }, Case { 1.5f, 1.1075f, true },
                          Case { 1.0f, 1.5f, false }, Case { 1.0f, 0.7f, false }, Case { 1.0f, 0.75f, true },
                          Case { 1.0f, std::nanf (""), false } })
    {
        SCOPED_TRACE (juce::String (c.current) + " fit " + juce::String (c.fit));
        EXPECT_EQ (morvel::shouldShrinkToFit (c.current, c.fit), c.shrinks);
    }
}

TEST (EditorScale, AGripDragGrowsAtMostToTheDisplayFit)
{
    struct Case { float fit, current; juce::Point<int> maximum; };
    // A fit of at least 0.75 sets the maximum, up to 1.5, even below the current scale: 0.8 at 1.3
    // gives 800 x 491. A smaller fit is set aside for the current scale, or for 0.75 if that is
    // larger.
    for (const Case c : { Case { 1.2f, 1.0f, { 1200, 737 } }, Case { 2.0f, 1.0f, { 1500, 921 } },
                          Case { 0.5f, 1.0f, { 1000, 614 } }, Case { 0.5f, 0.7f, { 750, 460 } },
                          Case { 0.8f, 1.3f, { 800, 491 } } })
    {
        SCOPED_TRACE (juce::String (c.fit) + " " + juce::String (c.current));
        EXPECT_EQ (morvel::gripMaximumSize (c.fit, c.current), c.maximum);
    }
}

// The test display is 1600 x 1000 (tools/with-display.sh).
class EditorStartupFit : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
        ASSERT_NE (display, nullptr);
        userArea = display->userArea;
    }

    // The fit of an editor with its top-left corner at y on the test display.
    float fitAt (int y) const { return (float) (userArea.getBottom() - y) / 614.0f; }

    // Filled in SetUp. Positions and expected fits are both derived from it, so a task bar moves
    // them together.
    juce::Rectangle<int> userArea;
};

TEST_F (EditorStartupFit, ShrinksOnTheThirdAndTwentiethShowingTickWithoutStoringTheScale)
{
    processor->uiScale = 1.5f;
    openEditor();
    morvel::test::pumpTicks (4);
    EXPECT_EQ (editor->startupTicks, 0) << "ticks of a hidden editor do not count";
    EXPECT_EQ (editor->getWidth(), 1500);

    // With an area 1000 pixels high this leaves 700 pixels, a fit of about 1.14, and the later 420
    // leaves 580, about 0.94. Both are below the scale at that moment and above 0.75, so both
    // shrink the editor.
    const int top = userArea.getY() + 300;
    showInWindow ({ userArea.getX(), top });
    ASSERT_TRUE (morvel::test::pumpUntil ([this] { return editor->startupTicks >= 3; }));
    EXPECT_NEAR (editor->currentScale(), fitAt (top), 0.003f);
    EXPECT_EQ (processor->uiScale.load(), 1.5f);

    // Moved lower before the twentieth tick, it shrinks once more; then never again.
    const int lower = userArea.getY() + 420;
    editor->setTopLeftPosition ({ userArea.getX(), lower });
    ASSERT_TRUE (morvel::test::pumpUntil ([this] { return editor->startupTicks >= 20; }));
    EXPECT_NEAR (editor->currentScale(), fitAt (lower), 0.003f);
    editor->setTopLeftPosition ({ userArea.getX(), userArea.getY() + 600 });
    const int width = editor->getWidth();
    morvel::test::pumpTicks (4);
    EXPECT_EQ (editor->getWidth(), width);
    EXPECT_EQ (editor->startupTicks, 20);
    EXPECT_EQ (processor->uiScale.load(), 1.5f);
}

TEST_F (EditorStartupFit, AFitBelow075LeavesTheSizeAlone)
{
    processor->uiScale = 1.0f;
    const int top = userArea.getBottom() - 400; // fit 400 / 614, below 0.75
    openEditor();
    showInWindow ({ userArea.getX(), top });
    ASSERT_TRUE (morvel::test::pumpUntil ([this] { return editor->startupTicks >= 3; }));
    EXPECT_LT (editor->fitScaleForDisplay(), 0.75f);
    EXPECT_EQ (editor->getWidth(), 1000);
}

TEST_F (EditorStartupFit, ADemoEditorSkipsTheFit)
{
    processor->isDemoInstance = true;
    processor->uiScale = 1.5f;
    openEditor();
    showInWindow ({ userArea.getX(), userArea.getY() + 300 });
    morvel::test::pumpTicks (5);
    EXPECT_EQ (editor->startupTicks, 0);
    EXPECT_EQ (editor->getWidth(), 1500);
}

TEST_F (EditorStartupFit, AnEditorThatIsNotShowingFitsAnything)
{
    openEditor();
    EXPECT_EQ (editor->fitScaleForDisplay(), 1.5f);
    showInWindow ({ userArea.getX(), userArea.getY() });
    EXPECT_NEAR (editor->fitScaleForDisplay(),
                 std::min ((float) userArea.getHeight() / 614.0f, (float) userArea.getWidth() / 1000.0f), 1.0e-4f);
}
} // namespace
