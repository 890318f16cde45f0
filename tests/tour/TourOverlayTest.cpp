/*
 * Plays a guided tour overlay through its intro card, ten step cards and outro card, checking
 * state, layout, opacity, cursor and the calls it makes to a fake demo. Clicks and keys go
 * straight into the overlay's handlers, and the animation moves only as far as a test feeds it
 * time, so a test can stop in mid-transition and look. The usual path is to start the overlay,
 * settle it, send a command and settle again, where settled means that the overlay's segment queue
 * is empty. Callbacks from the overlay land in recorders on the fixture, and the session-wide skip
 * flag is cleared around each overlay.
 */
#include "tests/editor/support/EditorFixture.h"
#include "tests/tour/support/FakeDemo.h"
#include "tour/MorvelTourOverlay.h"
#include "tour/TourState.h"

#include "tests/tour/support/GeometryPrinters.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>

namespace
{
using namespace morvel::tour;
using morvel::test::FakeDemo;
using State = MorvelTourOverlay::TourState;

// Holds one overlay, its fake demo and a stand-alone demo editor as siblings in a parent.
// Table-driven tests call SetUp and TearDown themselves to get a new overlay for each row, so both
// must stand being called repeatedly within one test.
class TourOverlay : public testing::Test
{
protected:
    // Replaces the overlay and the fake demo but not the recorders or the demo editor. A test that
    // calls this again has to clear written and editorHidden itself, and the editor keeps the
    // visibility and opacity the previous round left.
    void SetUp() override
    {
        // The flag outlives the overlay, so a skip in one round would otherwise still be set in
        // the next.
        tourSkippedThisSession = false;
        overlay = std::make_unique<MorvelTourOverlay>();
        auto fake = std::make_unique<FakeDemo>();
        // Keeps a plain pointer before ownership moves to the overlay. It is valid only until
        // overlay->demo is reset or the overlay is destroyed.
        demo = fake.get();
        demo->editorComponent = &demoEditor;
        overlay->demo = std::move (fake);
        overlay->writeState = [this] (const juce::String& text) { written.add (text); };
        overlay->onEditorHidden = [this] (bool hidden) { editorHidden.push_back (hidden); };
        overlay->onFinished = [this] { ++finished; };
        // The 1000 by 614 size is what the layout tests measure against, for the card limits as
        // well as for the centred intro card.
        overlay->setBounds (0, 0, 1000, 614);
        parent.setBounds (0, 0, 1000, 614);
        // Adding the editor this way leaves its visibility alone, so it starts hidden and the tour
        // has to show it. The overlay is added after it and therefore lies in front.
        parent.addChildComponent (demoEditor);
        parent.addAndMakeVisible (*overlay);
    }

    // Destroys the overlay, and the fake demo with it, while the parent and the editor still
    // exist. From here until the next SetUp the demo pointer must not be used.
    void TearDown() override
    {
        overlay.reset();
        tourSkippedThisSession = false;
    }

    // Advances the animation by exactly ms, in frames of at most 16 ms. run (200) makes twelve
    // full frames, 192 ms, and a last one of 8 ms.
    void run (double ms)
    {
        // The small margin keeps a rounding remainder from adding one more, practically empty,
        // frame.
        for (double t = 0.0; t < ms - 1e-9; t += 16.0)
            overlay->advanceAnimation (std::min (16.0, ms - t) / 1000.0);
    }

    // Advances until no segment is queued, which includes a step's demonstration. The cap of 10000
    // frames is 160 s of tour time, so an animation that does not end makes the following checks
    // fail instead of hanging the test.
    void settle()
    {
        for (int i = 0; i < 10000 && ! overlay->segments.empty(); ++i)
            overlay->advanceAnimation (0.016);
    }

    // A left (or right) click released over a card button.
    void clickButton (int id, bool right = false)
    {
        // The assertion leaves only this helper when the button has no bounds. No click is sent
        // then, the failure is recorded and the calling test carries on.
        const auto r = overlay->cardButtonBounds (id);
        ASSERT_FALSE (r.isEmpty()) << "button " << id << " is not shown";
        clickAt (r.getCentre(), right);
    }

    // Sends press and release at the same point, in the overlay's own coordinates. The button
    // modifier is set for the press alone, and the release comes with no modifiers.
    void clickAt (juce::Point<float> p, bool right = false)
    {
        morvel::test::MouseOptions options;
        options.modifiers = right ? juce::ModifierKeys::rightButtonModifier : juce::ModifierKeys::leftButtonModifier;
        overlay->mouseDown (morvel::test::makeMouseEvent (*overlay, p, options));
        options.modifiers = {};
        overlay->mouseUp (morvel::test::makeMouseEvent (*overlay, p, options));
    }

    // Returns whether the overlay took the key, so tests can tell a key that is consumed without
    // effect from one that is passed on.
    bool key (int code)
    {
        return overlay->keyPressed (juce::KeyPress (code));
    }

    // Leaves the tour on the first step card with its demonstration already played, because settle
    // also drains that.
    void openAndStart()
    {
        overlay->start();
        settle();
        clickButton (MorvelTourOverlay::StartTour);
        settle();
    }

    // From a settled step card to the next one, through NEXT.
    void nextStep()
    {
        clickButton (MorvelTourOverlay::Next);
        settle();
    }

    // Declared ahead of the overlay so that they are destroyed after it. They are shared by all
    // rounds of a table-driven test.
    juce::Component parent, demoEditor;
    std::unique_ptr<MorvelTourOverlay> overlay;
    FakeDemo* demo = nullptr;
    // The texts handed to writeState, in order: "never" from the intro card, "done" from closing
    // later on.
    juce::StringArray written;
    // One entry for each onEditorHidden call, so comparing the whole vector also catches repeated
    // calls.
    std::vector<bool> editorHidden;
    int finished = 0;
};

// Runs each way of answering the intro card on a new overlay and compares the state it ends in,
// what was written and whether the session counts as skipped.
TEST_F (TourOverlay, TheIntroCardsButtonsAndKeys)
{
    struct Case
    {
        const char* name;
        // Captures the fixture, not the overlay, so the action reaches whichever overlay SetUp has
        // made by the time it runs.
        std::function<void()> act;
        State state;
        juce::StringArray written;
        bool skipped;
    };
    // Three ways out of the card differ in what they leave behind: SKIP and Escape set the session
    // flag and write nothing, DON'T SHOW AGAIN writes "never" and leaves the flag alone, and
    // starting does neither. The left arrow is taken but has no effect, while an unrelated key is
    // refused.
    const Case cases[] {
        { "START TOUR", [this] { clickButton (MorvelTourOverlay::StartTour); }, State::Steps, {}, false },
        { "Return", [this] { EXPECT_TRUE (key (juce::KeyPress::returnKey)); }, State::Steps, {}, false },
        { "right arrow", [this] { EXPECT_TRUE (key (juce::KeyPress::rightKey)); }, State::Steps, {}, false },
        { "SKIP", [this] { clickButton (MorvelTourOverlay::Skip); }, State::Closed, {}, true },
        { "Escape", [this] { EXPECT_TRUE (key (juce::KeyPress::escapeKey)); }, State::Closed, {}, true },
        { "DON'T SHOW AGAIN", [this] { clickButton (MorvelTourOverlay::Never); }, State::Closed, { "never" }, false },
        { "left arrow", [this] { EXPECT_TRUE (key (juce::KeyPress::leftKey)); }, State::Intro, {}, false },
        { "another key", [this] { EXPECT_FALSE (key ('a')); }, State::Intro, {}, false },
        { "right click on START TOUR", [this] { clickButton (MorvelTourOverlay::StartTour, true); }, State::Intro, {}, false },
        { "a click beside the buttons", [this] { clickAt ({ 20.0f, 20.0f }); }, State::Intro, {}, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // The first round replaces the overlay that the test framework's own SetUp call has just
        // made.
        SetUp();
        overlay->start();
        settle();
        ASSERT_EQ (overlay->state, State::Intro);
        EXPECT_FLOAT_EQ (overlay->scrimAlpha, 1.0f);
        EXPECT_FLOAT_EQ (overlay->introAlpha, 1.0f);
        c.act();
        settle();
        EXPECT_EQ (overlay->state, c.state);
        EXPECT_EQ (written, c.written);
        EXPECT_EQ (tourSkippedThisSession.load(), c.skipped);
        // The steps were not entered, so the editor is reported once, as not hidden, with no
        // earlier true. The point tested for hits lies where the intro card stood.
        if (c.state == State::Closed)
        {
            EXPECT_TRUE (overlay->closedFromIntro);
            EXPECT_FALSE (overlay->hitTest (500, 300)) << "clicks reach the editor during the fade";
            EXPECT_FLOAT_EQ (overlay->scrimAlpha, 0.0f);
            EXPECT_EQ (editorHidden, std::vector<bool> { false });
        }
        TearDown();
        // The recorders survive TearDown and would carry this row's entries into the next
        // comparison.
        written.clear();
        editorHidden.clear();
    }
}

// Looks at the start twice: 200 ms after the click, with the demo editor partly faded in, and
// again once everything has come to rest.
TEST_F (TourOverlay, StartingShowsTheDemoEditorAndTheFirstStep)
{
    overlay->start();
    settle();
    clickButton (MorvelTourOverlay::StartTour);
    run (200);
    EXPECT_EQ (overlay->state, State::Steps);
    EXPECT_TRUE (demoEditor.isVisible());
    EXPECT_LT (demoEditor.getAlpha(), 1.0f) << "the demo editor fades in";
    EXPECT_EQ (demo->callsOf ("page").front().value, 0);
    // A higher child index is nearer the front, so an index one below the overlay's means that
    // nothing lies between the two.
    EXPECT_EQ (parent.getIndexOfChildComponent (&demoEditor) + 1, parent.getIndexOfChildComponent (overlay.get()))
        << "just behind the overlay";
    settle();
    EXPECT_FLOAT_EQ (demoEditor.getAlpha(), 1.0f);
    EXPECT_EQ (editorHidden, std::vector<bool> { true });
    // currentStep counts from 0, while the comments and messages in these tests count from 1:
    // "step 5" is index 4.
    EXPECT_EQ (overlay->currentStep, 0);
    EXPECT_FLOAT_EQ (overlay->cardAlpha, 1.0f);
    EXPECT_FLOAT_EQ (overlay->pointerProgress, 1.0f);
    ASSERT_TRUE (overlay->spotTarget.has_value());
    EXPECT_EQ (overlay->spotTarget->points, overlay->steps[0].target().points);
    // The mark stays set after the demonstration has played, as the queue is already empty here.
    EXPECT_TRUE (overlay->demoQueued[0]);
}

// Separates two meanings of the same command. During a transition it completes the animation,
// demonstration included, and stays on the step; during a demonstration it completes that and
// moves on.
TEST_F (TourOverlay, NextWhileAnimatingCompletesFirstButNextDuringADemoAdvances)
{
    demo->points[0] = { 190.0f, 348.0f };
    overlay->start();
    settle();
    clickButton (MorvelTourOverlay::StartTour);
    // Long enough to be past the intro card, short enough to catch the spotlight in motion, which
    // the next assertion confirms before the key is sent.
    run (600);
    ASSERT_TRUE (overlay->spotMoving) << "the spotlight is still growing";

    // The card is not shown yet, so the press is Return.
    EXPECT_TRUE (key (juce::KeyPress::returnKey));
    // The single key press empties the whole queue without another frame, so the demonstration's
    // press must already be in the recorded sequence below.
    EXPECT_TRUE (overlay->segments.empty());
    EXPECT_EQ (overlay->currentStep, 0) << "the first press only completes the animation";
    EXPECT_EQ (demo->sequence().find ("down up") != std::string::npos, true) << "the queued demonstration ran: LOOP was pressed";

    clickButton (MorvelTourOverlay::Next);
    settle();
    EXPECT_EQ (overlay->currentStep, 1);

    // During step 2's demonstration one press completes it and advances.
    demo->loop = true;
    demo->points[2] = { 500.0f, 118.0f };
    // Forgets the calls made so far, so that an empty "down" list after BACK really speaks about
    // BACK.
    demo->calls.clear();
    overlay->back();
    settle();
    EXPECT_EQ (overlay->currentStep, 0);
    EXPECT_TRUE (demo->callsOf ("down").empty()) << "BACK plays no demonstration";
    nextStep();
    EXPECT_EQ (overlay->currentStep, 1);
    EXPECT_FALSE (overlay->demoRunning) << "step 2's demonstration played when it was first reached";

    demo->points[3] = { 591.0f, 118.0f };
    demo->points[17] = { 300.0f, 203.5f };
    clickButton (MorvelTourOverlay::Next);
    // Stops after the move to index 2 has finished and its demonstration has begun, with the
    // cursor still travelling. All three presses are still to come, so the count of 3 after the
    // next click comes from that click alone.
    run (2000);
    ASSERT_EQ (overlay->currentStep, 2);
    ASSERT_TRUE (overlay->demoRunning);
    ASSERT_TRUE (demo->callsOf ("down").empty()) << "still on the way to the first REGION click";
    clickButton (MorvelTourOverlay::Next);
    EXPECT_EQ (demo->callsOf ("down").size(), 3u) << "the rest of the REGION demonstration: its clicks and the drag";
    settle();
    EXPECT_EQ (overlay->currentStep, 3);
}

// Commands that come while a transition plays act on the state its completion leaves, and
// a card below half opacity takes no click. Each sequence starts on a settled card; every
// frame from the first command on is watched for what no transition may show.
TEST_F (TourOverlay, CommandsDuringATransitionActWhereItLeads)
{
    using Command = std::pair<double, std::function<void()>>; // after this many ms
    // Builds a command that can be stored in the table. The id is copied and the overlay is looked
    // up when the command runs, since each row gets a new one.
    const auto click = [this] (int id) { return [this, id] { clickButton (id); }; };
    const auto press = [this] (int code) { return [this, code] { EXPECT_TRUE (key (code)); }; };
    const auto start = click (MorvelTourOverlay::StartTour);
    const auto next = click (MorvelTourOverlay::Next);

    // One row: where to begin, which commands to send and when, and what must hold after
    // everything has settled.
    struct Case
    {
        const char* name;
        int startsOn; // -2: the intro card as it opens, -1: the settled intro card, else the settled step card of this index
        std::vector<Command> commands;
        State state;
        int step;
        // An empty optional leaves the pages unchecked, whereas an empty vector demands that no
        // page was requested.
        std::optional<std::vector<int>> pages; // the demo pages shown from the first command on
        int presses = -1;       // demo presses from the first command on; -1: any
        // Compared only when presses is not -1.
        int pressesAtOnce = -1; // of those, the ones the commands sent at once, unseen
    };
    const auto returnKey = press (juce::KeyPress::returnKey);
    const auto leftKey = press (juce::KeyPress::leftKey);
    const std::vector<int> noPage, firstPage { 0 };
    // The same wish can end differently by its source. From index 2, NEXT followed by the left
    // arrow completes the move to 3 and then goes back, ending on 2. BACK clicked on the fading
    // card at the same moment is not taken, so the tour ends on 3. The button still has bounds
    // then, or clickButton would fail.
    const Case cases[] {
        // Step 1's LOOP press plays once, in its demonstration.
        { "START TOUR double-clicked, 120 ms apart", -1, { { 0, start }, { 120, start } }, State::Steps, 0, firstPage, 1, 0 },
        { "START TOUR double-clicked, 160 ms apart", -1, { { 0, start }, { 160, start } }, State::Steps, 0, firstPage, 1, 0 },
        // Return completes the start as NEXT completes a transition, LOOP press included.
        { "START TOUR, then Return 120 ms later", -1, { { 0, start }, { 120, returnKey } }, State::Steps, 0, firstPage, 1, 1 },
        { "Return, then Return 160 ms later", -1, { { 0, returnKey }, { 160, returnKey } }, State::Steps, 0, firstPage, 1, 1 },
        { "START TOUR while the intro card fades in", -2, { { 320, start } }, State::Intro, 0, noPage, 0, 0 },
        { "NEXT, then the left arrow 100 ms later", 2, { { 0, next }, { 100, leftKey } }, State::Steps, 2, std::nullopt },
        { "NEXT, then BACK on the fading card", 2, { { 0, next }, { 100, click (MorvelTourOverlay::Back) } }, State::Steps, 3, std::nullopt },
        { "NEXT, then the cross on the fading card", 1, { { 0, next }, { 100, click (MorvelTourOverlay::Close) } }, State::Steps, 2, std::nullopt },
        { "NEXT, then the cross before the next card shows", 1, { { 0, next }, { 700, click (MorvelTourOverlay::Close) } }, State::Steps, 2, std::nullopt },
        { "FINISH, then the left arrow 300 ms later", 9, { { 0, next }, { 300, leftKey } }, State::Outro, 9, noPage },
        { "FINISH, then BACK where the card was, 300 ms later", 9, { { 0, next }, { 300, click (MorvelTourOverlay::Back) } }, State::Outro, 9, noPage },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        SetUp();
        // The editor is shared by all rows, so its visibility and opacity are put back by hand
        // before the tour starts.
        demoEditor.setVisible (false);
        demoEditor.setAlpha (1.0f);
        demo->loop = true; // the demonstrations' waits end at once
        demo->phase = 3.0;
        overlay->start();
        // A row with -2 skips this and sends its first command while the intro card is still
        // fading in.
        if (c.startsOn >= -1)
            settle();
        if (c.startsOn >= 0)
        {
            clickButton (MorvelTourOverlay::StartTour);
            settle();
            for (int step = 1; step <= c.startsOn; ++step)
                nextStep();
        }
        // Drops the calls made on the way to the starting card, so presses and pages count from
        // the first command.
        demo->calls.clear();

        // A set keeps one entry per kind of fault, however many frames it lasts, which keeps a
        // failure message short.
        std::set<std::string> shown;
        // A hidden editor counts as opacity 0, so hiding it in mid-tour registers as a drop just
        // as a restarted fade does.
        float lastEditorAlpha = demoEditor.isVisible() ? demoEditor.getAlpha() : 0.0f;
        const auto look = [&]
        {
            if (overlay->state == State::Steps && overlay->introAlpha > 0.0f)
                shown.insert ("an intro or outro card over a step card");
            if (overlay->state == State::Outro && (overlay->spotTarget.has_value() || overlay->spotMoving))
                shown.insert ("a spotlight on the outro card");
            const float alpha = demoEditor.isVisible() ? demoEditor.getAlpha() : 0.0f;
            // Opacity may only rise or hold while the tour is open. Going from 0.6 to 0.1, for
            // example, means the fade began again. Closing is exempt because the editor goes away
            // then.
            if (alpha < lastEditorAlpha && overlay->state != State::Closed)
                shown.insert ("the demo editor faded in again");
            lastEditorAlpha = alpha;
        };
        const auto downs = [this] { return (int) demo->callsOf ("down").size(); };
        int sentAtOnce = 0;
        for (const auto& [afterMs, command] : c.commands)
        {
            // The same frame split as in run, repeated here because every frame has to be looked
            // at.
            for (double t = 0.0; t < afterMs - 1e-9; t += 16.0)
            {
                overlay->advanceAnimation (std::min (16.0, afterMs - t) / 1000.0);
                look();
            }
            // Counting just before and after the command isolates the presses made inside the call
            // itself. In the START TOUR then Return row the one press is such a press, so both
            // counts are 1; after a double click later frames make it, giving 1 and 0.
            const int before = downs();
            command();
            sentAtOnce += downs() - before;
            look();
        }
        // Does what settle does, but looks after each frame.
        for (int i = 0; i < 10000 && ! overlay->segments.empty(); ++i)
        {
            overlay->advanceAnimation (0.016);
            look();
        }

        EXPECT_EQ (shown, std::set<std::string>());
        EXPECT_EQ (overlay->state, c.state);
        EXPECT_EQ (overlay->currentStep, c.step);
        EXPECT_TRUE (written.isEmpty()) << "nothing closed the tour";
        if (c.presses >= 0)
        {
            EXPECT_EQ (downs(), c.presses) << "demo presses";
            EXPECT_EQ (sentAtOnce, c.pressesAtOnce) << "demo presses sent at once";
        }
        // Compares the full list of page requests, so a first page asked for twice gives { 0, 0 }
        // and fails against { 0 }.
        if (c.pages)
        {
            std::vector<int> pages;
            for (const auto& call : demo->callsOf ("page"))
                pages.push_back (call.value);
            EXPECT_EQ (pages, *c.pages);
        }
        if (c.state == State::Steps)
        {
            EXPECT_FLOAT_EQ (overlay->cardAlpha, 1.0f);
            EXPECT_FLOAT_EQ (demoEditor.getAlpha(), 1.0f);
            ASSERT_TRUE (overlay->spotTarget.has_value());
            // Asks for the target in use, which may be the alternative one, so the check does not
            // depend on the step's flag.
            EXPECT_EQ (overlay->spotTarget->points, overlay->currentStepTarget (c.step).points);
            EXPECT_EQ (demo->page, overlay->steps[(size_t) c.step].page);
        }
        if (c.state == State::Outro)
        {
            EXPECT_FLOAT_EQ (overlay->introAlpha, 1.0f);
        }
        TearDown();
        written.clear();
        editorHidden.clear();
    }
}

// Walks all ten steps to the outro, finishes there, and then checks that closing from a step card
// is recorded in the same way as finishing.
TEST_F (TourOverlay, StepCardsCloseAndTheLastStepLeadsToTheOutro)
{
    openAndStart();
    EXPECT_TRUE (overlay->cardButtonBounds (MorvelTourOverlay::Back).isEmpty()) << "no BACK on the first step";
    EXPECT_TRUE (key (juce::KeyPress::leftKey));
    EXPECT_EQ (overlay->currentStep, 0) << "the left arrow on the first step does nothing";

    for (int step = 1; step < 10; ++step)
    {
        nextStep();
        ASSERT_EQ (overlay->currentStep, step);
    }
    EXPECT_EQ (overlay->cardButtonBounds (MorvelTourOverlay::Next).getWidth(), 84.0f) << "FINISH is wider";
    EXPECT_FALSE (overlay->cardButtonBounds (MorvelTourOverlay::Back).isEmpty());

    // FINISH is the Next button of the last step under the same id, so a right click on it must
    // leave the tour where it is.
    clickButton (MorvelTourOverlay::Next, true);
    settle();
    EXPECT_EQ (overlay->state, State::Steps) << "a right click does nothing";

    clickButton (MorvelTourOverlay::Next);
    settle();
    EXPECT_EQ (overlay->state, State::Outro);
    EXPECT_FALSE (overlay->spotTarget.has_value()) << "the spotlight shrank into its centre";
    EXPECT_FLOAT_EQ (overlay->introAlpha, 1.0f);
    EXPECT_TRUE (written.isEmpty());
    EXPECT_TRUE (key (juce::KeyPress::leftKey));
    EXPECT_EQ (overlay->state, State::Outro) << "the left arrow does nothing on the outro card";

    clickButton (MorvelTourOverlay::Done);
    // Checked before settling: the state is written as soon as the button is clicked, not when the
    // fade has ended.
    EXPECT_EQ (written, juce::StringArray { "done" });
    settle();
    EXPECT_EQ (overlay->state, State::Closed);
    EXPECT_FALSE (demoEditor.isVisible());
    EXPECT_EQ (finished, 0) << "onFinished comes from the message loop";
    // Settling only advances the animation, so the message loop has to run before the callback
    // arrives.
    EXPECT_TRUE (morvel::test::pumpUntil ([this] { return finished == 1; }));

    struct Case
    {
        const char* name;
        std::function<void()> act;
    };
    const Case closers[] {
        { "the cross", [this] { clickButton (MorvelTourOverlay::Close); } },
        { "Escape", [this] { key (juce::KeyPress::escapeKey); } },
    };
    for (const auto& c : closers)
    {
        SCOPED_TRACE (c.name);
        // The overlay from the walk above, or from the previous closer, has to go first, and its
        // recorded "done" is cleared before the new tour starts.
        TearDown();
        SetUp();
        written.clear();
        openAndStart();
        nextStep();
        c.act();
        // No settling in between, so these checks see the overlay while it is still fading out.
        // Escape here writes "done" and leaves the skip flag clear, the reverse of what it does on
        // the intro card.
        EXPECT_EQ (written, juce::StringArray { "done" });
        EXPECT_EQ (overlay->state, State::Closed);
        EXPECT_FALSE (tourSkippedThisSession.load());
        EXPECT_FALSE (key (juce::KeyPress::returnKey)) << "keys are not taken while closing";
    }
}

// Goes through the tour by keys alone: the right arrow advances the steps, and Return leads from
// the last step to the outro and then finishes it.
TEST_F (TourOverlay, ReturnOnTheOutroCardFinishes)
{
    openAndStart();
    for (int step = 1; step < 10; ++step)
    {
        EXPECT_TRUE (key (juce::KeyPress::rightKey));
        settle();
    }
    ASSERT_EQ (overlay->currentStep, 9);
    EXPECT_TRUE (key (juce::KeyPress::returnKey));
    settle();
    ASSERT_EQ (overlay->state, State::Outro);
    EXPECT_TRUE (key (juce::KeyPress::returnKey));
    EXPECT_EQ (written, juce::StringArray { "done" });
}

TEST_F (TourOverlay, EntryActionsStartWhereTheNextCommandCameFrom)
{
    demo->points[5] = { 814.43964f, 265.02637f };
    openAndStart();
    for (int step = 1; step < 4; ++step)
        nextStep();
    ASSERT_EQ (overlay->currentStep, 3);

    // Step 5 has an entry click. From the mouse: the cursor starts under the pointer, which hides.
    const auto nextButton = overlay->cardButtonBounds (MorvelTourOverlay::Next);
    // Off the button's centre on purpose, so that a cursor starting at the centre would miss by
    // over 7 pixels and fail the check.
    const auto clickPoint = nextButton.getCentre() + juce::Point<float> (7.0f, 3.0f);
    clickAt (clickPoint);
    // Eight full frames and one of 13 ms, a moment at which the cursor has been placed but has not
    // yet visibly moved from its starting point.
    run (141);
    EXPECT_LT (overlay->cursorPos.getDistanceFrom (clickPoint), 0.01f);
    EXPECT_FALSE (overlay->realCursorVisible);
    EXPECT_EQ (overlay->cursorAlphaTarget, 1.0f);
    settle();
    EXPECT_EQ (overlay->currentStep, 4);
    EXPECT_EQ (demo->page, 1) << "the entry click brought up the effect-chain page";

    // From a key: the cursor starts at the NEXT button and the system pointer stays.
    overlay->back();
    settle();
    ASSERT_EQ (overlay->currentStep, 3);
    // Read again after going back, because the bounds belong to the card shown now.
    const auto centre = overlay->cardButtonBounds (MorvelTourOverlay::Next).getCentre();
    key (juce::KeyPress::returnKey);
    run (141);
    EXPECT_LT (overlay->cursorPos.getDistanceFrom (centre), 0.01f);
    EXPECT_TRUE (overlay->realCursorVisible);
}

// Follows the per-step flag that selects the alternative target: first as a demonstration sets and
// clears it, then with flags set by hand to compare BACK with NEXT.
TEST_F (TourOverlay, AltTargetsComeAndGoWithTheirFlag)
{
    openAndStart();
    for (int step = 1; step < 9; ++step)
        nextStep();
    ASSERT_EQ (overlay->currentStep, 8);

    // Step 10's demonstration switches to its alternative Target and back.
    demo->points = { { 6, { 188.0f, 41.4f } }, { 7, { 600.0f, 130.0f } }, { 8, { 600.0f, 200.0f } }, { 9, { 900.0f, 130.0f } } };
    clickButton (MorvelTourOverlay::Next);
    std::vector<float> seenTop;
    for (int i = 0; i < 1000 && ! overlay->segments.empty(); ++i)
    {
        overlay->advanceAnimation (0.016);
        // Samples the spotlight only at rest, since positions passed on the way between two
        // targets would say nothing about either.
        if (overlay->spotTarget.has_value() && ! overlay->spotMoving)
            seenTop.push_back (overlay->spotTarget->points[1]);
    }
    ASSERT_EQ (overlay->currentStep, 9);
    // The search tells the two targets apart by this one coordinate, so it needs to differ between
    // them.
    EXPECT_NE (std::find (seenTop.begin(), seenTop.end(), presetsTarget.points[1]), seenTop.end());
    EXPECT_NE (std::find (seenTop.begin(), seenTop.end(), presetsAltTarget.points[1]), seenTop.end());
    EXPECT_EQ (overlay->spotTarget->points, presetsTarget.points) << "back on the main Target after CLEAR";
    std::vector<juce::String> typed;
    for (const auto& c : demo->callsOf ("type"))
        typed.push_back (c.text);
    // Each call carries the whole text typed so far, not just the new character.
    EXPECT_EQ (typed, (std::vector<juce::String> { "S", "SN", "SNO" }));

    // NEXT into a step starts on its main Target; BACK to a step whose flag is still set
    // shows the alternative.
    overlay->steps[8].altTarget = MorvelTourOverlay::makeTargetResolver (shapeTarget);
    // This flag is still set after the trip forward to index 9 and back, and after BACK to index
    // 7. Only the last NEXT, which enters index 8 again, clears it, and the main target returns.
    overlay->useAltTarget[8] = true;
    overlay->back();
    settle();
    EXPECT_EQ (overlay->spotTarget->points, shapeTarget.points);
    overlay->next();
    settle();
    overlay->back();
    settle();
    EXPECT_FALSE (overlay->useAltTarget[9]);
    overlay->useAltTarget[7] = true;
    overlay->steps[7].altTarget = MorvelTourOverlay::makeTargetResolver (regionTarget);
    overlay->back();
    settle();
    EXPECT_EQ (overlay->spotTarget->points, regionTarget.points);
    overlay->next();
    settle();
    EXPECT_EQ (overlay->currentStep, 8);
    EXPECT_FALSE (overlay->useAltTarget[8]) << "NEXT clears the flag of the step it enters";
    EXPECT_EQ (overlay->spotTarget->points, overlay->steps[8].target().points);
}

// Pins the step table itself, without starting the tour. A change to a title, page or action list
// in the overlay has to be matched here.
TEST_F (TourOverlay, StepsAreDataAsTheTourShowsThem)
{
    const auto& steps = overlay->steps;
    ASSERT_EQ (steps.size(), 10u);
    const char* titles[] { "LOOP", "SHAPE", "REGION", "CHANGE THE LOOP", "SIX EFFECTS", "SIGNAL FLOW",
                           "INSIDE AN EFFECT", "THREE LFOS", "THE HARDWARE", "PRESETS" };
    const int pages[] { 0, 0, 0, 0, 1, 1, 2, 4, 4, 3 };
    for (size_t i = 0; i < 10; ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_STREQ (steps[i].title, titles[i]);
        EXPECT_EQ (steps[i].page, pages[i]);
        EXPECT_TRUE ((bool) steps[i].target);
        EXPECT_EQ (steps[i].waveformFlag, i == 2) << "only REGION lights the region map";
        EXPECT_EQ ((bool) steps[i].altTarget, i == 9) << "only PRESETS has an alternative Target";
        EXPECT_EQ (steps[i].demoActions.empty(), i == 6 || i == 7 || i == 8);
        for (const auto& a : steps[i].entryActions)
            EXPECT_EQ (a.kind, Click);
    }
    EXPECT_FLOAT_EQ (steps[5].cardY, 129.75f);
    EXPECT_EQ (steps[7].entryActions.size(), 2u);
    // The last entry action ends on page 4, which is also the page the step itself declares.
    EXPECT_EQ (steps[7].entryActions[1].pageAfter, 4);
    EXPECT_EQ (steps[0].target().radii, (std::vector<float> { 0.0f, 45.273632f, 0.0f, 0.0f }));

    // INSIDE AN EFFECT frames the deep page of the demo's first enabled engine.
    demo->engine = 4;
    EXPECT_EQ (steps[6].target().points, makeRectTarget (339.3f, 118.0f, 923.0f, 275.7f, 4.0f).points);
    demo->engine = 9;
    EXPECT_EQ (steps[6].target().points, makeRectTarget (339.3f, 118.0f, 923.0f, 275.7f, 4.0f).points) << "clamped to drive";
    demo->engine = 0;
    EXPECT_EQ (steps[6].target().points, makeRectTarget (338.7f, 117.7f, 923.7f, 275.0f, 4.0f).points);
    // Destroys the fake, so the demo pointer must not be touched after this.
    overlay->demo.reset();
    EXPECT_EQ (steps[6].target().points, makeRectTarget (339.3f, 118.0f, 923.0f, 275.7f, 4.0f).points)
        << "without a demo: echo";
    EXPECT_EQ (steps[6].target().margin, 10.0f);
}

// Measures each settled step card against the bounding box of its target's outline: a gap of 30
// pixels on the chosen side, the card within the overlay, and the pointer tip on the outline.
TEST_F (TourOverlay, CardLayoutPlacesCardsBesideTheirTargets)
{
    openAndStart();
    for (int step = 0; step < 10; ++step)
    {
        SCOPED_TRACE (step);
        if (step > 0)
            nextStep();
        const auto& s = overlay->steps[(size_t) step];
        const auto card = overlay->cardBounds;
        const auto outline = targetOutline (overlay->currentStepTarget (step));
        // Both corners start from the first outline point, which requires an outline with at least
        // one point.
        auto low = outline.front(), high = outline.front();
        for (const auto& p : outline)
        {
            low = { std::min (low.x, p.x), std::min (low.y, p.y) };
            high = { std::max (high.x, p.x), std::max (high.y, p.y) };
        }
        const juce::Rectangle<float> box (low, high);

        EXPECT_EQ (card.getWidth(), s.cardWidth);
        // The card is 127 pixels taller than its text, rounded to whole pixels: a body of 40.4
        // gives 167.4 and so 167.
        EXPECT_EQ (card.getHeight(), (float) juce::roundToInt (overlay->bodyHeight + 127.0f));
        EXPECT_GE (card.getX(), 0.0f);
        EXPECT_LE (card.getRight(), 1000.0f);
        EXPECT_GE (card.getY(), 0.0f);
        EXPECT_LE (card.getBottom(), 614.0f);
        switch (s.placement)
        {
            case CardPlacement::Right:
                EXPECT_NEAR (card.getX(), box.getRight() + 30.0f, 1e-3f);
                // A positive pointer value fixes the height at which the pointer leaves the card;
                // otherwise it leaves 38 pixels below the card's top.
                EXPECT_EQ (overlay->pointerBase.y, s.pointer > 0.0f ? s.pointer : card.getY() + 38.0f);
                break;
            case CardPlacement::Left: EXPECT_NEAR (card.getRight(), box.getX() - 30.0f, 1e-3f); break;
            case CardPlacement::Above: EXPECT_NEAR (card.getBottom(), box.getY() - 30.0f, 1e-3f); break;
            case CardPlacement::Below: EXPECT_NEAR (card.getY(), box.getBottom() + 30.0f, 1e-3f); break;
        }
        // The pointer runs from the outline to the card's edge.
        const auto tip = overlay->pointerTip;
        float nearest = 1.0e9f;
        juce::Point<float> unused;
        // The remainder joins the last point to the first, so the closing edge of the outline
        // counts too.
        for (size_t i = 0; i < outline.size(); ++i)
            nearest = std::min (nearest, juce::Line<float> (outline[i], outline[(i + 1) % outline.size()]).getDistanceFromPoint (tip, unused));
        EXPECT_LT (nearest, 0.01f) << "the pointer ends on the outline";
    }
    EXPECT_EQ (overlay->steps[3].cardX, 0.0f) << "CHANGE THE LOOP is right-aligned";
}

// Finds a width at which ordinary wrapping strands a single word, then checks that the overlay
// lays the same text out narrower to avoid it.
TEST_F (TourOverlay, BodyTextIsRewrappedUntilItsLastLineHoldsTwoWords)
{
    const juce::String text = "Words that wrap onto a second line and then a third line end with one leftover";
    // Trimming removes the space at the line's end, so any space left over means at least two
    // words.
    const auto lastLineOf = [&text] (const juce::TextLayout& layout)
    {
        const auto range = layout.getLine (layout.getNumLines() - 1).stringRange;
        return text.substring (range.getStart(), range.getEnd()).trim();
    };

    // A width at which a plain layout leaves one word alone on the last line.
    float width = 0.0f;
    // Where lines break depends on the font's measurements, so the width is searched for instead
    // of fixed. The first match ends the loop, and 0 means that none was found.
    for (float w = 150.0f; w < 300.0f && width == 0.0f; w += 1.0f)
    {
        juce::AttributedString body;
        body.append (text, morvel::getDisplayFont (10.5f, 0.0f), juce::Colour (0xbdd9d9d9));
        body.setLineSpacing (2.6f);
        body.setWordWrap (juce::AttributedString::byWord);
        juce::TextLayout plain;
        plain.createLayout (body, w, 10000000.0f);
        if (plain.getNumLines() >= 2 && ! lastLineOf (plain).containsChar (' '))
            width = w;
    }
    ASSERT_GT (width, 0.0f);

    // Called for what it leaves in bodyLayout and bodyHeight, which each further call overwrites.
    overlay->textHeight (text, width);
    EXPECT_TRUE (lastLineOf (overlay->bodyLayout).containsChar (' ')) << lastLineOf (overlay->bodyLayout);
    // For a width of 200 the layout has to come out at 132 or more and below 197.
    EXPECT_LT (overlay->bodyLayout.getWidth(), width - 3.0f) << "laid out narrower";
    EXPECT_GE (overlay->bodyLayout.getWidth(), width - 68.0f);
    EXPECT_EQ (overlay->bodyHeight, overlay->bodyLayout.getHeight());

    // A text of one word cannot have two on its last line and has to stay on a single line.
    overlay->textHeight ("Short", 202.0f);
    EXPECT_EQ (overlay->bodyLayout.getNumLines(), 1);

    // Every step text ends with two words on its last line.
    for (const auto& s : overlay->steps)
    {
        SCOPED_TRACE (s.title);
        // The text is 36 pixels narrower than its card.
        overlay->textHeight (s.text, s.cardWidth - 36.0f);
        const auto& layout = overlay->bodyLayout;
        const auto range = layout.getLine (layout.getNumLines() - 1).stringRange;
        EXPECT_TRUE (juce::String (s.text).substring (range.getStart(), range.getEnd()).trim().containsChar (' '));
    }
}

TEST_F (TourOverlay, CardButtonsAndHover)
{
    overlay->start();
    settle();
    const auto card = overlay->cardBounds;
    // A 300 pixel card centred in the 1000 pixel overlay starts at (1000 - 300) / 2 = 350, and
    // half of 614 gives the centre height of 307.
    EXPECT_EQ (card.getX(), 350.0f);
    EXPECT_EQ (card.getWidth(), 300.0f);
    EXPECT_NEAR (card.getCentreY(), 307.0f, 1.0f);

    const auto skip = overlay->cardButtonBounds (MorvelTourOverlay::Skip);
    const auto never = overlay->cardButtonBounds (MorvelTourOverlay::Never);
    // The button bounds reach 6 pixels past the inner edges compared here on either side. With 28
    // pixels between those inner edges, the clickable areas themselves lie 16 pixels apart.
    EXPECT_NEAR ((skip.getX() + 6.0f + never.getRight() - 6.0f) / 2.0f, card.getCentreX(), 0.01f) << "centred as a pair";
    EXPECT_NEAR (never.getX() + 6.0f - (skip.getRight() - 6.0f), 28.0f, 0.01f);
    EXPECT_TRUE (overlay->cardButtonBounds (MorvelTourOverlay::Next).isEmpty());

    for (int id : { MorvelTourOverlay::StartTour, MorvelTourOverlay::Skip, MorvelTourOverlay::Never })
        EXPECT_EQ (overlay->buttonAt (overlay->cardButtonBounds (id).getCentre()), id);
    for (int id : { MorvelTourOverlay::Next, MorvelTourOverlay::Back, MorvelTourOverlay::Close, MorvelTourOverlay::Done })
        EXPECT_TRUE (overlay->cardButtonBounds (id).isEmpty()) << id;
    EXPECT_EQ (overlay->buttonAt (skip.getTopLeft()), MorvelTourOverlay::Skip) << "the left and top edges belong";
    // The right and bottom edges do not belong to the button, so its bottom right corner hits
    // nothing.
    EXPECT_EQ (overlay->buttonAt (skip.getBottomRight()), -1);

    morvel::test::MouseOptions hover;
    hover.modifiers = {};
    overlay->mouseMove (morvel::test::makeMouseEvent (*overlay, skip.getCentre(), hover));
    EXPECT_EQ (overlay->hoveredButton, MorvelTourOverlay::Skip);
    EXPECT_EQ (overlay->shownCursor, juce::MouseCursor::PointingHandCursor);
    overlay->mouseExit (morvel::test::makeMouseEvent (*overlay, skip.getCentre(), hover));
    EXPECT_EQ (overlay->hoveredButton, -1);
    EXPECT_EQ (overlay->shownCursor, juce::MouseCursor::NormalCursor);

    // While the virtual cursor shows the system pointer hides, until the mouse moves.
    overlay->cursorAlpha = 1.0f;
    overlay->realCursorVisible = false;
    overlay->refreshCursor();
    EXPECT_EQ (overlay->shownCursor, juce::MouseCursor::NoCursor);
    // This point is beside the buttons, so the pointer that comes back is the normal one and not
    // the hand.
    overlay->mouseMove (morvel::test::makeMouseEvent (*overlay, { 10.0f, 10.0f }, hover));
    EXPECT_TRUE (overlay->realCursorVisible);
    EXPECT_EQ (overlay->shownCursor, juce::MouseCursor::NormalCursor);
}

// The tour has to run from intro to outro with no demo attached. The fake is gone before the
// start, so this test keeps away from the demo pointer.
TEST_F (TourOverlay, WorksWithoutADemo)
{
    overlay->demo.reset();
    openAndStart();
    EXPECT_FALSE (demoEditor.isVisible()) << "no demo editor to show";
    for (int step = 1; step < 10; ++step)
        nextStep();
    EXPECT_EQ (overlay->currentStep, 9);
    // On the last step the Next button is FINISH, so the same helper leads to the outro.
    nextStep();
    EXPECT_EQ (overlay->state, State::Outro);
}
} // namespace
