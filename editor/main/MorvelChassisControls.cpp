/*
 * Turns mouse input on the hardware strip into parameter changes, loop toggles and preset steps,
 * and mirrors the parameters back into the values that get drawn. A press chooses one control and
 * opens a change gesture for a knob or the fader, dragging writes values inside that gesture, and
 * the release closes it. The drag state set on the press (activeKnob, faderDragging, loopPressed,
 * ignoreGesture) decides how later events are read, and it stops the parameter mirror from
 * overwriting a control in the user's hand. Losing visibility ends a drag without waiting for a
 * release.
 */
#include "editor/main/MorvelChassisControls.h"

#include "editor/main/ChassisGeometry.h"
#include "editor/shell/EditorContext.h"
#include "processor/Parameters.h"

#include <algorithm>
#include <cmath>

namespace
{
namespace ids = morvel::ids;

// Indexed by knob number 0 to 2, in the same order as knobLabels and the per-knob arrays, so
// reordering one means reordering them all.
constexpr const char* knobIds[3] = { ids::freezeLayer, ids::masterFilter, ids::mix };
const char* const knobLabels[3] = { "LOOP VOL", "FILTER", "MIX" };
constexpr const char* faderLabel = "LOOP DRY/WET";

// Knob drag: value per design unit of upward travel, and the steps it is quantised to.
constexpr float knobDragPerUnit = 0.005f;
// 30 steps give 31 positions, 0 and 1 included.
constexpr float knobSteps = 30.0f;

// The fader's centre detent, in values either side of 0.5.
constexpr float faderDetent = 0.045f;
} // namespace

namespace chassis = morvel::geometry::chassis;

const juce::Rectangle<float> MorvelChassisControls::faderBounds = chassis::kFader.toDesign();
const juce::Rectangle<float> MorvelChassisControls::loopButtonBounds = chassis::kLoopButton.toDesign();
const juce::Rectangle<float> MorvelChassisControls::presetTitleBounds = chassis::kPresetTitle.toDesign();
const juce::Rectangle<float> MorvelChassisControls::loopRepaintArea = chassis::kLoopReleasedImage.toDesign();
const juce::Rectangle<float> MorvelChassisControls::titleRepaintArea = chassis::kPresetTitle.toDesign();
const juce::Rectangle<float> MorvelChassisControls::meterArea = chassis::kMeterArea.toDesign();
const float MorvelChassisControls::knobHitRadius = chassis::kKnobHitRadius * morvel::kDesignScale;

// Out-of-range numbers are clamped to the nearest knob: -1 gives knob 0 and 7 gives knob 2.
juce::Point<float> MorvelChassisControls::knobCentre (int knob)
{
    return chassis::knobCentre (juce::jlimit (0, 2, knob)).toDesign();
}

// The fader's travel is its click rectangle's width, from value 0 at the left edge.
float MorvelChassisControls::faderValueAt (float x)
{
    const float v = (x - faderBounds.getX()) / faderBounds.getWidth();
    // The detent is tested before clamping. A pointer at 47% of the width is 0.03 from the middle,
    // inside 0.045, and gives exactly 0.5; one at 55% is 0.05 away and stays 0.55.
    if (std::abs (v - 0.5f) < faderDetent)
        return 0.5f;
    return juce::jlimit (0.0f, 1.0f, v);
}

MorvelChassisControls::MorvelChassisControls()
{
    setName ("MorvelChassisControls");
    loadArt();
    setInterceptsMouseClicks (true, false);
    startTimer (16);
}

MorvelChassisControls::~MorvelChassisControls()
{
    stopTimer();
    // A drag may still be in progress when the strip is destroyed, so its state and the held
    // parameter are handed over here as well.
    morvel::abandonKnobDrag (knobDrag, heldParameter);
}

// Reads a parameter in its own units, not the host's 0..1 scale. A missing context, parameter tree
// or id reads as 0, so callers need no checks of their own.
float MorvelChassisControls::readPlain (const char* id) const
{
    if (context == nullptr || context->parameters == nullptr)
        return 0.0f;
    if (const auto* value = context->parameters->getRawParameterValue (id))
        return value->load (std::memory_order_relaxed);
    return 0.0f;
}

void MorvelChassisControls::readParameterValues()
{
    if (context == nullptr)
        return;
    if (activeKnob < 0)
        for (int k = 0; k < 3; ++k)
            knobValues[(size_t) k] = juce::jlimit (0.0f, 1.0f, readPlain (knobIds[k]));
    if (! faderDragging)
        faderValue = juce::jlimit (0.0f, 1.0f, readPlain (ids::freezeBlend));
}

// Lets go of the previously held parameter before opening a new gesture, so heldParameter tracks
// one gesture at a time. An unknown id opens none.
void MorvelChassisControls::holdGesture (const char* id)
{
    morvel::releaseHeldGesture (heldParameter);
    if (context != nullptr && context->parameters != nullptr)
        if (auto* p = context->parameters->getParameter (id))
        {
            p->beginChangeGesture();
            heldParameter = p;
        }
}

// Must accept at least every spot that mouseDown and mouseUp act on, since a rejected point never
// reaches them. Knobs are tested as circles, so the corners around them stay with the page below.
bool MorvelChassisControls::hitTest (int x, int y)
{
    const juce::Point<float> p ((float) x, (float) y);
    if (presetTitleBounds.contains (p) || loopButtonBounds.contains (p) || faderBounds.contains (p))
        return true;
    for (int k = 0; k < 3; ++k)
        if (p.getDistanceFrom (knobCentre (k)) < knobHitRadius)
            return true;
    return false;
}

void MorvelChassisControls::mouseDown (const juce::MouseEvent& e)
{
    ignoreGesture = e.mods.isRightButtonDown();
    if (ignoreGesture)
        return;

    // Refreshes the values first, so that a drag starts from what the parameter holds now, not
    // from the last timer tick.
    readParameterValues();
    activeKnob = -1;

    for (int k = 0; k < 3; ++k)
    {
        if (e.position.getDistanceFrom (knobCentre (k)) < knobHitRadius)
        {
            activeKnob = k;
            dragStartValue = knobValues[(size_t) k];
            dragStartY = e.position.y;
            morvel::beginKnobDrag (knobDrag, e);
            holdGesture (knobIds[k]);
            if (onValuePopup)
                onValuePopup (knobLabels[k], juce::roundToInt (knobValues[(size_t) k] * 100.0f));
            return;
        }
    }

    if (faderBounds.contains (e.position))
    {
        faderDragging = true;
        // The gesture opens before applyFader writes, because the fader jumps to the pointer on
        // the press itself and that first change belongs inside the gesture.
        holdGesture (ids::freezeBlend);
        applyFader (e.position.x);
        return;
    }

    if (loopButtonBounds.contains (e.position))
    {
        loopPressed = true;
        pressFlash = 0.0f;
        reel.press();
        repaint (loopRepaintArea.getSmallestIntegerContainer());
    }
}

void MorvelChassisControls::mouseDrag (const juce::MouseEvent& e)
{
    if (ignoreGesture)
        return;
    if (faderDragging)
    {
        applyFader (e.position.x);
        return;
    }
    if (activeKnob < 0)
        return;

    // The value is worked out from the start of the drag, not from the last event, so slow
    // movements add up instead of being rounded away. From 0.5, 3 units up gives 0.515, which
    // rounds back to 15/30; 4 units gives 0.52, which rounds to 16/30. Full travel takes 200
    // units.
    const int k = activeKnob;
    const float y = morvel::dragKnobValue (knobDrag, e);
    const float v = juce::jlimit (0.0f, 1.0f, dragStartValue + (dragStartY - y) * knobDragPerUnit);
    const float q = std::floor (v * knobSteps + 0.5f) / knobSteps;

    // Writes the parameter only when the pointer has crossed into another step, not on every mouse
    // event.
    if (q != knobValues[(size_t) k])
    {
        knobValues[(size_t) k] = q;
        if (context != nullptr)
            context->setParameterValue (knobIds[k], q);
    }

    if (onValuePopup)
        onValuePopup (knobLabels[k], juce::roundToInt (knobValues[(size_t) k] * 100.0f));
    if (onKnobChanged)
        onKnobChanged (k);
    repaint (knobRepaintBounds[(size_t) k]);
}

void MorvelChassisControls::applyFader (float x)
{
    faderValue = faderValueAt (x);
    if (context != nullptr && context->parameters != nullptr)
        if (auto* p = context->parameters->getParameter (ids::freezeBlend))
        {
            // The fader value is in the parameter's own units; it is snapped to a legal value and
            // then converted, because the host expects 0..1.
            const auto& range = p->getNormalisableRange();
            p->setValueNotifyingHost (range.convertTo0to1 (range.snapToLegalValue (faderValue)));
        }
    if (onValuePopup)
        onValuePopup (faderLabel, juce::roundToInt (faderValue * 100.0f));
    repaint (faderRepaintBounds);
}

void MorvelChassisControls::mouseUp (const juce::MouseEvent& e)
{
    if (ignoreGesture)
    {
        ignoreGesture = false;
        return;
    }
    // Runs before the branches below, so whichever control was held, its gesture closes on
    // release.
    morvel::releaseHeldGesture (heldParameter);

    if (faderDragging)
    {
        faderDragging = false;
        if (onValuePopupEnd)
            onValuePopupEnd();
        return;
    }

    if (activeKnob >= 0)
    {
        morvel::endKnobDrag (knobDrag, e);
        activeKnob = -1;
        if (onValuePopupEnd)
            onValuePopupEnd();
        return;
    }

    if (loopPressed)
    {
        loopPressed = false;
        // Releasing outside the button cancels the toggle.
        if (context != nullptr && loopButtonBounds.contains (e.position))
            toggleLoop();
        return;
    }

    // A plain click; the steppers come first, so an arrow never opens the browser.
    if (prevStepperBounds.contains (e.position))
        stepPreset (-1);
    else if (nextStepperBounds.contains (e.position))
        stepPreset (+1);
    else if (titleRepaintArea.contains (e.position) && onPresetButton)
        onPresetButton();
}

void MorvelChassisControls::toggleLoop()
{
    // Read before the parameter is flipped, since the pitch reset below depends on the state LOOP
    // was in before the click.
    const bool wasOn = readPlain (ids::freezeEnabled) > 0.5f;
    if (context->parameters != nullptr)
        if (auto* p = context->parameters->getParameter (ids::freezeEnabled))
        {
            p->beginChangeGesture();
            p->setValueNotifyingHost (p->convertTo0to1 (wasOn ? 0.0f : 1.0f));
            p->endChangeGesture();
        }

    // Switching LOOP off returns the loop pitch to 0, unless it stands at +12.
    if (wasOn && readPlain (ids::freezePitch) < 11.5f)
        context->setParameterValueWithGesture (ids::freezePitch, 0.0f);
}

void MorvelChassisControls::mouseMove (const juce::MouseEvent& e)
{
    setHoveredStepper (prevStepperBounds.contains (e.position)   ? 0
                       : nextStepperBounds.contains (e.position) ? 1
                                                                 : -1);

    // Given hitTest, what remains after the fader, button and title is a knob, hence the vertical
    // cursor in the last branch.
    if (faderBounds.contains (e.position))
        setMouseCursor (juce::MouseCursor::LeftRightResizeCursor);
    else if (loopButtonBounds.contains (e.position) || presetTitleBounds.contains (e.position))
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
}

// The strip takes the pointer only on its controls: leaving an arrow onto the page below
// is an exit, not a move.
void MorvelChassisControls::mouseExit (const juce::MouseEvent&)
{
    setHoveredStepper (-1);
}

void MorvelChassisControls::setHoveredStepper (int stepper)
{
    // Mouse moves arrive constantly; the title is repainted only when the highlight changes.
    if (stepper == hoveredStepper)
        return;
    hoveredStepper = stepper;
    repaint (titleRepaintArea.getSmallestIntegerContainer());
}

void MorvelChassisControls::endDragState()
{
    // Noted before the flags are cleared, so that the value popup is closed only if a knob or
    // fader drag had opened it.
    const bool dragging = activeKnob >= 0 || faderDragging;
    morvel::abandonKnobDrag (knobDrag, heldParameter);
    activeKnob = -1;
    faderDragging = false;
    loopPressed = false;
    ignoreGesture = false;
    if (dragging && onValuePopupEnd)
        onValuePopupEnd();
}

void MorvelChassisControls::visibilityChanged()
{
    if (isVisible())
        return;
    // A hidden strip may get no release, which would leave the control held and its value cut off
    // from the mirror.
    endDragState();
    setHoveredStepper (-1);
}

void MorvelChassisControls::stepPreset (int direction)
{
    if (context == nullptr || ! context->presetCount)
        return;
    const int n = context->presetCount();
    if (n < 1)
        return;

    const int c = context->currentPresetIndex;
    // With no preset selected, or one not found in the shuffled order, next starts at the first
    // position and previous at the last.
    int target = direction < 0 ? n - 1 : 0;
    if (c >= 0)
    {
        if (context->isPresetOrderCacheValid())
        {
            const auto& order = context->presetOrderCache;
            // Adding n keeps the sum from going negative. With 5 presets in the order 3, 0, 4, 1,
            // 2 and preset 0 current, its position is 1; +1 gives position 2, which is preset 4.
            // From position 0, -1 gives (5 + 0 - 1) % 5 = 4, the last.
            if (const auto at = std::find (order.begin(), order.end(), c); at != order.end())
                target = (n + (int) (at - order.begin()) + direction) % n;
        }
        else
        {
            target = (n + c + direction) % n;
        }
    }
    // While the shuffled order is in force, target is a position in it.
    if (context->isPresetOrderCacheValid())
        target = context->presetOrderCache[(size_t) target];

    // The index is updated before loadPreset and onStateChanged run, so both callbacks find the
    // new selection in place.
    context->currentPresetIndex = target;
    if (context->presetIndex != nullptr)
        context->presetIndex->store (target);
    if (context->loadPreset)
        context->loadPreset (target);
    if (context->onStateChanged)
        context->onStateChanged();
}

// Compares with the last mirrored values, which start outside the range of real ones, so the first
// call repaints each control. A drag leaves them untouched, and the first call after it picks up
// the difference.
bool MorvelChassisControls::syncFromParameters()
{
    if (context == nullptr)
        return false;

    bool repainted = false;
    if (activeKnob < 0)
        for (int k = 0; k < 3; ++k)
        {
            const float v = juce::jlimit (0.0f, 1.0f, readPlain (knobIds[k]));
            if (v != lastKnobValues[(size_t) k])
            {
                knobValues[(size_t) k] = lastKnobValues[(size_t) k] = v;
                repaint (knobRepaintBounds[(size_t) k]);
                repainted = true;
            }
        }

    if (! faderDragging)
    {
        const float v = readPlain (ids::freezeBlend);
        if (v != lastFaderValue || std::isnan (v) || std::isnan (lastFaderValue))
        {
            faderValue = juce::jlimit (0.0f, 1.0f, v);
            // The unclamped reading is kept for comparison. Storing the clamped one would make an
            // out-of-range value look changed on every call.
            lastFaderValue = v;
            repaint (faderRepaintBounds);
            repainted = true;
        }
    }

    if (context->currentPresetIndex != lastPresetIndex)
    {
        lastPresetIndex = context->currentPresetIndex;
        repaint (titleRepaintArea.getSmallestIntegerContainer());
        repainted = true;
    }
    return repainted;
}
