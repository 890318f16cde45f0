/*
 * Follows the LFO page from mouse events to the processor's links and back. A box goes from
 * unassigned through an engine chooser and a parameter chooser to linked, except that DRY IN and
 * WET OUT link from the first chooser. The processor owns the links, and a timer tick brings the
 * boxes in line with them, leaving alone a box with an open chooser or a knob being dragged.
 * Painting fills the clickable areas, so the click helper paints after the click, and tests paint
 * after a tick that changes a link. The hue shift and the shape function are tested without an
 * editor.
 */
#include "editor/pages/LfoViewGeometry.h"
#include "processor/Parameters.h"
#include "tests/editor/support/EditorFixture.h"
#include "tests/editor/support/Screenshots.h"

#include <climits>
#include <cmath>

namespace
{
using morvel::test::EditorFixture;
using morvel::test::makeMouseEvent;
using morvel::test::MouseOptions;
namespace geo = morvel::geometry::lfo;
namespace ids = morvel::ids;
using morvel::kDesignScale;

// These four tables are indexed by LFO from 0, while the parameter names count from 1.
const char* const syncIds[3] { ids::lfo1Sync, ids::lfo2Sync, ids::lfo3Sync };
const char* const depthIds[3] { ids::lfo1Depth, ids::lfo2Depth, ids::lfo3Depth };
const char* const phaseIds[3] { ids::lfo1Phase, ids::lfo2Phase, ids::lfo3Phase };
const char* const shapeIds[3] { ids::lfo1Shape, ids::lfo2Shape, ids::lfo3Shape };

// Has to round just as the page does, because the results are compared for equality: scale to
// design units, go outward to whole units, then add 2 on each side.
juce::Rectangle<int> grownBy2 (const morvel::geometry::ArtRect& area)
{
    return area.toDesign().getSmallestIntegerContainer().expanded (2);
}

// Looks for exactly this rectangle. A larger repaint that merely covers the area does not count,
// which matters where a test expects false.
bool contains (const juce::Array<juce::Rectangle<int>>& areas, juce::Rectangle<int> area)
{
    return areas.contains (area);
}

// The editor on its LFO page, painted once so the page holds its hit rectangles.
class LfoPage : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        processor->addListener (&notifications);
        openEditor().setPage (EditorPage::Lfo);
        mouse = std::make_unique<morvel::test::MouseDriver> (lfo());
        paintPage();
    }

    void TearDown() override
    {
        processor->removeListener (&notifications);
        EditorFixture::TearDown();
    }

    MorvelLfoView& lfo() { return editor->lfoView; }
    const LfoBoxState& box (int i) { return lfo().boxes[(size_t) i]; }
    void paintPage() { morvel::test::renderComponent (*editor); }
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            lfo().timerCallback();
    }

    void press (juce::Point<float> p, juce::ModifierKeys mods = juce::ModifierKeys::leftButtonModifier)
    {
        mouse->press (p, mods);
    }
    void drag (juce::Point<float> p) { mouse->drag (p); }
    void release (juce::Point<float> p) { mouse->release (p); }
    void move (juce::Point<float> p)
    {
        // Clears the modifiers so that the event carries no mouse button and counts as a hover.
        MouseOptions o;
        o.modifiers = {};
        lfo().mouseMove (makeMouseEvent (lfo(), p, o));
    }
    // A click, then the paint that follows it.
    void click (juce::Point<float> p)
    {
        mouse->click (p);
        paintPage();
    }

    static juce::Point<float> boxCentre (int i) { return geo::box (geo::kBoxX[i]).toDesign().getCentre(); }
    // i is the LFO and j the knob in its box: 0 is sync, 1 depth and 2 phase.
    static juce::Point<float> knobCentre (int i, int j)
    {
        return geo::knob (geo::kBoxX[i] + geo::kKnobOffsetX[j]).toDesign().getCentre();
    }

    // Clicks an unassigned box and then a target; item -1 stops at the parameter chooser.
    void choose (int i, int target, int item = -1)
    {
        // A failed ASSERT leaves this helper but not the test that called it, so the caller goes
        // on and may report further failures that follow from this one.
        ASSERT_EQ (box (i).mode, LfoBoxMode::Unassigned);
        click (boxCentre (i));
        pickEngine (i, target);
        // Stays -1 for targets 6 and 7 too, which are linked by the first choice and offer no
        // parameters.
        if (item >= 0)
            pickParam (i, item);
    }
    void pickEngine (int i, int target)
    {
        ASSERT_EQ (box (i).mode, LfoBoxMode::ChoosingEngine);
        click (lfo().engineItemBounds[(size_t) i][(size_t) target].getCentre());
    }
    void pickParam (int i, int item)
    {
        ASSERT_EQ (box (i).mode, LfoBoxMode::ChoosingParam);
        click (lfo().paramItemBounds[(size_t) i][(size_t) item].getCentre());
    }

    // The routes map a parameter id to a list of LFO indices, so both have to match: the id may be
    // there for another LFO.
    bool hasRoute (const juce::String& id, int i) const
    {
        const auto route = processor->lfoRoutes.find (id);
        return route != processor->lfoRoutes.end() && std::find (route->second.begin(), route->second.end(), i) != route->second.end();
    }

    morvel::test::HostNotifications notifications;
    std::unique_ptr<morvel::test::MouseDriver> mouse;
};

TEST_F (LfoPage, AFreshPageShowsEveryLfoUnassignedUntilTheProcessorHasLinks)
{
    for (int i = 0; i < 3; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (box (i).mode, LfoBoxMode::Unassigned);
        // An unassigned box is clickable over its whole area and has no row in the list, hence the
        // empty unlink rectangle.
        EXPECT_EQ (lfo().assignBounds[(size_t) i], geo::box (geo::kBoxX[i]).toDesign());
        EXPECT_TRUE (lfo().unlinkBounds[(size_t) i].isEmpty());
    }
    EXPECT_EQ (lfo().goBackBounds, juce::Rectangle<float> (64.67662f, 103.48259f, 76.28524f, 14.925373f));
    EXPECT_TRUE (lfo().isTimerRunning()) << "the page's timer runs while it is shown";
    editor->setPage (EditorPage::Fx);
    EXPECT_FALSE (lfo().isTimerRunning());
}

TEST_F (LfoPage, LinkingThroughTheChoosersAndUnlinkingFromTheList)
{
    struct Case
    {
        const char* what;
        int lfo, target, item;
        const char* label;
        const char* route;
    };
    // The last column is the id that must end up in the routes, and it need not resemble the
    // label: LOW CUT leads to spaceDiffusion and FEEL to reverseSmooth. The two whole-signal
    // targets have ids in double underscores.
    const Case cases[] {
        { "GRAIN POSITION", 0, 0, 0, "POSITION", ids::grainPosition },
        { "ECHO's fourth knob is MIX: it has no time knob", 1, 1, 3, "MIX", ids::echoMix },
        { "SPACE LOW CUT", 2, 2, 2, "LOW CUT", ids::spaceDiffusion },
        { "VINYL's last item, alone in its row", 0, 3, 4, "MIX", ids::vinylMix },
        { "REVERSE FEEL", 1, 4, 0, "FEEL", ids::reverseSmooth },
        { "DRIVE CHARACTER", 2, 5, 1, "CHARACTER", ids::driveCharacter },
        { "DRY IN links at once", 0, 6, -1, "DRY IN", "__dry_in__" },
        { "WET OUT links at once", 2, 7, -1, "WET OUT", "__wet_out__" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        const auto i = (size_t) c.lfo;
        // A new link starts from its own settings whatever the LFO's parameters were.
        setPlain (syncIds[i], 6.0f);
        setPlain (depthIds[i], 0.1f);
        setPlain (phaseIds[i], 0.9f);
        // The cases share one page, so counts are compared with their values before the link and
        // not with fixed numbers.
        const int notified = notifications.count;
        const int syncBegins = spy->gestureBegins (syncIds[i]), depthBegins = spy->gestureBegins (depthIds[i]);
        const int phaseBegins = spy->gestureBegins (phaseIds[i]);

        choose (c.lfo, c.target, c.item);

        EXPECT_EQ (box (c.lfo).mode, LfoBoxMode::Linked);
        EXPECT_EQ (box (c.lfo).engine, c.target);
        EXPECT_EQ (lfo().targetLabels[i], c.label);
        EXPECT_EQ (processor->lfoSlots[i].engine, c.target);
        EXPECT_EQ (processor->lfoSlots[i].label, c.label);
        EXPECT_TRUE (hasRoute (c.route, c.lfo));
        // One notification for the whole link, although sync, depth and phase are each written in
        // a gesture of their own.
        EXPECT_EQ (notifications.count, notified + 1) << "the host is told once";
        EXPECT_EQ (spy->gestureBegins (syncIds[i]), syncBegins + 1);
        EXPECT_EQ (spy->gestureBegins (depthIds[i]), depthBegins + 1);
        EXPECT_EQ (spy->gestureBegins (phaseIds[i]), phaseBegins + 1);
        EXPECT_EQ (plain (syncIds[i]), 3.0f) << "1/4";
        EXPECT_FLOAT_EQ (normalised (depthIds[i]), 0.67f);
        EXPECT_EQ (normalised (phaseIds[i]), 0.0f);
        // Boxes hold normalised values: sync runs over the steps 0 to 6, so step 3 is 0.5.
        EXPECT_EQ (box (c.lfo).sync, 0.5f);
        EXPECT_FLOAT_EQ (box (c.lfo).depth, 0.67f);
        EXPECT_EQ (box (c.lfo).phase, 0.0f);

        // The list shows the link; its UNLINK undoes it.
        const auto unlink = lfo().unlinkBounds[i];
        // An empty rectangle has a centre too, so without this check the click could land
        // somewhere unrelated.
        ASSERT_FALSE (unlink.isEmpty());
        click (unlink.getCentre());
        EXPECT_EQ (box (c.lfo).mode, LfoBoxMode::Unassigned);
        EXPECT_EQ (processor->lfoSlots[i].engine, -1);
        EXPECT_TRUE (processor->lfoSlots[i].label.isEmpty());
        EXPECT_FALSE (hasRoute (c.route, c.lfo));
        // Unlinking has to remove the id itself; an entry left behind with an empty list would
        // fail here.
        EXPECT_TRUE (processor->lfoRoutes.empty());
        EXPECT_EQ (notifications.count, notified + 2);
        EXPECT_TRUE (lfo().unlinkBounds[i].isEmpty()) << "a row no longer drawn takes no clicks";
    }
}

TEST_F (LfoPage, ChooserItemsFillTwoColumnsAndEveryLabelIsARoute)
{
    const float x0 = geo::kBoxX[1];
    // Labels per engine, GRAIN to DRIVE. An odd count leaves the last item alone in its row.
    constexpr int labelCounts[6] { 7, 4, 6, 5, 5, 5 };
    constexpr float rowY[4] { 497.0f, 576.928f, 652.416f, 731.5f };
    for (int engine = 0; engine < 6; ++engine)
    {
        SCOPED_TRACE (MorvelLfoView::targets[(size_t) engine].name);
        choose (1, engine);
        ASSERT_EQ (box (1).mode, LfoBoxMode::ChoosingParam);
        const int n = MorvelLfoView::labelCount (engine);
        EXPECT_EQ (n, labelCounts[engine]);
        for (int j = 0; j < n; ++j)
        {
            SCOPED_TRACE (j);
            const bool alone = n % 2 == 1 && j == n - 1;
            // The columns start at 49 and 322.088, and an item is 220.912 wide, so the pair spans
            // 49 to 543. A lone item is centred in that: 296 - 110.456 = 185.544. GRAIN's seventh
            // item, j = 6, is one and lies in row 3.
            const float x = x0 + (alone ? 185.544f : (j % 2 == 0 ? 49.0f : 322.088f));
            const float y = rowY[j / 2];
            EXPECT_EQ (lfo().paramItemBounds[1][(size_t) j], juce::Rectangle<float> (x, y, 220.912f, 54.396f) * kDesignScale);
            // Every label the page offers is one the processor routes to that engine's parameter.
            const juce::String label = MorvelLfoView::paramLabels[(size_t) engine][(size_t) j];
            // For GRAIN this is "grain_", which the id of each of its labels must begin with. A
            // label the processor could not route to that engine would fail.
            const juce::String prefix = juce::String (MorvelLfoView::targets[(size_t) engine].name).toLowerCase() + "_";
            EXPECT_TRUE (MorvelAudioProcessor::lfoTargetParamId (engine, label).startsWith (prefix)) << label;
        }

        // A release beside the items changes nothing; showing the page again ends the chooser.
        click (boxCentre (1).withY (geo::kBoxTop * kDesignScale + 3.0f));
        EXPECT_EQ (box (1).mode, LfoBoxMode::ChoosingParam);
        // Leaving the page and coming back drops the open chooser. The next round depends on it,
        // since choose() demands an unassigned box.
        editor->setPage (EditorPage::Fx);
        editor->setPage (EditorPage::Lfo);
        EXPECT_EQ (box (1).mode, LfoBoxMode::Unassigned);
        EXPECT_TRUE (lfo().targetLabels[1].isEmpty());
        paintPage();
    }
    EXPECT_EQ (processor->lfoSlots[1].engine, -1) << "choosing alone links nothing";
}

TEST_F (LfoPage, ARoutingChangedElsewhereShowsAtTheNextTick)
{
    morvel::test::OffscreenHost host (*editor);
    // Lets the repaints of the first ticks pass before clearing, so that those recorded next come
    // from the new link.
    tick (2);
    host.clear();

    // Sets the link in the processor without telling the page, which has to notice the difference
    // by itself at the tick.
    processor->setLfoTarget (1, 2, "DECAY");
    tick();
    EXPECT_EQ (box (1).mode, LfoBoxMode::Linked);
    EXPECT_EQ (box (1).engine, 2);
    EXPECT_EQ (lfo().targetLabels[1], "DECAY");
    EXPECT_TRUE (contains (host.repaints(), grownBy2 (geo::boxArea (geo::kBoxX[1]))));
    EXPECT_TRUE (contains (host.repaints(), grownBy2 (geo::kListArea))) << "a new link changes the list";

    host.clear();
    tick();
    EXPECT_FALSE (contains (host.repaints(), grownBy2 (geo::kListArea))) << "nothing changed since";

    processor->clearLfoTarget (1);
    tick();
    EXPECT_EQ (box (1).mode, LfoBoxMode::Unassigned);

    // A box in a chooser keeps its mode until the page is shown again.
    paintPage();
    click (boxCentre (2));
    ASSERT_EQ (box (2).mode, LfoBoxMode::ChoosingEngine);
    // From here on the processor holds the link while the box still shows its chooser. The two
    // agree again at the first tick after the page has been shown anew.
    processor->setLfoTarget (2, 5, "DRIVE");
    tick();
    EXPECT_EQ (box (2).mode, LfoBoxMode::ChoosingEngine);
    editor->setPage (EditorPage::Fx);
    editor->setPage (EditorPage::Lfo);
    tick();
    EXPECT_EQ (box (2).mode, LfoBoxMode::Linked);
    EXPECT_EQ (lfo().targetLabels[2], "DRIVE");
}

TEST_F (LfoPage, ATargetIndexOutsideTheTableFromASavedStateShowsAsUnassigned)
{
    // Targets are numbered 0 to 7, so 8 is the first index past the table. The others go up to the
    // largest int, where arithmetic on the index could overflow.
    for (const int engine : { 8, 9, 64, 255, 100000, INT_MAX })
    {
        SCOPED_TRACE (engine);
        juce::MemoryBlock state;
        {
            // A second processor writes the state, so the index arrives by restoring and not
            // through the page's choosers, which cannot produce it.
            MorvelAudioProcessor other;
            other.setLfoTarget (0, engine, "SIZE");
            other.setLfoTarget (2, 4, "FEEL");
            other.getStateInformation (state);
        }
        {
            const morvel::test::HostSpy::Allowance restoring (*spy);
            processor->setStateInformation (state.getData(), (int) state.getSize());
        }
        ASSERT_EQ (processor->lfoSlots[0].engine, engine) << "the processor keeps what the state holds";

        tick();
        paintPage();
        // The page must test the index before it looks up a name or a colour with it; an
        // unassigned box shows that it did.
        EXPECT_EQ (box (0).mode, LfoBoxMode::Unassigned);
        EXPECT_TRUE (lfo().unlinkBounds[0].isEmpty()) << "no list row for it";
        EXPECT_EQ (box (2).mode, LfoBoxMode::Linked);
        // LFO 1 takes no row, so LFO 3's link moves up into the first one.
        EXPECT_EQ (lfo().unlinkBounds[2].getY(), geo::kListRowY[0] * kDesignScale) << "the valid link takes the first row";

        // It can be linked again from the page, which replaces the stored index.
        choose (0, 1, 1);
        EXPECT_EQ (processor->lfoSlots[0].engine, 1);
        EXPECT_EQ (processor->lfoSlots[0].label, "TONE");
        click (lfo().unlinkBounds[0].getCentre());
    }
}

TEST_F (LfoPage, KnobDragsHoldOneGestureSyncStepsInSixthsAndTheRestIsContinuous)
{
    processor->setLfoTarget (0, 0, "SIZE");
    setPlain (syncIds[0], 3.0f);
    setPlain (depthIds[0], 0.5f);
    setPlain (phaseIds[0], 0.5f);
    tick();
    paintPage();
    ASSERT_EQ (box (0).mode, LfoBoxMode::Linked);

    struct Case
    {
        const char* what;
        int knob;
        float up;       // design units of upward movement
        float expected; // the knob's value
    };
    // The expected values follow from 200 units for the full range, starting at 0.5. 20 up gives
    // 0.6, which is 3.6 sixths and rounds to 4; 35 down gives 0.325, or 1.95 sixths, and rounds to
    // 2. Depth and offset are not rounded: 40 up adds 0.2.
    const Case cases[] {
        { "sync up a little rounds to the next sixth", 0, 20.0f, 4.0f / 6.0f },
        { "sync up past the end stops at 2/1", 0, 1000.0f, 1.0f },
        { "sync down", 0, -35.0f, 2.0f / 6.0f },
        { "depth up", 1, 40.0f, 0.7f },
        { "depth down past the end", 1, -500.0f, 0.0f },
        { "offset up", 2, 30.0f, 0.65f },
        { "offset up past the end", 2, 200.0f, 1.0f },
    };
    // Read as knobIds[knob][lfo]; this test uses LFO 0 throughout.
    const char* const* knobIds[3] { syncIds, depthIds, phaseIds };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        setPlain (syncIds[0], 3.0f);
        setPlain (depthIds[0], 0.5f);
        setPlain (phaseIds[0], 0.5f);
        // Passes the reset values on to the box, as the drag below is expected to start from 0.5.
        tick();
        const char* id = knobIds[c.knob][0];
        const int begins = spy->gestureBegins (id), ends = spy->gestureEnds (id);

        const auto start = knobCentre (0, c.knob);
        press (start);
        EXPECT_EQ (lfo().dragLfo, 0);
        EXPECT_EQ (lfo().dragKnob, c.knob);
        EXPECT_TRUE (spy->isGestureOpen (id));
        // The halfway move matters for sync: 10 units give 3.3 sixths, which rounds back to step
        // 3. The full 20 reach step 4 only if the movement is kept unrounded from the press on,
        // not added to the rounded value.
        drag (start - juce::Point<float> (0.0f, c.up * 0.5f));
        drag (start - juce::Point<float> (0.0f, c.up));
        const float shown = c.knob == 0 ? box (0).sync : (c.knob == 1 ? box (0).depth : box (0).phase);
        EXPECT_NEAR (shown, c.expected, 1.0e-5f) << "the box shows the value at once";
        tick();
        EXPECT_NEAR (c.knob == 0 ? box (0).sync : (c.knob == 1 ? box (0).depth : box (0).phase), c.expected, 1.0e-5f)
            << "the tick does not read the parameter back over the drag";
        release (start - juce::Point<float> (0.0f, c.up));

        EXPECT_EQ (spy->gestureBegins (id), begins + 1);
        EXPECT_EQ (spy->gestureEnds (id), ends + 1);
        EXPECT_FALSE (spy->isGestureOpen (id));
        // Sync's own unit is the step number 0 to 6, so it is compared as a whole number; the
        // other two knobs are compared on the 0 to 1 scale.
        if (c.knob == 0)
            EXPECT_EQ (plain (id), std::round (c.expected * 6.0f));
        else
            EXPECT_NEAR (normalised (id), c.expected, 1.0e-5f);
        EXPECT_EQ (box (0).mode, LfoBoxMode::Linked) << "a knob release is no click";
    }
    // The last two cases moved the offset knob, so sync still has the step 3 it was reset to.
    EXPECT_EQ (MorvelLfoView::syncName (box (0).sync), "1/4");
    EXPECT_EQ (MorvelLfoView::syncName (0.0f), "1/32");
    EXPECT_EQ (MorvelLfoView::syncName (1.0f), "2/1");
}

TEST_F (LfoPage, ARightButtonPressNeitherDragsNorClicks)
{
    processor->setLfoTarget (0, 1, "TONE");
    tick();
    paintPage();
    const float depth = box (0).depth;
    const auto right = juce::ModifierKeys::rightButtonModifier;

    press (knobCentre (0, 1), right);
    // With the left button 60 units would move the depth by 0.3 or to the end of its range, so a
    // drag that got through would show.
    drag (knobCentre (0, 1) - juce::Point<float> (0.0f, 60.0f));
    release (knobCentre (0, 1) - juce::Point<float> (0.0f, 60.0f));
    EXPECT_EQ (box (0).depth, depth);
    EXPECT_EQ (spy->gestureBegins (ids::lfo1Depth), 0);

    press (boxCentre (1), right);
    release (boxCentre (1));
    EXPECT_EQ (box (1).mode, LfoBoxMode::Unassigned);
    // UNLINK is tried as well, since a click there would remove the link; the next check finds it
    // still in place.
    press (lfo().unlinkBounds[0].getCentre(), right);
    release (lfo().unlinkBounds[0].getCentre());
    EXPECT_EQ (processor->lfoSlots[0].engine, 1);
}

TEST_F (LfoPage, LeavingThePageMidDragEndsTheGestureAndTheReleaseDoesNothing)
{
    processor->setLfoTarget (2, 3, "TAPE");
    tick();
    paintPage();
    press (knobCentre (2, 2));
    drag (knobCentre (2, 2) - juce::Point<float> (0.0f, 20.0f));
    ASSERT_TRUE (spy->isGestureOpen (ids::lfo3Phase));

    editor->setPage (EditorPage::Fx);
    // Hiding the page has to close the gesture, because the host would otherwise see the parameter
    // held until the button is let go.
    EXPECT_FALSE (spy->isGestureOpen (ids::lfo3Phase));
    EXPECT_EQ (lfo().dragKnob, -1);
    editor->setPage (EditorPage::Lfo);
    paintPage();
    const auto unlink = lfo().unlinkBounds[2].getCentre();
    // The button is still held when the page returns, so this move and the release arrive without
    // a press of their own. Over UNLINK they would remove the link if the page still took them for
    // part of a click.
    drag (unlink);
    release (unlink);
    EXPECT_EQ (processor->lfoSlots[2].engine, 3) << "the cut-short press is not a click on UNLINK";
    // The move after the return must not start a second gesture on the old knob either.
    EXPECT_EQ (spy->gestureBegins (ids::lfo3Phase), 1);
}

TEST_F (LfoPage, AShapeSlotWritesTheShapeInAGestureOfItsOwn)
{
    processor->setLfoTarget (1, 6, "DRY IN");
    tick();
    paintPage();
    // Each index differs from the one before it, so every click after the first has a shape to
    // change.
    for (int k : { 4, 2, 0, 3, 1 })
    {
        SCOPED_TRACE (k);
        const int begins = spy->gestureBegins (ids::lfo2Shape);
        click (lfo().shapeBounds[1][(size_t) k].getCentre());
        EXPECT_EQ (lfo().shapeIndex[1], k);
        EXPECT_EQ (plain (ids::lfo2Shape), (float) k);
        EXPECT_EQ (spy->gestureBegins (ids::lfo2Shape), begins + 1);
        EXPECT_EQ (spy->gestureEnds (ids::lfo2Shape), begins + 1);
    }
    // A shape set elsewhere shows at the next tick.
    setPlain (ids::lfo2Shape, 2.0f);
    tick();
    EXPECT_EQ (lfo().shapeIndex[1], 2);
}

TEST_F (LfoPage, TheListPacksLinkedLfosInLfoOrder)
{
    const float k = kDesignScale;
    processor->setLfoTarget (2, 7, "WET OUT");
    tick();
    paintPage();
    EXPECT_EQ (lfo().unlinkBounds[2], juce::Rectangle<float> (603.0f, 539.0f, 173.0f, 49.0f) * k) << "LFO 3 alone sits in the first row";

    // LFO 1 is linked after LFO 3 yet takes the first row: rows follow the LFO number and not the
    // order of linking. LFO 3 moves from 539 to 623.
    processor->setLfoTarget (0, 5, "BOOST");
    tick();
    paintPage();
    EXPECT_EQ (lfo().unlinkBounds[0].getY(), 539.0f * k);
    EXPECT_EQ (lfo().unlinkBounds[2].getY(), 623.0f * k);
    EXPECT_TRUE (lfo().unlinkBounds[1].isEmpty());

    // DRY IN and WET OUT are grey; the engines keep their hue.
    const auto& grey = lfo().engineDots[7];
    ASSERT_TRUE (grey.isValid());
    const auto& drive = lfo().engineDots[5];
    ASSERT_TRUE (drive.isValid());
    // Samples the middle of the dot, away from its edge, where blending could alter the colour.
    const int c = grey.getWidth() / 2;
    EXPECT_LT (grey.getPixelAt (c, c).getSaturation(), 0.01f);
    EXPECT_NEAR (drive.getPixelAt (c, c).getHue(), juce::Colour (0xffdc4aff).getHue(), 0.01f);
}

TEST_F (LfoPage, TheFooterShowsTheHostTempoAnd120WithoutOne)
{
    morvel::test::OffscreenHost host (*editor);
    tick();
    EXPECT_EQ (lfo().shownTempo, 120);
    host.clear();
    // Rounded to the nearest whole number for the footer, so 97.6 shows as 98.
    processor->hostBpm.store (97.6);
    tick();
    EXPECT_EQ (lfo().shownTempo, 98);
    EXPECT_TRUE (contains (host.repaints(), grownBy2 (geo::kTempoArea)));
    // The second clear and tick show that an unchanged tempo costs no repaint.
    host.clear();
    tick();
    EXPECT_FALSE (contains (host.repaints(), grownBy2 (geo::kTempoArea)));
    // A tempo of 0 means that the host gave none, and the footer goes back to 120 instead of
    // showing it.
    processor->hostBpm.store (0.0);
    tick();
    EXPECT_EQ (lfo().shownTempo, 120);
}

TEST_F (LfoPage, APlotIsRepaintedWhileItsLfoRunsAndNotWhileItStands)
{
    morvel::test::OffscreenHost host (*editor);
    processor->setLfoTarget (0, 2, "SIZE");
    // Uses up the repaints that the new link itself causes, the plot's area among them, before the
    // recording is cleared.
    tick (2);
    const auto plot = grownBy2 (geo::plotArea (geo::kBoxX[0]));

    host.clear();
    tick();
    EXPECT_FALSE (contains (host.repaints(), plot)) << "no audio ran, the LFO stands";

    // The LFOs advance with the audio that is processed and not with the page's timer, so blocks
    // have to run. Silence will do, since the phase needs no input signal.
    processor->setRateAndBufferSizeDetails (48000.0, 512);
    processor->prepareToPlay (48000.0, 512);
    juce::AudioBuffer<float> block (2, 512);
    juce::MidiBuffer midi;
    for (int b = 0; b < 8; ++b)
    {
        block.clear();
        processor->processBlock (block, midi);
    }
    host.clear();
    tick();
    EXPECT_TRUE (contains (host.repaints(), plot));
    EXPECT_FALSE (contains (host.repaints(), grownBy2 (geo::plotArea (geo::kBoxX[1])))) << "only linked LFOs have plots";
    // Can be compared exactly because no block has run since the tick that read the phase.
    EXPECT_EQ (lfo().plotPhase (0), processor->lfoBank.currentPhase (0));
    processor->releaseResources();
}

TEST_F (LfoPage, HoverHighlightsTheChooserItemAndThePlusSignTurns)
{
    morvel::test::OffscreenHost host (*editor);
    move (boxCentre (0));
    EXPECT_EQ (lfo().hoveredAssignLfo, 0);
    EXPECT_EQ (lfo().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    // 60 ticks are more than the turn needs, and the exact 1 shows that it ends there instead of
    // creeping towards it.
    tick (60);
    EXPECT_EQ (lfo().assignHover[0], 1.0f) << "the plus sign's turn settles";

    click (boxCentre (0));
    host.clear();
    // Can be read now because click() has painted the chooser; before that paint the item had no
    // rectangle for this state.
    const auto echo = lfo().engineItemBounds[0][1].getCentre();
    move (echo);
    EXPECT_EQ (lfo().hoveredEngineItemLfo, 0);
    EXPECT_EQ (lfo().hoveredEngineItem, 1);
    // The open chooser has taken the place of the assign area, so that hover ends although the
    // pointer is still in the same box.
    EXPECT_EQ (lfo().hoveredAssignLfo, -1);
    EXPECT_FALSE (host.repaints().isEmpty());

    lfo().mouseExit (makeMouseEvent (lfo(), { 990.0f, 600.0f }));
    EXPECT_EQ (lfo().hoveredEngineItem, -1);
    tick (60);
    EXPECT_EQ (lfo().assignHover[0], 0.0f);

    processor->setLfoTarget (1, 0, "SPRAY");
    tick();
    // Knobs belong to a linked box, so the tick and this paint must come before the pointer can
    // find one.
    paintPage();
    move (knobCentre (1, 0));
    EXPECT_EQ (lfo().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    move ({ 990.0f, 600.0f });
    EXPECT_EQ (lfo().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::NormalCursor));
}

TEST_F (LfoPage, GoBackReturnsToTheEffectChainPage)
{
    click (lfo().goBackBounds.getCentre());
    EXPECT_EQ (editor->page, EditorPage::Fx);
    EXPECT_FALSE (lfo().isVisible());
}

TEST (LfoHueShift, TakesTheHueAndKeepsSaturationBrightnessAndAlphaInEveryFormat)
{
    const juce::Colour echo (0xffff9342), dryIn (0xffd6d6d6);
    const auto red = juce::Colour (0xffff4061);
    // A half-transparent, less saturated pixel, to show that the shift carries saturation,
    // brightness and alpha over and does not just put in the target colour.
    const auto halfRed = juce::Colour::fromHSV (red.getHue(), 0.6f, 0.5f, 0.5f);

    struct Case
    {
        const char* what;
        juce::Image::PixelFormat format;
        juce::Colour colour;
    };
    for (const auto& c : { Case { "ARGB to ECHO", juce::Image::ARGB, echo }, Case { "RGB to ECHO", juce::Image::RGB, echo },
                           Case { "ARGB to grey", juce::Image::ARGB, dryIn }, Case { "RGB to grey", juce::Image::RGB, dryIn } })
    {
        SCOPED_TRACE (c.what);
        // Created cleared, and pixel 2 is not set, so it serves as the fully transparent case in
        // ARGB.
        juce::Image image (c.format, 3, 1, true);
        image.setPixelAt (0, 0, red);
        image.setPixelAt (1, 0, halfRed);
        const auto shifted = morvel::makeHueShiftedImage (image, c.colour);
        ASSERT_EQ (shifted.getFormat(), c.format);
        ASSERT_EQ (shifted.getWidth(), 3);
        // A grey has no hue to take over, so its pixels must lose their saturation instead, and
        // the hue is not compared.
        const bool grey = c.colour.getSaturation() < 0.15f;
        const bool alpha = c.format == juce::Image::ARGB;
        for (int x = 0; x < 2; ++x)
        {
            SCOPED_TRACE (x);
            // The reference is read back from the image and not taken from the colours above,
            // because RGB stores no alpha and eight-bit storage rounds.
            const auto before = image.getPixelAt (x, 0), after = shifted.getPixelAt (x, 0);
            EXPECT_NEAR (after.getBrightness(), before.getBrightness(), 0.02f);
            EXPECT_EQ (after.getAlpha(), before.getAlpha());
            if (grey)
            {
                EXPECT_LT (after.getSaturation(), 0.01f);
            }
            else
            {
                EXPECT_NEAR (after.getHue(), c.colour.getHue(), 0.01f);
                EXPECT_NEAR (after.getSaturation(), before.getSaturation(), 0.03f);
            }
        }
        if (alpha)
        {
            EXPECT_EQ (shifted.getPixelAt (2, 0).getAlpha(), 0) << "clear pixels stay clear";
            // Stored premultiplied: a half-transparent pixel holds at most half of each channel.
            const juce::Image::BitmapData data (shifted, juce::Image::BitmapData::readOnly);
            // Reads the stored pixel directly, because getPixelAt undoes the premultiplication and
            // would hide a channel larger than its alpha.
            const auto* p = reinterpret_cast<const juce::PixelARGB*> (data.getPixelPointer (1, 0));
            EXPECT_LE (p->getRed(), p->getAlpha());
            EXPECT_LE (p->getGreen(), p->getAlpha());
        }
    }

    // A single-channel image is a mask: the colour at the mask's alpha.
    juce::Image mask (juce::Image::SingleChannel, 2, 1, true);
    mask.setPixelAt (0, 0, juce::Colours::white.withAlpha ((juce::uint8) 0x80));
    const auto tinted = morvel::makeHueShiftedImage (mask, echo);
    ASSERT_EQ (tinted.getFormat(), juce::Image::ARGB);
    const auto p = tinted.getPixelAt (0, 0);
    // The hue and saturation come from the target colour here, as a mask has none of its own; the
    // alpha may be off by one through rounding.
    EXPECT_NEAR (p.getAlpha(), 0x80, 1);
    EXPECT_NEAR (p.getHue(), echo.getHue(), 0.01f);
    EXPECT_NEAR (p.getSaturation(), echo.getSaturation(), 0.03f);
    EXPECT_EQ (tinted.getPixelAt (1, 0).getAlpha(), 0);
    EXPECT_LT (morvel::makeHueShiftedImage (mask, dryIn).getPixelAt (0, 0).getSaturation(), 0.01f);
    // A null image is accepted and gives a null image back.
    EXPECT_TRUE (morvel::makeHueShiftedImage ({}, echo).isNull());
}

TEST (LfoShapeValues, FollowTheBanksShapesAndAnUnknownShapeIsFlat)
{
    struct Case
    {
        int shape;
        float u, expected;
    };
    // Shapes are numbered 0 to 4; 5 and -1 lie just outside on either side and must give 0 for any
    // phase tried. The long expression for shape 4 is its sum of sines at a quarter cycle: about
    // -0.120 + 0.6 - 0.081 = 0.399.
    for (const auto& c : { Case { 0, 0.25f, 1.0f }, Case { 1, 0.0f, -1.0f }, Case { 1, 0.5f, 1.0f }, Case { 2, 0.1f, 1.0f },
                           Case { 2, 0.6f, -1.0f }, Case { 3, 0.0f, 0.0f }, Case { 4, 0.25f, 0.25f * std::sin (juce::MathConstants<float>::pi + 0.5f) + 0.6f + 0.15f * std::sin (1.5f * juce::MathConstants<float>::pi + 1.0f) },
                           Case { 5, 0.3f, 0.0f }, Case { -1, 0.3f, 0.0f } })
    {
        SCOPED_TRACE (juce::String (c.shape) + " at " + juce::String (c.u));
        EXPECT_NEAR (morvel::lfoShapeValue (c.shape, c.u), c.expected, 1.0e-5f);
    }
}

TEST_F (LfoPage, Screenshots)
{
    auto& e = *editor;
    processor->hostBpm.store (124.0);
    setPlain (ids::lfo1Shape, 0.0f);
    setPlain (ids::lfo2Shape, 3.0f);
    setPlain (ids::lfo3Shape, 4.0f);

    // LFO 1 linked, the others unassigned, one of them hovered.
    choose (0, 0, 1);
    move (boxCentre (1));
    tick (40);
    EXPECT_EQ (morvel::test::writeEditorScreenshots (e, "lfo-unassigned").size(), 2);

    // LFO 2 choosing an engine with one hovered; LFO 3 choosing GRAIN's knobs.
    click (boxCentre (1));
    // Without an item the helper stops at GRAIN's parameter chooser, which is the state wanted in
    // the picture.
    choose (2, 0);
    move (lfo().engineItemBounds[1][4].getCentre());
    tick (2);
    EXPECT_EQ (morvel::test::writeEditorScreenshots (e, "lfo-choosing").size(), 2);

    // Every LFO linked: two engine knobs and the output level, at their own settings.
    pickEngine (1, 4);
    pickParam (1, 3);
    // Drops the parameter chooser that LFO 3 still has open, so that choose() below finds its box
    // unassigned. The links of LFO 1 and LFO 2 are kept by the processor.
    editor->setPage (EditorPage::Fx);
    editor->setPage (EditorPage::Lfo);
    paintPage();
    choose (2, 7);
    setPlain (ids::lfo2Shape, 3.0f);
    setPlain (ids::lfo3Shape, 1.0f);
    // Set after the linking, because a new link puts sync, depth and phase back to its own
    // starting values.
    setPlain (ids::lfo1Sync, 2.0f);
    setPlain (ids::lfo1Depth, 0.9f);
    setPlain (ids::lfo3Depth, 0.3f);
    setPlain (ids::lfo3Phase, 0.25f);
    move (lfo().unlinkBounds[0].getCentre());
    tick (3);
    EXPECT_EQ (morvel::test::writeEditorScreenshots (e, "lfo-linked").size(), 2);

    // ECHO's four knobs and REVERSE's five after an unlink.
    click (lfo().unlinkBounds[0].getCentre());
    choose (0, 1);
    // Read only after the clicks above have repainted the page: with LFO 1 gone from the list, LFO
    // 2's row has moved up and its UNLINK with it.
    click (lfo().unlinkBounds[1].getCentre());
    choose (1, 4);
    tick (2);
    EXPECT_EQ (morvel::test::writeEditorScreenshots (e, "lfo-choosing-param").size(), 2);
}
} // namespace
