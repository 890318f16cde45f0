/*
 * Plays the tour's animations as a queue of segments whose callbacks write the spotlight, cursor
 * and press fields that painting reads. runStepDemo turns a step's script into segments through
 * queueAction, which builds each action from flights, presses, drags, typing, waits and spotlight
 * moves. The timer then works through the queue in advanceAnimation, while flushSegments runs
 * whatever is left at once. Callbacks read the cursor position and spotlight when their segment
 * starts, because earlier segments change them. Queueing does not start the timer, so wakeTimer
 * has to be called as well.
 */
#include "tour/MorvelTourOverlay.h"

#include <cmath>

using namespace morvel::tour;

namespace
{
// The limit is inclusive, so pushSegment (1, ...) is the idiom here for a plain action that has to
// happen at its place in the queue rather than take time.
bool isInstant (double durationMs)
{
    return durationMs <= 1.0;
}

// An empty rectangle stands for a part that is not showing, so the other one is returned
// unchanged; two empty ones give an empty result.
juce::Rectangle<float> unionIgnoringEmpty (juce::Rectangle<float> a, juce::Rectangle<float> b)
{
    if (a.isEmpty())
        return b;
    if (b.isEmpty())
        return a;
    return a.getUnion (b);
}

juce::Rectangle<float> boundingBox (const std::vector<juce::Point<float>>& points)
{
    if (points.empty())
        return {};
    auto minP = points[0], maxP = points[0];
    for (const auto& p : points)
    {
        minP = { std::min (minP.x, p.x), std::min (minP.y, p.y) };
        maxP = { std::max (maxP.x, p.x), std::max (maxP.y, p.y) };
    }
    return { minP, maxP };
}
} // namespace

// Wraps onStart because Seg's version receives the segment itself. A segment that has to choose
// its own duration when it starts builds a Seg directly, as flyTo does.
void MorvelTourOverlay::pushSegment (double durationMs, std::function<void()> onStart,
                                     std::function<void (float)> onUpdate, std::function<void()> onEnd)
{
    Seg s;
    s.durationMs = durationMs;
    if (onStart)
        s.onStart = [f = std::move (onStart)] (Seg&) { f(); };
    s.onUpdate = std::move (onUpdate);
    s.onEnd = std::move (onEnd);
    segments.push_back (std::move (s));
}

// The condition is polled after each timed step, so it ends the wait on a tick and not between
// ticks. flushSegments never asks it and simply drops the wait.
void MorvelTourOverlay::pushWait (double timeoutMs, std::function<bool()> condition)
{
    Seg s;
    s.durationMs = timeoutMs;
    s.until = std::move (condition);
    segments.push_back (std::move (s));
}

void MorvelTourOverlay::wakeTimer()
{
    // Restarting the clock here keeps the time spent idle out of the first tick; otherwise a new
    // animation would begin with a jump of up to 50 ms.
    lastTickMs = clock();
    if (! isTimerRunning())
        startTimer (16);
}

void MorvelTourOverlay::timerCallback()
{
    const double now = clock();
    // A stall of 400 ms moves the animation on by 50 ms only, so it slows down instead of
    // skipping, and a clock that runs backwards counts as 0.
    const double dt = juce::jlimit (0.0, 50.0, now - lastTickMs);
    lastTickMs = now;
    advanceAnimation (dt / 1000.0);
}

// Plays one tick: the demo first, then as many segments as the time covers, then the fades that
// run beside the queue, and last the repaint of what changed.
void MorvelTourOverlay::advanceAnimation (double seconds)
{
    // The demo moves first so that the wait conditions polled below see its state for this tick.
    if (demo != nullptr)
        demo->advance (seconds);

    // Scripted typing may have focused the demo page; the tour's keys must keep working.
    if (auto* editor = demoEditor(); editor != nullptr && isShowing())
        if (auto* focused = juce::Component::getCurrentlyFocusedComponent();
            focused != nullptr && (focused == editor || editor->isParentOf (focused)))
            grabKeyboardFocus();

    const float scrimBefore = scrimAlpha;
    // Time left over from one segment flows into the next. With a 16 ms tick and 10 ms left in the
    // front segment, the following one starts in the same tick and receives 6 ms.
    double budget = seconds * 1000.0;

    while (! segments.empty())
    {
        // deque::push_back keeps references valid, so s survives segments queued by callbacks.
        Seg& s = segments.front();
        if (! s.started)
        {
            // Set before the callback and checked by flushSegments too, so a press that has
            // already begun is not sent a second time when the queue is flushed.
            s.started = true;
            if (s.onStart)
                s.onStart (s);
        }

        bool finished = false;
        // Tested after onStart, since a flight may have just shortened itself to 1 ms.
        if (isInstant (s.durationMs))
        {
            if (s.onUpdate)
                s.onUpdate (1.0f);
            finished = true;
        }
        else
        {
            // Instant segments still run with no time left; a timed one waits here, already
            // started, for the next tick.
            if (budget <= 0.0)
                break;
            const double step = std::min (budget, s.durationMs - s.elapsedMs);
            s.elapsedMs += step;
            budget -= step;
            if (s.onUpdate)
                s.onUpdate ((float) juce::jlimit (0.0, 1.0, s.elapsedMs / s.durationMs));
            // The small tolerance absorbs rounding from summing many steps, which could otherwise
            // leave a segment a hair short of its end for another tick.
            finished = (s.until && s.until()) || s.elapsedMs >= s.durationMs - 1e-9;
        }
        if (! finished)
            break;

        // The callback is moved out first because pop_front destroys the segment. Running it after
        // the pop lets it queue more work or flush the queue without meeting its own segment
        // again.
        auto end = std::move (s.onEnd);
        segments.pop_front();
        if (end)
            end();
    }

    // These fades take the whole tick whatever the queue used. A 16 ms tick adds about 0.13 to the
    // cursor's opacity on the way in and takes about 0.07 off on the way out.
    const float dt = (float) seconds;
    if (cursorAlpha < cursorAlphaTarget)
        cursorAlpha = std::min (cursorAlphaTarget, cursorAlpha + dt / 0.12f);
    else if (cursorAlpha > cursorAlphaTarget)
        cursorAlpha = std::max (cursorAlphaTarget, cursorAlpha - dt / 0.22f);
    // A full press relaxes in 0.2 s, overlapping the segments that follow the click or drag.
    if (pressReleasing)
    {
        pressAmount = std::max (pressAmount - dt / 0.2f, 0.0f);
        pressReleasing = pressAmount > 0.0f;
    }
    // The ripple's phase runs from 0 to 1 in 0.42 s; -1 means there is none.
    if (pulsePhase >= 0.0f)
    {
        pulsePhase += dt / 0.42f;
        if (pulsePhase >= 1.0f)
            pulsePhase = -1.0f;
    }

    refreshCursor();

    // The timer may stop only when the fades are over as well as the queue. The hovered button is
    // then looked up again, since the card may have moved under a mouse that stayed still.
    if (segments.empty() && cursorAlpha <= 0.0f && pulsePhase < 0.0f && ! pressReleasing)
    {
        stopTimer();
        if (isShowing())
            setHoveredButton (buttonAt (getMouseXYRelative().toFloat()));
    }

    repaintChangedParts (scrimAlpha != scrimBefore);
}

// Describes each visible part by the area it covers and the values it is drawn from. A part that
// is not showing keeps an empty area and look, so its appearing or vanishing counts as a change.
std::array<MorvelTourOverlay::PaintedPart, MorvelTourOverlay::partCount> MorvelTourOverlay::animatedParts() const
{
    std::array<PaintedPart, partCount> parts;

    // spotMoving counts too because spotTarget is set only when a move finishes, so the very first
    // move would otherwise go unpainted.
    if ((spotTarget.has_value() || spotMoving) && spotOutline.size() >= 3)
    {
        auto& spot = parts[spotPart];
        spot.area = boundingBox (spotOutline).expanded (3.0f);
        spot.look.reserve (2 * spotOutline.size());
        for (const auto& p : spotOutline)
        {
            spot.look.push_back (p.x);
            spot.look.push_back (p.y);
        }
    }
    // The margins around the tip hold the arrow, its rim and the blurred shadow; a larger cursor
    // or shadow in the drawing code needs a larger box here.
    if (cursorAlpha > 0.0f)
        parts[cursorPart] = { { cursorPos.x - 9.0f, cursorPos.y - 9.0f, 34.0f, 38.0f },
                              { cursorPos.x, cursorPos.y, cursorAlpha, pressAmount } };
    // The ring grows to a radius of 17 plus half its stroke, which stays within these 22 units.
    if (pulsePhase >= 0.0f)
        parts[pulsePart] = { { pulseCentre.x - 22.0f, pulseCentre.y - 22.0f, 44.0f, 44.0f },
                             { pulseCentre.x, pulseCentre.y, pulsePhase } };
    if (cardAlpha > 0.0f || pointerProgress > 0.0f)
    {
        const float dx = pointerBase.x - pointerTip.x, dy = pointerBase.y - pointerTip.y;
        const juce::Rectangle<float> pointer (std::min (pointerTip.x, pointerBase.x) - 5.0f,
                                              std::min (pointerTip.y, pointerBase.y) - 5.0f, std::abs (dx) + 10.0f,
                                              std::abs (dy) + 10.0f);
        // The 12 units of margin take in the slide offset, which paintStepCard applies while
        // drawing and which cardBounds does not contain.
        parts[cardPart] = { cardBounds.expanded (12.0f).getUnion (pointer),
                            { cardAlpha, cardSlide, pointerProgress, (float) currentStep, cardBounds.getX(),
                              cardBounds.getY(), cardBounds.getWidth(), cardBounds.getHeight(), pointerTip.x,
                              pointerTip.y, pointerBase.x, pointerBase.y } };
    }
    if (introAlpha > 0.0f)
        parts[introPart] = { cardBounds.expanded (14.0f),
                             { introAlpha, introSlide, (float) state, cardBounds.getX(), cardBounds.getY(),
                               cardBounds.getWidth(), cardBounds.getHeight() } };
    return parts;
}

juce::Rectangle<float> MorvelTourOverlay::dirtyBounds() const
{
    juce::Rectangle<float> area;
    for (const auto& part : animatedParts())
        area = unionIgnoringEmpty (area, part.area);
    return area;
}

// A change of the scrim's strength repaints everything; otherwise each part whose look
// changed since the last tick, over where it was and where it is now.
void MorvelTourOverlay::repaintChangedParts (bool scrimChanged)
{
    auto parts = animatedParts();
    std::array<juce::Rectangle<float>, partCount> changed;
    // A part that has just vanished has an empty new area, so the union leaves its old one to be
    // cleared.
    for (size_t i = 0; i < parts.size(); ++i)
        if (parts[i].look != painted[i].look || parts[i].area != painted[i].area)
            changed[i] = unionIgnoringEmpty (parts[i].area, painted[i].area);
    // Stored before the early return below, so a full repaint also becomes the reference for the
    // next tick.
    painted = std::move (parts);

    if (scrimChanged)
    {
        repaint();
        return;
    }
    for (const auto& area : changed)
        if (! area.isEmpty())
            repaint (area.getSmallestIntegerContainer());
}

// Each remaining segment gets its start, its final progress of 1 and its end, in order, so the
// demo ends up where playing would have left it. Durations and wait conditions are ignored.
void MorvelTourOverlay::flushSegments()
{
    while (! segments.empty())
    {
        // The segment leaves the queue before its callbacks run; anything they queue is completed
        // by this same loop.
        Seg s = std::move (segments.front());
        segments.pop_front();
        if (! s.started)
        {
            s.started = true;
            if (s.onStart)
                s.onStart (s);
        }
        if (s.onUpdate)
            s.onUpdate (1.0f);
        if (s.onEnd)
            s.onEnd();
    }

    // The fades outside the queue are cut short as well, and demoRunning is cleared even if the
    // flush came in the middle of a demonstration.
    stopTimer();
    cursorAlpha = cursorAlphaTarget = 0.0f;
    pressAmount = 0.0f;
    pressReleasing = false;
    pulsePhase = -1.0f;
    demoRunning = false;
    if (demo != nullptr)
        demo->mouseExit();
    refreshCursor();
    repaint();
}

void MorvelTourOverlay::beginSpotlightMove (const Target& t, bool fromPoint)
{
    // Without a current spotlight, or when fromPoint is set, the outline grows out of the target's
    // own centroid instead of travelling from the old place.
    const auto from = spotTarget.has_value() && ! fromPoint ? *spotTarget : makePointTarget (targetCentroid (t));
    morphTargetOutline (from, t, morphFrom, morphTo);
    spotMoving = true;
}

// Moves each point straight towards its partner at the same index: e = 0.5 puts it halfway. The
// second bound protects morphTo if the two lists differ in length.
void MorvelTourOverlay::applySpotlightMorph (float e)
{
    spotOutline.resize (morphFrom.size());
    for (size_t i = 0; i < morphFrom.size() && i < morphTo.size(); ++i)
        spotOutline[i] = morphFrom[i] + (morphTo[i] - morphFrom[i]) * e;
}

// Replaces the interpolated points with the target's own outline and makes it the starting point
// of the next move.
void MorvelTourOverlay::finishSpotlightMove (const Target& t)
{
    spotTarget = t;
    spotOutline = targetOutline (t);
    spotMoving = false;
}

void MorvelTourOverlay::moveSpotlight (const Target& t, double durationMs, bool fromPoint, bool easeOut)
{
    pushSegment (durationMs, [this, t, fromPoint] { beginSpotlightMove (t, fromPoint); },
                 [this, easeOut] (float p) { applySpotlightMorph (easeOut ? easeOutCubic (p) : easeInOutCubic (p)); },
                 [this, t] { finishSpotlightMove (t); });
}

// For a target that depends on segments still in the queue: the resolver runs when the move
// starts, and the shared result makes the end callback finish on that same target.
void MorvelTourOverlay::moveSpotlightLater (std::function<Target()> resolver, double durationMs)
{
    auto resolved = std::make_shared<Target>();
    pushSegment (durationMs, [this, resolver = std::move (resolver), resolved]
    {
        *resolved = resolver();
        beginSpotlightMove (*resolved, false);
    }, [this] (float p) { applySpotlightMorph (easeInOutCubic (p)); },
    [this, resolved] { finishSpotlightMove (*resolved); });
}

// The first four arguments of makeRectTarget are left, top, right and bottom. Target 12 is
// measured on the live demo; ids without a case get a 20 x 12 box around their point.
Target MorvelTourOverlay::pressHighlight (int targetId) const
{
    switch (targetId)
    {
        case 5: return makeRectTarget (718.92f, 252.12f, 910.08f, 277.98f, 8.8f, 4.0f);
        case 6: return makeRectTarget (38.0f, 23.0f, 338.0f, 59.75f, 9.0f, 4.0f);
        case 10: return makeRectTarget (66.7f, 107.7f, 136.0f, 113.7f, 2.0f, 7.0f);
        case 11: return makeRectTarget (380.7f, 336.0f, 417.7f, 347.3f, 2.0f, 7.0f);
        case 12:
        {
            const auto r = demo != nullptr ? demo->targetBounds (12) : juce::Rectangle<float>();
            return makeRectTarget (r.getX(), r.getY(), r.getRight(), r.getBottom(), 5.97f, 4.0f);
        }
        default:
        {
            const auto p = demo != nullptr ? demo->targetPoint (targetId) : juce::Point<float> (-1.0f, -1.0f);
            return makeRectTarget (p.x - 10.0f, p.y - 6.0f, p.x + 10.0f, p.y + 6.0f, 3.0f, 4.0f);
        }
    }
}

// The flight's geometry is worked out in onStart, because the cursor's position is known only once
// the earlier segments have run. The Flight is shared so that all three callbacks use the same
// curve.
void MorvelTourOverlay::flyTo (int targetId, bool followSpotlight, bool sendMoves)
{
    auto flight = std::make_shared<Flight>();

    Seg s;
    // A placeholder: each path through onStart sets the real duration.
    s.durationMs = 640;
    s.onStart = [this, flight, targetId, followSpotlight] (Seg& seg)
    {
        flight->from = cursorPos;
        flight->to = demo != nullptr ? demo->targetPoint (targetId) : juce::Point<float> (-1.0f, -1.0f);
        // A negative x means the demo has no such point; the flight then becomes instant and
        // leaves the cursor where it is.
        flight->valid = flight->to.x >= 0.0f;
        if (! flight->valid)
        {
            seg.durationMs = 1;
            return;
        }

        const float d = flight->from.getDistanceFrom (flight->to);
        // A hop under 2 units is made at once, unless the spotlight follows, since its morph still
        // needs time to show.
        if (d < 2.0f && ! followSpotlight)
        {
            seg.durationMs = 1;
            flight->control = flight->to;
            return;
        }

        // A distance of 200 gives 600 ms; below about 93 units the minimum of 520 applies, above
        // about 573 the maximum of 880.
        seg.durationMs = juce::jlimit (520.0, 880.0, 0.75 * d + 450.0);
        // The control point lies beside the midpoint by a tenth of the distance. From (100, 100)
        // to (300, 100) it is (200, 80), so the path bows up to y = 90 halfway.
        flight->control = (flight->from + flight->to) * 0.5f
                          + juce::Point<float> (flight->to.y - flight->from.y, flight->from.x - flight->to.x) * 0.1f;
        flight->followSpotlight = followSpotlight;
        if (followSpotlight)
        {
            flight->pressTarget = pressHighlight (targetId);
            beginSpotlightMove (flight->pressTarget, false);
        }
    };
    s.onUpdate = [this, flight, sendMoves] (float t)
    {
        if (! flight->valid)
            return;
        const float e = smootherStep (t);
        cursorPos = flight->from * ((1.0f - e) * (1.0f - e)) + flight->control * (2.0f * (1.0f - e) * e)
                    + flight->to * (e * e);
        if (flight->followSpotlight)
            applySpotlightMorph (e);
        if (sendMoves && demo != nullptr)
            demo->mouseMove (cursorPos);
    };
    s.onEnd = [this, flight]
    {
        if (! flight->valid)
            return;
        cursorPos = flight->to;
        if (flight->followSpotlight)
            finishSpotlightMove (flight->pressTarget);
    };
    segments.push_back (std::move (s));
}

// Three segments: press, drag, and a short rest. An endY of 0 or more replaces delta with a
// vertical drag to that height: from y = 300 to endY 250 the delta is (0, -50).
void MorvelTourOverlay::dragSegment (juce::Point<float> delta, float endY, double durationMs)
{
    struct DragState
    {
        juce::Point<float> start, delta;
    };
    auto drag = std::make_shared<DragState>();
    drag->delta = delta;

    pushSegment (110, [this, drag, endY]
    {
        drag->start = cursorPos;
        if (endY >= 0.0f)
            drag->delta = { 0.0f, endY - cursorPos.y };
        if (demo != nullptr)
            demo->mouseDown (cursorPos);
    }, [this] (float t) { pressAmount = easeOutCubic (t); });

    pushSegment (durationMs, {}, [this, drag] (float t)
    {
        cursorPos = drag->start + drag->delta * easeInOutCubic (t);
        if (demo != nullptr)
            demo->mouseDrag (cursorPos);
    }, [this]
    {
        if (demo != nullptr)
            demo->mouseUp (cursorPos);
        pressReleasing = true;
    });

    pushSegment (160);
}

// Types the first three characters of the name, each segment sending the whole text so far: "a",
// "ab", "abc". The name is read while queueing, and an empty one queues nothing.
void MorvelTourOverlay::typeSegment()
{
    const auto name = demo != nullptr ? demo->alternativePresetName() : juce::String();
    const auto prefix = name.substring (0, 3);
    for (int i = 1; i <= prefix.length(); ++i)
        pushSegment (i == 1 ? 260 : 170, {}, {}, [this, typed = prefix.substring (0, i)]
        {
            if (demo != nullptr)
                demo->typeSearchText (typed);
        });
}

void MorvelTourOverlay::queueAction (const TourAction& a)
{
    switch (a.kind)
    {
        case Click:
        {
            flyTo (a.targetId, a.followSpotlight, true);
            pushSegment (110, [this]
            {
                if (demo != nullptr)
                    demo->mouseDown (cursorPos);
            }, [this] (float t) { pressAmount = easeOutCubic (t); },
            [this, pageAfter = a.pageAfter]
            {
                if (demo != nullptr)
                {
                    demo->mouseUp (cursorPos);
                    // Makes sure the script goes on from the expected page even if the click did
                    // not open it; a negative pageAfter leaves the page alone.
                    if (pageAfter >= 0 && demo->currentPage() != pageAfter)
                        demo->showPage (pageAfter);
                }
                pulseCentre = cursorPos;
                pulsePhase = 0.0f;
                pressReleasing = true;
            });
            break;
        }
        // A drag without its own duration takes 760 ms.
        case Drag:
            flyTo (a.targetId, false, true);
            dragSegment (a.dragDelta, a.dragEndY, a.durationMs > 0.0 ? a.durationMs : 760.0);
            break;
        case Type:
            flyTo (a.targetId, false, false);
            typeSegment();
            break;
        case WaitUntil:
            // Gives up after 4.5 s so that the tour cannot hang on a loop that never appears.
            pushWait (4500, [this] { return demo == nullptr || demo->hasLoop(); });
            break;
        case WaitForBeat:
            pushWait (2200, [this]
            {
                if (demo == nullptr)
                    return true;
                const double phase = demo->barPhase();
                return phase > 2.9 && phase < 3.3;
            });
            break;
        case Pause:
            pushSegment (a.durationMs);
            break;
        case ShowAltTarget:
        case ShowMainTarget:
        {
            const bool alt = a.kind == ShowAltTarget;
            // The flag changes in a segment of its own, so the actions queued earlier still play
            // against the old target. The move after it resolves the new one, and the card is laid
            // out again last.
            pushSegment (1, [this, alt]
            {
                if (currentStep >= 0 && currentStep < (int) useAltTarget.size())
                    useAltTarget[(size_t) currentStep] = alt;
            });
            moveSpotlightLater ([this] { return currentStepTarget (currentStep); }, 380);
            pushSegment (1, [this] { layoutCard(); });
            break;
        }
        case Move:
            flyTo (a.targetId, false, true);
            break;
        default:
            break;
    }
}

// demoQueued must be as long as steps. It is marked while queueing, so returning to a step does
// not play its demonstration again.
void MorvelTourOverlay::runStepDemo (int n)
{
    if (demo == nullptr || n < 0 || n >= (int) steps.size() || demoQueued[(size_t) n]
        || steps[(size_t) n].demoActions.empty())
        return;
    demoQueued[(size_t) n] = true;

    pushSegment (1, [this] { demoRunning = true; });
    pushSegment (650);
    pushSegment (1, [this]
    {
        // The virtual cursor appears on the NEXT button; the position is read here because the
        // card may be laid out after this was queued.
        cursorPos = cardButtonBounds (Next).getCentre();
        cursorAlphaTarget = 1.0f;
        realCursorVisible = false;
    });
    for (const auto& action : steps[(size_t) n].demoActions)
        queueAction (action);
    // Ends the demonstration by fading the cursor out, taking the mouse off the demo and fetching
    // back the keyboard focus that scripted typing may have moved.
    pushSegment (1, [this]
    {
        cursorAlphaTarget = 0.0f;
        if (demo != nullptr)
            demo->mouseExit();
        demoRunning = false;
        if (isShowing() && ! hasKeyboardFocus (true))
            grabKeyboardFocus();
    });
}
