/*
 * Runs the LFO page's state and input: three boxes, each moving from unassigned through choosing
 * an engine, and a parameter where the target has any, to linked. A timer runs while the page is
 * visible, copies links and parameter values into the boxes, compares them with what was last
 * shown and repaints only the areas that differ. Clicks act on release and move a box to its next
 * mode, while a press on a knob opens a host gesture that stays open until release or until the
 * page is hidden or destroyed. Boxes in the middle of a choice are left out of the periodic
 * reading, since that state exists only on the page.
 */
#include "editor/pages/MorvelLfoView.h"

#include "editor/pages/LfoViewGeometry.h"
#include "editor/pages/PageAnimation.h"
#include "editor/pages/PageArtwork.h"
#include "editor/shell/EditorContext.h"
#include "processor/MorvelAudioProcessor.h"
#include "processor/Parameters.h"
#include "resources/Resources.h"
#include "storage/UpdateChecker.h"

#include <cmath>

namespace
{
namespace geo = morvel::geometry::lfo;
namespace ids = morvel::ids;
using morvel::kDesignScale;

// Upward movement raises a knob; 200 design units span its range.
constexpr float dragPerUnit = 0.005f;
// The highest sync index, not the count: 0..6 are seven choices, and index / 6 is the knob
// position.
constexpr int syncSteps = 6;

// A new link's settings: sync 1/4 (choice 3), depth 0.67, offset 0.
constexpr int newLinkSyncIndex = 3;
// Already in the parameter's 0..1 range, unlike the sync index above, which is a choice number.
constexpr float newLinkDepth = 0.67f;

// These two modes are not backed by a stored link. readLfoParameters passes over such boxes and
// resetChoosingBoxes drops them when the page is shown.
bool isChoosing (LfoBoxMode mode)
{
    return mode == LfoBoxMode::ChoosingEngine || mode == LfoBoxMode::ChoosingParam;
}
} // namespace

// Four groups of three, addressed by arithmetic elsewhere: group * 3 + lfo, with sync 0, depth 1,
// offset 2 and shape 3. Depth of the third LFO is 3 * 1 + 2 = 5. Changing the order breaks
// reading, dragging and linking alike.
const std::array<const char*, 12> MorvelLfoView::parameterIds { ids::lfo1Sync,  ids::lfo2Sync,  ids::lfo3Sync,
                                                                ids::lfo1Depth, ids::lfo2Depth, ids::lfo3Depth,
                                                                ids::lfo1Phase, ids::lfo2Phase, ids::lfo3Phase,
                                                                ids::lfo1Shape, ids::lfo2Shape, ids::lfo3Shape };

// The position in this table is the engine number handed to the processor and read back from its
// slots, so reordering would make existing links point at other targets. paramLabels and
// engineItemOffsets use the same index.
const std::array<MorvelLfoView::Target, 8> MorvelLfoView::targets { { { "GRAIN", 0xffff4061 },
                                                                      { "ECHO", 0xffff9342 },
                                                                      { "SPACE", 0xffffc900 },
                                                                      { "VINYL", 0xff00e1a8 },
                                                                      { "REVERSE", 0xff4589ff },
                                                                      { "DRIVE", 0xffdc4aff },
                                                                      { "DRY IN", 0xffd6d6d6 },
                                                                      { "WET OUT", 0xffd6d6d6 } } };

const std::array<juce::Point<float>, 8> MorvelLfoView::engineItemOffsets { { { 49.0f, 497.0f },
                                                                             { 322.088f, 497.0f },
                                                                             { 49.0f, 576.928f },
                                                                             { 322.088f, 576.928f },
                                                                             { 49.0f, 652.416f },
                                                                             { 322.088f, 652.416f },
                                                                             { 49.0f, 732.0f },
                                                                             { 323.0f, 733.0f } } };

const std::array<std::array<const char*, 7>, 8>& MorvelLfoView::paramLabels = morvel::lfoKnobLabels;

MorvelLfoView::MorvelLfoView()
{
    setName ("MorvelLfoView");
    // The page takes the clicks itself and passes none to child components.
    setInterceptsMouseClicks (true, false);
    backArrowImage = morvel::loadImageResource (morvel::resources::backArrow);
    knobImage = morvel::loadImageResource (morvel::resources::lfoKnobRing);
    // Built from the knob image, so it has to follow that load.
    knobLevels = morvel::MipImage (knobImage);
    dotImage = morvel::loadImageResource (morvel::resources::lfoTargetDot);
    footerLogo = morvel::makeTintedIcon();
}

MorvelLfoView::~MorvelLfoView()
{
    // The page can be destroyed in the middle of a knob drag, with the gesture in heldParameter
    // still open.
    morvel::abandonKnobDrag (knobDrag, heldParameter);
}

// Callers use the count as a loop limit from index 0, so a target's labels must come first in its
// row with the null entries after them. A count of 0, also returned for a target outside the
// table, means there is no parameter to choose.
int MorvelLfoView::labelCount (int target)
{
    if (target < 0 || target >= (int) paramLabels.size())
        return 0;
    int n = 0;
    for (const auto* label : paramLabels[(size_t) target])
        n += label != nullptr ? 1 : 0;
    return n;
}

// A knob position of 0.5 gives step 3, "1/4". The finite test comes before the cast because
// converting NaN or infinity to int is undefined; such a value shows the first name.
juce::String MorvelLfoView::syncName (float sync)
{
    static const char* const names[] { "1/32", "1/16", "1/8", "1/4", "1/2", "1/1", "2/1" };
    const float steps = std::round ((float) syncSteps * sync);
    return names[juce::jlimit (0, syncSteps, std::isfinite (steps) ? (int) steps : 0)];
}

// Without a processor the page's own clock stands in, the same for all three boxes.
double MorvelLfoView::plotPhase (int lfo) const
{
    return processor != nullptr ? processor->lfoBank.currentPhase (lfo) : (double) animationClock;
}

// A missing processor, a tempo of 0 or less and a value that is not finite all read as 120.
int MorvelLfoView::currentTempo() const
{
    const double bpm = processor != nullptr ? processor->hostBpm.load (std::memory_order_relaxed) : 0.0;
    return bpm > 0.0 && std::isfinite (bpm) ? juce::roundToInt (bpm) : 120;
}

// Null when the context, its parameters or the index is missing, so each caller has to test the
// result.
juce::RangedAudioParameter* MorvelLfoView::parameter (int index) const
{
    if (context == nullptr || context->parameters == nullptr || index < 0 || index >= (int) parameterIds.size())
        return nullptr;
    return context->parameters->getParameter (parameterIds[(size_t) index]);
}

void MorvelLfoView::readLfoParameters()
{
    if (context == nullptr)
        return;

    // Loaded once for the whole pass, so all three boxes are read from the same set of links.
    const auto links = processor != nullptr ? processor->lfoSlots.load() : nullptr;
    // Gives the parameter's own value, which for sync and shape is the choice index; normalised
    // below gives 0..1 and serves depth and offset.
    const auto raw = [this] (int index)
    {
        const auto* value = context->parameters != nullptr ? context->parameters->getRawParameterValue (parameterIds[(size_t) index])
                                                           : nullptr;
        return value != nullptr ? value->load() : 0.0f;
    };
    const auto normalised = [this] (int index)
    {
        const auto* p = parameter (index);
        return p != nullptr ? p->getValue() : 0.0f;
    };

    for (int i = 0; i < 3; ++i)
    {
        auto& box = boxes[(size_t) i];
        // Without this a timer tick would overwrite a choice the user is still making.
        if (isChoosing (box.mode))
            continue;

        if (links != nullptr)
        {
            // A target index outside the table (a damaged preset or state) counts as no link.
            const auto& slot = (*links)[(size_t) i];
            if (slot.engine >= 0 && slot.engine < (int) targets.size())
            {
                box.mode = LfoBoxMode::Linked;
                box.engine = slot.engine;
                targetLabels[(size_t) i] = slot.label;
            }
            else if (box.mode == LfoBoxMode::Linked)
            {
                // Only a linked box falls back here, for instance after its link was cleared
                // elsewhere.
                box.mode = LfoBoxMode::Unassigned;
            }
        }

        // The dragged box is skipped so that values coming back from the host do not pull the knob
        // away from the mouse.
        if (box.mode == LfoBoxMode::Linked && i != dragLfo)
        {
            // Choice 3 becomes 3 / 6 = 0.5, the same scale mouseDrag and linkLfo write.
            box.sync = (float) juce::jlimit (0, syncSteps, (int) raw (i)) / (float) syncSteps;
            box.depth = normalised (3 + i);
            box.phase = normalised (6 + i);
            shapeIndex[(size_t) i] = juce::jlimit (0, 4, (int) raw (9 + i));
        }
    }
}

// Completes a link: the box changes at once, then the processor gets the target, and last the
// sync, depth and offset parameters are set to the starting values. The shape is left as it was.
// Indices out of range change nothing.
void MorvelLfoView::linkLfo (int lfo, int target, const juce::String& label)
{
    if (lfo < 0 || lfo > 2 || target < 0 || target >= (int) targets.size())
        return;

    // Fields in order: mode, engine, sync, depth, offset. They match the parameter values set
    // below, so the next reading finds the box as it already is.
    boxes[(size_t) lfo] = { LfoBoxMode::Linked, target, (float) newLinkSyncIndex / (float) syncSteps, newLinkDepth, 0.0f };
    targetLabels[(size_t) lfo] = label;

    if (processor != nullptr)
    {
        processor->setLfoTarget (lfo, target, label);
        processor->notifyHostAllChanged();
    }

    if (context != nullptr)
    {
        // Sync goes in as a choice index, while depth and offset are written as normalised values,
        // each inside a gesture of its own.
        context->setParameterValueWithGesture (parameterIds[(size_t) lfo], (float) newLinkSyncIndex);
        for (auto [index, value] : { std::pair { 3 + lfo, newLinkDepth }, std::pair { 6 + lfo, 0.0f } })
        {
            if (auto* p = parameter (index))
            {
                p->beginChangeGesture();
                p->setValueNotifyingHost (value);
                p->endChangeGesture();
            }
        }
    }
}

// Compares the boxes, tempo and update notice with what was last shown, repaints the areas that
// differ and records the new state. Returns whether anything was repainted.
bool MorvelLfoView::refreshChangedAreas()
{
    readLfoParameters();
    bool repainted = false;
    bool structural = false;

    for (size_t i = 0; i < 3; ++i)
    {
        const auto& box = boxes[i];
        auto& shown = snapshots[i];
        // Kept apart from the value changes because mode, engine and label also decide what the
        // lists show, whereas a knob or shape change concerns just its box.
        const bool changedStructure = shown.mode != (int) box.mode || shown.engine != box.engine || shown.label != targetLabels[i];
        const bool changedValues = shown.shape != shapeIndex[i] || shown.sync != box.sync || shown.depth != box.depth
                                   || shown.phase != box.phase;
        if (changedStructure || changedValues)
        {
            // Recorded together with the repaint; otherwise the same difference would trigger
            // another one on each tick.
            shown = { (int) box.mode, box.engine, targetLabels[i], shapeIndex[i], box.sync, box.depth, box.phase };
            repaintArtwork (geo::boxArea (geo::kBoxX[i]));
            repainted = true;
            structural = structural || changedStructure;
        }
    }
    // Once after the loop, however many boxes changed, as they share one list area.
    if (structural)
        repaintArtwork (geo::kListArea);

    if (const int tempo = currentTempo(); tempo != shownTempo)
    {
        shownTempo = tempo;
        repaintArtwork (geo::kTempoArea);
        repainted = true;
    }

    if (const auto update = morvel::update::availableUpdate(); update != shownUpdate)
    {
        shownUpdate = update;
        repaintArtwork (geo::kVersionArea);
        repainted = true;
    }
    return repainted;
}

void MorvelLfoView::timerCallback()
{
    // Advances by a hundredth per tick and wraps at 1, so a cycle takes 100 ticks, about 1.6 s at
    // 16 ms. plotPhase uses it when there is no processor.
    animationClock = std::fmod (animationClock + 0.01f, 1.0f);
    if (! std::isfinite (animationClock))
        animationClock = 0.0f;

    // Eased ahead of the refresh but repainted in the later loop; each flag records whether that
    // box's hover still moved on this tick.
    std::array<bool, 3> plusChanged {};
    for (size_t i = 0; i < 3; ++i)
        plusChanged[i] = morvel::easeTowards (assignHover[i], hoveredAssignLfo == (int) i ? 1.0f : 0.0f, 0.25f,
                                              morvel::kHoverSnap);
    const bool goBackChanged = morvel::easeTowards (goBackHover, goBackHovered ? 1.0f : 0.0f, 0.22f, morvel::kHoverSnap);

    refreshChangedAreas();

    // A box without a link gets a shown phase of -1 as a mark that no plot phase is on display, so
    // that a new link starts with a fresh frame.
    for (size_t i = 0; i < 3; ++i)
    {
        const float x0 = geo::kBoxX[i];
        // The plot moves with the LFO; a stopped LFO (no audio running) needs no new frame.
        if (boxes[i].mode != LfoBoxMode::Linked)
            shownPhase[i] = -1.0;
        else if (const double phase = plotPhase ((int) i); phase != shownPhase[i])
        {
            shownPhase[i] = phase;
            repaintArtwork (geo::plotArea (x0));
        }
        if (plusChanged[i])
            repaintArtwork (geo::plusArea (x0));
    }
    if (goBackChanged)
        repaintArtwork (geo::kGoBackArea);
}

void MorvelLfoView::repaintArtwork (const morvel::geometry::ArtRect& area)
{
    // The 2 extra design units take in antialiased edges that reach past the artwork rectangle.
    repaint (morvel::pageart::blockArea (area, 2));
}

// Joins the areas of the first and last box, which covers the middle one because it stands between
// them.
void MorvelLfoView::repaintBoxStrip()
{
    repaint (morvel::pageart::blockArea (geo::boxArea (geo::kBoxX[0]), 2).getUnion (morvel::pageart::blockArea (geo::boxArea (geo::kBoxX[2]), 2)));
}

// Only linked boxes have knobs. Reports the first hit as box 0..2 and knob 0 sync, 1 depth, 2
// offset; on a miss both outputs keep their old values, so callers start them at -1.
bool MorvelLfoView::knobAt (juce::Point<float> p, int& lfo, int& knob) const
{
    for (int i = 0; i < 3; ++i)
    {
        if (boxes[(size_t) i].mode != LfoBoxMode::Linked)
            continue;
        for (int j = 0; j < 3; ++j)
            if (geo::knob (geo::kBoxX[i] + geo::kKnobOffsetX[j]).toDesign().contains (p))
            {
                lfo = i;
                knob = j;
                return true;
            }
    }
    return false;
}

// Drops choices left unfinished when the page was last hidden. If the processor still holds a link
// for the box, the next reading restores it.
void MorvelLfoView::resetChoosingBoxes()
{
    for (size_t i = 0; i < 3; ++i)
        if (isChoosing (boxes[i].mode))
        {
            boxes[i] = { LfoBoxMode::Unassigned, 0, 0.5f, 0.5f, 0.5f };
            targetLabels[i] = {};
        }
}

// Covers the list items and the assign buttons; the GO BACK and badge flags are left as they are.
void MorvelLfoView::clearHover()
{
    hoveredEngineItemLfo = hoveredEngineItem = -1;
    hoveredAssignLfo = -1;
    hoveredParamItemLfo = hoveredParamItem = -1;
}

// Ends a drag because the page is being hidden. If the button is still down, the rest of that
// press is marked to be ignored, so a later release does not count as a click. The next mouseDown
// or mouseUp clears the mark.
void MorvelLfoView::endKnobPress()
{
    if (pressed)
        releaseIgnored = true;
    pressed = false;
    morvel::abandonKnobDrag (knobDrag, heldParameter);
    dragLfo = dragKnob = -1;
}

void MorvelLfoView::visibilityChanged()
{
    if (isVisible())
    {
        // Done on showing, before the timer's first tick reads the stored links.
        resetChoosingBoxes();
        clearHover();
        if (! isTimerRunning())
            startTimer (16);
    }
    else
    {
        // Hiding stops the reading and repainting, ends an open gesture and frees the drawn
        // layers. The hover fade is set straight to 0 because no tick is left to ease it out.
        stopTimer();
        goBackHovered = false;
        goBackHover = 0.0f;
        endKnobPress();
        freeLayers();
    }
}

void MorvelLfoView::mouseDown (const juce::MouseEvent& e)
{
    // Cleared first, since the release it was waiting for may never have arrived.
    releaseIgnored = false;
    // Remembered for the whole press: mouseDrag and mouseUp test this flag, not the state of the
    // buttons at that moment.
    rightButtonDown = e.mods.isRightButtonDown();
    if (rightButtonDown)
        return;
    pressed = true;

    const auto p = e.position;
    if (badgeBounds.contains (p))
    {
        morvel::update::openDownloadPage();
        return;
    }

    dragLfo = dragKnob = -1;
    int lfo = -1, knob = -1;
    if (! knobAt (p, lfo, knob))
        return;

    const auto& box = boxes[(size_t) lfo];
    dragLfo = lfo;
    dragKnob = knob;
    // Start value and position stay fixed during the drag, and each step is computed from them.
    dragStartValue = knob == 0 ? box.sync : (knob == 1 ? box.depth : box.phase);
    dragStartY = p.y;
    morvel::beginKnobDrag (knobDrag, e);
    // Closes a gesture left over from an earlier press before a new one opens, as heldParameter
    // can keep track of only one.
    morvel::releaseHeldGesture (heldParameter);
    if (auto* held = parameter (3 * knob + lfo))
    {
        held->beginChangeGesture();
        heldParameter = held;
    }
}

void MorvelLfoView::mouseDrag (const juce::MouseEvent& e)
{
    if (rightButtonDown || releaseIgnored || dragLfo < 0 || dragKnob < 0)
        return;

    const float y = morvel::dragKnobValue (knobDrag, e);
    // Starting at 0.5 and moving up 40 design units adds 40 * 0.005 = 0.2, giving 0.7. Because the
    // start value is not rounded during the drag, many small movements still add up to the next
    // sync step.
    float v = juce::jlimit (0.0f, 1.0f, dragStartValue + (dragStartY - y) * dragPerUnit);
    auto& box = boxes[(size_t) dragLfo];
    if (dragKnob == 0)
    {
        // Sync snaps to whole choices: 0.7 * 6 = 4.2 becomes index 4, and the box stores 4 / 6.
        // The call passes the index and needs no gesture of its own, as mouseDown opened one.
        const int index = juce::jlimit (0, syncSteps, (int) std::round ((float) syncSteps * v));
        box.sync = (float) index / (float) syncSteps;
        if (context != nullptr)
            context->setParameterValue (parameterIds[(size_t) dragLfo], (float) index);
    }
    else
    {
        (dragKnob == 1 ? box.depth : box.phase) = v;
        if (auto* p = parameter (3 * dragKnob + dragLfo))
            p->setValueNotifyingHost (v);
    }
    // readLfoParameters skips this box during the drag, so the new value is shown from here
    // without waiting for a tick.
    repaintArtwork (geo::boxArea (geo::kBoxX[(size_t) dragLfo]));
}

void MorvelLfoView::mouseUp (const juce::MouseEvent& e)
{
    // Cleared before any action: onBack may hide the page, and endKnobPress would otherwise take
    // the press as still going on and set the ignore mark.
    pressed = false;
    if (rightButtonDown || releaseIgnored)
    {
        rightButtonDown = releaseIgnored = false;
        return;
    }

    // The gesture is closed before anything else can return, so a release has ended it whatever
    // was under the mouse.
    morvel::releaseHeldGesture (heldParameter);
    // A knob drag ends here, so letting go over a button or shape does not click it.
    if (dragKnob >= 0)
    {
        morvel::endKnobDrag (knobDrag, e);
        dragLfo = dragKnob = -1;
        return;
    }

    const auto p = e.position;
    bool acted = false;
    if (goBackBounds.contains (p))
    {
        if (onBack)
            onBack();
        acted = true;
    }
    // Stops at the first thing that acted, so one release has at most one effect.
    for (int i = 0; i < 3 && ! acted; ++i)
        acted = releaseOnBox (i, p);
    if (acted)
        repaint();
}

// Handles one release for one box and returns whether it did something. Only the rectangles of the
// current mode are tested, so bounds kept from another mode have no effect.
bool MorvelLfoView::releaseOnBox (int lfo, juce::Point<float> p)
{
    const auto i = (size_t) lfo;
    auto& box = boxes[i];
    switch (box.mode)
    {
        case LfoBoxMode::Linked:
            for (int k = 0; k < 5; ++k)
                if (shapeBounds[i][(size_t) k].contains (p))
                {
                    // Set locally so that the repaint shows the new shape at once, then sent to
                    // the host with a gesture of its own.
                    shapeIndex[i] = k;
                    if (context != nullptr)
                        context->setParameterValueWithGesture (parameterIds[9 + i], (float) k);
                    return true;
                }
            if (unlinkBounds[i].contains (p))
            {
                // The processor's link must go too, or the next reading would find it and turn the
                // box back to linked.
                box.mode = LfoBoxMode::Unassigned;
                if (processor != nullptr)
                {
                    processor->clearLfoTarget (lfo);
                    processor->notifyHostAllChanged();
                }
                return true;
            }
            return false;

        case LfoBoxMode::Unassigned:
            if (! assignBounds[i].contains (p))
                return false;
            // Nothing reaches the processor until linkLfo, so leaving the page half way through a
            // choice has no effect on the sound.
            box.mode = LfoBoxMode::ChoosingEngine;
            return true;

        case LfoBoxMode::ChoosingEngine:
            for (int k = 0; k < (int) targets.size(); ++k)
                if (engineItemBounds[i][(size_t) k].contains (p))
                {
                    // Kept in the box because the parameter step needs to know which engine's
                    // labels to offer.
                    box.engine = k;
                    // A target without parameters is linked directly under its own name.
                    if (labelCount (k) > 0)
                        box.mode = LfoBoxMode::ChoosingParam;
                    else
                        linkLfo (lfo, k, targets[(size_t) k].name);
                    return true;
                }
            return false;

        case LfoBoxMode::ChoosingParam:
            // Limited to the labels in use, so bounds of unused entries are not tested.
            for (int j = 0; j < labelCount (box.engine); ++j)
                if (paramItemBounds[i][(size_t) j].contains (p))
                {
                    linkLfo (lfo, box.engine, paramLabels[(size_t) box.engine][(size_t) j]);
                    return true;
                }
            return false;
    }
    return false;
}

void MorvelLfoView::mouseMove (const juce::MouseEvent& e)
{
    const auto p = e.position;
    // Only the flag changes here; the timer eases the fade and repaints the link.
    goBackHovered = goBackBounds.contains (p);

    // Hits are gathered in locals and compared with the stored ones at the end, so the boxes are
    // repainted when the hovered item changes, not on each mouse movement.
    int engineLfo = -1, engineItem = -1, assignLfo = -1, paramLfo = -1, paramItem = -1;
    bool overClickable = goBackHovered;
    for (int i = 0; i < 3; ++i)
    {
        const auto s = (size_t) i;
        switch (boxes[s].mode)
        {
            case LfoBoxMode::ChoosingEngine:
                for (int k = 0; k < (int) targets.size(); ++k)
                    if (engineItemBounds[s][(size_t) k].contains (p))
                        engineLfo = i, engineItem = k;
                break;
            case LfoBoxMode::Unassigned:
                if (assignBounds[s].contains (p))
                    assignLfo = i;
                break;
            case LfoBoxMode::ChoosingParam:
                for (int j = 0; j < labelCount (boxes[s].engine); ++j)
                    if (paramItemBounds[s][(size_t) j].contains (p))
                        paramLfo = i, paramItem = j;
                break;
            case LfoBoxMode::Linked:
                // Shapes and the unlink button have no hover drawing triggered here; they only
                // affect the cursor.
                for (const auto& slot : shapeBounds[s])
                    overClickable = overClickable || slot.contains (p);
                overClickable = overClickable || unlinkBounds[s].contains (p);
                break;
        }
    }
    overClickable = overClickable || engineItem >= 0 || assignLfo >= 0 || paramItem >= 0;

    if (engineLfo != hoveredEngineItemLfo || engineItem != hoveredEngineItem || assignLfo != hoveredAssignLfo
        || paramLfo != hoveredParamItemLfo || paramItem != hoveredParamItem)
    {
        hoveredEngineItemLfo = engineLfo;
        hoveredEngineItem = engineItem;
        hoveredAssignLfo = assignLfo;
        hoveredParamItemLfo = paramLfo;
        hoveredParamItem = paramItem;
        repaintBoxStrip();
    }

    if (const bool badge = badgeBounds.contains (p); badge != badgeHovered)
    {
        badgeHovered = badge;
        repaint (morvel::pageart::blockArea (geo::kVersionArea, 2).getIntersection (getLocalBounds()));
    }
    overClickable = overClickable || badgeHovered;

    int lfo = -1, knob = -1;
    auto cursor = juce::MouseCursor::NormalCursor;
    // Knobs are tested first, so the resize cursor wins where a knob and a clickable area overlap.
    if (knobAt (p, lfo, knob))
        cursor = juce::MouseCursor::UpDownResizeCursor;
    else if (overClickable)
        cursor = juce::MouseCursor::PointingHandCursor;
    // Set only when different, which avoids a cursor update on each movement.
    if (getMouseCursor() != juce::MouseCursor (cursor))
        setMouseCursor (cursor);
}

// Clears what mouseMove has highlighted, as no further move reports that the pointer has left. GO
// BACK needs no repaint here because the timer fades it out.
void MorvelLfoView::mouseExit (const juce::MouseEvent&)
{
    goBackHovered = false;
    if (hoveredEngineItem >= 0 || hoveredAssignLfo >= 0 || hoveredParamItem >= 0)
    {
        clearHover();
        repaintBoxStrip();
    }
    if (badgeHovered)
    {
        badgeHovered = false;
        repaint (morvel::pageart::blockArea (geo::kVersionArea, 2).getIntersection (getLocalBounds()));
    }
}
