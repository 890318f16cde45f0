/*
 * Handles the mouse, the polling of state and the animation timer of the main view. refreshState
 * copies parameters and callback results into fields and gathers dirty bits; the mouse handlers
 * call it before hit testing, and the timer turns the bits into repaints of separate areas. Clicks
 * act on release, while the pitch knob and the file drag handle begin on press and are ended by
 * the release or by hiding the view. Effect tiles are placed at a home position plus an offset
 * held in the shared context, which the timer glides towards the current engine order.
 */
#include "editor/main/MorvelView.h"

#include "editor/main/MorvelViewLayout.h"
#include "editor/shell/EditorContext.h"
#include "processor/Parameters.h"
#include "resources/Resources.h"

#include <cmath>
#include <utility>

namespace ids = morvel::ids;
namespace layout = morvel::mainview;

namespace
{
// Indexed by engine, in the same order as engineEnabled and the tile functions. Changing the order
// here alone would make a click on one tile bypass another effect; the order shown on screen comes
// from engineOrder instead.
constexpr const char* bypassIds[6] = { ids::grainBypass, ids::echoBypass, ids::spaceBypass,
                                       ids::vinylBypass, ids::reverseBypass, ids::driveBypass };

// A copy of image with red, green and blue scaled by 0.38 (alpha kept).
juce::Image darkened (const juce::Image& image)
{
    if (! image.isValid())
        return {};
    // juce::Image shares its pixels between copies, so without a real copy the loop would darken
    // the original too.
    auto copy = image.createCopy();
    const juce::Image::BitmapData pixels (copy, juce::Image::BitmapData::readWrite);
    for (int y = 0; y < pixels.height; ++y)
        for (int x = 0; x < pixels.width; ++x)
        {
            const auto c = pixels.getPixelColour (x, y);
            pixels.setPixelColour (x, y, juce::Colour::fromFloatRGBA (c.getFloatRed() * 0.38f, c.getFloatGreen() * 0.38f,
                                                                      c.getFloatBlue() * 0.38f, c.getFloatAlpha()));
        }
    return copy;
}

// Which dirty bit a control's hover belongs to.
int hoverDirtyBit (int id)
{
    // The ids are those returned by controlAt: 0 and 1 for play and autoplay, 2 to 5 for the lower
    // buttons, 10 to 16 for the shape, region and low cut areas. A new control needs an entry
    // here, or its hover fade is not repainted.
    if (id == 0 || id == 1 || (id >= 10 && id <= 16))
        return MorvelView::upperStripDirty;
    if (id >= 2 && id <= 5)
        return MorvelView::lowerStripDirty;
    return 0;
}
} // namespace

MorvelView::MorvelView()
{
    setName ("MorvelView");
    dragHandleImage = morvel::loadImageResource (morvel::resources::dragHandle);
    recDotImage = morvel::loadImageResource (morvel::resources::recDot);
    dragHandleDimImage = darkened (dragHandleImage);
    // Fixes the centre of the length text once, from a reference string, so the button stays
    // centred on one point whichever length is selected.
    lengthCentreX = morvel::textWidth (layout::largeFont(), "1/4 BARS") * 0.5f + layout::lengthTextLeft;
    // The false argument means the receiving program may copy the file but not move it away.
    startFileDrag = [this] (const juce::String& path)
    { return juce::DragAndDropContainer::performExternalDragDropOfFiles (juce::StringArray (path), false, this); };
}

MorvelView::~MorvelView()
{
    // The view can be destroyed in the middle of a pitch drag, with the parameter's change gesture
    // still open.
    morvel::abandonKnobDrag (pitchKnobDrag, heldParameter);
}

float MorvelView::rawValue (const char* id) const
{
    if (context == nullptr || context->parameters == nullptr)
        return 0.0f;
    // This is the parameter's real value, not the 0 to 1 one, which is why pitch is read as -12 to
    // 12 and length as an index. A missing context or an unknown id reads as 0.
    const auto* value = context->parameters->getRawParameterValue (id);
    return value != nullptr ? value->load (std::memory_order_relaxed) : 0.0f;
}

void MorvelView::toggleParameter (const char* id, bool polledOn)
{
    if (context == nullptr || context->parameters == nullptr)
        return;
    if (auto* p = context->parameters->getParameter (id))
    {
        p->beginChangeGesture();
        // Writes the opposite of the state last polled, so callers should have run refreshState
        // shortly before. The gesture calls around it let the host record the click as one
        // complete change.
        p->setValueNotifyingHost (polledOn ? 0.0f : 1.0f);
        p->endChangeGesture();
    }
}

void MorvelView::repaintArea (juce::Rectangle<float> area)
{
    repaint (area.getSmallestIntegerContainer());
}

void MorvelView::refreshState()
{
    if (context == nullptr)
        return;

    // Sets dirty bits only on a real change. They pile up in dirtyFlags until the next timer tick,
    // so a change first noticed by a mouse handler is still repainted.
    const auto update = [this] (auto& field, auto value, int bits)
    {
        if (field != value)
        {
            field = value;
            dirtyFlags |= bits;
        }
    };

    update (loopPlaying, rawValue (ids::loopPlaying) > 0.5f, upperStripDirty);
    update (autoplayOn, rawValue (ids::loopAutoplay) > 0.5f, upperStripDirty);
    update (lowCutOn, rawValue (ids::loopLowcut) > 0.5f, upperStripDirty);
    update (reverseOn, rawValue (ids::freezeReverse) > 0.5f, lowerStripDirty);
    update (fxSendOn, rawValue (ids::freezeFxSend) > 0.5f, lowerStripDirty);
    update (muteOn, rawValue (ids::freezeMute) > 0.5f, lowerStripDirty);
    // Seven lengths, 0 to 6; the clamp keeps the index in the range that the click in mouseUp
    // steps through.
    update (lengthIndex, juce::jlimit (0, 6, (int) rawValue (ids::freezeLength)), lowerStripDirty);

    // During a drag the knob's own value leads; a polled one could still be older and pull the
    // pointer back. Otherwise -12 maps to 0, 0 to 0.5 and 12 to 1.
    if (! pitchDragging)
    {
        const float pitch = juce::jlimit (-12.0f, 12.0f, rawValue (ids::freezePitch));
        update (pitchNormalised, (pitch + 12.0f) / 24.0f, lowerStripDirty);
    }

    // Both strips depend on this, as the lower buttons and the shape and region steppers react
    // only while a loop is available. Without the callback the field keeps its value.
    if (hasLoop)
        update (loopAvailable, hasLoop(), upperStripDirty | lowerStripDirty);
    if (getShapeIndex)
        update (shownShapeIndex, getShapeIndex(), upperStripDirty);
    update (shownRegionCount, getRegionCount ? getRegionCount() : 1, upperStripDirty);
    if (getCurrentRegion)
        update (shownRegion, getCurrentRegion(), upperStripDirty);

    for (size_t i = 0; i < 6; ++i)
        update (shownEngineEnabled[i], context->engineEnabled[i], tileAreaDirty);

    // After the view is shown, the tiles are put straight in place; only order changes that come
    // later glide. Offsets 0 to 5 hold x and 6 to 11 hold y.
    if (! tileOffsetsSynced)
    {
        for (int i = 0; i < 6; ++i)
        {
            const auto target = tileTarget (i);
            context->tileOffsets[(size_t) i] = target.x;
            context->tileOffsets[(size_t) i + 6] = target.y;
        }
        tileOffsetsSynced = true;
    }
}

juce::Point<float> MorvelView::tileTarget (int engine) const
{
    // Falls back to the engine's own index when no slot names it, which gives an offset of zero.
    int slot = engine;
    if (context != nullptr && context->engineOrder != nullptr)
        for (int s = 0; s < 6; ++s)
            if ((*context->engineOrder)[(size_t) s].load (std::memory_order_relaxed) == engine)
            {
                slot = s;
                break;
            }
    // An engine 2 that sits in slot 0 gets home 0 minus home 2, the way from its own place to the
    // slot's.
    return layout::tileHome (slot) - layout::tileHome (engine);
}

juce::Rectangle<float> MorvelView::tileBounds (int engine) const
{
    auto home = layout::tileHome (engine);
    // Includes the gliding offset, so a tile is hit where it is drawn and not where it will end
    // up.
    if (context != nullptr)
        home += { context->tileOffsets[(size_t) engine], context->tileOffsets[(size_t) engine + 6] };
    return { home.x, home.y, layout::tileSize, layout::tileSize };
}

juce::Rectangle<float> MorvelView::buttonBounds (int i) const
{
    const auto small = layout::smallFont();
    const auto large = layout::largeFont();
    const float pad = layout::buttonPad;
    switch (i)
    {
        case 0:
        {
            // Measured from the word now on show, so the hit area changes with the state and needs
            // a current loopPlaying. The width runs from the button's left edge past the text's
            // start to its end, plus the padding.
            const float w = morvel::textWidth (small, loopPlaying ? "PAUSE" : "PLAY");
            return { layout::playX, layout::upperButtonY, w + layout::playTextX - layout::playX + pad,
                     layout::upperButtonHeight };
        }
        case 1:
        {
            const float w = morvel::textWidth (small, autoplayOn ? "ON" : "OFF");
            return { layout::autoplayButtonX, layout::upperButtonY,
                     w + layout::autoplayValueX - layout::autoplayLabelX + pad, layout::upperButtonHeight };
        }
        case 2:
        {
            // Uses one reference text whatever length is selected, so the button keeps its size
            // while the user clicks through the lengths.
            const float w = morvel::textWidth (large, "1/16 BARS");
            return { lengthCentreX - w / 2.0f - pad / 2.0f, layout::lowerButtonY, w + pad, layout::lowerButtonHeight };
        }
        case 3:
        case 4:
        case 5:
        {
            static const char* const names[] = { "REV", "FX", "MUTE" };
            const float w = morvel::textWidth (large, names[i - 3]);
            return { layout::switchButtonX[i - 3], layout::lowerButtonY, w + pad, layout::lowerButtonHeight };
        }
        default:
            // An unknown index gives an empty rectangle, which contains no point.
            return {};
    }
}

int MorvelView::controlAt (juce::Point<float> p) const
{
    int found = -1;
    // Without a loop just play and autoplay can be hit.
    for (int i = 0; i < (loopAvailable ? 6 : 2); ++i)
        if (buttonBounds (i).contains (p))
        {
            found = i;
            break;
        }
    if (loopAvailable)
    {
        const std::pair<const juce::Rectangle<float>*, int> steppers[] = {
            { &shapePrevBounds, 10 },  { &shapeValueBounds, 11 },  { &shapeNextBounds, 12 }, { &regionPrevBounds, 13 },
            { &regionValueBounds, 14 }, { &regionNextBounds, 15 }, { &lowCutBounds, 16 },
        };
        // Tested after the buttons but returned at once, so these areas win where they overlap a
        // button.
        for (const auto& [bounds, id] : steppers)
            if (bounds->contains (p))
                return id;
    }
    return found;
}

void MorvelView::mouseMove (const juce::MouseEvent& e)
{
    refreshState();
    const auto p = e.position;

    const int control = controlAt (p);
    if (control != hoveredControl)
    {
        // Only the target is set here; the timer fades the highlight towards it and is started if
        // it was stopped.
        hoveredControl = control;
        if (! isTimerRunning())
            startTimer (16);
    }

    int tile = -1;
    for (int i = 0; i < 6; ++i)
        if (tileBounds (i).contains (p))
            tile = i;
    const bool strip = layout::openFxStrip.contains (p);

    // Called just when the tile changes, with -1 once the pointer is over none.
    if (tile != hoveredTile && onEngineHover)
        onEngineHover (tile);
    if (tile != hoveredTile || strip != fxStripHovered)
    {
        hoveredTile = tile;
        fxStripHovered = strip;
        const auto area = layout::tileRepaintArea.getSmallestIntegerContainer().getIntersection (getLocalBounds());
        if (! area.isEmpty())
            repaint (area);
    }

    // Controls that need a loop give no special cursor without one, in line with what a press
    // would do.
    if (loopAvailable && layout::pitchKnobHit.contains (p))
        setMouseCursor (juce::MouseCursor::UpDownResizeCursor);
    else if (loopAvailable && layout::dragHandleHit.contains (p))
        setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    else if (control >= 0 || tile >= 0 || strip || layout::presetNameArea.contains (p))
        setMouseCursor (juce::MouseCursor::PointingHandCursor);
    else
        setMouseCursor (juce::MouseCursor::NormalCursor);
}

void MorvelView::mouseExit (const juce::MouseEvent&)
{
    if (hoveredTile != -1 && onEngineHover)
        onEngineHover (-1);
    if (hoveredTile != -1 || fxStripHovered)
    {
        hoveredTile = -1;
        fxStripHovered = false;
        repaintArea (layout::tileRepaintArea);
    }
    // The pointer has left, so the timer has to fade out the last highlight.
    if (hoveredControl != -1)
    {
        hoveredControl = -1;
        if (! isTimerRunning())
            startTimer (16);
    }
}

void MorvelView::mouseDown (const juce::MouseEvent& e)
{
    // Remembered until release, so the drag and mouse-up of a right click are dropped too.
    ignoreGesture = e.mods.isRightButtonDown();
    if (ignoreGesture)
        return;
    refreshState();

    const auto p = e.position;
    if (loopAvailable && layout::dragHandleHit.contains (p))
    {
        // The file is prepared on the press already, so it may be ready by the time the pointer
        // moves.
        dragHandlePressed = true;
        if (prepareDragFile)
            prepareDragFile();
    }
    else if (loopAvailable && layout::pitchKnobHit.contains (p))
    {
        pitchDragging = true;
        // The drag is measured from this start and not from the previous event, so rounding to
        // whole steps does not add up along the way.
        pitchDragStartValue = pitchNormalised;
        pitchDragStartY = e.position.y;
        morvel::beginKnobDrag (pitchKnobDrag, e);
        // Closes a gesture that might still be open before a new one begins, so each begin keeps
        // its matching end.
        morvel::releaseHeldGesture (heldParameter);
        if (context != nullptr && context->parameters != nullptr)
            if (auto* p = context->parameters->getParameter (ids::freezePitch))
            {
                p->beginChangeGesture();
                // Keeps hold of the parameter until mouseUp or abandonment ends its gesture.
                heldParameter = p;
            }
    }
}

void MorvelView::mouseDrag (const juce::MouseEvent& e)
{
    if (ignoreGesture)
        return;

    if (dragHandlePressed)
        startDragOut();
    else if (pitchDragging)
    {
        const float y = morvel::dragKnobValue (pitchKnobDrag, e);
        // 200 units of travel cover the full range, and upwards raises the pitch. From the middle,
        // 20 units up give 0.6, which is 2.4 and rounds to step 2; n is then 14 / 24, about 0.583.
        const float v = juce::jlimit (0.0f, 1.0f, pitchDragStartValue + (pitchDragStartY - y) * 0.005f);
        const int step = juce::jlimit (-12, 12, (int) std::lround (v * 24.0f - 12.0f));
        const float n = (float) (step + 12) / 24.0f;
        if (n != pitchNormalised)
        {
            pitchNormalised = n;
            // Sent only when the step changes, and without a gesture of its own, since mouseDown
            // already opened one.
            if (context != nullptr)
                context->setParameterValue (ids::freezePitch, (float) step);
            repaintArea (layout::pitchKnobRepaintArea);
        }
    }
}

void MorvelView::mouseUp (const juce::MouseEvent& e)
{
    if (ignoreGesture)
    {
        ignoreGesture = false;
        return;
    }

    // Comes before the branches below, so the gesture is closed whichever way the release ends.
    morvel::releaseHeldGesture (heldParameter);
    if (pitchDragging)
    {
        morvel::endKnobDrag (pitchKnobDrag, e);
        pitchDragging = false;
        // A release after a pitch drag must not also count as a click on whatever lies under the
        // pointer.
        return;
    }

    dragOutWaiting = false;
    // Still set only if no file drag has started, as startDragOut clears it; in that case the
    // prepared file is not needed.
    if (std::exchange (dragHandlePressed, false) && discardDragFile)
        discardDragFile();
    refreshState();

    const auto p = e.position;
    if (context != nullptr)
    {
        // Runs the change and then repaints the whole view, as a toggle can also change the label
        // and so the button's width.
        const auto act = [this] (auto&& action)
        {
            action();
            repaint();
        };
        if (buttonBounds (0).contains (p))
            return act ([this] { toggleParameter (ids::loopPlaying, loopPlaying); });
        if (buttonBounds (1).contains (p))
            return act ([this] { toggleParameter (ids::loopAutoplay, autoplayOn); });
        if (loopAvailable)
        {
            // Steps to the next length and wraps from 6 back to 0.
            if (buttonBounds (2).contains (p))
                return act ([this] { context->setParameterValueWithGesture (ids::freezeLength, (float) ((lengthIndex + 1) % 7)); });
            if (buttonBounds (3).contains (p))
                return act ([this] { toggleParameter (ids::freezeReverse, reverseOn); });
            if (buttonBounds (4).contains (p))
                return act ([this] { toggleParameter (ids::freezeFxSend, fxSendOn); });
            if (buttonBounds (5).contains (p))
                return act ([this] { toggleParameter (ids::freezeMute, muteOn); });
        }
    }

    if (loopAvailable)
    {
        if (onShapeStep)
        {
            if (shapePrevBounds.contains (p))
                return onShapeStep (-1);
            // A click on the value itself steps forward, like the right arrow.
            if (shapeNextBounds.contains (p) || shapeValueBounds.contains (p))
                return onShapeStep (+1);
        }
        if (onRegionStep)
        {
            if (regionPrevBounds.contains (p))
                return onRegionStep (-1);
            if (regionNextBounds.contains (p) || regionValueBounds.contains (p))
                return onRegionStep (+1);
        }
        if (context != nullptr && lowCutBounds.contains (p))
        {
            toggleParameter (ids::loopLowcut, lowCutOn);
            repaintArea (layout::upperStripRepaintArea (getWidth()));
            return;
        }
    }

    for (int i = 0; i < 6; ++i)
    {
        if (! tileBounds (i).contains (p))
            continue;
        // A tile whose scope is on show opens its engine; otherwise the click switches the effect
        // on or off.
        if (isEngineScopeShown && isEngineScopeShown (i))
        {
            if (onOpenEngine)
                onOpenEngine (i);
            return;
        }
        if (context != nullptr)
        {
            // The parameter is a bypass, so an enabled engine gets 1 and a disabled one gets 0.
            context->setParameterValueWithGesture (bypassIds[i], context->engineEnabled[(size_t) i] ? 1.0f : 0.0f);
            if (context->onStateChanged)
                context->onStateChanged();
        }
        return;
    }

    if (layout::openFxStrip.contains (p))
    {
        if (onOpenFx)
            onOpenFx();
    }
    else if (layout::presetNameArea.contains (p) && onOpenPresets)
        onOpenPresets();
}

void MorvelView::startDragOut()
{
    // While the file is being written (since the press, or again because the settings
    // changed since), the drag starts when it is ready, from the next drag event or from
    // the timer while the button stays down.
    const auto pending = [this] { return isDragFilePending && isDragFilePending(); };
    // dragHandlePressed stays set, so the next drag event or timer tick tries again.
    const auto wait = [this]
    {
        dragOutWaiting = true;
        setMouseCursor (juce::MouseCursor::WaitCursor);
    };
    if (pending())
        return wait();
    const auto path = getDragFilePath ? getDragFilePath() : juce::String();
    // Asking for the file starts it again when the settings changed since it was written.
    if (path.isEmpty() && pending())
        return wait();
    // Cleared before the drag starts, so a mouse-up or a hidden view during it doesn't discard the
    // file being dragged. An empty path ends the attempt as well.
    dragHandlePressed = dragOutWaiting = false;
    setMouseCursor (juce::MouseCursor::DraggingHandCursor);
    if (path.isNotEmpty() && startFileDrag)
        startFileDrag (path);
}

void MorvelView::endPitchDrag()
{
    morvel::abandonKnobDrag (pitchKnobDrag, heldParameter);
    pitchDragging = false;
}

void MorvelView::visibilityChanged()
{
    if (isVisible())
    {
        // The order may have changed while the view was hidden; the next refreshState places the
        // tiles directly.
        tileOffsetsSynced = false;
        if (! isTimerRunning())
            startTimer (16);
        return;
    }
    // A hidden view may get no mouse-exit or mouse-up, so everything those would have ended is
    // ended here: hover, pitch gesture, waiting drag and prepared file.
    hoveredControl = -1;
    stopTimer();
    endPitchDrag();
    dragOutWaiting = false;
    if (std::exchange (dragHandlePressed, false) && discardDragFile)
        discardDragFile();
}

void MorvelView::timerCallback()
{
    if (! isVisible())
    {
        stopTimer();
        return;
    }

    // Wrapped at a full turn, so the float does not grow and lose precision over a long session.
    animClock = std::fmod (animClock + 0.05f, juce::MathConstants<float>::twoPi);
    // A pointer that is held still sends no drag events, so the timer starts the waiting drag once
    // the file is ready.
    if (dragOutWaiting && juce::ModifierKeys::currentModifiers.isLeftButtonDown())
        startDragOut();

    // Copied before the step, so only controls whose highlight really moved mark their strip
    // dirty.
    const auto before = hoverAmounts;
    morvel::stepHoverAmounts (hoverAmounts.data(), hoveredControl, 0.22f);

    refreshState();
    // Taken after refreshState and then cleared, so it also carries the bits that mouse handlers
    // left since the last tick.
    int dirty = dirtyFlags;
    dirtyFlags = 0;
    for (int i = 0; i < (int) hoverAmounts.size(); ++i)
        if (hoverAmounts[(size_t) i] != before[(size_t) i])
            dirty |= hoverDirtyBit (i);

    const float alphaBefore = popupAlpha;
    if (popupAlpha > 0.0f)
    {
        if (popupHeld)
            popupAlpha = 1.0f;
        else
        {
            // Counts 1/60 s per tick: the popup stays full for 0.55 s after it is let go and then
            // fades out in about 20 ticks.
            popupAge += 0.016666668f;
            if (popupAge > 0.55f)
                popupAlpha = juce::jmax (popupAlpha - 0.052083336f, 0.0f);
        }
    }

    if (context != nullptr && tileOffsetsSynced)
        for (int i = 0; i < 6; ++i)
        {
            const auto target = tileTarget (i);
            float& x = context->tileOffsets[(size_t) i];
            float& y = context->tileOffsets[(size_t) i + 6];
            // Checked before the glide, so the tick on which a tile arrives is still repainted.
            if (x != target.x || y != target.y)
                dirty |= tileAreaDirty;
            const auto glide = [] (float& v, float t)
            {
                // Covers 22% of the remaining way per tick, so 100 units shrink to 78. The snap
                // below 0.3 is what makes the motion end; without it the tile area would go on
                // being repainted for tiny steps.
                v += (t - v) * 0.22f;
                if (std::abs (t - v) < 0.3f)
                    v = t;
            };
            glide (x, target.x);
            glide (y, target.y);
        }

    // Repainted on each tick, whether or not anything is dirty; the strips and tiles below wait
    // for a change.
    repaintArea (layout::recDotRepaintArea);
    if ((dirty & upperStripDirty) != 0 || popupAlpha != alphaBefore)
        repaintArea (layout::upperStripRepaintArea (getWidth()));
    if ((dirty & lowerStripDirty) != 0)
        repaintArea (layout::lowerStripRepaintArea (getWidth()));
    if ((dirty & tileAreaDirty) != 0)
        repaintArea (layout::tileRepaintArea);
}
