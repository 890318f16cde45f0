/*
 * Runs the guided tour as a state machine that goes from intro card to steps to outro card to
 * closed. Mouse and key handlers call the navigation methods, which queue timed segments; the
 * segments change the shared alpha, slide, pointer and step values while the timer runs. Much of
 * the state, including the current step, changes inside a queued segment and not in the call that
 * queued it, so navigation flushes pending segments first and then checks the state again. Card
 * layout follows the state and the current target's outline, and button hit areas follow from the
 * card's bounds.
 */
#include "tour/MorvelTourOverlay.h"

#include "editor/toolkit/ViewToolkit.h"
#include "tour/TourState.h"

#include <cmath>

using namespace morvel::tour;

namespace
{
constexpr int stepCount = 10;
// Steps are numbered 0 to 9. next() indexes steps up to this number without a bounds check, so
// buildSteps() has to supply at least stepCount entries.
constexpr int lastStep = stepCount - 1;

constexpr const char* introBody = "See how QUIRN works in 10 short steps. It takes about two minutes.";
constexpr const char* outroBody =
    "Play something and hit LOOP. Everything else is in the User Guide that came with QUIRN.";

// Fades call this with 1 - t, which drops quickly and settles gently: halfway through, 0.125 of
// the starting value is left.
float cube (float x)
{
    return x * x * x;
}

// Bounding box of an outline: minX, minY, maxX, maxY, all 0 for no points.
juce::Rectangle<float> outlineBox (const std::vector<juce::Point<float>>& outline)
{
    if (outline.empty())
        return {};
    // Starts from the first point and not from zero, which would stretch the box to the origin.
    // Points (10, 20) and (30, 5) give x 10 to 30 and y 5 to 20.
    float minX = outline[0].x, maxX = outline[0].x, minY = outline[0].y, maxY = outline[0].y;
    for (const auto& p : outline)
    {
        minX = std::min (minX, p.x);
        maxX = std::max (maxX, p.x);
        minY = std::min (minY, p.y);
        maxY = std::max (maxY, p.y);
    }
    return juce::Rectangle<float>::leftTopRightBottom (minX, minY, maxX, maxY);
}

// The demo editor paints its whole area, so while fully shown nothing behind it need be
// painted. JUCE leaves out what lies behind an opaque sibling without a transform whatever
// its alpha, so while it fades it is not opaque and the user's views show through.
void setDemoEditorAlpha (juce::Component& editor, float alpha)
{
    editor.setAlpha (alpha);
    editor.setOpaque (alpha >= 1.0f);
}
} // namespace

MorvelTourOverlay::MorvelTourOverlay()
{
    writeState = [] (const juce::String& text) { writeTourState (text); };
    setInterceptsMouseClicks (true, false);
    setWantsKeyboardFocus (true);
    buildSteps();
}

MorvelTourOverlay::~MorvelTourOverlay()
{
    // Stopped before the rig goes, so no tick can run an animation on a half-destroyed tour.
    stopTimer();
    // The rig takes its demo editor out of the parent; nothing of it may outlive this line.
    demo.reset();
}

juce::Component* MorvelTourOverlay::demoEditor() const
{
    return demo != nullptr ? demo->editor() : nullptr;
}

// Gives the step's alternative target when its flag is set and it has one, otherwise the regular
// target. An index outside the steps gives an empty Target.
Target MorvelTourOverlay::currentStepTarget (int step) const
{
    if (step < 0 || step >= (int) steps.size())
        return {};
    const auto& s = steps[(size_t) step];
    if (step < (int) useAltTarget.size() && useAltTarget[(size_t) step] && s.altTarget)
        return s.altTarget();
    return s.target();
}

std::function<Target()> MorvelTourOverlay::makeTargetResolver (const Target& t)
{
    // Captures a copy, so the resolver stays valid after the caller's Target is gone.
    return [t] { return t; };
}

void MorvelTourOverlay::start()
{
    state = TourState::Intro;
    scrimAlpha = introAlpha = 0.0f;
    introSlide = 1.0f;
    layoutCard();

    pushSegment (300, {}, [this] (float t) { scrimAlpha = easeOutCubic (t); });
    pushSegment (280, {}, [this] (float t)
    {
        introAlpha = easeOutCubic (t);
        introSlide = 1.0f - introAlpha;
    });
    wakeTimer();

    // Focus is asked for in a later message, when the overlay may already be deleted or not be on
    // screen; both cases are checked there.
    juce::MessageManager::callAsync ([weak = juce::WeakReference<MorvelTourOverlay> (this)]
    {
        if (auto* overlay = weak.get(); overlay != nullptr && overlay->isShowing())
            overlay->grabKeyboardFocus();
    });
}

void MorvelTourOverlay::startTour()
{
    if (state != TourState::Intro)
        return;
    // The flush may complete a start already under way (a double click, a click and Return).
    flushSegments();
    if (state != TourState::Intro)
        return;

    pushSegment (180, {}, [this] (float t)
    {
        introAlpha = cube (1.0f - t);
        // The slide goes on from 0 to -0.5, away from the positive side it came in from, so the
        // card leaves in the direction it was already moving.
        introSlide = -0.5f * t;
    });
    pushSegment (1, [this]
    {
        // The state changes only when this segment runs. Until then the intro card keeps its own
        // layout and opacity while it fades out.
        state = TourState::Steps;
        currentStep = 0;
        introAlpha = 0.0f;
        layoutCard();
        if (auto* editor = demoEditor())
        {
            demo->showPage (0);
            // Alpha goes to 0 before the editor becomes visible, so it can't flash at full
            // strength before the fade below. toBehind then keeps the overlay above it.
            setDemoEditorAlpha (*editor, 0.0f);
            editor->setVisible (true);
            editor->toBehind (this);
        }
    });
    pushSegment (260, {}, [this] (float t)
    {
        if (auto* editor = demoEditor())
            setDemoEditorAlpha (*editor, easeOutCubic (t));
    }, [this]
    {
        // Reported only once the demo editor is fully opaque; during the fade the user's editor
        // still shows through it.
        if (onEditorHidden)
            onEditorHidden (true);
    });
    moveSpotlight (steps[0].target(), 640, true, false);
    showStepCard();
    runStepDemo (0);
    wakeTimer();
}

void MorvelTourOverlay::next()
{
    if (state == TourState::Intro)
    {
        startTour();
        return;
    }
    if (state != TourState::Steps)
        return;

    if (! segments.empty())
    {
        // A press while an animation plays only completes it; a press during a step's
        // demonstration completes the demonstration and advances.
        const bool wasDemo = demoRunning;
        // demoRunning is read before this call because completing the queue may change it.
        flushSegments();
        if (! wasDemo || state != TourState::Steps)
            return;
    }

    if (currentStep >= lastStep)
    {
        showOutro();
        return;
    }

    // Computed after the flush, which may itself have moved currentStep.
    const int n = currentStep + 1;
    const auto& entry = steps[(size_t) n].entryActions;

    hideStepCard();
    if (! entry.empty())
    {
        pushSegment (1, [this]
        {
            // The simulated cursor sets out from where the user clicked, or from the middle of the
            // NEXT button after a key press. currentStep hasn't advanced yet, so that is the
            // button of the card being left.
            cursorPos = lastInputWasMouse ? lastClickPos : cardButtonBounds (Next).getCentre();
            cursorAlphaTarget = 1.0f;
            // After a click the system pointer is hidden, since the simulated one starts at the
            // same spot. After a key press it stays visible.
            realCursorVisible = ! lastInputWasMouse;
        });
        for (const auto& action : entry)
            queueAction (action);
        pushSegment (1, [this]
        {
            cursorAlphaTarget = 0.0f;
            if (demo != nullptr)
                demo->mouseExit();
        });
    }

    // Moving forward begins with the regular target again, whereas back() keeps whichever target
    // the step last used.
    useAltTarget[(size_t) n] = false;
    pushSegment (1, [this, n]
    {
        currentStep = n;
        layoutCard();
        if (demo != nullptr)
            demo->setWaveformFlag (steps[(size_t) n].waveformFlag);
    });
    // The target is resolved here, before the queued entry actions have run; the last argument
    // tells moveSpotlight whether there are such actions.
    moveSpotlight (steps[(size_t) n].target(), entry.empty() ? 500 : 560, false, ! entry.empty());
    showStepCard();
    runStepDemo (n);
    wakeTimer();
}

void MorvelTourOverlay::back()
{
    if (state != TourState::Steps || currentStep <= 0)
        return;
    // The flush may complete NEXT into a later step, or FINISH into the outro card.
    flushSegments();
    if (state != TourState::Steps || currentStep <= 0)
        return;

    const int n = currentStep - 1;
    hideStepCard();
    pushSegment (1, [this, n]
    {
        currentStep = n;
        layoutCard();
        if (demo != nullptr)
        {
            // Going back replays no entry actions, so the step's page and waveform flag are set
            // directly.
            demo->showPage (steps[(size_t) n].page);
            demo->setWaveformFlag (steps[(size_t) n].waveformFlag);
        }
    });
    moveSpotlight (currentStepTarget (n), 420, false, false);
    showStepCard();
    wakeTimer();
}

void MorvelTourOverlay::showOutro()
{
    hideStepCard();
    // Shrinks the spotlight to the middle of its current target before the segment below removes
    // it.
    if (spotTarget.has_value())
        moveSpotlight (makePointTarget (targetCentroid (*spotTarget)), 380, false, false);
    pushSegment (1, [this]
    {
        spotTarget.reset();
        state = TourState::Outro;
        layoutCard();
    });
    pushSegment (260, {}, [this] (float t)
    {
        introAlpha = easeOutCubic (t);
        introSlide = 1.0f - introAlpha;
    });
    wakeTimer();
}

void MorvelTourOverlay::close (bool writeDone)
{
    if (state == TourState::Closed)
        return;

    // Must come before the state is read: a pending segment may still turn the intro into the
    // steps, which changes closedFromIntro.
    flushSegments();
    if (writeDone && writeState)
        writeState ("done");
    closedFromIntro = state == TourState::Intro;
    // Takes effect at once, ahead of the fade: clicks pass through, keys are refused and no button
    // responds. layoutCard() also leaves cardBounds alone from here on, so the card fades where it
    // stood.
    state = TourState::Closed;
    // With the simulated cursor at zero alpha, refreshCursor() gives the system pointer back.
    cursorAlpha = cursorAlphaTarget = 0.0f;
    refreshCursor();
    if (onEditorHidden)
        onEditorHidden (false);

    auto* editor = demoEditor();
    // Like the overlay, the fading demo editor lets clicks through to the user's editor.
    if (editor != nullptr)
        editor->setInterceptsMouseClicks (false, false);
    // The fade scales these captured values, so a card that was only partly shown fades from there
    // and doesn't jump to full strength first.
    const float intro = introAlpha, card = cardAlpha, pointer = pointerProgress, scrim = scrimAlpha;
    const float editorAlpha = editor != nullptr && editor->isVisible() ? editor->getAlpha() : 0.0f;
    pushSegment (260, {}, [this, intro, card, pointer, scrim, editorAlpha] (float t)
    {
        const float k = cube (1.0f - t);
        introAlpha = intro * k;
        cardAlpha = card * k;
        pointerProgress = pointer * k;
        scrimAlpha = scrim * k;
        if (editorAlpha > 0.0f)
            if (auto* e = demoEditor())
                setDemoEditorAlpha (*e, editorAlpha * k);
    });
    pushSegment (1, [this]
    {
        if (auto* e = demoEditor())
            e->setVisible (false);
        // Posted and not called directly, so onFinished runs after this segment's callback has
        // returned. The weak reference drops the message if the overlay is deleted first.
        juce::MessageManager::callAsync ([weak = juce::WeakReference<MorvelTourOverlay> (this)]
        {
            if (auto* overlay = weak.get(); overlay != nullptr && overlay->onFinished)
                overlay->onFinished();
        });
    });
    wakeTimer();
}

void MorvelTourOverlay::hideStepCard()
{
    // Filled when the segment starts, not when it is queued, because segments ahead of it may
    // still change both values. The shared pointer lets the two callbacks use the same pair.
    auto captured = std::make_shared<std::pair<float, float>>();
    pushSegment (140, [this, captured] { *captured = { cardAlpha, pointerProgress }; }, [this, captured] (float t)
    {
        const float k = cube (1.0f - t);
        cardAlpha = captured->first * k;
        pointerProgress = captured->second * k;
    });
}

void MorvelTourOverlay::showStepCard()
{
    pushSegment (190, [this]
    {
        cardAlpha = 0.0f;
        pointerProgress = 0.0f;
        cardSlide = 1.0f;
    }, [this] (float t)
    {
        pointerProgress = easeOutCubic (t);
        // The card waits until t = 0.4, while the pointer grows alone, then rises to half opacity:
        // 0.25 at t = 0.7 and 0.5 at t = 1. The next segment takes it from there to 1.
        cardAlpha = 0.5f * juce::jlimit (0.0f, 1.0f, (t - 0.4f) / 0.6f);
    });
    pushSegment (210, {}, [this] (float t)
    {
        cardAlpha = 0.5f + 0.5f * easeOutCubic (t);
        cardSlide = cube (1.0f - t);
    });
}

// Lays the text out into bodyLayout and stores its height in bodyHeight, which layoutCard() needs
// before it can size the card.
void MorvelTourOverlay::textHeight (const juce::String& text, float width)
{
    juce::AttributedString body;
    body.append (text, morvel::getDisplayFont (10.5f, 0.0f), juce::Colour (0xbdd9d9d9));
    body.setLineSpacing (2.6f);
    body.setWordWrap (juce::AttributedString::byWord);
    body.setJustification (juce::Justification::left);

    // Narrower by 4 at a time until the last line holds at least two words.
    for (float w = width; w > width - 72.0f; w -= 4.0f)
    {
        bodyLayout.createLayout (body, w, 10000000.0f);
        const int lines = bodyLayout.getNumLines();
        if (lines < 2)
            break;
        const auto range = bodyLayout.getLine (lines - 1).stringRange;
        if (text.substring (range.getStart(), range.getEnd()).trim().containsChar (' '))
            break;
    }
    bodyHeight = bodyLayout.getHeight();
}

void MorvelTourOverlay::layoutCard()
{
    if (state == TourState::Intro || state == TourState::Outro)
    {
        const bool intro = state == TourState::Intro;
        textHeight (intro ? introBody : outroBody, 264.0f);
        // The intro adds 157 to the text height and the outro 131, the difference being the
        // intro's extra row of buttons. A text height of 43 makes the intro card 200 high with its
        // top at 207, centred on y = 307.
        const float h = bodyHeight + 67.0f + 22.0f + 24.0f + (intro ? 26.0f : 0.0f) + 18.0f;
        cardBounds = { 350.0f, (float) juce::roundToInt (307.0f - h / 2.0f), 300.0f, (float) juce::roundToInt (h) };
        return;
    }
    if (state != TourState::Steps || currentStep < 0 || currentStep >= (int) steps.size())
        return;

    const auto& s = steps[(size_t) currentStep];
    textHeight (s.text, s.cardWidth - 36.0f);
    const float ch = (float) juce::roundToInt (bodyHeight + 65.0f + 20.0f + 24.0f + 18.0f);

    const auto outline = targetOutline (currentStepTarget (currentStep));
    const auto box = outlineBox (outline);
    const float minX = box.getX(), minY = box.getY(), maxX = box.getRight(), maxY = box.getBottom();

    float x = 0.0f, y = 0.0f;
    // For Above and Below, s.pointer is the x of a vertical pointer; for Left and Right it is the
    // y of a horizontal one. The card stands 30 away from the outline's box, and the tip goes to
    // the outline itself, which may lie further in than the box.
    switch (s.placement)
    {
        case CardPlacement::Above:
        {
            // A cardX of 0 aligns the card's right edge with the target's.
            x = s.cardX > 0.0f ? s.cardX : maxX - s.cardWidth;
            y = minY - 30.0f - ch;
            pointerTip = { s.pointer, outlineCrossing (outline, true, s.pointer, minY).y };
            pointerBase = { s.pointer, y + ch };
            break;
        }
        case CardPlacement::Below:
        {
            x = s.cardX;
            y = maxY + 30.0f;
            pointerTip = { s.pointer, outlineCrossing (outline, true, s.pointer, maxY).y };
            pointerBase = { s.pointer, y };
            break;
        }
        case CardPlacement::Left:
        {
            x = minX - 30.0f - s.cardWidth;
            y = s.cardY;
            pointerTip = { outlineCrossing (outline, false, s.pointer, minX).x, s.pointer };
            pointerBase = { x + s.cardWidth, s.pointer };
            break;
        }
        case CardPlacement::Right:
        {
            x = maxX + 30.0f;
            y = s.cardY;
            // A pointer of 0 places it 38 below the top of the card.
            const float py = s.pointer > 0.0f ? s.pointer : y + 38.0f;
            pointerTip = { outlineCrossing (outline, false, py, maxX).x, py };
            pointerBase = { x, py };
            break;
        }
    }
    cardBounds = { x, y, s.cardWidth, ch };
}

float MorvelTourOverlay::captionWidth (const juce::String& caption) const
{
    return morvel::textWidth (morvel::getDisplayFont (8.0f, 0.086f), caption);
}

juce::Rectangle<float> MorvelTourOverlay::cardButtonBounds (int id) const
{
    const float x = cardBounds.getX(), y = cardBounds.getY(), w = cardBounds.getWidth(), h = cardBounds.getHeight();
    switch (state)
    {
        case TourState::Intro:
        {
            const float s = captionWidth ("SKIP"), n = captionWidth ("DON'T SHOW AGAIN");
            // Centres SKIP, a gap of 28 and DON'T SHOW AGAIN as one row. Caption widths of 30 and
            // 100 in a 300 wide card put left at x + 71. Each hit area reaches 6 beyond its
            // caption on both sides, which leaves 16 between them.
            const float left = x + w / 2.0f - (s + 28.0f + n) / 2.0f;
            if (id == StartTour)
                return { x + 18.0f, y + h - 68.0f, w - 36.0f, 24.0f };
            if (id == Skip)
                return { left - 6.0f, y + h - 33.0f, s + 12.0f, 20.0f };
            if (id == Never)
                return { left + s + 28.0f - 6.0f, y + h - 33.0f, n + 12.0f, 20.0f };
            return {};
        }
        case TourState::Steps:
        {
            if (id == Next)
            {
                const float b = currentStep == lastStep ? 84.0f : 72.0f;
                return { x + w - 18.0f - b, y + h - 42.0f, b, 24.0f };
            }
            // The first step has no BACK button; the empty rectangle returned instead never
            // matches in buttonAt().
            if (id == Back && currentStep >= 1)
                return { x + 12.0f, y + h - 42.0f, captionWidth ("BACK") + 12.0f, 24.0f };
            if (id == Close)
                return { x + w - 31.0f, y + 11.0f, 20.0f, 20.0f };
            return {};
        }
        case TourState::Outro:
            return id == Done ? juce::Rectangle<float> (x + 18.0f, y + h - 42.0f, w - 36.0f, 24.0f)
                              : juce::Rectangle<float>();
        case TourState::Closed:
            return {};
    }
    return {};
}

float MorvelTourOverlay::shownCardOpacity() const
{
    switch (state)
    {
        case TourState::Intro:
        case TourState::Outro: return introAlpha;
        // Step cards also fade with the scrim, so their buttons stop responding as either value
        // falls.
        case TourState::Steps: return cardAlpha * scrimAlpha;
        case TourState::Closed: return 0.0f;
    }
    return 0.0f;
}

int MorvelTourOverlay::buttonAt (juce::Point<float> p) const
{
    // A card below half opacity (or none, while closing) is on its way in or out: its
    // buttons are not there yet, or no more.
    if (shownCardOpacity() < 0.5f)
        return -1;
    // Relies on the button ids being consecutive from Next to Done. Right and bottom edges are
    // exclusive, and ids without a button in this state are skipped for their empty bounds.
    for (int id = Next; id <= Done; ++id)
    {
        const auto r = cardButtonBounds (id);
        if (r.getWidth() > 0.0f && r.getHeight() > 0.0f && p.x >= r.getX() && p.x < r.getRight() && p.y >= r.getY()
            && p.y < r.getBottom())
            return id;
    }
    return -1;
}

void MorvelTourOverlay::setHoveredButton (int id)
{
    if (id != hoveredButton)
    {
        hoveredButton = id;
        repaint (cardBounds.expanded (4.0f).getSmallestIntegerContainer());
    }
    // Runs even when the button is unchanged, because mouseMove() may just have made the system
    // pointer visible again.
    refreshCursor();
}

void MorvelTourOverlay::refreshCursor()
{
    // Hiding the pointer for the simulated cursor takes precedence over the hand shown on a
    // button.
    shownCursor = cursorAlpha > 0.0f && ! realCursorVisible ? juce::MouseCursor::NoCursor
                  : hoveredButton >= 0                      ? juce::MouseCursor::PointingHandCursor
                                                            : juce::MouseCursor::NormalCursor;
    // Off screen the system pointer is not ours to change; the next refresh on screen applies it.
    if (shownCursor == appliedCursor || ! isShowing())
        return;
    appliedCursor = shownCursor;
    setMouseCursor (shownCursor);
    juce::Desktop::getInstance().getMainMouseSource().forceMouseCursorUpdate();
}

void MorvelTourOverlay::mouseMove (const juce::MouseEvent& e)
{
    // Moving the real mouse during a demonstration brings the system pointer back.
    if (cursorAlpha > 0.0f)
        realCursorVisible = true;
    setHoveredButton (buttonAt (e.position));
}

void MorvelTourOverlay::mouseExit (const juce::MouseEvent&)
{
    setHoveredButton (-1);
}

void MorvelTourOverlay::mouseDown (const juce::MouseEvent& e)
{
    // Remembered for mouseUp(), which ignores the release of a right click.
    rightButtonDown = e.mods.isRightButtonDown();
}

void MorvelTourOverlay::mouseUp (const juce::MouseEvent& e)
{
    if (rightButtonDown)
    {
        rightButtonDown = false;
        return;
    }

    const int id = buttonAt (e.position);
    // Stored even when no button was hit; next() may start the simulated cursor here.
    lastClickPos = e.position;
    lastInputWasMouse = true;
    switch (id)
    {
        case Next: next(); break;
        case Back: back(); break;
        case StartTour: startTour(); break;
        case Close:
        case Done: close (true); break;
        case Skip:
            // SKIP sets only this session flag and writes no state, while DON'T SHOW AGAIN writes
            // "never".
            tourSkippedThisSession.exchange (true);
            close (false);
            break;
        case Never:
            if (writeState)
                writeState ("never");
            close (false);
            break;
        default: break;
    }
}

bool MorvelTourOverlay::keyPressed (const juce::KeyPress& key)
{
    if (state == TourState::Closed)
        return false;

    const bool forward = key == juce::KeyPress::returnKey || key == juce::KeyPress::rightKey;
    const bool escape = key == juce::KeyPress::escapeKey;
    const bool left = key == juce::KeyPress::leftKey;
    if (! forward && ! escape && ! left)
        return false;

    lastInputWasMouse = false;
    // The left arrow is consumed on every open card, though back() does nothing on the intro, the
    // outro or the first step.
    if (left)
        back();
    else if (state == TourState::Intro)
    {
        if (forward)
            startTour();
        else
        {
            // Escape on the intro acts like SKIP. On a step or the outro it falls to the last
            // branch, which closes the tour as done.
            tourSkippedThisSession.exchange (true);
            close (false);
        }
    }
    else if (state == TourState::Steps && forward)
        next();
    else
        close (true);
    return true;
}

bool MorvelTourOverlay::hitTest (int, int)
{
    // Lets clicks reach the user's editor as soon as the tour closes, while the overlay is still
    // fading out.
    return state != TourState::Closed;
}

void MorvelTourOverlay::resized()
{
    layoutCard();
    repaint();
}
