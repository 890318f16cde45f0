/*
 * Drives the deep page of a real editor with simulated mouse events and checks the parameters, the
 * host gestures and the painted result. A test normally calls show, which opens an engine and
 * paints it, then aims the mouse at knob centres or hit rectangles, and ticks the view's timer by
 * hand to advance its animations. The spy counts parameter writes and gesture begins and ends, so
 * tests reset it when their own preparation must not count. Engine indices and page indices
 * differ, and the tests use both.
 */
#include "processor/Parameters.h"
#include "tests/editor/support/EditorFixture.h"
#include "tests/editor/support/Screenshots.h"

#include <cmath>

namespace
{
using morvel::test::EditorFixture;
using morvel::test::makeMouseEvent;
namespace ids = morvel::ids;
using morvel::kDesignScale;

TEST (DeepPageTables, ReadOutsOfSteppedKnobs)
{
    struct Case
    {
        juce::String text, expected;
    };
    // A normalised position is multiplied by the number of steps and rounded to a table index: 4/9
    // of nine steps is index 4, \"1/1\". A position below the range, such as -1, reads as the
    // first entry. The year runs evenly from 1972 to 1998, so the middle is 1972 + 13 = 1985.
    const Case cases[] = {
        { MorvelDeepView::echoTimeText (0.0f), "1/16" },       { MorvelDeepView::echoTimeText (1.0f), "1/1." },
        { MorvelDeepView::echoTimeText (4.0f / 9.0f), "1/1" }, { MorvelDeepView::echoTimeText (-1.0f), "1/16" },
        { MorvelDeepView::reverseLengthText (1.0f), "1 BAR" }, { MorvelDeepView::reverseLengthText (0.5f), "1/4" },
        { MorvelDeepView::echoIntervalText (0.0f), "-OCT" },   { MorvelDeepView::echoIntervalText (1.0f), "+5TH&OCT" },
        { MorvelDeepView::echoIntervalText (0.5f), "+OCT+5TH" }, // 2.5 rounds away from zero
        { MorvelDeepView::pitchIntervalText (0.5f), "+OCT" },  { MorvelDeepView::pitchIntervalText (0.75f), "+2 OCT" },
        { juce::String (MorvelDeepView::ageYear (0.5f)), "1985" }, { juce::String (MorvelDeepView::ageYear (0.0f)), "1972" },
        { juce::String (MorvelDeepView::ageYear (1.0f)), "1998" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (c.text, c.expected);
}

TEST (DeepPageTables, KnobRowsAndSecondRows)
{
    // Arguments are the page and the knob. Rows start at 1036 and their spacing depends on the
    // page: 294 on page 0, 1176 / 3 = 392 on page 1 and about 335.4 on page 2.
    EXPECT_EQ (MorvelDeepView::knobX (0, 5), 1036.0f + 5.0f * 294.0f);
    EXPECT_EQ (MorvelDeepView::knobX (2, 4), 1036.0f + 1341.6001f);
    EXPECT_EQ (MorvelDeepView::knobX (1, 3), 1036.0f + 1176.0f);
    EXPECT_EQ (MorvelDeepView::secondKnobCount (3), 2) << "REVERSE: INTERVAL and SHIMMER";
    EXPECT_EQ (MorvelDeepView::secondKnobCount (4), 1) << "VINYL shows AMOUNT only";
    EXPECT_EQ (MorvelDeepView::secondKnobX (4, 0), 1139.0f);
    EXPECT_EQ (MorvelDeepView::secondKnobX (3, 1), 1678.0f);
    EXPECT_EQ (MorvelDeepView::secondKnobX (2, 0), 1320.0f);
    // The table is its own inverse, so the same lookup turns a page into an engine and an engine
    // into a page. Engine 4, for example, is page 3, and page 3 leads back to engine 4.
    for (int engine = 0; engine < 6; ++engine)
        EXPECT_EQ (MorvelDeepView::pageToEngine[(size_t) MorvelDeepView::pageToEngine[(size_t) engine]], engine);
}

// The editor on the deep page of one engine, painted so the page holds its hit rectangles.
class DeepPage : public EditorFixture
{
protected:
    void SetUp() override
    {
        // The order matters: the base fixture comes first, then the editor, and only then the
        // mouse driver, which needs the editor's deepView to exist.
        EditorFixture::SetUp();
        openEditor();
        mouse.emplace (editor->deepView);
    }

    MorvelDeepView& deep() { return editor->deepView; }

    void show (int engine)
    {
        // Opens the page by the main screen's own callback, so GO BACK has the main screen to
        // return to.
        editor->mainView.onOpenEngine (engine);
        paint();
    }
    void paint() { morvel::test::renderComponent (*editor); }
    // Calls the timer callback directly, so an animation advances by an exact number of steps and
    // no test waits for real time.
    void tick (int n = 1)
    {
        for (int i = 0; i < n; ++i)
            deep().timerCallback();
    }

    juce::Point<float> mainKnob (int i) const
    {
        // Knob centre in design units: the left edge plus 94.5, and 509 + 94.5 = 603.5 down, both
        // in artwork pixels before scaling. It reads the current page, so call it after show.
        return juce::Point<float> (MorvelDeepView::knobX (editor->deepView.page, i) + 94.5f, 509.0f + 94.5f) * kDesignScale;
    }
    juce::Point<float> secondKnob (int j) const
    {
        // The same for the second row, whose knobs have a half width of 65 and a centre at artwork
        // y 1030.
        return juce::Point<float> (MorvelDeepView::secondKnobX (editor->deepView.page, j) + 65.0f, 965.0f + 65.0f) * kDesignScale;
    }

    float plain (const char* id) const { return processor->parameters.getRawParameterValue (id)->load(); }
    float normalised (const char* id) const { return processor->parameters.getParameter (id)->getValue(); }
    void setPlain (const char* id, float value)
    {
        // Lives until the function returns, so it covers the parameter write below, which comes
        // from the test and not from a mouse gesture.
        const morvel::test::HostSpy::Allowance setUp (*spy);
        auto* p = processor->parameters.getParameter (id);
        // The host call takes 0 to 1, so the plain value is converted first.
        p->setValueNotifyingHost (p->convertTo0to1 (value));
    }

    // Optional because the view it drives exists only once SetUp has opened the editor.
    std::optional<morvel::test::MouseDriver> mouse;
};

TEST_F (DeepPage, ShowEngineOpensItsPageAndTheSwitchWritesItsBypass)
{
    setPlain (ids::reverseBypass, 0.0f);
    editor->refreshFromProcessor();
    show (4);
    EXPECT_EQ (deep().page, 3);
    EXPECT_EQ (MorvelDeepView::pages[3].colour, 0xff4589ffu);
    EXPECT_EQ (deep().enabledBlend[3], 1.0f) << "the switch starts where the engine is, without a glide";

    mouse->click (deep().enableBounds.getCentre());
    // The parameter is a bypass, so switching the engine off writes 1 and switching it on writes
    // 0.
    EXPECT_EQ (plain (ids::reverseBypass), 1.0f);
    EXPECT_EQ (spy->gestureBegins (ids::reverseBypass), 1);
    EXPECT_FALSE (editor->context.engineEnabled[4]);
    // Enough steps for the blend to land on exactly 0, which the next check compares without
    // tolerance.
    tick (30);
    EXPECT_EQ (deep().enabledBlend[3], 0.0f);
    mouse->click (deep().enableBounds.getCentre());
    EXPECT_EQ (plain (ids::reverseBypass), 0.0f);

    for (int engine : { -1, 6 })
    {
        deep().showEngine (engine);
        EXPECT_EQ (deep().page, 3) << "other indices change nothing";
    }

    mouse->click (deep().goBackBounds.getCentre());
    EXPECT_EQ (editor->page, EditorPage::Main) << "opened from the main screen, it returns there";
}

TEST_F (DeepPage, EchoTimeStepsThroughItsTenValuesInNinths)
{
    show (1);
    juce::StringArray readouts;
    const auto knob = mainKnob (0);
    mouse->press (knob);
    // Down to 0 first (the default is 1/4), then up through the range.
    mouse->drag (knob + juce::Point<float> (0.0f, 100.0f));
    // Moves 4 units at a time from 50 below the press point to 198 above it, fine enough to stop
    // on each of the ten values.
    for (float down = 50.0f; down >= -200.0f; down -= 4.0f)
    {
        mouse->drag (knob + juce::Point<float> (0.0f, down));
        const float v = normalised (ids::echoTime);
        EXPECT_NEAR (v * 9.0f, std::round (v * 9.0f), 1.0e-4f) << "a written value is a multiple of 1/9";
        // Repeats are dropped and first appearances keep their order, so the final comparison
        // catches a skipped value as well as a wrong sequence.
        readouts.addIfNotAlreadyThere (MorvelDeepView::echoTimeText (deep().knobPositions[0]));
    }
    mouse->release (knob);
    EXPECT_EQ (readouts, juce::StringArray ({ "1/16", "1/8", "1/4", "1/2", "1/1", "1/16.", "1/8.", "1/4.", "1/2.", "1/1." }));
    EXPECT_EQ (plain (ids::echoTime), 9.0f);
    // The whole sweep is one press and one release, so the host sees a single gesture however many
    // values were written.
    EXPECT_EQ (spy->gestureBegins (ids::echoTime), 1);
    EXPECT_EQ (spy->gestureEnds (ids::echoTime), 1);
}

TEST_F (DeepPage, SteppedKnobsWriteWholeSteps)
{
    struct Case
    {
        int engine;
        bool second;
        const char* id;
        // Number of intervals in the range, one less than the number of values: 4 allows 0, 0.25,
        // 0.5, 0.75 and 1. Zero marks a continuous knob.
        float steps;
    };
    for (const Case c : { Case { 4, false, ids::reverseWindow, 4.0f }, { 1, true, ids::echoPitchInterval, 5.0f },
                          { 0, true, ids::grainInterval, 2.0f }, { 4, true, ids::reverseInterval, 2.0f },
                          { 2, false, ids::spaceSize, 0.0f } })
    {
        SCOPED_TRACE (c.id);
        show (c.engine);
        // Second-row knobs take drags only while the page's mode is on. The mode table is indexed
        // by page, not by engine.
        if (c.second)
            setPlain (MorvelDeepView::modeIds[(size_t) deep().page], 1.0f);
        tick();
        const auto knob = c.second ? secondKnob (0) : mainKnob (0);
        mouse->press (knob);
        int fractional = 0;
        // Starts 60 units below the press point and ends near 160 above it, so the knob is moved
        // both down and up.
        for (float up = -60.0f; up <= 160.0f; up += 3.0f)
        {
            mouse->drag (knob - juce::Point<float> (0.0f, up));
            const float v = normalised (c.id);
            if (c.steps > 0.0f)
                EXPECT_NEAR (v * c.steps, std::round (v * c.steps), 1.0e-4f) << v;
            else
                fractional += std::abs (v * 4.0f - std::round (v * 4.0f)) > 0.01f ? 1 : 0;
        }
        mouse->release (knob);
        if (c.steps == 0.0f)
        {
            EXPECT_GT (fractional, 10) << "a continuous knob is not stepped";
        }
    }
}

TEST_F (DeepPage, TheSecondRowIsInertAndDimmedWhileTheModeIsOff)
{
    show (0);
    setPlain (ids::grainInterval, 0.0f);
    tick();
    // Clears what the preparation recorded, so the zero writes expected below concern the drag
    // alone.
    spy->reset();
    const auto before = morvel::test::renderComponent (*editor, 1.5f);

    mouse->press (secondKnob (0));
    EXPECT_FALSE (spy->isGestureOpen (ids::grainInterval));
    mouse->drag (secondKnob (0) - juce::Point<float> (0.0f, 150.0f));
    mouse->release (secondKnob (0) - juce::Point<float> (0.0f, 150.0f));
    EXPECT_EQ (spy->writes (ids::grainInterval), 0);

    // The mode switch turns PITCH on; the INTERVAL knob then takes drags.
    mouse->click (deep().modeBounds.getCentre());
    EXPECT_EQ (plain (ids::grainMutation), 1.0f);
    EXPECT_TRUE (deep().modeOn[0]);
    tick();
    paint();
    mouse->press (secondKnob (0));
    EXPECT_TRUE (spy->isGestureOpen (ids::grainInterval));
    mouse->drag (secondKnob (0) - juce::Point<float> (0.0f, 150.0f));
    mouse->release (secondKnob (0) - juce::Point<float> (0.0f, 150.0f));
    EXPECT_EQ (plain (ids::grainInterval), 2.0f);

    // Live, the row is drawn brighter than it was while inert.
    const auto after = morvel::test::renderComponent (*editor, 1.5f);
    // Artwork pixels to design units, then times the 1.5 at which both pictures were rendered.
    const auto label = (juce::Rectangle<float> (1486.0f, 1000.0f, 300.0f, 59.0f) * kDesignScale * 1.5f).toNearestInt();
    float dim = 0.0f, live = 0.0f;
    for (int y = label.getY(); y < label.getBottom(); ++y)
        for (int x = label.getX(); x < label.getRight(); ++x)
        {
            // Compares the brightest pixel of each picture instead of an average, so the amount of
            // background around the lettering does not affect the result.
            dim = std::max (dim, before.getPixelAt (x, y).getBrightness());
            live = std::max (live, after.getPixelAt (x, y).getBrightness());
        }
    EXPECT_LT (dim, 0.5f * live);
}

TEST_F (DeepPage, WarmAndTheModeSwitchWriteInGesturesOfTheirOwn)
{
    show (1);
    mouse->click (deep().warmBounds.getCentre());
    EXPECT_EQ (spy->writes (ids::echoPitchWarm), 0) << "WARM is inert while PITCH is off";
    mouse->click (deep().modeBounds.getCentre());
    ASSERT_EQ (plain (ids::echoMutation), 1.0f);
    mouse->click (deep().warmBounds.getCentre());
    EXPECT_EQ (plain (ids::echoPitchWarm), 1.0f);
    mouse->click (deep().warmBounds.getCentre());
    EXPECT_EQ (plain (ids::echoPitchWarm), 0.0f);
    // Three clicks on WARM but two gestures: the first came while PITCH was off and opened none.
    EXPECT_EQ (spy->gestureBegins (ids::echoPitchWarm), 2);
    EXPECT_EQ (spy->gestureBegins (ids::echoMutation), 1);
}

TEST_F (DeepPage, TheMixBarWritesOnlyWhenDragged)
{
    show (2);
    setPlain (ids::spaceMix, 0.3f);
    editor->refreshFromProcessor();
    spy->reset();
    // Design-unit bounds of the mix bar, from which the drag target is taken as a fraction of its
    // width.
    const auto bar = (juce::Rectangle<float> (2265.0f, 1006.0f, 377.0f, 48.0f) * kDesignScale);
    mouse->click (bar.getCentre());
    EXPECT_EQ (spy->writes (ids::spaceMix), 0);
    mouse->press (bar.getCentre());
    mouse->drag ({ bar.getX() + bar.getWidth() * 0.75f, bar.getCentreY() });
    mouse->release ({ bar.getX() + bar.getWidth() * 0.75f, bar.getCentreY() });
    // The value follows the pointer's place on the bar. Starting from 0.3, a drag that added the
    // distance moved, a quarter of the width, would have ended at 0.55.
    EXPECT_NEAR (plain (ids::spaceMix), 0.75f, 1.0e-4f);
    EXPECT_NEAR (editor->context.engineMix[2], 0.75f, 1.0e-4f);
}

TEST_F (DeepPage, HidingThePageMidDragEndsTheGesture)
{
    show (5);
    mouse->press (mainKnob (2));
    mouse->drag (mainKnob (2) - juce::Point<float> (0.0f, 40.0f));
    // Makes sure a gesture is really open, otherwise the checks after hiding the page would pass
    // without proving anything.
    ASSERT_TRUE (spy->isGestureOpen (ids::driveTone));

    editor->setPage (EditorPage::Fx);
    EXPECT_FALSE (spy->isGestureOpen (ids::driveTone));
    EXPECT_EQ (deep().activeKnob, -1);
    EXPECT_FALSE (deep().isTimerRunning());

    // The stray release after it neither writes nor clicks.
    const float tone = plain (ids::driveTone);
    mouse->drag (mainKnob (2) - juce::Point<float> (0.0f, 90.0f));
    // Released over the enable switch on purpose: the press did not begin there, so it must not
    // count as a click.
    mouse->release (deep().enableBounds.getCentre());
    EXPECT_EQ (plain (ids::driveTone), tone);
    EXPECT_EQ (spy->writes (ids::driveBypass), 0);
}

TEST_F (DeepPage, RightButtonPressesAreIgnored)
{
    show (0);
    mouse->press (mainKnob (0), juce::ModifierKeys::rightButtonModifier);
    mouse->drag (mainKnob (0) - juce::Point<float> (0.0f, 80.0f));
    mouse->release (mainKnob (0) - juce::Point<float> (0.0f, 80.0f));
    mouse->press (deep().modeBounds.getCentre(), juce::ModifierKeys::rightButtonModifier);
    mouse->release (deep().modeBounds.getCentre());
    EXPECT_EQ (spy->writes (ids::grainTexture), 0);
    EXPECT_EQ (spy->writes (ids::grainMutation), 0);
}

TEST_F (DeepPage, HoversSettleExactly)
{
    show (1);
    deep().mouseMove (makeMouseEvent (deep(), deep().goBackBounds.getCentre()));
    // The same 27 steps that a hover ease needs to snap onto its target; the comparison with 1 is
    // exact.
    tick (27);
    EXPECT_EQ (deep().goBackHover, 1.0f);
    deep().mouseMove (makeMouseEvent (deep(), { 600.0f, 250.0f }));
    tick (27);
    EXPECT_EQ (deep().goBackHover, 0.0f);
}

TEST_F (DeepPage, Screenshots)
{
    {
        // The inner block ends this allowance before any page is shown or painted.
        const morvel::test::HostSpy::Allowance setUp (*spy);
        for (const auto& [id, value] : std::initializer_list<std::pair<const char*, float>> {
                 { ids::grainBypass, 0.0f }, { ids::echoBypass, 0.0f }, { ids::spaceBypass, 0.0f },
                 { ids::reverseBypass, 0.0f }, { ids::driveBypass, 0.0f }, { ids::grainMutation, 1.0f },
                 { ids::echoMutation, 1.0f }, { ids::echoPitchWarm, 1.0f }, { ids::reverseMutation, 1.0f },
                 { ids::spaceMutation, 1.0f }, { ids::spaceAge, 0.5f }, { ids::driveMix, 0.7f } })
        {
            auto* p = processor->parameters.getParameter (id);
            p->setValueNotifyingHost (p->convertTo0to1 (value));
        }
    }
    editor->refreshFromProcessor();
    // By engine index, named by the mode each page shows.
    const char* names[] = { "deep-grain-pitch", "deep-echo-pitch-warm", "deep-space-character",
                            "deep-vinyl-default", "deep-reverse-pitch", "deep-drive-default" };
    for (int engine = 0; engine < 6; ++engine)
    {
        show (engine);
        // More steps than the 30 and 27 other tests need for the switch and hover animations, so
        // the pictures show settled states.
        tick (40);
        EXPECT_EQ (morvel::test::writeEditorScreenshots (*editor, names[engine]).size(), 2);
    }
}
} // namespace
