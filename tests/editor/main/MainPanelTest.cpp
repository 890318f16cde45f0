// The main loop panel driven through its mouse handlers, in an editor on a real processor
// watched by the host spy.
#include "editor/main/MorvelViewLayout.h"
#include "processor/Parameters.h"
#include "tests/editor/support/EditorFixture.h"

#include <gtest/gtest.h>

namespace
{
using morvel::test::EditorFixture;
using morvel::test::makeMouseEvent;
using morvel::test::MouseDriver;
using morvel::test::MouseOptions;
namespace ids = morvel::ids;
namespace layout = morvel::mainview;

// A move: no button held.
MouseOptions noButton()
{
    // Clearing the modifiers leaves no mouse button set, so the event built from these options
    // reads as a hover and not as a press or drag.
    MouseOptions options;
    options.modifiers = {};
    return options;
}

// Each test drives the editor's panel by hand: mouse events go straight to its handlers,
// timerCallback is called once per tick, and lambdas stand in for the callbacks that tell it about
// loops and files. The spy counts what reaches the host, so tests reset it after their setup and
// before the action they measure.
class MainPanel : public EditorFixture
{
protected:
    void SetUp() override
    {
        EditorFixture::SetUp();
        // Knob drags read the pointer's screen position: keep it away from the screen's edges.
        if (const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
            juce::Desktop::setMousePosition (display->totalArea.getCentre());
        // The timer is stopped once the editor is open, so that the ticks a test counts are the
        // ones it makes itself. The call to setLoop comes last because it needs view and leaves
        // the click rectangles laid out for a panel without a loop.
        auto& e = openEditor();
        view = &e.mainView;
        view->stopTimer();
        setLoop (false);
    }

    // The panel sees a loop (or none) through its callback; the steppers and LOW CUT get
    // their rectangles from a paint.
    void setLoop (bool available, int regions = 1)
    {
        // Both lambdas capture by value, since the panel calls them long after this method's
        // arguments are gone.
        view->hasLoop = [available] { return available; };
        view->getRegionCount = [regions] { return regions; };
        layOut();
    }

    // Must run again after a change that moves or removes a painted rectangle, such as the loop
    // state or popupAlpha; until then clicks meet the old layout.
    void layOut() { morvel::test::renderComponent (*view); }

    void click (juce::Point<float> p) { MouseDriver (*view).click (p); }

    // Reads the value in the parameter's own units, such as 12 for the pitch at its top, not the 0
    // to 1 value that hosts exchange.
    float plain (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }

    void set (const char* id, float plainValue)
    {
        // Stays alive to the end of the method, so that it covers the write below, which is made
        // outside any gesture.
        const morvel::test::HostSpy::Allowance setup (*spy);
        auto* p = processor->parameters.getParameter (id);
        // The call takes a value from 0 to 1, so the plain one is converted first: on the pitch's
        // range of 24 steps, 11 becomes 23/24.
        p->setValueNotifyingHost (p->convertTo0to1 (plainValue));
    }

    // Borrowed from the editor, which owns the panel; valid only while that editor is open.
    MorvelView* view = nullptr;
};

// A click on each control, with and without a loop: what changes and in how many gestures.
TEST_F (MainPanel, ClicksChangeTheirParameterInOneGestureOrNothingWithoutALoop)
{
    struct Case
    {
        const char* name;
        bool loop;
        // A function and not a point, because some rectangles exist only after the case's own
        // setLoop has painted them: LOW CUT's is still empty while the table is built.
        std::function<juce::Point<float>()> where;
        const char* id;   // parameter expected to change, null: none
        // Equal values mean that the click must be ignored: 6 to 6 expects no gesture and no
        // write, while 6 to 0 expects one of each.
        float before, after;
    };
    // The inner lambda copies the button number, as it is called after the outer one has returned.
    const auto centre = [this] (int button) { return [this, button] { return view->buttonBounds (button).getCentre(); }; };
    const Case cases[] {
        { "PLAY", false, centre (0), ids::loopPlaying, 0.0f, 1.0f },
        { "AUTOPLAY", false, centre (1), ids::loopAutoplay, 1.0f, 0.0f },
        { "length at 4 BARS wraps to 1/16 BAR", true, centre (2), ids::freezeLength, 6.0f, 0.0f },
        { "length at 1 BAR", true, centre (2), ids::freezeLength, 4.0f, 5.0f },
        { "REV", true, centre (3), ids::freezeReverse, 0.0f, 1.0f },
        { "FX", true, centre (4), ids::freezeFxSend, 1.0f, 0.0f },
        { "MUTE", true, centre (5), ids::freezeMute, 0.0f, 1.0f },
        { "LOW CUT", true, [this] { return view->lowCutBounds.getCentre(); }, ids::loopLowcut, 0.0f, 1.0f },
        { "length without a loop", false, centre (2), ids::freezeLength, 6.0f, 6.0f },
        { "REV without a loop", false, centre (3), ids::freezeReverse, 0.0f, 0.0f },
        { "FX without a loop", false, centre (4), ids::freezeFxSend, 1.0f, 1.0f },
        { "MUTE without a loop", false, centre (5), ids::freezeMute, 0.0f, 0.0f },
        { "LOW CUT's place without a loop", false, [] { return juce::Point<float> (300.0f, 110.0f); }, ids::loopLowcut, 0.0f, 0.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setLoop (c.loop);
        set (c.id, c.before);
        // Comes after the setup write, which would otherwise count as one of the click's.
        spy->reset();
        const auto p = c.where();
        // A rectangle that was not laid out has its centre at the origin; the click would then
        // miss its control, and the cases that expect no change would pass for the wrong reason.
        ASSERT_FALSE (p.isOrigin());
        click (p);

        EXPECT_EQ (plain (c.id), c.after);
        const int expected = c.before != c.after ? 1 : 0;
        EXPECT_EQ (spy->gestureBegins (c.id), expected);
        EXPECT_EQ (spy->gestureEnds (c.id), expected);
        EXPECT_EQ (spy->writes (c.id), expected);
    }
}

TEST_F (MainPanel, SteppersCallTheirCallbacksOnlyWithALoop)
{
    juce::Array<int> shapeSteps, regionSteps;
    view->onShapeStep = [&] (int d) { shapeSteps.add (d); };
    view->onRegionStep = [&] (int d) { regionSteps.add (d); };

    // Four regions but no loop: the region count alone must not bring up the REGION stepper.
    setLoop (false, 4);
    EXPECT_TRUE (view->shapeNextBounds.isEmpty());
    EXPECT_TRUE (view->regionNextBounds.isEmpty());
    EXPECT_TRUE (view->lowCutBounds.isEmpty());
    // With the rectangles empty there are no centres to aim at, so fixed points along the
    // steppers' row are clicked instead.
    for (const juce::Point<float> p : { juce::Point<float> (260.0f, 110.0f), { 330.0f, 110.0f }, { 400.0f, 110.0f } })
        click (p);
    EXPECT_TRUE (shapeSteps.isEmpty());
    EXPECT_TRUE (regionSteps.isEmpty());

    setLoop (true, 4);
    for (const auto* r : { &view->shapePrevBounds, &view->shapeValueBounds, &view->shapeNextBounds, &view->regionPrevBounds,
                           &view->regionValueBounds, &view->regionNextBounds })
        click (r->getCentre());
    // Clicks went to previous, value and next in that order, so the middle 1 shows that a click on
    // the value steps forward, just as the next arrow does.
    EXPECT_EQ (shapeSteps, juce::Array<int> ({ -1, 1, 1 }));
    EXPECT_EQ (regionSteps, juce::Array<int> ({ -1, 1, 1 }));
    // The three rectangles of a stepper meet without gaps, and LOW CUT follows the REGION stepper.
    EXPECT_EQ (view->shapePrevBounds.getRight(), view->shapeValueBounds.getX());
    EXPECT_EQ (view->shapeValueBounds.getRight(), view->shapeNextBounds.getX());
    EXPECT_GT (view->lowCutBounds.getX(), view->regionNextBounds.getRight());

    // One region: no REGION stepper, LOW CUT follows SHAPE directly.
    setLoop (true, 1);
    EXPECT_TRUE (view->regionNextBounds.isEmpty());
    // The gap is the one between "PLAY" and "AUTOPLAY:".
    const float gap = 58.04312f - morvel::textWidth (layout::smallFont(), "PLAY");
    // The click rectangle begins half a buttonPad before the point that lies one gap past the
    // stepper's end, hence the subtraction.
    EXPECT_NEAR (view->lowCutBounds.getX(), view->stepperEndX + gap - layout::buttonPad / 2.0f, 1.0e-3f);
    EXPECT_GT (view->lowCutBounds.getX(), view->shapeNextBounds.getRight());

    // A read-out at half strength or more takes LOW CUT's click rectangle.
    view->popupAlpha = 0.5f;
    // The read-out affects the rectangle only through a paint, so setting popupAlpha is not enough
    // by itself.
    layOut();
    EXPECT_TRUE (view->lowCutBounds.isEmpty());
    view->popupAlpha = 0.0f;
    spy->reset();
}

TEST_F (MainPanel, RightButtonPressesAndTheirDragsAndReleasesDoNothing)
{
    // With a loop the knob, the handle and REV would all answer a left press, so their silence
    // here is due to the button alone.
    setLoop (true);
    int drags = 0, exports = 0;
    view->prepareDragFile = [&] { ++drags; };
    view->getDragFilePath = [&] { ++exports; return juce::String ("/tmp/x.wav"); };
    view->startFileDrag = [&] (const juce::String&) { return true; };
    spy->reset();

    for (const auto p : { layout::pitchKnobHit.getCentre(), layout::dragHandleHit.getCentre(), view->buttonBounds (3).getCentre(),
                          view->buttonBounds (0).getCentre(), view->tileBounds (0).getCentre() })
    {
        MouseDriver mouse (*view);
        mouse.press (p, juce::ModifierKeys::rightButtonModifier);
        // Moves up by 40, 80 and 120 units, far more than the 10 that change the pitch by a step,
        // so a drag that was wrongly accepted would show as a write.
        for (int i = 1; i <= 3; ++i)
            mouse.drag (p - juce::Point<float> (0.0f, 40.0f * (float) i));
        mouse.release (p);
    }
    EXPECT_FALSE (view->pitchDragging);
    EXPECT_FALSE (view->dragHandlePressed);
    EXPECT_EQ (drags + exports, 0);
    // The parameters behind the pressed knob, buttons and tile; the drag handle has none and is
    // covered by the two counters above.
    for (const char* id : { ids::freezePitch, ids::freezeReverse, ids::loopPlaying, ids::grainBypass })
    {
        SCOPED_TRACE (id);
        EXPECT_EQ (spy->gestureBegins (id), 0);
        EXPECT_EQ (spy->writes (id), 0);
    }
}

TEST_F (MainPanel, PitchDragRaisesTheLoopPitchInOneGestureAndWritesOnlyNewSteps)
{
    setLoop (true);
    const auto press = layout::pitchKnobHit.getCentre();
    MouseDriver mouse (*view);
    mouse.press (press);
    // The gesture opens on the press itself, before any value changes, so that the host has it
    // open when the first write arrives.
    EXPECT_TRUE (spy->isGestureOpen (ids::freezePitch));
    // At 0.005 of the range per unit, 100 units are half the range, which takes a knob in the
    // middle to its top.
    mouse.drag (press - juce::Point<float> (0.0f, 100.0f));
    EXPECT_EQ (plain (ids::freezePitch), 12.0f);
    EXPECT_EQ (view->pitchNormalised, 1.0f);
    // Further up stays at +12 (the end of the range): no second write.
    mouse.drag (press - juce::Point<float> (0.0f, 104.0f));
    mouse.drag (press - juce::Point<float> (0.0f, 150.0f));
    EXPECT_EQ (spy->writes (ids::freezePitch), 1);
    mouse.release (press - juce::Point<float> (0.0f, 150.0f));

    EXPECT_EQ (spy->gestureBegins (ids::freezePitch), 1);
    EXPECT_EQ (spy->gestureEnds (ids::freezePitch), 1);
    EXPECT_FALSE (view->pitchDragging);

    // From +12 down: 2 units stay within the step, 10 units are one step (0.05 of the range).
    spy->reset();
    mouse.press (press);
    mouse.drag (press + juce::Point<float> (0.0f, 2.0f));
    // Two units down give 0.99 of the range, or 11.76, which still rounds to 12, so nothing new is
    // written.
    EXPECT_EQ (spy->writes (ids::freezePitch), 0);
    mouse.drag (press + juce::Point<float> (0.0f, 10.0f));
    // Ten units down give 0.95 of the range, or 10.8, which rounds to 11. The knob then takes the
    // rounded value, 23/24 or about 0.958, and not the raw 0.95.
    EXPECT_EQ (plain (ids::freezePitch), 11.0f);
    EXPECT_FLOAT_EQ (view->pitchNormalised, 23.0f / 24.0f) << "the knob shows the step it wrote";
    mouse.release (press + juce::Point<float> (0.0f, 10.0f));
    EXPECT_EQ (spy->writes (ids::freezePitch), 1);
    EXPECT_EQ (spy->gestureBegins (ids::freezePitch), 1);
}

TEST_F (MainPanel, HidingThePanelMidDragEndsThePitchGesture)
{
    setLoop (true);
    MouseDriver (*view).press (layout::pitchKnobHit.getCentre());
    ASSERT_TRUE (spy->isGestureOpen (ids::freezePitch));
    // No release has arrived at this point, so leaving the page has to close the gesture itself;
    // otherwise the host would be left with one open.
    editor->setPage (EditorPage::Fx);
    EXPECT_FALSE (spy->isGestureOpen (ids::freezePitch));
    EXPECT_FALSE (view->pitchDragging);
}

// The drag handle: the press asks for the file, drags wait while it is written, and one
// press starts exactly one external drag of the file.
TEST_F (MainPanel, DragHandleStartsOneExternalDragPerPress)
{
    struct Case
    {
        const char* name;
        int pendingDrags; // drag events that find the file still being written
        bool released;    // released before the file was ready
        int exports, fileDrags, discards;
        // Defaults to none, so that only the case about a file finished between two looks has to
        // give it.
        int pendingLooks = 0; // looks at the file that find it being written, before those drags
    };
    const Case cases[] {
        { "file ready at the first drag", 0, false, 1, 1, 0 },
        { "file ready at the third drag", 2, false, 1, 1, 0 },
        { "released while writing", 3, true, 0, 0, 1 },
        { "file ready just after the first look", 0, false, 1, 1, 0, 1 },
    };
    setLoop (true);
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The two countdowns are copies, because the table is const and they are used up during
        // the case.
        int prepares = 0, exports = 0, discards = 0, pendingLeft = c.pendingDrags, looksLeft = c.pendingLooks;
        juce::StringArray dragged;
        view->prepareDragFile = [&] { ++prepares; };
        // While looks remain, each call uses one up and answers true; afterwards the answer
        // depends on the drags left. With one look and no pending drags, the first call says
        // pending and the second says ready, even within a single mouse event.
        view->isDragFilePending = [&] { return looksLeft > 0 ? looksLeft-- > 0 : pendingLeft > 0; };
        view->getDragFilePath = [&] { ++exports; return juce::String ("/tmp/loop.wav"); };
        view->discardDragFile = [&] { ++discards; };
        view->startFileDrag = [&] (const juce::String& path) { dragged.add (path); return true; };

        const auto press = layout::dragHandleHit.getCentre();
        MouseDriver mouse (*view);
        mouse.press (press);
        for (int i = 1; i <= 3; ++i)
        {
            // The count drops after the event, so a value of 2 makes the first two drags find the
            // file pending and the third export it. With 3, all the drags wait and the release
            // discards the file.
            mouse.drag (press + juce::Point<float> (5.0f * (float) i, 0.0f));
            if (pendingLeft > 0)
                --pendingLeft;
        }
        mouse.release (press + juce::Point<float> (15.0f, 0.0f));

        // The file is asked for on the press, so even a press released too early has asked once.
        EXPECT_EQ (prepares, 1);
        EXPECT_EQ (exports, c.exports);
        EXPECT_EQ (dragged.size(), c.fileDrags);
        if (c.fileDrags > 0)
        {
            EXPECT_EQ (dragged[0], "/tmp/loop.wav");
        }
        EXPECT_EQ (discards, c.discards);
        EXPECT_FALSE (view->dragHandlePressed);
    }

    // An empty path starts no drag; without a loop the handle takes no press at all.
    view->prepareDragFile = view->discardDragFile = nullptr;
    int drags = 0;
    // The callbacks set in the loop refer to locals of its last pass, which no longer exist, so
    // each one is cleared or replaced before the next press.
    view->isDragFilePending = [] { return false; };
    view->getDragFilePath = [] { return juce::String(); };
    view->startFileDrag = [&] (const juce::String&) { return ++drags > 0; };
    MouseDriver mouse (*view);
    mouse.press (layout::dragHandleHit.getCentre());
    mouse.drag (layout::dragHandleHit.getCentre() + juce::Point<float> (9.0f, 0.0f));
    mouse.release (layout::dragHandleHit.getCentre() + juce::Point<float> (9.0f, 0.0f));
    setLoop (false);
    // The path callback still gives an empty path, so the press flag is what shows that the handle
    // ignored this press.
    mouse.press (layout::dragHandleHit.getCentre());
    EXPECT_FALSE (view->dragHandlePressed);
    EXPECT_EQ (drags, 0);
}

TEST_F (MainPanel, TileClicksToggleTheEngineOrOpenItsPageWhenTheScopeShows)
{
    // Indexed by engine number, the same index that tileBounds and engineEnabled take.
    const char* bypass[6] = { ids::grainBypass, ids::echoBypass, ids::spaceBypass,
                              ids::vinylBypass, ids::reverseBypass, ids::driveBypass };
    int opened = -1;
    view->onOpenEngine = [&] (int engine) { opened = engine; };
    for (int engine : { 0, 4 })
    {
        SCOPED_TRACE (engine);
        set (bypass[engine], 0.0f);
        // Brings the context in line with the parameter just set, so that the tile starts out
        // enabled and the first click has a change to show.
        editor->refreshFromProcessor();
        spy->reset();

        click (view->tileBounds (engine).getCentre());
        EXPECT_EQ (plain (bypass[engine]), 1.0f);
        EXPECT_FALSE (editor->context.engineEnabled[(size_t) engine]) << "the click refreshes the context";
        click (view->tileBounds (engine).getCentre());
        EXPECT_EQ (plain (bypass[engine]), 0.0f);
        // Two clicks, one on and one off, each in a gesture of its own.
        EXPECT_EQ (spy->gestureBegins (bypass[engine]), 2);
        EXPECT_EQ (opened, -1);

        // Hovered for three seconds, the tile shows its scope: a click opens the engine.
        view->isEngineScopeShown = [engine] (int i) { return i == engine; };
        spy->reset();
        click (view->tileBounds (engine).getCentre());
        EXPECT_EQ (opened, engine);
        EXPECT_EQ (plain (bypass[engine]), 0.0f);
        EXPECT_EQ (spy->writes (bypass[engine]), 0);
        // Cleared so that the next engine's tile starts without its scope and its first click
        // toggles again.
        view->isEngineScopeShown = nullptr;
        opened = -1;
    }
}

TEST_F (MainPanel, TilesGlideToTheirChainSlotsAndSnapWhenShownAgain)
{
    auto& context = editor->context;
    // A tick in the default order first, to show that the tiles rest at offset 0 before the order
    // changes.
    view->timerCallback();
    for (size_t i = 0; i < 12; ++i)
        ASSERT_EQ (context.tileOffsets[i], 0.0f);

    // Reversed order: engine i stands at slot 5 - i.
    for (int s = 0; s < 6; ++s)
        processor->fxOrder[(size_t) s] = 5 - s;
    // An offset is the way from an engine's own home to its slot's: engine 0 moves by tileHome (5)
    // - tileHome (0). The context keeps the x offsets at 0 to 5 and the y offsets at 6 to 11.
    const auto target = [] (int engine) { return layout::tileHome (5 - engine) - layout::tileHome (engine); };

    view->timerCallback();
    // One tick covers 22 % of the way.
    EXPECT_NEAR (context.tileOffsets[0], 0.22f * target (0).x, 1.0e-3f);
    EXPECT_NEAR (context.tileOffsets[6], 0.22f * target (0).y, 1.0e-3f);
    int ticks = 1;
    // The comparison is exact on purpose: steps of 22 % alone only come closer and closer, so the
    // panel has to set the final position itself.
    const auto landed = [&] {
        for (int i = 0; i < 6; ++i)
            if (context.tileOffsets[(size_t) i] != target (i).x || context.tileOffsets[(size_t) i + 6] != target (i).y)
                return false;
        return true;
    };
    // The limit ends the loop with a failed check if a tile does not land, instead of hanging the
    // test.
    while (! landed() && ticks < 100)
    {
        view->timerCallback();
        ++ticks;
    }
    EXPECT_TRUE (landed()) << "the tiles land exactly on their slots";
    // After n ticks 0.78 to the power n of the way is left: about 8 % after 10 ticks and less than
    // 0.01 % after 39. Landing outside these bounds would look like a jump or a crawl.
    EXPECT_GT (ticks, 10);
    EXPECT_LT (ticks, 40);
    EXPECT_NEAR (view->tileBounds (0).getX(), layout::tileHome (5).x, 1.0e-4f);
    EXPECT_NEAR (view->tileBounds (0).getY(), layout::tileHome (5).y, 1.0e-4f);

    // Back to the default order while hidden: showing the panel places the tiles at once.
    editor->setPage (EditorPage::Fx);
    for (int s = 0; s < 6; ++s)
        processor->fxOrder[(size_t) s] = s;
    editor->setPage (EditorPage::Main);
    // No tick is made between showing the panel and the checks, so offsets of 0 cannot come from a
    // glide.
    view->refreshState();
    for (size_t i = 0; i < 12; ++i)
        EXPECT_EQ (context.tileOffsets[i], 0.0f);
}

TEST_F (MainPanel, ReadoutStaysWhileHeldThenFadesAfterRelease)
{
    editor->chassis.onValuePopup ("LOOP VOL", 42);
    // Stopped again once the read-out is up, so that only the ticks below move its time on.
    view->stopTimer();
    // One hundred ticks are well beyond the 52 after which a released read-out is gone, so full
    // strength here means that it is being held.
    for (int i = 0; i < 100; ++i)
        view->timerCallback();
    EXPECT_EQ (view->popupAlpha, 1.0f);

    editor->chassis.onValuePopupEnd();
    int ticks = 0;
    while (view->popupAlpha == 1.0f && ticks < 200)
    {
        view->timerCallback();
        ++ticks;
    }
    // 0.55 s of full opacity (33 ticks), then 19.2 ticks of fade.
    EXPECT_EQ (ticks, 33);
    while (view->popupAlpha > 0.0f && ticks < 200)
    {
        view->timerCallback();
        ++ticks;
    }
    // Tick 33 already made the first step of the fade, so 19 more make 20 steps, the first whole
    // number to cover 19.2.
    EXPECT_EQ (ticks, 33 + 19);
}

TEST_F (MainPanel, HoverAndCursorFollowOnlyTheControlsThatReact)
{
    // Starts at a value that is neither an engine nor the -1 reported on leaving, so a missing
    // call cannot pass for a correct one.
    int hovered = -2;
    view->onEngineHover = [&] (int engine) { hovered = engine; };

    struct Case
    {
        const char* name;
        bool loop;
        juce::Point<float> where;
        // Counts the buttons only: the pitch knob, the drag handle and the preset name leave it at
        // -1 and show that they react through the cursor.
        int control;
        juce::MouseCursor::StandardCursorType cursor;
    };
    const Case cases[] {
        { "PLAY", false, view->buttonBounds (0).getCentre(), 0, juce::MouseCursor::PointingHandCursor },
        { "REV without a loop", false, view->buttonBounds (3).getCentre(), -1, juce::MouseCursor::NormalCursor },
        { "REV", true, view->buttonBounds (3).getCentre(), 3, juce::MouseCursor::PointingHandCursor },
        { "pitch knob without a loop", false, layout::pitchKnobHit.getCentre(), -1, juce::MouseCursor::NormalCursor },
        { "pitch knob", true, layout::pitchKnobHit.getCentre(), -1, juce::MouseCursor::UpDownResizeCursor },
        { "drag handle", true, layout::dragHandleHit.getCentre(), -1, juce::MouseCursor::DraggingHandCursor },
        { "preset name", false, { 100.0f, 30.0f }, -1, juce::MouseCursor::PointingHandCursor },
        { "nothing", true, { 500.0f, 500.0f }, -1, juce::MouseCursor::NormalCursor },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        setLoop (c.loop);
        view->mouseMove (makeMouseEvent (*view, c.where, noButton()));
        EXPECT_EQ (view->hoveredControl, c.control);
        EXPECT_EQ (view->getMouseCursor(), juce::MouseCursor (c.cursor));
    }

    view->mouseMove (makeMouseEvent (*view, view->tileBounds (2).getCentre(), noButton()));
    EXPECT_EQ (hovered, 2);
    EXPECT_EQ (view->hoveredTile, 2);
    // Leaving has to report -1 as well, or the listener would go on treating tile 2 as hovered.
    view->mouseExit (makeMouseEvent (*view, { 990.0f, 600.0f }, noButton()));
    EXPECT_EQ (hovered, -1);
    EXPECT_EQ (view->hoveredControl, -1);
}
} // namespace
