/*
 * Drives the chassis strip's knobs, fader, LOOP button and preset title with synthetic pointer
 * input, then checks the parameter values, the gestures and writes counted by a spy, and the
 * strip's own state or pixels. Parameter tests set a start value with automate, clear the spy's
 * counts, send press, drag and release to the strip's handlers, and then read the results. Two
 * other tests go through JUCE's component lookup instead, to see which view receives a point. The
 * arrows' rectangles are filled in by painting, so a test that aims at an arrow renders the editor
 * first.
 */
#include "editor/MorvelAudioProcessorEditor.h"
#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"
#include "tests/editor/support/EditorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace
{
namespace ids = morvel::ids;
using morvel::test::makeMouseEvent;
using morvel::test::MouseOptions;

// Builds options that differ from the defaults only in their modifiers. The defaults act as a left
// press, so a right press or a buttonless move has to be asked for here.
MouseOptions withModifiers (juce::ModifierKeys mods)
{
    MouseOptions o;
    o.modifiers = mods;
    return o;
}

const MouseOptions rightButton = withModifiers (juce::ModifierKeys::rightButtonModifier);

// Opens an editor for each test and wraps the strip's mouse handlers. Positions are in the strip's
// own coordinates, the same ones that knobCentre and the bounds constants use.
class ChassisControls : public morvel::test::EditorFixture
{
protected:
    void SetUp() override
    {
        // The base set-up has to run before openEditor, and strip() dereferences the editor, so no
        // helper below may be used before both calls are done.
        EditorFixture::SetUp();
        openEditor();
    }

    MorvelChassisControls& strip() { return editor->chassis; }

    // Reads the parameter's current value in its own units, not normalised: the pitch comes back
    // as -12 or 5. The id must be a registered one, because the returned pointer is dereferenced
    // unchecked.
    float plain (const char* id) { return processor->parameters.getRawParameterValue (id)->load(); }

    // Sets a parameter the way automation would, inside a gesture of its own.
    void automate (const char* id, float plainValue) { editor->context.setParameterValueWithGesture (id, plainValue); }

    void press (juce::Point<float> at, const MouseOptions& o = {}) { strip().mouseDown (makeMouseEvent (strip(), at, o)); }
    // Takes the destination first and the press position second. The press position travels in the
    // event, so a series of drags passes the same starting point each time and gives a growing
    // distance from it, not a step from the previous drag.
    void drag (juce::Point<float> to, juce::Point<float> from, const MouseOptions& o = {})
    {
        auto options = o;
        options.downPosition = from;
        options.dragged = true;
        strip().mouseDrag (makeMouseEvent (strip(), to, options));
    }
    void release (juce::Point<float> at, const MouseOptions& o = {}) { strip().mouseUp (makeMouseEvent (strip(), at, o)); }
    // A press and a release at the same point with no drag between them.
    void click (juce::Point<float> at, const MouseOptions& o = {})
    {
        press (at, o);
        release (at, o);
    }
};

// The order is the strip's knob index: entry k belongs to knobCentre (k), knobValues[k] and
// knobPointerFrames[k]. Reordering it would make the tests drag one knob and read another's
// parameter.
const char* const knobIds[3] = { ids::freezeLayer, ids::masterFilter, ids::mix };

// A full turn is 200 units of vertical travel and the value moves on a grid of 1/30. The loop
// drags 250 units in moves of 5, so the last ten moves lie past the top and must change nothing.
TEST_F (ChassisControls, AKnobDraggedTwoHundredUnitsUpGoesFromZeroToOneInThirtiethsWithinOneGesture)
{
    for (int k = 0; k < 3; ++k)
    {
        SCOPED_TRACE (knobIds[k]);
        automate (knobIds[k], 0.0f);
        // automate opens and closes a gesture of its own, so the counts are cleared after it;
        // otherwise the begin and end counts below would be 2.
        spy->reset();
        const auto centre = MorvelChassisControls::knobCentre (k);
        press (centre);
        EXPECT_TRUE (spy->isGestureOpen (knobIds[k])) << "the press opens the knob's gesture";

        std::vector<float> seen;
        for (int step = 1; step <= 50; ++step)
        {
            // The distance is always taken from the centre: move 1 is 5 units up, move 40 is 200
            // and move 50 is 250.
            drag (centre.translated (0.0f, -5.0f * (float) step), centre);
            seen.push_back (plain (knobIds[k]));
        }
        release (centre.translated (0.0f, -250.0f));

        EXPECT_FLOAT_EQ (seen[39], 1.0f) << "200 units reach 1.0";
        EXPECT_FLOAT_EQ (seen.back(), 1.0f) << "and it stops there";
        // On the 1/30 grid, v * 30 is a whole number; the tolerance only absorbs float rounding.
        for (float v : seen)
            EXPECT_NEAR (v * 30.0f, std::round (v * 30.0f), 1e-4f) << v;
        EXPECT_FLOAT_EQ (seen[0], 1.0f / 30.0f) << "5 units are 0.025, which rounds to one step";
        EXPECT_EQ (spy->gestureBegins (knobIds[k]), 1);
        EXPECT_EQ (spy->gestureEnds (knobIds[k]), 1);
        // Each move is 0.75 of a step, so four moves cover three steps and one of the four lands
        // on a value already set. The 40 moves to the top thus give 30 writes, and the ten beyond
        // it give none.
        EXPECT_EQ (spy->writes (knobIds[k]), 30) << "one write per step, none for a drag within a step";
        EXPECT_EQ (editor->mainView.popupValue, "100");
        EXPECT_FALSE (editor->mainView.popupHeld) << "the release lets the read-out fade";
    }
}

// Both values start away from 0 and 1, so the drag of 30 across and 80 up would show on the knob,
// which follows vertical travel, and on the fader, which follows horizontal travel.
TEST_F (ChassisControls, ARightButtonPressOnAKnobOrTheFaderChangesNothingAndOpensNoGesture)
{
    automate (ids::mix, 0.5f);
    automate (ids::freezeBlend, 0.2f);
    spy->reset();
    for (const auto at : { MorvelChassisControls::knobCentre (2), MorvelChassisControls::faderBounds.getCentre() })
    {
        press (at, rightButton);
        drag (at.translated (30.0f, -80.0f), at, rightButton);
        release (at.translated (30.0f, -80.0f), rightButton);
    }
    EXPECT_FLOAT_EQ (plain (ids::mix), 0.5f);
    EXPECT_FLOAT_EQ (plain (ids::freezeBlend), 0.2f);
    EXPECT_EQ (spy->gestureBegins (ids::mix) + spy->gestureBegins (ids::freezeBlend), 0);
    // -1 means that no knob is held.
    EXPECT_EQ (strip().activeKnob, -1);
    EXPECT_FALSE (strip().faderDragging);
    // The next left press works as usual.
    click (MorvelChassisControls::knobCentre (2));
    EXPECT_EQ (spy->gestureBegins (ids::mix), 1);
}

// The value is the pointer's share of the track's width, except close to the middle: 0.456 and
// 0.544 both give exactly 0.5, while 0.3 and 0.7 stay as they are.
TEST_F (ChassisControls, TheFaderSnapsToTheMiddleNearItAndFollowsThePointerElsewhere)
{
    const auto& f = MorvelChassisControls::faderBounds;
    struct Case { float travel; float expected; };
    for (const auto c : { Case { 0.456f, 0.5f }, { 0.5f, 0.5f }, { 0.544f, 0.5f }, { 0.3f, 0.3f }, { 0.7f, 0.7f },
                          { 0.0f, 0.0f }, { 1.0f, 1.0f } })
    {
        SCOPED_TRACE (c.travel);
        spy->reset();
        const float y = f.getCentreY();
        // Pressing one unit inside the left end keeps the start on the track and far from the
        // snapping zone, so the value checked comes from where the drag ends.
        press ({ f.getX() + 1.0f, y });
        const juce::Point<float> to (f.getX() + c.travel * f.getWidth(), y);
        drag (to, { f.getX() + 1.0f, y });
        EXPECT_NEAR (plain (ids::freezeBlend), c.expected, 1e-6f);
        EXPECT_EQ (editor->mainView.popupLabel, "LOOP DRY/WET");
        EXPECT_EQ (editor->mainView.popupValue, juce::String (juce::roundToInt (c.expected * 100.0f)));
        release (to);
        EXPECT_EQ (spy->gestureBegins (ids::freezeBlend), 1);
        EXPECT_EQ (spy->gestureEnds (ids::freezeBlend), 1);
    }

    // A drag beyond the ends clamps.
    press (f.getCentre());
    // Both overshoots belong to one press, so the fader has to keep following a pointer that has
    // left its bounds, first 60 units past the right end and then 60 past the left.
    drag ({ f.getRight() + 60.0f, f.getCentreY() }, f.getCentre());
    EXPECT_FLOAT_EQ (plain (ids::freezeBlend), 1.0f);
    drag ({ f.getX() - 60.0f, f.getCentreY() }, f.getCentre());
    EXPECT_FLOAT_EQ (plain (ids::freezeBlend), 0.0f);
    release ({ f.getX() - 60.0f, f.getCentreY() });
}

// One row of the LOOP table: the state before, how the button is pressed and released, and the
// state expected afterwards.
struct LoopCase
{
    const char* name;
    bool loopOn;
    float pitch;
    bool releaseInside;
    bool rightButton;
    bool loopAfter;
    float pitchAfter;
};

// The toggle happens on the release, not on the press, and only if the release is inside the
// button. Switching off also sets the pitch to 0, with +12 as the one exception among the rows:
// -12 and +11 are both reset.
TEST_F (ChassisControls, LoopTogglesOnAReleaseInsideAndReturnsThePitchToZeroUnlessItStandsAtTwelve)
{
    const auto inside = MorvelChassisControls::loopButtonBounds.getCentre();
    const auto outside = inside.translated (0.0f, 80.0f);
    for (const auto& c : { LoopCase { "on, switching on never touches the pitch", false, 5.0f, true, false, true, 5.0f },
                           LoopCase { "off from +5 returns to 0", true, 5.0f, true, false, false, 0.0f },
                           LoopCase { "off from -12 returns to 0", true, -12.0f, true, false, false, 0.0f },
                           LoopCase { "off from +12 keeps +12", true, 12.0f, true, false, false, 12.0f },
                           LoopCase { "off from +11 returns to 0", true, 11.0f, true, false, false, 0.0f },
                           LoopCase { "released outside cancels", false, 3.0f, false, false, false, 3.0f },
                           LoopCase { "released outside keeps it on", true, 3.0f, false, false, true, 3.0f },
                           LoopCase { "right button is ignored", true, 3.0f, true, true, true, 3.0f } })
    {
        SCOPED_TRACE (c.name);
        automate (ids::freezeEnabled, c.loopOn ? 1.0f : 0.0f);
        automate (ids::freezePitch, c.pitch);
        spy->reset();
        // The reel is put at rest and the flash is set to 1 so that a press leaves a visible
        // trace: a left press gives the reel speed and sets the flash to 0, while a right press
        // leaves both as they were.
        strip().reel = {};
        strip().pressFlash = 1.0f;

        const MouseOptions o = c.rightButton ? rightButton : MouseOptions {};
        press (inside, o);
        EXPECT_EQ (strip().loopPressed, ! c.rightButton);
        EXPECT_EQ (strip().reel.velocity > 0.0, ! c.rightButton) << "a press kicks the reel";
        EXPECT_EQ (strip().pressFlash, c.rightButton ? 1.0f : 0.0f);
        release (c.releaseInside ? inside : outside, o);

        EXPECT_EQ (plain (ids::freezeEnabled) > 0.5f, c.loopAfter);
        EXPECT_FLOAT_EQ (plain (ids::freezePitch), c.pitchAfter);
        const bool toggled = c.loopAfter != c.loopOn;
        EXPECT_EQ (spy->gestureBegins (ids::freezeEnabled), toggled ? 1 : 0);
        EXPECT_EQ (spy->gestureEnds (ids::freezeEnabled), toggled ? 1 : 0);
        // The pitch gets a gesture only when its value changes. Going off from +5 opens one, going
        // off from +12 opens none, and a cancelled press opens none.
        EXPECT_EQ (spy->gestureBegins (ids::freezePitch), c.pitchAfter != c.pitch ? 1 : 0);
        // The pressed state is cleared by a release outside the button as well, not only by one
        // that toggles.
        EXPECT_FALSE (strip().loopPressed);
    }
}

// The strip lies over the page, so its hit test must claim its controls and refuse the space
// between them; otherwise the waveform and the main view would get no clicks there.
TEST_F (ChassisControls, ClicksOffTheControlsFallThroughToTheViewsUnderneath)
{
    // JUCE's getComponentAt finds nothing in an invisible component, so the editor is made visible
    // before the lookups.
    editor->setVisible (true);
    for (const float scale : { 1.0f, 1.5f })
    {
        SCOPED_TRACE (scale);
        editor->setUiScale (scale);
        // Points are given in design units and the lookup works in editor pixels, so each is
        // multiplied by the scale: (300, 200) becomes (450, 300) at 1.5.
        const auto at = [&] (juce::Point<float> design) { return editor->getComponentAt ((design * scale).roundToInt()); };

        EXPECT_EQ (at (MorvelChassisControls::knobCentre (1)), &strip());
        EXPECT_EQ (at (MorvelChassisControls::loopButtonBounds.getCentre()), &strip());
        EXPECT_EQ (at (MorvelChassisControls::faderBounds.getCentre()), &strip());
        EXPECT_EQ (at (MorvelChassisControls::presetTitleBounds.getCentre()), &strip());

        EXPECT_EQ (at ({ 300.0f, 200.0f }), &editor->waveform);
        for (const auto off : { juce::Point<float> { 800.0f, 250.0f }, { 150.0f, 100.0f }, { 900.0f, 500.0f },
                                { 400.0f, 420.0f } })
            EXPECT_EQ (at (off), &editor->mainView) << off.toString();
    }

    // Knob 0's centre is about (460.24, 473.22): its hit circle is open at the radius 31.287.
    EXPECT_TRUE (strip().hitTest (460, 442));
    // Straight up from the centre, y = 442 is about 31.22 away and inside the radius, while y =
    // 441 is about 32.22 away and outside. To the right, x = 491 is about 30.76 away and x = 492
    // about 31.76.
    EXPECT_FALSE (strip().hitTest (460, 441));
    EXPECT_TRUE (strip().hitTest (491, 473));
    EXPECT_FALSE (strip().hitTest (492, 473));
    // The rectangles are half-open: the LOOP button spans x 36.8 .. 337.9.
    EXPECT_TRUE (strip().hitTest (37, 315));
    EXPECT_FALSE (strip().hitTest (36, 315));
    EXPECT_TRUE (strip().hitTest (337, 385));
    EXPECT_FALSE (strip().hitTest (338, 385));
}

// One row of the stepping table. Indices refer to the preset list, where -1 stands for no preset,
// and direction is +1 for next or -1 for previous.
struct StepCase
{
    const char* name;
    std::vector<int> order; // the browser's shuffled order, empty for name order
    bool staleOrder;        // built for an older preset list
    int current;
    int direction;
    int expected;
};

// Stepping looks up the current preset's position in the order, moves by one with wrap-around and
// takes the preset found there. In the order 2, 0, 1, preset 1 stands last, so next wraps to
// preset 2; preset 2 stands first, so previous wraps to preset 1.
TEST_F (ChassisControls, TheArrowsStepThroughPresetsInNameOrderOrInTheShuffledOrderAndWrap)
{
    for (const char* name : { "ALPHA", "BRAVO", "CHARLIE" })
        ASSERT_GE (processor->saveUserPreset (name, -1, -1, "USER", {}), 0);
    // The expected indices in the table assume exactly these three presets, so the test stops here
    // if the list holds anything else.
    ASSERT_EQ (processor->presets.size(), 3u);
    morvel::test::HostSpy::Allowance presetLoads (*spy);

    for (const auto& c : { StepCase { "next wraps to the first", {}, false, 2, +1, 0 },
                           StepCase { "previous wraps to the last", {}, false, 0, -1, 2 },
                           StepCase { "next without a preset is the first", {}, false, -1, +1, 0 },
                           StepCase { "previous without a preset is the last", {}, false, -1, -1, 2 },
                           StepCase { "next in the middle", {}, false, 1, +1, 2 },
                           StepCase { "shuffled: next from the last position is the first", { 2, 0, 1 }, false, 1, +1, 2 },
                           StepCase { "shuffled: previous from the first position is the last", { 2, 0, 1 }, false, 2, -1, 1 },
                           StepCase { "shuffled: next in the middle", { 2, 0, 1 }, false, 0, +1, 1 },
                           StepCase { "shuffled: previous without a preset", { 2, 0, 1 }, false, -1, -1, 1 },
                           StepCase { "a stale shuffle is name order", { 2, 0, 1 }, true, 1, +1, 2 } })
    {
        SCOPED_TRACE (c.name);
        auto& context = editor->context;
        context.presetOrderCache = c.order;
        // The cached order carries the version of the list it was built from. A stale row sets it
        // one behind the processor's current version.
        context.presetOrderGeneration = processor->presetListVersion.load() - (c.staleOrder ? 1 : 0);
        context.currentPresetIndex = c.current;
        // The current preset is held in both the editor's context and the processor. Both are set
        // to the same start here, and both must agree again after the step.
        processor->selectedPreset = c.current;

        strip().stepPreset (c.direction);
        EXPECT_EQ (context.currentPresetIndex, c.expected);
        EXPECT_EQ (processor->selectedPreset.load(), c.expected);
    }
}

// The three targets share one title area: an arrow changes the preset and leaves the page alone,
// while the title itself opens the browser and records Main as the page to return to.
TEST_F (ChassisControls, TheTitleOpensTheBrowserAndItsArrowsStepWithoutOpeningIt)
{
    for (const char* name : { "ALPHA", "BRAVO" })
        ASSERT_GE (processor->saveUserPreset (name, -1, -1, "USER", {}), 0);
    morvel::test::HostSpy::Allowance presetLoads (*spy);
    morvel::test::renderComponent (*editor); // the strip stores its stepper rectangles while painting
    editor->context.currentPresetIndex = 0;

    click (strip().nextStepperBounds.getCentre());
    EXPECT_EQ (editor->context.currentPresetIndex, 1);
    EXPECT_EQ (editor->page, EditorPage::Main);
    click (strip().prevStepperBounds.getCentre());
    EXPECT_EQ (editor->context.currentPresetIndex, 0);
    EXPECT_EQ (editor->page, EditorPage::Main);

    click (MorvelChassisControls::presetTitleBounds.getCentre(), rightButton);
    EXPECT_EQ (editor->page, EditorPage::Main) << "a right click does nothing";

    click (MorvelChassisControls::presetTitleBounds.getCentre());
    EXPECT_EQ (editor->page, EditorPage::Presets);
    EXPECT_EQ (editor->presetReturnPage, EditorPage::Main);
    EXPECT_TRUE (strip().isVisible()) << "the strip stays on every page";
}

// hoveredStepper is 0 for the previous arrow, 1 for the next one and -1 for neither. The cursor
// follows the direction of use: left-right on the fader, up-down on a knob and a pointing hand on
// things to click.
TEST_F (ChassisControls, HoveringAnArrowLightsItAndTheCursorSaysWhatAControlDoes)
{
    morvel::test::renderComponent (*editor);
    // Empty modifiers make this a move with no button held, which the default options would not
    // be.
    const auto move = [&] (juce::Point<float> at) { strip().mouseMove (makeMouseEvent (strip(), at, withModifiers ({}))); };

    move (strip().prevStepperBounds.getCentre());
    EXPECT_EQ (strip().hoveredStepper, 0);
    EXPECT_EQ (strip().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
    move (strip().nextStepperBounds.getCentre());
    EXPECT_EQ (strip().hoveredStepper, 1);
    move (MorvelChassisControls::faderBounds.getCentre());
    EXPECT_EQ (strip().hoveredStepper, -1);
    EXPECT_EQ (strip().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::LeftRightResizeCursor));
    move (MorvelChassisControls::knobCentre (0));
    EXPECT_EQ (strip().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::UpDownResizeCursor));
    move (MorvelChassisControls::loopButtonBounds.getCentre());
    EXPECT_EQ (strip().getMouseCursor(), juce::MouseCursor (juce::MouseCursor::PointingHandCursor));
}

// The pointer as the windowing system moves it, routed by JUCE through the hit tests: off the
// strip's controls it belongs to the page below, and the strip only hears that it left.
TEST_F (ChassisControls, AnArrowLeftForThePageBelowOrHiddenWithTheStripIsUnlitAgain)
{
    // The test needs a native window, because the pointer moves below are fed to its peer and not
    // to the strip's handlers.
    showInWindow();
    auto* peer = editor->getPeer();
    ASSERT_NE (peer, nullptr);
    const auto moveTo = [&] (juce::Point<float> at)
    {
        peer->handleMouseEvent (juce::MouseInputSource::InputSourceType::mouse, at, {}, 0.0f, 0.0f,
                                juce::Time::currentTimeMillis());
    };
    // Renders the strip afresh and cuts out one arrow. The copy is needed because a clipped JUCE
    // image refers to the pixels of the full one.
    const auto arrowPixels = [&] (int side)
    {
        const auto box = (side == 0 ? strip().prevStepperBounds : strip().nextStepperBounds).getSmallestIntegerContainer();
        return morvel::test::renderComponent (strip()).getClippedImage (box).createCopy();
    };
    // Loops over the first image's size, so both must be equally large; here both come from the
    // same arrow's rectangle.
    const auto samePixels = [] (const juce::Image& a, const juce::Image& b)
    {
        for (int y = 0; y < a.getHeight(); ++y)
            for (int x = 0; x < a.getWidth(); ++x)
                if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                    return false;
        return true;
    };

    morvel::test::renderComponent (*editor); // lays out the arrows
    // The reference pictures have to be taken before the pointer first reaches an arrow, or they
    // would show it lit.
    const juce::Image unlit[2] = { arrowPixels (0), arrowPixels (1) };

    struct Case
    {
        const char* name;
        int side;
        juce::Point<float> leaveTo; // on the page below
        bool hide;                  // the strip is hidden instead
    };
    const auto prev = strip().prevStepperBounds, next = strip().nextStepperBounds;
    const Case cases[] {
        { "previous, upwards", 0, { prev.getCentreX(), 15.0f }, false },
        { "previous, downwards", 0, { prev.getCentreX(), 65.0f }, false },
        { "previous, to the left", 0, { 30.0f, prev.getCentreY() }, false },
        { "next, upwards", 1, { next.getCentreX(), 15.0f }, false },
        { "next, to the right", 1, { 345.0f, next.getCentreY() }, false },
        { "next, strip hidden", 1, {}, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto arrow = c.side == 0 ? prev : next;
        moveTo (arrow.getCentre());
        // Confirms that JUCE itself routed the pointer to the strip; without that, the unlit check
        // further down would pass without an arrow having been lit.
        ASSERT_EQ (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), &strip());
        ASSERT_EQ (strip().hoveredStepper, c.side);
        EXPECT_FALSE (samePixels (arrowPixels (c.side), unlit[c.side])) << "lit while hovered";

        if (c.hide)
        {
            // Here the pointer does not move at all: hiding the strip alone has to clear the
            // highlight, and showing it again must not bring it back.
            strip().setVisible (false);
            strip().setVisible (true);
        }
        else
        {
            moveTo (c.leaveTo);
            EXPECT_EQ (juce::Desktop::getInstance().getMainMouseSource().getComponentUnderMouse(), &editor->mainView);
        }
        EXPECT_EQ (strip().hoveredStepper, -1);
        EXPECT_TRUE (samePixels (arrowPixels (c.side), unlit[c.side])) << "unlit again";
        moveTo ({ 500.0f, 200.0f }); // the next case enters from the page
    }
}

// advanceAnimation copies the parameters into the values the strip shows, and one call is enough
// to reach them exactly. It passes over the control being dragged, which would otherwise jump away
// under the pointer.
TEST_F (ChassisControls, AutomationMovesTheKnobsAndTheFaderButNeverTheOneBeingDragged)
{
    automate (ids::mix, 0.2f);
    automate (ids::freezeLayer, 0.3f);
    automate (ids::freezeBlend, 0.9f);
    strip().advanceAnimation (1.0 / 60.0);
    EXPECT_FLOAT_EQ (strip().knobValues[2], 0.2f);
    EXPECT_FLOAT_EQ (strip().knobValues[0], 0.3f);
    EXPECT_FLOAT_EQ (strip().faderValue, 0.9f);

    const auto centre = MorvelChassisControls::knobCentre (2);
    press (centre);
    drag (centre.translated (0.0f, -20.0f), centre); // 0.2 + 0.1
    const float dragged = strip().knobValues[2];
    EXPECT_NEAR (dragged, 0.3f, 1e-6f);
    automate (ids::freezeLayer, 0.8f);
    {
        morvel::test::HostSpy::Allowance automation (*spy);
        // This writes to mix directly because automate would begin a second gesture on a parameter
        // whose drag gesture is still open. The block ends the allowance right after this one
        // write.
        processor->parameters.getParameter (ids::mix)->setValueNotifyingHost (0.95f);
    }
    strip().advanceAnimation (1.0 / 60.0);
    EXPECT_FLOAT_EQ (strip().knobValues[2], dragged) << "the dragged knob keeps its own value";
    EXPECT_FLOAT_EQ (strip().faderValue, 0.9f);
    release (centre.translated (0.0f, -20.0f));
    strip().advanceAnimation (1.0 / 60.0);
    EXPECT_FLOAT_EQ (strip().knobValues[2], 0.95f) << "after the release it follows again";
    // freezeLayer was moved to 0.8 during the drag of another knob, and that change has arrived as
    // well.
    EXPECT_FLOAT_EQ (strip().knobValues[0], 0.8f);
}

// No release is sent, so hiding the strip has to do what a release would: end the open gesture,
// let go of the control and free the read-out.
TEST_F (ChassisControls, HidingTheStripMidDragEndsTheGesture)
{
    for (const auto at : { MorvelChassisControls::knobCentre (1), MorvelChassisControls::faderBounds.getCentre() })
    {
        // The previous round left the strip hidden, so it is shown again before the next press.
        strip().setVisible (true);
        spy->reset();
        press (at);
        // The drag moves both ways so that it suits either control: the 30 units up turn the knob
        // and the 10 across move the fader.
        drag (at.translated (10.0f, -30.0f), at);
        strip().setVisible (false);
        EXPECT_EQ (spy->openGestures(), juce::StringArray());
        EXPECT_EQ (strip().activeKnob, -1);
        EXPECT_FALSE (strip().faderDragging);
        EXPECT_FALSE (editor->mainView.popupHeld);
    }
    strip().setVisible (true);
}
// The frame number is the value times 100, rounded: 0.333 gives frame 33, and the ends give 0 and
// 100.
TEST_F (ChassisControls, DrawsTheFrameOfEachKnobsAndTheFadersValue)
{
    automate (ids::freezeLayer, 0.333f);
    automate (ids::masterFilter, 0.0f);
    automate (ids::mix, 1.0f);
    automate (ids::freezeBlend, 0.5f);
    morvel::test::renderComponent (*editor);

    // Takes the last entry of the archive's order as the frame drawn most recently, or -1 when
    // nothing has been drawn, which matches none of the expected frames.
    const auto lastDrawn = [] (const FrameArchive& a) { return a.order.empty() ? -1 : a.order.back(); };
    EXPECT_EQ (lastDrawn (strip().knobPointerFrames[0]), 33);
    EXPECT_EQ (lastDrawn (strip().knobPointerFrames[1]), 0);
    EXPECT_EQ (lastDrawn (strip().knobPointerFrames[2]), 100);
    EXPECT_EQ (lastDrawn (strip().faderFrames), 50);
}
// Measures the drawn title by its pixels: a short name must be centred in the text box, and a long
// one must fit within it while still using more than nine tenths of its width.
TEST_F (ChassisControls, ALongPresetNameIsNarrowedToStayBetweenTheArrows)
{
    const auto litColumns = [&] (const juce::String& name) {
        // The name is captured by value because the context keeps this function after litColumns
        // has returned.
        editor->context.presetName = [name] (int) { return name; };
        const auto image = morvel::test::renderComponent (strip(), 2.0f);
        juce::Range<int> lit;
        // Only the strip is rendered, so a pixel that is not fully transparent was drawn by the
        // strip itself. The scan starts 5 design units left of the text box and ends 4 right of
        // it, so text that spills out is noticed.
        for (int x = 2 * 61; x < 2 * 314; ++x) // between the chevrons
            for (int y = 2 * 32; y < 2 * 49; ++y)
                if (image.getPixelAt (x, y).getAlpha() > 0)
                {
                    // The first lit column starts the range on its own; joining it to the empty
                    // range at 0 would pull the start to 0.
                    lit = lit.isEmpty() ? juce::Range<int> (x, x + 1) : lit.getUnionWith (x);
                    break;
                }
        return lit;
    };
    const juce::Range<int> box (2 * 66, 2 * 310); // the title's text box, at twice the design size

    const auto shortName = litColumns ("MIDNIGHT TAPE");
    EXPECT_FALSE (shortName.isEmpty());
    // The box runs from 132 to 620 pixels, so its middle is 376, and the text's middle may be up
    // to 3 pixels, or 1.5 design units, away from it.
    EXPECT_NEAR ((float) shortName.getStart() + (float) shortName.getLength() * 0.5f, (float) (box.getStart() + box.getEnd()) * 0.5f, 3.0f)
        << "centred";

    const auto longName = litColumns ("EXP/FACTORY DRONES VOLUME TWO/THE LONGEST NAME OF ALL");
    EXPECT_GE (longName.getStart(), box.getStart());
    EXPECT_LE (longName.getEnd(), box.getEnd());
    EXPECT_GT (longName.getLength(), box.getLength() * 9 / 10) << "it fills the box";
}
} // namespace
