/*
 * Drives the tour overlay's animation queue with simulated time and checks what it does to the
 * cursor, the spotlight and the demo behind it. Tests queue segments, actions or a whole step
 * demonstration, then advance the overlay in ticks and read its state directly. The fake demo
 * supplies positions and conditions and records the calls that reach it. Later tests cover
 * flushing the queue and the areas a tick repaints.
 */
#include "tests/editor/support/EditorFixture.h"
#include "tests/tour/support/FakeDemo.h"
#include "tour/MorvelTourOverlay.h"

#include "tests/tour/support/GeometryPrinters.h"

#include <gtest/gtest.h>

namespace
{
using namespace morvel::tour;
using morvel::test::FakeDemo;

// An overlay with a recording demo, driven tick by tick; no display, no real clock.
class TourAnimation : public testing::Test
{
protected:
    // The overlay takes ownership of the fake, while the raw pointer stays behind for the tests.
    // Replacing writeState keeps the tests from saving tour progress, and at this size overlay
    // coordinates equal pixels.
    void SetUp() override
    {
        overlay = std::make_unique<MorvelTourOverlay>();
        auto fake = std::make_unique<FakeDemo>();
        demo = fake.get();
        overlay->demo = std::move (fake);
        overlay->writeState = [] (const juce::String&) {};
        overlay->setBounds (0, 0, 1000, 614);
    }

    // Advances in 16 ms ticks.
    void run (double ms)
    {
        // The last tick is cut short so that exactly ms is spent: run (660) makes 41 full ticks
        // and one of 4 ms. The small margin prevents an extra tick caused by rounding.
        for (double t = 0.0; t < ms - 1e-9; t += 16.0)
            overlay->advanceAnimation (std::min (16.0, ms - t) / 1000.0);
    }

    // Runs until the queue is empty; the simulated time it took, in ms.
    double runToEnd (double limitMs = 60000.0)
    {
        // Only whole ticks are counted, so the result is a multiple of 16 and can exceed the real
        // end by almost a tick. The limit turns an endless queue into a failed expectation instead
        // of a hang.
        double t = 0.0;
        while (! overlay->segments.empty() && t < limitMs)
        {
            overlay->advanceAnimation (0.016);
            t += 16.0;
        }
        return t;
    }

    // Fields not set here keep TourAction's defaults, and tests override the ones they need.
    TourAction action (int kind, int target = 0)
    {
        TourAction a;
        a.kind = kind;
        a.targetId = target;
        return a;
    }

    // The overlay owns the fake, so demo dangles once overlay->demo is reset. Tests do that last
    // and use only the overlay afterwards.
    std::unique_ptr<MorvelTourOverlay> overlay;
    FakeDemo* demo = nullptr;
};

TEST_F (TourAnimation, ATickAfterAStallAdvancesAtMost50Ms)
{
    double now = 1000.0;
    // The clock counts milliseconds and is read by reference, so changing now moves time. The
    // callback is called directly, which keeps the test independent of a message loop.
    overlay->clock = [&now] { return now; };
    std::vector<float> progress;
    overlay->pushSegment (1000, {}, [&progress] (float t) { progress.push_back (t); });
    overlay->wakeTimer();
    EXPECT_TRUE (overlay->isTimerRunning());

    // The 300 ms gap counts as 50, so progress over 1000 ms is 0.05; the next 20 ms bring it to
    // 0.07.
    now += 300.0;
    overlay->timerCallback();
    now += 20.0;
    overlay->timerCallback();
    ASSERT_EQ (progress.size(), 2u);
    EXPECT_FLOAT_EQ (progress[0], 0.05f);
    EXPECT_FLOAT_EQ (progress[1], 0.07f);
    EXPECT_DOUBLE_EQ (demo->advanced, 0.07) << "the demo is advanced by the same time";

    // A clock that went backwards gives no time at all.
    now -= 500.0;
    overlay->timerCallback();
    EXPECT_FLOAT_EQ (progress.back(), 0.07f);
}

TEST_F (TourAnimation, SegmentsShareATicksTimeAndInstantOnesRunAtOnce)
{
    std::vector<std::string> log;
    // The callbacks are start, update and end, in that order. Each one writes to the log, which
    // therefore shows both the order and which of them ran.
    overlay->pushSegment (10, [&] { log.push_back ("a start"); }, [&] (float t) { log.push_back ("a " + std::to_string (t)); },
                          [&] { log.push_back ("a end"); });
    overlay->pushWait (1, [&] { log.push_back ("until asked"); return false; });
    overlay->pushSegment (1, {}, [&] (float t) { log.push_back ("b " + std::to_string (t)); }, [&] { log.push_back ("b end"); });
    overlay->pushSegment (100, [&] { log.push_back ("c start"); });

    // 10 ms finish the first segment; the instant ones behind it run in the same tick, the
    // 1 ms wait without asking its condition; the last one starts with 6 ms left.
    overlay->advanceAnimation (0.016);
    const std::vector<std::string> expected { "a start", "a 1.000000", "a end", "b 1.000000", "b end", "c start" };
    EXPECT_EQ (log, expected);
    // 16 - 10 = 6: the 1 ms entries in between are charged nothing.
    ASSERT_EQ (overlay->segments.size(), 1u);
    EXPECT_DOUBLE_EQ (overlay->segments.front().elapsedMs, 6.0);

    // A segment queued from an end callback runs in the same tick when it is instant.
    overlay->segments.clear();
    log.clear();
    // The end callback adds to the queue while a tick is working through it, so that must not
    // upset the loop. 11 ms of the tick are still left at that point.
    overlay->pushSegment (5, {}, {}, [&] { overlay->pushSegment (1, [&] { log.push_back ("queued by end"); }); });
    overlay->advanceAnimation (0.016);
    EXPECT_EQ (log, std::vector<std::string> { "queued by end" });
    EXPECT_TRUE (overlay->segments.empty());
    EXPECT_FALSE (overlay->isTimerRunning()) << "an idle queue stops the timer";

    // A tick with no time starts the front segment but gives it nothing.
    log.clear();
    // A start without an update matters to later tests, which use a tick of no time to set a
    // segment up and inspect it before it moves.
    overlay->pushSegment (50, [&] { log.push_back ("started"); }, [&] (float) { log.push_back ("updated"); });
    overlay->advanceAnimation (0.0);
    EXPECT_EQ (log, std::vector<std::string> { "started" });
}

TEST_F (TourAnimation, WaitsEndOnTheirConditionOrTheirTimeout)
{
    struct Case
    {
        const char* name;
        int kind;
        bool loop;
        double phase;
        double expectedMs;
    };
    // 16 ms means the condition held on the first tick. The other times are the timeouts, 4500 ms
    // for the loop and 2200 ms for the beat, reached when the condition stays false.
    const Case cases[] {
        { "loop already held", WaitUntil, true, 0.0, 16.0 },
        { "no loop: 4500 ms", WaitUntil, false, 0.0, 4500.0 },
        { "phase inside the window", WaitForBeat, false, 3.0, 16.0 },
        { "phase at 2.9 is outside", WaitForBeat, false, 2.9, 2200.0 },
        { "phase at 3.3 is outside", WaitForBeat, false, 3.3, 2200.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        demo->loop = c.loop;
        demo->phase = c.phase;
        bool after = false;
        overlay->queueAction (action (c.kind));
        // This marker shows that the queue goes on after the wait. It may need one more tick when
        // the wait took the whole of its own, which the tolerance of 16 ms allows.
        overlay->pushSegment (1, [&after] { after = true; });
        EXPECT_NEAR (runToEnd(), c.expectedMs, 16.0);
        EXPECT_TRUE (after) << "the actions after a wait still run";
    }

    // Without a demo every wait ends on the first tick that reaches it; a wait ended by its
    // condition gives back none of the tick, so the second one ends on the next tick.
    overlay->demo.reset();
    overlay->queueAction (action (WaitUntil));
    overlay->queueAction (action (WaitForBeat));
    // Two waits at one tick each make 2 x 16 = 32 ms.
    EXPECT_EQ (runToEnd(), 32.0);
}

TEST_F (TourAnimation, FlightTimesFollowTheDistance)
{
    struct Case
    {
        const char* name;
        juce::Point<float> to;
        bool follow;
        double durationMs;
    };
    // The longer flights fit 450 + 0.75 x distance, held between 520 and 880. 200 units give 600,
    // 40 units would give 480 and are raised to 520, and 600 units would give 900 and are lowered
    // to 880. A distance under 2 is instant unless the spotlight has to travel too.
    const Case cases[] {
        { "40 units", { 40.0f, 0.0f }, false, 520.0 },
        { "100 units", { 0.0f, 100.0f }, false, 525.0 },
        { "200 units", { 120.0f, 160.0f }, false, 600.0 },
        { "600 units", { 600.0f, 0.0f }, false, 880.0 },
        { "a long way", { 990.0f, 600.0f }, false, 880.0 },
        { "under 2 units", { 1.0f, 1.0f }, false, 1.0 },
        { "under 2 units, spotlight following", { 1.0f, 1.0f }, true, 520.0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        overlay->segments.clear();
        overlay->cursorPos = {};
        demo->points[1] = c.to;
        overlay->flyTo (1, c.follow, true);
        // Starts the flight without moving it, so the duration can be read before any of it is
        // used up.
        overlay->advanceAnimation (0.0);
        if (c.durationMs <= 1.0)
            EXPECT_TRUE (overlay->segments.empty()) << "an instant flight ends in a tick without time";
        else
        {
            ASSERT_FALSE (overlay->segments.empty());
            EXPECT_DOUBLE_EQ (overlay->segments.front().durationMs, c.durationMs);
        }
        runToEnd();
        // Exact equality: the flight must land on the spot itself, not on a rounded point of the
        // curve.
        EXPECT_EQ (overlay->cursorPos, c.to);
    }

    // An unknown spot leaves the cursor where it is and takes no time.
    overlay->cursorPos = { 50.0f, 60.0f };
    demo->calls.clear();
    overlay->flyTo (99, true, true);
    // The 16 ms are the single tick that clears the queue, not a flight time.
    EXPECT_EQ (runToEnd(), 16.0);
    EXPECT_EQ (overlay->cursorPos, juce::Point<float> (50.0f, 60.0f));
    EXPECT_TRUE (demo->calls.empty()) << "no moves are sent";
}

TEST_F (TourAnimation, AFlightBowsToOneSideAndSendsMoves)
{
    demo->points[3] = { 400.0f, 0.0f };
    overlay->cursorPos = {};
    overlay->flyTo (3, false, true);
    // 400 units take 750 ms, so the cursor is still on its way at 300 ms. A quadratic curve with
    // its control point at y = -40 rises to -20 at most, which is why -10 is the limit checked.
    run (300);
    const auto moves = demo->callsOf ("move");
    ASSERT_FALSE (moves.empty());
    // The demo is told the same position that the overlay draws, so hover effects match the
    // visible cursor.
    EXPECT_EQ (moves.back().at, overlay->cursorPos);
    // The control point lies 10 % of the distance off the straight line: (200, -40).
    EXPECT_LT (overlay->cursorPos.y, -10.0f);
    runToEnd();
    EXPECT_EQ (overlay->cursorPos, juce::Point<float> (400.0f, 0.0f));

    // A Type flight sends no moves.
    demo->calls.clear();
    demo->points[7] = { 100.0f, 100.0f };
    demo->alternative = "";
    // The target is well away from the cursor, so a real flight takes place and the absence of
    // moves means something.
    overlay->queueAction (action (Type, 7));
    runToEnd();
    EXPECT_TRUE (demo->callsOf ("move").empty());
}

TEST_F (TourAnimation, ClickPressesReleasesAndShowsTheRipple)
{
    demo->points[0] = { 190.0f, 348.0f };
    overlay->cursorPos = { 190.0f, 300.0f };
    auto click = action (Click, 0);
    // Asks for page 1 after the release, which is why "page" comes last in the sequence.
    click.pageAfter = 1;
    overlay->queueAction (click);
    overlay->wakeTimer();
    runToEnd();

    EXPECT_EQ (demo->sequence(), "down up page");
    EXPECT_EQ (demo->callsOf ("down").front().at, juce::Point<float> (190.0f, 348.0f));
    EXPECT_EQ (demo->callsOf ("up").front().at, juce::Point<float> (190.0f, 348.0f));
    EXPECT_EQ (demo->page, 1);
    EXPECT_EQ (overlay->pulseCentre, juce::Point<float> (190.0f, 348.0f));
    EXPECT_GE (overlay->pulsePhase, 0.0f) << "the ripple runs after the queue is empty";
    EXPECT_TRUE (overlay->isTimerRunning()) << "the ripple keeps the timer going";
    // The ripple is not a queue segment, so runToEnd returns while it is still running and extra
    // time has to be given. A negative phase means that no ripple is showing.
    run (500);
    EXPECT_LT (overlay->pulsePhase, 0.0f);
    EXPECT_FLOAT_EQ (overlay->pressAmount, 0.0f);
    EXPECT_FALSE (overlay->isTimerRunning());

    // The page is only set when it is not already showing.
    demo->calls.clear();
    overlay->queueAction (click);
    runToEnd();
    EXPECT_EQ (demo->sequence(), "down up");

    // Without a demo a click only shows the ripple.
    overlay->demo.reset();
    overlay->queueAction (click);
    runToEnd();
    EXPECT_GE (overlay->pulsePhase, 0.0f);
}

TEST_F (TourAnimation, DragsFollowTheirDeltaOrGoVerticallyToTheirEnd)
{
    demo->points[15] = { 300.0f, 200.0f };
    auto vertical = action (Drag, 15);
    vertical.dragDelta = { 80.0f, 80.0f };
    // An end y overrides the delta: the drag ends at (300, 141), not at (380, 280).
    vertical.dragEndY = 141.0f;
    vertical.durationMs = 1000;
    overlay->cursorPos = { 300.0f, 200.0f };
    overlay->queueAction (vertical);
    const double took = runToEnd();
    // 1 ms for a flight to where the cursor already is, 110 for the press, 1000 for the drag and
    // 160 for the release make 1271.
    EXPECT_NEAR (took, 1.0 + 110.0 + 1000.0 + 160.0, 16.0);

    EXPECT_EQ (demo->sequence().substr (0, 4), "down");
    const auto drags = demo->callsOf ("drag");
    ASSERT_GT (drags.size(), 10u);
    for (const auto& d : drags)
        EXPECT_FLOAT_EQ (d.at.x, 300.0f) << "a drag to an end y moves only vertically";
    EXPECT_EQ (drags.back().at, juce::Point<float> (300.0f, 141.0f));
    EXPECT_EQ (demo->callsOf ("up").back().at, juce::Point<float> (300.0f, 141.0f));
    EXPECT_TRUE (demo->callsOf ("page").empty()) << "a drag shows no page";
    EXPECT_LT (overlay->pulsePhase, 0.0f) << "a drag shows no ripple";

    demo->calls.clear();
    auto sideways = action (Drag, 17);
    demo->points[17] = { 300.0f, 203.5f };
    sideways.dragDelta = { 110.0f, 0.0f };
    overlay->queueAction (sideways);
    // The cursor starts at the end of the last drag, 62.5 units away, so the flight takes the
    // minimum of 520 ms. With the default 760 ms drag the total is 1551.
    EXPECT_NEAR (runToEnd(), 1.0 + 520.0 + 110.0 + 760.0 + 160.0, 32.0) << "760 ms without a duration";
    // Without an end y the delta is added to the start: 300 + 110 = 410, with y unchanged.
    EXPECT_EQ (demo->callsOf ("up").back().at, juce::Point<float> (410.0f, 203.5f));
}

TEST_F (TourAnimation, TypingFillsTheSearchOneCharacterAtATime)
{
    struct Case
    {
        juce::String name;
        std::vector<juce::String> typed;
    };
    // At most three characters are typed, and each call carries the whole text so far. The
    // accented letter is two bytes in UTF-8 but has to count as one character.
    const Case cases[] {
        { "SNOW GLOBE", { "S", "SN", "SNO" } },
        { "DB", { "D", "DB" } },
        { juce::String::fromUTF8 ("\xc3\x89T\xc3\x89 X"), { juce::String::fromUTF8 ("\xc3\x89"), juce::String::fromUTF8 ("\xc3\x89T"),
                                                          juce::String::fromUTF8 ("\xc3\x89T\xc3\x89") } },
        { "", {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        demo->calls.clear();
        demo->alternative = c.name;
        overlay->typeSegment();
        std::vector<double> times;
        double t = 0.0;
        while (! overlay->segments.empty())
        {
            const auto before = demo->callsOf ("type").size();
            // Ticks of 1 ms let the call times be measured to the millisecond; the usual 16 would
            // blur the 260 ms lead-in and the 170 ms between characters.
            overlay->advanceAnimation (0.001);
            t += 1.0;
            if (demo->callsOf ("type").size() != before)
                times.push_back (t);
        }
        std::vector<juce::String> typed;
        for (const auto& call : demo->callsOf ("type"))
            typed.push_back (call.text);
        EXPECT_EQ (typed, c.typed);
        if (times.size() >= 2)
        {
            EXPECT_NEAR (times[0], 260.0, 1.0);
            EXPECT_NEAR (times[1] - times[0], 170.0, 1.0);
        }
    }
}

TEST_F (TourAnimation, SpotlightMovesMorphBetweenOutlines)
{
    const auto first = makeRectTarget (100.0f, 100.0f, 300.0f, 200.0f, 4.0f, 10.0f);
    const auto second = makeRectTarget (500.0f, 300.0f, 700.0f, 400.0f, 4.0f, 10.0f);

    // The rectangle's centroid is (200, 150), and its margin of 10 puts the finished outline's
    // right edge at 310. Half-way, at 320 of 640 ms, that edge should be 55 from the centre, at
    // 255.
    overlay->moveSpotlight (first, 640, true, false);
    run (320);
    EXPECT_TRUE (overlay->spotMoving);
    const auto half = overlay->spotOutline;
    ASSERT_FALSE (half.empty());
    // Half-way through an in-out move from the centroid the outline is half grown.
    float maxX = 0.0f;
    for (const auto& p : half)
        maxX = std::max (maxX, p.x);
    EXPECT_NEAR (maxX, 200.0f + 0.5f * 110.0f, 1.0f);

    runToEnd();
    EXPECT_FALSE (overlay->spotMoving);
    ASSERT_TRUE (overlay->spotTarget.has_value());
    EXPECT_EQ (overlay->spotTarget->points, first.points);
    // The finished outline must equal the target's own outline exactly, so nothing of the
    // interpolation remains.
    EXPECT_EQ (overlay->spotOutline, targetOutline (first));

    // The next move starts from the current Target.
    overlay->moveSpotlight (second, 500, false, true);
    // The start of a move captures where it morphs from, so a tick without time is enough to fill
    // morphFrom.
    overlay->advanceAnimation (0.0);
    ASSERT_FALSE (overlay->morphFrom.empty());
    EXPECT_EQ (overlay->morphFrom.front(), targetOutline (first).front());
    runToEnd();
    EXPECT_EQ (overlay->spotOutline, targetOutline (second));

    // A later move resolves its Target when it starts.
    auto resolved = first;
    overlay->moveSpotlightLater ([&resolved] { return resolved; }, 380);
    // The queued function refers to this variable, so changing it before the first tick shows when
    // it is read. A target copied while queuing would still be the old rectangle.
    resolved = makeRectTarget (10.0f, 10.0f, 50.0f, 50.0f, 2.0f, 3.0f);
    runToEnd();
    EXPECT_EQ (overlay->spotTarget->points, resolved.points);
}

TEST_F (TourAnimation, AFollowingClickMovesTheSpotlightToItsHighlight)
{
    demo->points[5] = { 814.43964f, 265.02637f };
    demo->points[20] = { 200.0f, 100.0f };
    demo->bounds[12] = { 337.0f, 130.0f, 180.0f, 50.0f };
    struct Case
    {
        int id;
        float x1, y1, x2, y2, radius, margin;
    };
    // Number 12 takes the bounds the demo reports: 337 + 180 = 517 and 130 + 50 = 180. Number 20
    // gets a box around its point, 10 to each side and 6 up and down, so (200, 100) gives 190 to
    // 210 and 94 to 106.
    const Case cases[] {
        { 5, 718.92f, 252.12f, 910.08f, 277.98f, 8.8f, 4.0f },
        { 6, 38.0f, 23.0f, 338.0f, 59.75f, 9.0f, 4.0f },
        { 10, 66.7f, 107.7f, 136.0f, 113.7f, 2.0f, 7.0f },
        { 11, 380.7f, 336.0f, 417.7f, 347.3f, 2.0f, 7.0f },
        { 12, 337.0f, 130.0f, 517.0f, 180.0f, 5.97f, 4.0f },
        { 20, 190.0f, 94.0f, 210.0f, 106.0f, 3.0f, 4.0f },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.id);
        const auto highlight = overlay->pressHighlight (c.id);
        EXPECT_EQ (highlight.points, makeRectTarget (c.x1, c.y1, c.x2, c.y2, c.radius).points);
        EXPECT_EQ (highlight.radii, std::vector<float> (4, c.radius));
        EXPECT_EQ (highlight.margin, c.margin);
    }

    // About 392 units from the target, so the flight lasts some 744 ms and is still under way when
    // checked at 200 ms.
    overlay->cursorPos = { 500.0f, 500.0f };
    auto click = action (Click, 5);
    click.followSpotlight = true;
    overlay->queueAction (click);
    run (200);
    EXPECT_TRUE (overlay->spotMoving) << "the spotlight travels with the cursor";
    runToEnd();
    ASSERT_TRUE (overlay->spotTarget.has_value());
    EXPECT_EQ (overlay->spotTarget->points, overlay->pressHighlight (5).points);
}

TEST_F (TourAnimation, AStepDemoPlaysOnceWithTheVirtualCursor)
{
    // Puts the overlay into a step by hand, without opening the tour. The state and the step are
    // set before layoutCard, which lays the card out for them.
    overlay->state = MorvelTourOverlay::TourState::Steps;
    overlay->currentStep = 3;
    overlay->layoutCard();
    demo->points[4] = { 540.0f, 341.0f };

    overlay->runStepDemo (3);
    // The second call must add nothing: demoQueued marks the step as already played, and the
    // sequence below has just one click.
    overlay->runStepDemo (3);
    EXPECT_TRUE (overlay->demoQueued[3]);
    run (660);
    EXPECT_TRUE (overlay->demoRunning);
    EXPECT_EQ (overlay->cursorAlphaTarget, 1.0f);
    EXPECT_FALSE (overlay->realCursorVisible);
    runToEnd();
    EXPECT_FALSE (overlay->demoRunning);
    EXPECT_EQ (demo->sequence(), "down up exit") << "the REV click once, then the demo's mouse leaves";
    // The cursor fades after the queue is empty, so this needs time of its own before the timer
    // can stop.
    run (400);
    EXPECT_FLOAT_EQ (overlay->cursorAlpha, 0.0f);
    EXPECT_FALSE (overlay->isTimerRunning());

    // Steps without a demonstration queue nothing; neither does an overlay without a demo.
    overlay->runStepDemo (6);
    EXPECT_TRUE (overlay->segments.empty());
    overlay->demo.reset();
    // Step 1 does have a demonstration, as the flushing test shows, so the empty queue here comes
    // from the missing demo.
    overlay->runStepDemo (1);
    EXPECT_TRUE (overlay->segments.empty());
}

TEST_F (TourAnimation, FlushingMidDemoDeliversTheRestAtOnce)
{
    overlay->state = MorvelTourOverlay::TourState::Steps;
    overlay->currentStep = 1;
    overlay->layoutCard();
    // With the loop already held, a wait for it does not delay the demonstration.
    demo->loop = true;
    demo->points = { { 2, { 500.0f, 118.0f } }, { 15, { 79.0f, 154.0f } }, { 16, { 138.0f, 182.0f } } };
    overlay->runStepDemo (1);
    run (1000);
    ASSERT_TRUE (overlay->demoRunning);
    const auto downsBefore = demo->callsOf ("down").size();
    EXPECT_LE (downsBefore, 1u);

    // Flushing carries out what is left instead of dropping it. Presses and releases stay paired,
    // and the demo ends in the state a full playback would give.
    overlay->flushSegments();
    EXPECT_TRUE (overlay->segments.empty());
    EXPECT_EQ (demo->callsOf ("down").size(), 4u) << "two SHAPE clicks and two drags";
    EXPECT_EQ (demo->callsOf ("up").size(), 4u);
    const auto drags = demo->callsOf ("drag");
    ASSERT_FALSE (drags.empty());
    // The drag starts at y = 182 and ends 10 higher.
    EXPECT_EQ (drags.back().at, juce::Point<float> (138.0f, 172.0f)) << "the last drag reached its end";
    EXPECT_EQ (demo->calls.back().what, "exit");
    EXPECT_FALSE (overlay->demoRunning);
    // The cursor disappears at once here; after a normal playback it fades over later ticks.
    EXPECT_FLOAT_EQ (overlay->cursorAlpha, 0.0f);
    EXPECT_FLOAT_EQ (overlay->cursorAlphaTarget, 0.0f);
    EXPECT_LT (overlay->pulsePhase, 0.0f);
    EXPECT_FALSE (overlay->isTimerRunning());
}

TEST_F (TourAnimation, ATickRepaintsOnlyWhatChanged)
{
    morvel::test::OffscreenHost host (*overlay);
    // The fields are set to a settled step, with card, pointer, spotlight and cursor fully shown,
    // so that no fade or move adds its own repaints.
    overlay->state = MorvelTourOverlay::TourState::Steps;
    overlay->currentStep = 4;
    overlay->layoutCard();
    overlay->scrimAlpha = 1.0f;
    overlay->cardAlpha = 1.0f;
    overlay->pointerProgress = 1.0f;
    overlay->spotTarget = overlay->steps[4].target();
    overlay->spotOutline = targetOutline (*overlay->spotTarget);
    overlay->cursorAlpha = overlay->cursorAlphaTarget = 1.0f;
    overlay->realCursorVisible = true;
    overlay->cursorPos = { 600.0f, 500.0f };
    // This tick gives the following ones a baseline: what changed is judged against the state it
    // leaves behind.
    overlay->advanceAnimation (0.016);

    // A still card and spotlight with a moving cursor: only the cursor's old and new places.
    host.clear();
    overlay->cursorPos = { 620.0f, 505.0f };
    overlay->advanceAnimation (0.016);
    const auto moved = host.repaintedUnion();
    // The cursor covers 34 x 38 from 9 left of and above its position. The old place starts at
    // (591, 491) and the new one ends at (645, 534), giving 54 x 43.
    EXPECT_EQ (moved, juce::Rectangle<int> (591, 491, 54, 43));

    // Nothing changed: nothing is repainted.
    host.clear();
    overlay->advanceAnimation (0.016);
    EXPECT_TRUE (host.repaints().isEmpty());

    // The card fading: the card and its pointer.
    host.clear();
    overlay->cardAlpha = 0.5f;
    overlay->advanceAnimation (0.016);
    EXPECT_TRUE (host.repaintedUnion().contains (overlay->cardBounds.getSmallestIntegerContainer()));
    EXPECT_FALSE (host.repaintedUnion().contains (juce::Rectangle<int> (700, 150, 10, 10))) << "not the still spotlight";

    // The scrim's strength changing during a tick repaints everything.
    host.clear();
    // After 16 of 100 ms the scrim is at 0.984, so even a slight change has to repaint the whole
    // overlay.
    overlay->pushSegment (100, {}, [this] (float t) { overlay->scrimAlpha = 1.0f - 0.1f * t; });
    overlay->advanceAnimation (0.016);
    EXPECT_EQ (host.repaintedUnion(), overlay->getLocalBounds());
}

TEST_F (TourAnimation, TheAnimatedAreaCoversEverythingThatMoves)
{
    // Nothing is visible at first, so the area is empty and adds no stray corner to later unions.
    EXPECT_TRUE (overlay->dirtyBounds().isEmpty());
    overlay->cursorAlpha = 1.0f;
    overlay->cursorPos = { 100.0f, 100.0f };
    EXPECT_EQ (overlay->dirtyBounds(), juce::Rectangle<float> (91.0f, 91.0f, 34.0f, 38.0f));

    overlay->pulsePhase = 0.2f;
    overlay->pulseCentre = { 300.0f, 300.0f };
    // The ripple reaches 22 from its centre, so the union runs from the cursor's 91 to 322, a side
    // of 231.
    EXPECT_EQ (overlay->dirtyBounds(), juce::Rectangle<float> (91.0f, 91.0f, 231.0f, 231.0f));

    overlay->cursorAlpha = 0.0f;
    overlay->pulsePhase = -1.0f;
    overlay->cardAlpha = 0.5f;
    overlay->cardBounds = { 200.0f, 200.0f, 100.0f, 50.0f };
    overlay->pointerTip = { 150.0f, 225.0f };
    overlay->pointerBase = { 200.0f, 225.0f };
    // The card adds 12 on its sides and the pointer tip 5, giving 145 to 312 across and 188 to 262
    // down. The hidden cursor and ripple no longer count, or the area would start at 91.
    EXPECT_EQ (overlay->dirtyBounds(), juce::Rectangle<float> (145.0f, 188.0f, 167.0f, 74.0f));
}
} // namespace
