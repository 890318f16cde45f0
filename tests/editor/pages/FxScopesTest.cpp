/*
 * Drives the scope layer of the main page by calling its timer callback by hand, so time is
 * counted in ticks of 1/60 s and no test waits. Hovers go in through the main view, and their
 * effect is read back from the layer's fields and the view's edit-mark query. Bypass changes go
 * through the processor and are followed by a refresh of the editor before the ticks that fade
 * them. The other tests render the layer alone to find where its pixels fall, or collect repaint
 * areas through an offscreen host.
 */
#include "processor/Parameters.h"
#include "tests/editor/support/EditorFixture.h"
#include "tests/editor/support/Screenshots.h"

namespace
{
using morvel::test::EditorFixture;
namespace ids = morvel::ids;

// The main screen's scope layer, driven tick by tick.
class EngineScopes : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        openEditor();
    }

    MorvelFxScopes& scopes() { return editor->scopes; }
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            scopes().timerCallback();
    }
    bool editMarkShown (int engine) { return editor->mainView.isEngineScopeShown (engine); }

    // Where the layer drew inside a design-unit rectangle, in the same units.
    static juce::Rectangle<int> inkIn (const juce::Image& image, juce::Rectangle<int> area)
    {
        // Stays empty when no pixel is opaque enough, so a caller has to check for that before it
        // uses the position.
        juce::Rectangle<int> ink;
        bool any = false;
        for (int y = juce::jmax (0, area.getY()); y < juce::jmin (image.getHeight(), area.getBottom()); ++y)
            for (int x = juce::jmax (0, area.getX()); x < juce::jmin (image.getWidth(), area.getRight()); ++x)
                if (image.getPixelAt (x, y).getAlpha() > 30)
                {
                    ink = any ? ink.getUnion ({ x, y, 1, 1 }) : juce::Rectangle<int> (x, y, 1, 1);
                    any = true;
                }
        return ink;
    }
};

TEST_F (EngineScopes, ATileShowsItsEditMarkAfterExactlyThreeSecondsOfHover)
{
    editor->mainView.onEngineHover (2);
    tick (179);
    EXPECT_FALSE (editMarkShown (2)) << "2.98 s";
    tick();
    EXPECT_TRUE (editMarkShown (2)) << "180 ticks are 3.0 s";
    EXPECT_FALSE (editMarkShown (1));

    // The same tile again keeps the count; another tile starts it again.
    editor->mainView.onEngineHover (2);
    EXPECT_TRUE (editMarkShown (2));
    editor->mainView.onEngineHover (4);
    EXPECT_FALSE (editMarkShown (4));
    tick (180);
    EXPECT_TRUE (editMarkShown (4));

    // The dwell keeps counting while the pointer rests, without growing without bound.
    tick (100000);
    EXPECT_TRUE (editMarkShown (4));
    // 100000 ticks are about 1667 s, so this bound holds only if the count is capped.
    EXPECT_LE (scopes().hoverSeconds, 60.0f);
}

TEST_F (EngineScopes, HighlightsAndBypassFadesSettleOnTheirTargets)
{
    editor->mainView.onEngineHover (0);
    tick (179);
    EXPECT_EQ (scopes().highlight[0], 0.0f) << "the mark starts only once the dwell is reached";
    tick();
    EXPECT_FLOAT_EQ (scopes().highlight[0], 0.18f);
    // Limits the loop, so a highlight that stalls below 1 fails the test instead of hanging it.
    int rising = 0;
    while (scopes().highlight[0] < 1.0f && rising < 200)
    {
        tick();
        ++rising;
    }
    EXPECT_EQ (scopes().highlight[0], 1.0f);
    EXPECT_LT (rising, 40);

    editor->mainView.onEngineHover (-1);
    tick (60);
    EXPECT_EQ (scopes().highlight[0], 0.0f);

    // Every engine starts bypassed in a new processor; the blends leave their opening values.
    EXPECT_EQ (scopes().engineEnabledCopy, (std::array<bool, 6> {}));
    tick (60);
    EXPECT_EQ (scopes().enabledBlend, (std::array<float, 6> {}));
    {
        // The write has no gesture around it, so it runs under an allowance of the spy that ends
        // with this block.
        const morvel::test::HostSpy::Allowance setUp (*spy);
        processor->parameters.getParameter (ids::reverseBypass)->setValueNotifyingHost (0.0f);
    }
    editor->refreshFromProcessor();
    tick (60);
    // Bypass is the inverse of enabled: 0 on REVERSE's parameter sends the blend of engine 4 to 1.
    EXPECT_EQ (scopes().enabledBlend[4], 1.0f);
}

TEST_F (EngineScopes, TheTimerRepaintsOnlyTheTileBlockAndTheClockWraps)
{
    morvel::test::OffscreenHost host (*editor);
    // Drops the repaints caused by opening, so the union below is that of one tick.
    host.clear();
    tick();
    EXPECT_EQ (host.repaintedUnion(), juce::Rectangle<int> (719, 113, 191, 122));

    // One tick short of an hour: adding 1/60 s reaches 3600 and restarts the clock at exactly 0.
    scopes().clockSeconds = 3600.0f - 1.0f / 60.0f;
    tick();
    EXPECT_EQ (scopes().clockSeconds, 0.0f);
}

TEST_F (EngineScopes, ScopesFollowTheTileOffsetsOfTheMainPanel)
{
    const auto tile = (juce::Rectangle<float> (2168.42f, 342.0f, 158.333f, 158.333f) * morvel::kDesignScale).toNearestInt();
    // Starts at 0 because the tile's top moves from about 113 to 83, outside its resting
    // rectangle.
    const juce::Rectangle<int> column (tile.getX(), 0, tile.getWidth(), tile.getBottom()); // above the lower row

    const auto home = inkIn (morvel::test::renderComponent (scopes()), column);
    ASSERT_FALSE (home.isEmpty());
    EXPECT_TRUE (tile.contains (home)) << home.toString();

    editor->context.tileOffsets[6] = -30.0f; // GRAIN's tile, 30 units up
    const auto moved = inkIn (morvel::test::renderComponent (scopes()), column);
    EXPECT_EQ (moved.getY(), home.getY() - 30);
    EXPECT_EQ (moved.getHeight(), home.getHeight());
}

TEST_F (EngineScopes, ScreenshotWithAnEditMark)
{
    {
        const morvel::test::HostSpy::Allowance setUp (*spy);
        for (const char* id : { ids::grainBypass, ids::echoBypass, ids::spaceBypass, ids::reverseBypass, ids::driveBypass })
            processor->parameters.getParameter (id)->setValueNotifyingHost (0.0f);
    }
    editor->refreshFromProcessor();
    editor->mainView.onEngineHover (2);
    // 180 ticks reach the dwell; the other 60 let the highlight settle.
    tick (240);
    ASSERT_TRUE (editMarkShown (2));
    EXPECT_EQ (morvel::test::writeEditorScreenshots (*editor, "main-scopes-edit-mark").size(), 2);
}
} // namespace
