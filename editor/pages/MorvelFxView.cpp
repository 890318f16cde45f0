/*
 * Runs the effect-chain page: six engine cards that are dragged into a new processing order, plus
 * bypass, path mode, halftime, pitch and mix controls. The timer pulls parameters and engine
 * states into members, eases hover, card and diagram motion towards them and repaints only what
 * changed, while the mouse handlers write through the context. order lists the engine at each
 * position, and a card's place is stored as a shift from its engine's home slot. While a control
 * is dragged its member leads and the timer does not read it back.
 */
#include "editor/pages/MorvelFxView.h"

#include "editor/pages/FxViewGeometry.h"
#include "editor/pages/PageAnimation.h"
#include "editor/shell/EditorContext.h"
#include "processor/Parameters.h"
#include "resources/Resources.h"

#include <cmath>

namespace
{
namespace geo = morvel::geometry::fx;
namespace pg = morvel::geometry::pages;
namespace ids = morvel::ids;
using morvel::kDesignScale;

constexpr const char* bypassIds[6] = { ids::grainBypass, ids::echoBypass, ids::spaceBypass,
                                       ids::vinylBypass, ids::reverseBypass, ids::driveBypass };

// Centre of a card relative to its top-left, design units (271.5, 75.5 artwork px).
constexpr float cardCentreX = 90.04975f, cardCentreY = 25.04146f;

// Upward movement raises the pitch; 200 design units span the range.
constexpr float pitchDragPerUnit = 0.005f;

const juce::Rectangle<float> pitchKnobHit = geo::kPitchKnob.toDesign();
const juce::Rectangle<float> mixBarHit = geo::kMixBarHit.toDesign();

// Gives the parameter in its own range, not normalised: semitones for the pitch, for example. The
// fallback stands in when there is no context, no parameter tree or no parameter with that id.
float rawValue (EditorContext* context, const char* id, float fallback)
{
    if (context == nullptr || context->parameters == nullptr)
        return fallback;
    const auto* value = context->parameters->getRawParameterValue (id);
    return value != nullptr ? value->load() : fallback;
}

// Maps knob travel 0..1 to whole semitones, clamping first: 0.5 gives 0, 0.75 gives 18 - 12 = 6.
// The drag, the read-out and the repaint check share it, so they agree on where one semitone ends
// and the next begins.
int semitonesOf (float knobValue)
{
    return juce::jlimit (-12, 12, (int) std::round (juce::jlimit (0.0f, 1.0f, knobValue) * 24.0f - 12.0f));
}
} // namespace

// A card's index is its engine number, and its home is the slot with the same number. shiftTarget
// depends on this, since it uses the same table to look up both engines and slots.
MorvelFxView::MorvelFxView()
    : cards { {
          { 0, 0xffff4061, "GRAIN", 983, 391, 1331, 440, 995, 446, true },
          { 1, 0xffff9342, "ECHO", 1620, 391, 1968, 441, 1633, 446, true },
          { 2, 0xffffc900, "SPACE", 2257, 391, 2605, 440, 2270, 446, true },
          { 3, 0xff00e1a8, "VINYL", 983, 685, 1330, 734, 995, 740, true },
          { 4, 0xff4589ff, "REVERSE", 1620, 685, 1968, 735, 1633, 740, true },
          { 5, 0xffdc4aff, "DRIVE", 2257, 685, 2605, 735, 2270, 740, true },
      } }
{
    setName ("MorvelFxView");
    selectorImage = morvel::loadImageResource (morvel::resources::signalFlowSelector);
    backArrowImage = morvel::loadImageResource (morvel::resources::backArrow);
    setInterceptsMouseClicks (true, false);
    startTimer (16);
}

MorvelFxView::~MorvelFxView()
{
    // A gesture still open when the page is destroyed is closed here, so the host is not left with
    // a begin that has no end.
    morvel::releaseHeldGesture (heldParameter);
}

// Takes the centre in design units. Squared distances rank the slots as true distances would, and
// the strict comparison gives a tie to the lower slot number.
int MorvelFxView::nearestSlot (juce::Point<float> centre)
{
    float best = 1.0e9f;
    int slot = 0;
    for (int k = 0; k < 6; ++k)
    {
        const juce::Point<float> slotCentre (geo::slotX (k) * kDesignScale + cardCentreX,
                                             geo::slotY (k) * kDesignScale + cardCentreY);
        const float distance = centre.getDistanceSquaredFrom (slotCentre);
        if (distance < best)
        {
            best = distance;
            slot = k;
        }
    }
    return slot;
}

// Moves by insertion, not by swapping: engine 0 sent to slot 2 of {0,1,2,3,4,5} gives
// {1,2,0,3,4,5}.
MorvelFxView::Order MorvelFxView::withEngineAtSlot (const Order& order, int engine, int slot)
{
    slot = juce::jlimit (0, 5, slot);
    const auto found = std::find (order.begin(), order.end(), engine);
    // An engine that the order does not contain counts as sitting in the slot of its own number,
    // the same rule as in slotOf.
    const int current = found != order.end() ? (int) std::distance (order.begin(), found) : engine;
    if (current == slot)
        return order;

    // The other engines keep their order. Entries repeated in an order that is not a
    // permutation are dropped and the missing engines fill the gaps, so the result is one.
    Order result {};
    std::array<bool, 6> used {};
    // The moved engine is marked as used before the walk, so its old entry is skipped and it
    // appears only at its new slot.
    used[(size_t) juce::jlimit (0, 5, engine)] = true;
    size_t next = 0;
    for (int out = 0; out < 6; ++out)
    {
        if (out == slot)
        {
            result[(size_t) out] = engine;
            continue;
        }
        while (next < 6 && used[(size_t) juce::jlimit (0, 5, order[next])])
            ++next;
        // Once the old order runs out, the lowest unused engine fills the gap. With {0,0,1,2,3,4}
        // and engine 0 sent to slot 5, the walk places 1, 2, 3, 4, then 5 from here, then 0. The
        // search ends because five engines remain for the five other slots.
        int e = 0;
        if (next < 6)
            e = juce::jlimit (0, 5, order[next++]);
        else
            while (used[(size_t) e])
                ++e;
        used[(size_t) e] = true;
        result[(size_t) out] = e;
    }
    return result;
}

juce::Rectangle<float> MorvelFxView::slotBounds (int slot)
{
    slot = juce::jlimit (0, 5, slot);
    return juce::Rectangle<float> (geo::slotX (slot), geo::slotY (slot), geo::kCardWidth, geo::kCardHeight) * kDesignScale;
}

juce::String MorvelFxView::pitchValueText (float knobValue)
{
    const int n = semitonesOf (knobValue);
    return n > 0 ? "+" + juce::String (n) : juce::String (n);
}

int MorvelFxView::slotOf (int engine) const
{
    const auto found = std::find (order.begin(), order.end(), engine);
    return found != order.end() ? (int) std::distance (order.begin(), found) : engine;
}

// How far a card must sit from home to fill its current slot. GRAIN in slot 2 gets (2257 - 983) *
// kDesignScale sideways and 0 down.
juce::Point<float> MorvelFxView::shiftTarget (int engine) const
{
    const auto& home = cards[(size_t) engine];
    const auto& slot = cards[(size_t) slotOf (engine)];
    return { (slot.homeX - home.homeX) * kDesignScale, (slot.homeY - home.homeY) * kDesignScale };
}

// Called on each tick and when the page is shown. Pitch, mix and order are skipped while the user
// drags them, so a value read back cannot pull the control away from the pointer.
void MorvelFxView::readParameters()
{
    pathMode = juce::jlimit (0, 2, (int) rawValue (context, ids::pathMode, 0.0f));
    halftimeOn = rawValue (context, ids::fxHalftime, 0.0f) > 0.5f;
    lfoActive = isLfoActive ? isLfoActive() : false;
    // Semitones -12..12 become knob travel 0..1: +7 gives 19 / 24, about 0.79.
    if (! pitchDragging)
        pitchKnobValue = (juce::jlimit (-12.0f, 12.0f, rawValue (context, ids::fxPitch, 0.0f)) + 12.0f) / 24.0f;
    if (! mixDragging)
        mixValue = juce::jlimit (0.0f, 1.0f, rawValue (context, ids::mix, 0.0f));
    // The entries later index arrays of six, hence the clamp. They are six separate atomics, so a
    // read that overlaps a write can mix two orders; withEngineAtSlot copes with repeated entries
    // for that reason.
    if (context != nullptr && context->engineOrder != nullptr && dragEngine < 0)
        for (size_t p = 0; p < 6; ++p)
            order[p] = juce::jlimit (0, 5, (*context->engineOrder)[p].load (std::memory_order_relaxed));
}

// Puts the cards straight into their slots, so a page that has just been shown does not start with
// cards gliding from old places.
void MorvelFxView::snapCardsToOrder()
{
    readParameters();
    for (int e = 0; e < 6; ++e)
    {
        const auto target = shiftTarget (e);
        cardShiftX[(size_t) e] = target.x;
        cardShiftY[(size_t) e] = target.y;
    }
}

// Runs on each drag movement. The dragged card takes the slot nearest its centre, and the new
// order goes to the shared engineOrder at once, not on release. The other cards then glide,
// because the timer derives their targets from order.
void MorvelFxView::updateDragOrder()
{
    const int e = dragEngine;
    if (e < 0 || e > 5)
        return;
    const auto& card = cards[(size_t) e];
    const juce::Point<float> centre (card.homeX * kDesignScale + cardShiftX[(size_t) e] + cardCentreX,
                                     card.homeY * kDesignScale + cardShiftY[(size_t) e] + cardCentreY);
    const auto next = withEngineAtSlot (order, e, nearestSlot (centre));
    if (next == order)
        return;

    order = next;
    if (context != nullptr && context->engineOrder != nullptr)
        for (size_t p = 0; p < 6; ++p)
            (*context->engineOrder)[p].store (order[p], std::memory_order_relaxed);
}

// Closes any gesture held before opening the next, so this page holds at most one. mouseUp, hiding
// the page and the destructor are the places where it ends.
void MorvelFxView::holdGesture (const char* id)
{
    morvel::releaseHeldGesture (heldParameter);
    if (context == nullptr || context->parameters == nullptr)
        return;
    if (auto* p = context->parameters->getParameter (id))
    {
        p->beginChangeGesture();
        heldParameter = p;
    }
}

// Clearing dragEngine lets the timer ease the card into its slot and lets readParameters load the
// order again. The host is told once per drag, and not at all if the card ended where it began.
void MorvelFxView::endCardDrag()
{
    dragEngine = -1;
    startTimer (16);
    if (order != dragStartOrder && context != nullptr && context->notifyHost)
        context->notifyHost();
}

void MorvelFxView::stepPathMode (float x)
{
    // The left half steps back and the right half forward, wrapping both ways. Adding 2 modulo 3
    // steps back without going negative: 0 gives 2. pathMode itself changes only when
    // readParameters next reads the parameter.
    const int next = x < flowBounds.getX() + flowBounds.getWidth() * 0.5f ? (pathMode + 2) % 3 : (pathMode + 1) % 3;
    if (context != nullptr)
        context->setParameterValueWithGesture (ids::pathMode, (float) next);
    repaint();
}

void MorvelFxView::toggleBypass (int engine)
{
    if (context == nullptr)
        return;
    // The parameter is a bypass, the inverse of engineEnabled: an enabled engine writes 1 and a
    // bypassed one writes 0.
    context->setParameterValueWithGesture (bypassIds[engine], context->engineEnabled[(size_t) engine] ? 1.0f : 0.0f);
    if (context->onStateChanged)
        context->onStateChanged();
}

void MorvelFxView::toggleHalftime()
{
    if (context == nullptr)
        return;
    // halftimeOn is not changed here; it follows the parameter at the next readParameters.
    context->setParameterValueWithGesture (ids::fxHalftime, halftimeOn ? 0.0f : 1.0f);
    repaint();
}

void MorvelFxView::pitchDragStep (const juce::MouseEvent& e)
{
    const float y = morvel::dragKnobValue (pitchDrag, e);
    // Measured from the value at the press, not from the last step, so rounding to semitones does
    // not add up and slow movement is not lost. From 0.5, moving up 50 units gives 0.75, which is
    // +6; one semitone takes about 8.3 units.
    const float v = (pitchDragStartY - y) * pitchDragPerUnit + pitchDragStartValue;
    const int semitones = semitonesOf (v);
    const float knob = (float) (semitones + 12) / 24.0f;
    // The parameter is written only when the drag reaches another semitone.
    if (knob == pitchKnobValue)
        return;
    pitchKnobValue = knob;
    // Written without a gesture of its own, since mouseDown already opened one that lasts for the
    // whole drag.
    if (context != nullptr)
        context->setParameterValue (ids::fxPitch, (float) semitones);
    repaintArtwork (geo::kPitchArea);
}

void MorvelFxView::mixDragStep (const juce::MouseEvent& e)
{
    // The mix follows the pointer's absolute position on the bar, clamped at both ends. A press
    // alone changes nothing; the value jumps to the pointer at the first drag movement.
    mixValue = juce::jlimit (0.0f, 1.0f, (e.position.x - mixBarHit.getX()) / mixBarHit.getWidth());
    if (context != nullptr)
        context->setParameterValue (ids::mix, mixValue);
    repaintArtwork (geo::kMixArea);
}

void MorvelFxView::repaintArtwork (const morvel::geometry::ArtRect& area)
{
    repaint (area.toDesign().getSmallestIntegerContainer().expanded (2));
}

// The box is for the card at home, rounded to whole design units; the timer adds the card's shift
// to it.
juce::Rectangle<float> MorvelFxView::cardScopeBox (int engine) const
{
    const auto& c = cards[(size_t) engine];
    return { (float) juce::roundToInt ((c.homeX + geo::kCardScopeOffsetX) * kDesignScale),
             (float) juce::roundToInt ((c.homeY + geo::kCardScopeOffsetY) * kDesignScale),
             (float) geo::kCardScopeDesignWidth, (float) geo::kCardScopeDesignHeight };
}

juce::Rectangle<float> MorvelFxView::cardInside (int engine) const
{
    // 3 design units in from the edges lies past the corners' curve and the outline's stroke.
    const auto& c = cards[(size_t) engine];
    return (juce::Rectangle<float> (c.homeX, c.homeY, geo::kCardWidth, geo::kCardHeight) * kDesignScale).reduced (3.0f);
}

// The card without its handle, which starts a drag, and without its toggle, which switches bypass.
// What remains is the part that opens the engine's page on a click.
bool MorvelFxView::isOverCardBody (int engine, juce::Point<float> p) const
{
    const auto e = (size_t) engine;
    return cardBounds[e].contains (p) && ! handleBounds[e].contains (p) && ! toggleBounds[e].contains (p);
}

void MorvelFxView::timerCallback()
{
    // Parameters are read before anything is eased, so the card targets and diagram fades below
    // already use the order of this tick.
    clock = morvel::advanceAnimationClock (clock);
    readParameters();

    if (context != nullptr)
        for (size_t e = 0; e < 6; ++e)
            enabledTarget[e] = context->engineEnabled[e] ? 1.0f : 0.0f;

    std::array<bool, 6> cardChanged {};
    for (size_t e = 0; e < 6; ++e)
        cardChanged[e] = morvel::easeTowards (enabledAmount[e], enabledTarget[e], 0.28f, 0.004f);

    bool moving = dragEngine >= 0;
    for (int e = 0; e < 6; ++e)
    {
        // The dragged card is placed by the pointer, so easing it as well would pull it back
        // towards its slot.
        if (e == dragEngine)
            continue;
        const auto target = shiftTarget (e);
        // Each axis closes 22% of its remaining distance per tick and snaps when less than 0.3
        // units away, so it reaches the goal exactly and stops counting as moving. A distance of
        // 100 units takes 24 ticks.
        for (auto [shift, goal] : { std::pair<float*, float> { &cardShiftX[(size_t) e], target.x },
                                    std::pair<float*, float> { &cardShiftY[(size_t) e], target.y } })
        {
            if (*shift == goal)
                continue;
            *shift += (goal - *shift) * 0.22f;
            if (std::abs (goal - *shift) < 0.3f)
                *shift = goal;
            moving = true;
        }
    }

    const bool goBackChanged = morvel::easeTowards (goBackHover, goBackHoverTarget ? 1.0f : 0.0f, 0.22f, morvel::kHoverSnap);
    const bool flowChanged = morvel::easeTowards (flowHover, flowHoverTarget, 0.22f, morvel::kHoverSnap);
    const bool lfoChanged = morvel::easeTowards (lfoHover, lfoHoverTarget, 0.22f, morvel::kHoverSnap);
    const bool halftimeChanged = morvel::easeTowards (halftimeHover, halftimeHoverTarget, 0.22f, morvel::kHoverSnap);
    // The easing call stands before the || so that it runs every time. The other way round, a card
    // whose enabled amount had changed would skip its hover step.
    for (size_t e = 0; e < 6; ++e)
        cardChanged[e] = morvel::easeTowards (cardHover[e], cardHoverTarget[e], 0.22f, morvel::kHoverSnap) || cardChanged[e];

    bool fading = false;
    for (size_t p = 0; p < 6; ++p)
    {
        // When a diagram position gets another engine, the one it was showing becomes the start of
        // a new crossfade. Each tick covers 14% of what is left, so a fade ends after about 42
        // ticks; a change during a fade starts it again from 0.
        if (order[p] != flowToEngine[p])
        {
            flowFromEngine[p] = flowToEngine[p];
            flowToEngine[p] = order[p];
            flowBlend[p] = 0.0f;
        }
        if (flowBlend[p] < 1.0f)
        {
            flowBlend[p] += (1.0f - flowBlend[p]) * 0.14f;
            if (flowBlend[p] > 0.998f)
                flowBlend[p] = 1.0f;
            fading = true;
        }
    }

    // Moving cards uncover what was behind them, so the whole page area is repainted. At rest, the
    // animated scopes are repainted on each tick and the other blocks only after a change.
    if (moving)
    {
        repaint (pg::kPageArea.toDesign().getSmallestIntegerContainer());
    }
    else
    {
        for (int e = 0; e < 6; ++e)
        {
            const auto shift = juce::Point<float> (cardShiftX[(size_t) e], cardShiftY[(size_t) e]);
            repaint ((cardScopeBox (e) + shift).expanded (3.0f, 15.0f).getSmallestIntegerContainer());
            if (cardChanged[(size_t) e])
            {
                const auto& c = cards[(size_t) e];
                const auto area = geo::cardArea (c.homeX, c.homeY);
                repaint ((area.toDesign() + shift).getSmallestIntegerContainer().expanded (2));
            }
        }
        if (goBackChanged)
            repaintArtwork (geo::kGoBackArea);
        if (flowChanged || fading)
            repaintArtwork (geo::kFlowBox);
        if (lfoChanged)
            repaintArtwork (geo::kLfoArea);
        if (halftimeChanged)
            repaintArtwork (geo::kHalftimeArea);
    }

    repaintChangedAreas();
}

// Compares the current values with those of the last repaint request, so changes that did not come
// from the mouse, such as host automation, also reach the screen. The painted copies are updated
// when the repaint is requested, not when it is drawn.
void MorvelFxView::repaintChangedAreas()
{

    if (pathMode != paintedPathMode)
    {
        paintedPathMode = pathMode;
        repaintArtwork (geo::kFlowBox);
    }
    if (halftimeOn != paintedHalftime)
    {
        paintedHalftime = halftimeOn;
        repaintArtwork (geo::kHalftimeArea);
    }
    if (lfoActive != paintedLfoActive)
    {
        paintedLfoActive = lfoActive;
        repaintArtwork (geo::kLfoArea);
    }
    // Compared in whole semitones, which is what the read-out shows, so smaller changes in the
    // value cause no repaint.
    if (const int pitch = semitonesOf (pitchKnobValue); pitch != paintedPitch)
    {
        paintedPitch = pitch;
        repaintArtwork (geo::kPitchArea);
    }
    if (mixValue != paintedMix)
    {
        paintedMix = mixValue;
        repaintArtwork (geo::kMixArea);
    }
    for (size_t e = 0; e < 6; ++e)
    {
        const float mix = context != nullptr ? context->engineMix[e] : 0.0f;
        if (mix != paintedCardMix[e])
        {
            paintedCardMix[e] = mix;
            const auto& c = cards[e];
            const auto shift = juce::Point<float> (cardShiftX[e], cardShiftY[e]);
            repaint ((geo::cardArea (c.homeX, c.homeY).toDesign() + shift).getSmallestIntegerContainer().expanded (2));
        }
    }
}

// Sets hover targets only; the timer eases the visible amounts towards them and repaints.
void MorvelFxView::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    goBackHoverTarget = goBackBounds.contains (p);
    flowHoverTarget = flowBounds.contains (p) ? 1.0f : 0.0f;
    lfoHoverTarget = lfoBounds.contains (p) ? 1.0f : 0.0f;
    halftimeHoverTarget = halftimeBounds.contains (p) ? 1.0f : 0.0f;
    bool overCard = false, overHandle = false;
    for (int i = 0; i < 6; ++i)
    {
        const bool body = isOverCardBody (i, p);
        cardHoverTarget[(size_t) i] = body ? 1.0f : 0.0f;
        overCard = overCard || body;
        overHandle = overHandle || handleBounds[(size_t) i].contains (p);
    }

    // The first match wins, so a handle takes precedence over the controls tested after it.
    auto cursor = juce::MouseCursor::NormalCursor;
    if (overHandle)
        cursor = juce::MouseCursor::DraggingHandCursor;
    else if (pitchKnobHit.contains (p))
        cursor = juce::MouseCursor::UpDownResizeCursor;
    else if (mixBarHit.contains (p))
        cursor = juce::MouseCursor::LeftRightResizeCursor;
    else if (goBackHoverTarget || flowHoverTarget > 0.0f || lfoHoverTarget > 0.0f || halftimeHoverTarget > 0.0f || overCard)
        cursor = juce::MouseCursor::PointingHandCursor;
    // Mouse moves arrive often, so the cursor is set only when it differs from the current one.
    if (getMouseCursor() != juce::MouseCursor (cursor))
        setMouseCursor (cursor);
}

// No further mouse move arrives once the pointer has left, so without this the last hover would
// stay lit.
void MorvelFxView::mouseExit (const juce::MouseEvent&)
{
    goBackHoverTarget = false;
    flowHoverTarget = lfoHoverTarget = halftimeHoverTarget = 0.0f;
    cardHoverTarget.fill (0.0f);
}

void MorvelFxView::mouseDown (const juce::MouseEvent& e)
{
    // A new press starts afresh, even if the release of an interrupted drag never arrived.
    releaseIgnored = false;
    // The flag lasts until the release, so a right-button press neither drags nor clicks.
    rightButtonDown = e.mods.isRightButtonDown();
    if (rightButtonDown)
        return;

    const auto p = e.position;
    for (int i = 0; i < 6; ++i)
    {
        if (! handleBounds[(size_t) i].contains (p))
            continue;
        const auto& card = cards[(size_t) i];
        dragEngine = i;
        // Keeps the pointer's offset from the card's current corner, which may still be gliding,
        // so the card does not jump when grabbed.
        grabOffsetX = p.x - (card.homeX * kDesignScale + cardShiftX[(size_t) i]);
        grabOffsetY = p.y - (card.homeY * kDesignScale + cardShiftY[(size_t) i]);
        dragStartOrder = order;
        startTimer (16);
        return;
    }

    if (pitchKnobHit.contains (p))
    {
        pitchDragging = true;
        pitchDragStartValue = pitchKnobValue;
        pitchDragStartY = p.y;
        morvel::beginKnobDrag (pitchDrag, e);
        holdGesture (ids::fxPitch);
    }
    else if (mixBarHit.contains (p))
    {
        mixDragging = true;
        holdGesture (ids::mix);
    }
}

void MorvelFxView::mouseDrag (const juce::MouseEvent& e)
{
    if (rightButtonDown || releaseIgnored)
        return;

    if (dragEngine >= 0)
    {
        const auto& card = cards[(size_t) dragEngine];
        cardShiftX[(size_t) dragEngine] = e.position.x - grabOffsetX - card.homeX * kDesignScale;
        cardShiftY[(size_t) dragEngine] = e.position.y - grabOffsetY - card.homeY * kDesignScale;
        // Has to follow the two shift updates, because it works out the card's centre from them.
        updateDragOrder();
        repaint (pg::kPageArea.toDesign().getSmallestIntegerContainer());
    }
    else if (pitchDragging)
    {
        pitchDragStep (e);
    }
    else if (mixDragging)
    {
        mixDragStep (e);
    }
}

// Ends a drag or carries out a click. Each drag branch returns early, so letting go of a card or
// control is never also taken as a click on what lies under the pointer. For a click, the release
// position alone decides the target.
void MorvelFxView::mouseUp (const juce::MouseEvent& e)
{
    if (rightButtonDown || releaseIgnored)
    {
        rightButtonDown = releaseIgnored = false;
        return;
    }

    morvel::releaseHeldGesture (heldParameter);

    if (dragEngine >= 0)
    {
        endCardDrag();
        return;
    }
    if (pitchDragging)
    {
        morvel::endKnobDrag (pitchDrag, e);
        pitchDragging = false;
        return;
    }
    if (mixDragging)
    {
        mixDragging = false;
        return;
    }

    const auto p = e.position;
    if (goBackBounds.contains (p))
    {
        if (onBack)
            onBack();
        return;
    }
    if (flowBounds.contains (p))
    {
        stepPathMode (p.x);
        return;
    }
    if (halftimeBounds.contains (p))
    {
        toggleHalftime();
        return;
    }
    // All six toggles are tested before any card, so a toggle wins wherever its rectangle overlaps
    // a card's.
    for (int i = 0; i < 6; ++i)
        if (toggleBounds[(size_t) i].contains (p))
        {
            toggleBypass (i);
            return;
        }
    for (int i = 0; i < 6; ++i)
        if (cardBounds[(size_t) i].contains (p))
        {
            if (onEditEngine)
                onEditEngine (i);
            return;
        }
    if (lfoBounds.contains (p) && onOpenLfo)
        onOpenLfo();
}

void MorvelFxView::visibilityChanged()
{
    if (isVisible())
    {
        snapCardsToOrder();
        return;
    }

    goBackHover = 0.0f;
    goBackHoverTarget = false;
    releaseLayers();
    // A drag cut short by the page going away ends here, as its release would have; the
    // release itself, when it comes, is then no click.
    releaseIgnored = dragEngine >= 0 || pitchDragging || mixDragging;
    morvel::abandonKnobDrag (pitchDrag, heldParameter);
    pitchDragging = false;
    mixDragging = false;
    rightButtonDown = false;
    // Ends a card drag with the order reached so far, which updateDragOrder has already stored,
    // and tells the host if it differs from the order at the press.
    if (dragEngine >= 0)
        endCardDrag();
}
