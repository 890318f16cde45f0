/*
 * Turns mouse input and parameter changes into the state of one engine's edit page, and works out
 * what to repaint. Values come in through readParameterValues, which both paint and the timer
 * call. Edits go out from the mouse handlers, a drag holding one parameter gesture open from press
 * to release. Drags start on press, while links and switches act on release, tested against bounds
 * that paint stored. While the page is visible, the timer eases the animations and compares
 * current values with the last* snapshot. View state is indexed by page and context arrays by
 * engine, so engine() or pageToEngine must convert between them.
 */
#include "editor/pages/MorvelDeepView.h"

#include "editor/pages/DeepViewGeometry.h"
#include "editor/pages/PageArtwork.h"
#include "editor/pages/PageAnimation.h"
#include "editor/shell/EditorContext.h"
#include "processor/Parameters.h"
#include "resources/Resources.h"

#include <cmath>

namespace
{
namespace geo = morvel::geometry::deep;
namespace fx = morvel::geometry::fx;
namespace pg = morvel::geometry::pages;
namespace ids = morvel::ids;
using morvel::kDesignScale;

constexpr float S = kDesignScale;

// By engine index.
constexpr const char* mixIds[6] = { ids::grainMix, ids::echoMix, ids::spaceMix, ids::vinylMix, ids::reverseMix, ids::driveMix };
// Engine order puts vinyl at 3 and reverse at 4, the opposite of page order, so these two tables
// take engine() and never page.
constexpr const char* bypassIds[6] = { ids::grainBypass, ids::echoBypass, ids::spaceBypass,
                                       ids::vinylBypass, ids::reverseBypass, ids::driveBypass };

constexpr int echoPage = 1, grainPage = 0, reversePage = 3;
// Knob travel per unit of vertical movement: 200 units cover the full 0..1 range.
constexpr float dragPerUnit = 0.005f;

using morvel::pageart::design;

// The entry of a value table for a knob position: nearest index, halves away from zero.
int tableIndex (float value, int last)
{
    // The limit keeps values outside 0..1 inside the table: 1.2 with last 4 rounds to 5 and is cut
    // back to 4.
    return juce::jlimit (0, last, (int) std::round (value * (float) last));
}

// Serves both as the hit area and as the scale for the mix: its left edge is 0 and its right edge
// is 1, so changing its width also changes how far the mouse must travel.
const juce::Rectangle<float> mixBarHit = design (fx::kMixBarHit);
} // namespace

// In page order. The first knobCount labels must be non-null here and have ids at the same places
// in knobIds, because drawing, hit tests and parameter reads all loop up to knobCount.
// secondRowKind picks the second row's layout, its knob count and its knob positions.
const std::array<MorvelDeepView::DeepEnginePage, 6> MorvelDeepView::pages { {
    { 0xffff4061, "GRAIN", 1453, 1570, 6, { "SHAPE", "POSITION", "SIZE", "DENSITY", "SPRAY", "REGEN" }, "PITCH", 3,
      { "INTERVAL", "" } },
    { 0xffff9342, "ECHO", 1415, 1532, 4, { "TIME", "FEEDBACK", "TONE", "FLUTTER", nullptr, nullptr }, "PITCH", 1,
      { "", "" } },
    { 0xffffc900, "SPACE", 1478, 1595, 5, { "SIZE", "DECAY", "LOW CUT", "COLOR", "PREDELAY", nullptr }, "CHARACTER", 5,
      { "AGE", "" } },
    { 0xff4589ff, "REVERSE", 1632, 1749, 4, { "LENGTH", "FEEL", "TONE", "FEEDBACK", nullptr, nullptr }, "PITCH", 4,
      { "INTERVAL", "SHIMMER" } },
    { 0xff00e1a8, "VINYL", 1453, 1570, 4, { "DETUNE", "CHORUS", "DEGRADE", "TAPE", nullptr, nullptr }, "DUST", 0,
      { "AMOUNT", "" } },
    { 0xffdc4aff, "DRIVE", 1453, 1570, 4, { "DRIVE", "CHARACTER", "TONE", "BOOST", nullptr, nullptr }, "FOCUS", 0,
      { "FOCUS", "" } },
} };

// Paired with knobLabels by position, not by name: GRAIN's SHAPE is grainTexture and SPACE's LOW
// CUT is spaceDiffusion. Reordering one table means reordering the other.
const std::array<std::array<const char*, 6>, 6> MorvelDeepView::knobIds { {
    { ids::grainTexture, ids::grainPosition, ids::grainSize, ids::grainDensity, ids::grainSpray, ids::grainRegen },
    { ids::echoTime, ids::echoFeedback, ids::echoTone, ids::echoFlutter, nullptr, nullptr },
    { ids::spaceSize, ids::spaceDecay, ids::spaceDiffusion, ids::spaceColor, ids::spacePredelay, nullptr },
    { ids::reverseWindow, ids::reverseSmooth, ids::reverseFilter, ids::reverseFeedback, nullptr, nullptr },
    { ids::vinylDetune, ids::vinylChorus, ids::vinylDegrade, ids::vinylTape, nullptr, nullptr },
    { ids::driveDrive, ids::driveCharacter, ids::driveTone, ids::driveBoost, nullptr, nullptr },
} };

const std::array<std::array<const char*, 2>, 6> MorvelDeepView::secondIds { {
    { ids::grainInterval, nullptr },
    { ids::echoPitchInterval, nullptr },
    { ids::spaceAge, nullptr },
    { ids::reverseInterval, ids::reverseShimmer },
    { ids::vinylAmount, ids::vinylTexture },
    { ids::driveFocus, nullptr },
} };

// Indexed by page, unlike mixIds and bypassIds, so reverse comes before vinyl here.
const std::array<const char*, 6> MorvelDeepView::modeIds { ids::grainMutation, ids::echoMutation, ids::spaceMutation,
                                                           ids::reverseMutation, ids::vinylMutation, ids::driveMutation };

MorvelDeepView::MorvelDeepView()
{
    setName ("MorvelDeepView");
    // Icons are stored by page. The two slots left unloaded stay invalid images, which
    // drawModeMarkerAt takes as the signal to draw a dot.
    knobImage = morvel::loadImageResource (morvel::resources::deepKnob);
    backArrowImage = morvel::loadImageResource (morvel::resources::backArrow);
    modeMarkerIcons[0] = morvel::loadImageResource (morvel::resources::modeMarkerGrain);
    modeMarkerIcons[1] = morvel::loadImageResource (morvel::resources::modeMarkerEcho);
    modeMarkerIcons[2] = morvel::loadImageResource (morvel::resources::modeMarkerSpace);
    modeMarkerIcons[3] = morvel::loadImageResource (morvel::resources::modeMarkerReverse);
}

MorvelDeepView::~MorvelDeepView()
{
    // The view can be destroyed in the middle of a drag, so the drag and its held parameter are
    // given up here just as they are when the page is hidden.
    morvel::abandonKnobDrag (knobDrag, heldParameter);
}

juce::String MorvelDeepView::echoTimeText (float value)
{
    // Five plain lengths, then the same five dotted. The knob's midpoint falls on a half and
    // rounds up: 0.5 * 9 = 4.5 gives entry 5, "1/16.".
    static const char* const texts[] = { "1/16", "1/8", "1/4", "1/2", "1/1", "1/16.", "1/8.", "1/4.", "1/2.", "1/1." };
    return texts[tableIndex (value, 9)];
}

juce::String MorvelDeepView::reverseLengthText (float value)
{
    static const char* const texts[] = { "1/16", "1/8", "1/4", "1/2", "1 BAR" };
    return texts[tableIndex (value, 4)];
}

juce::String MorvelDeepView::echoIntervalText (float value)
{
    // A value of 0.6 gives 0.6 * 5 = 3, so "+OCT+5TH".
    static const char* const texts[] = { "-OCT", "+5TH", "+OCT", "+OCT+5TH", "+2 OCT", "+5TH&OCT" };
    return texts[tableIndex (value, 5)];
}

juce::String MorvelDeepView::pitchIntervalText (float value)
{
    // The middle entry takes half the knob's travel: from 0.25 up to just under 0.75 the text is
    // "+OCT".
    static const char* const texts[] = { "-OCT", "+OCT", "+2 OCT" };
    return texts[tableIndex (value, 2)];
}

int MorvelDeepView::ageYear (float value)
{
    // Runs from 1972 at 0 to 1998 at 1; 0.5 gives 1985.
    return juce::roundToInt (1972.0f + 26.0f * value);
}

float MorvelDeepView::steppedKnobValue (int pageIndex, int knob, float value)
{
    // Each step count is the last index of the matching text table, so a snapped value lands
    // exactly on one entry. A table that grows needs its count changed here too. Zero means the
    // knob is continuous.
    int steps = 0;
    if (knob == 0 && pageIndex == echoPage)
        steps = 9;
    else if (knob == 0 && pageIndex == reversePage)
        steps = 4;
    else if (knob == 10 && pageIndex == echoPage)
        steps = 5;
    else if (knob == 10 && (pageIndex == grainPage || pageIndex == reversePage))
        steps = 2;
    // Rounds to the nearest step and scales back: ECHO TIME at 0.5 becomes 5/9, about 0.556, and
    // REVERSE LENGTH at 0.6 becomes 2/4 = 0.5.
    return steps > 0 ? std::round (value * (float) steps) / (float) steps : value;
}

float MorvelDeepView::knobX (int pageIndex, int i)
{
    // The clamp protects the table lookup alone; the page tests below use the index as passed.
    const auto& p = pages[(size_t) juce::jlimit (0, 5, pageIndex)];
    if (pageIndex == grainPage)
        return geo::kKnobFirstX + geo::kGrainKnobStep * (float) i;
    // Five knobs leave four gaps, hence the quarter of SPACE's own span.
    if (pageIndex == 2)
        return geo::kKnobFirstX + (float) i * geo::kSpaceKnobSpan * 0.25f;
    // Keeps the division by knobCount - 1 below away from zero.
    if (p.knobCount < 2)
        return geo::kKnobFirstX;
    return geo::kKnobFirstX + (float) i * geo::kKnobSpan / (float) (p.knobCount - 1);
}

int MorvelDeepView::secondKnobCount (int pageIndex)
{
    return pages[(size_t) juce::jlimit (0, 5, pageIndex)].secondRowKind == 4 ? 2 : 1;
}

float MorvelDeepView::secondKnobX (int pageIndex, int j)
{
    const int kind = pages[(size_t) juce::jlimit (0, 5, pageIndex)].secondRowKind;
    // Kinds 0 and 4 put the first knob at the left with its text to the right of it. The other
    // kinds have one knob further right, with text on both sides, and ignore j.
    if (kind == 0 || kind == 4)
        return j == 0 ? 1139.0f : 1678.0f;
    return 1320.0f;
}

juce::Rectangle<float> MorvelDeepView::knobHit (int i) const
{
    return design (knobX (page, i), geo::kKnobY, geo::kKnobSize, geo::kKnobSize);
}

juce::Rectangle<float> MorvelDeepView::secondKnobHit (int j) const
{
    return design (secondKnobX (page, j), geo::kSecondKnobY, geo::kSecondKnobSize, geo::kSecondKnobSize);
}

juce::Rectangle<int> MorvelDeepView::scopeArea() const
{
    // ECHO has its own scope box. The result is in whole pixels, and both paint and timerCallback
    // build their regions from it.
    const auto& b = page == echoPage ? geo::kEchoScope : geo::kScope;
    return { juce::roundToInt (b.x * S), juce::roundToInt (b.y * S), juce::roundToInt (b.width * S),
             juce::roundToInt (b.height * S) };
}

bool MorvelDeepView::isEngineEnabled() const
{
    // Without a context the page falls back on its own target, so it can still draw a switch
    // state.
    return context != nullptr ? context->engineEnabled[(size_t) engine()] : enabledTarget[(size_t) page] > 0.5f;
}

float MorvelDeepView::engineMix() const
{
    return context != nullptr ? context->engineMix[(size_t) engine()] : 0.0f;
}

void MorvelDeepView::showEngine (int engineIndex)
{
    if (engineIndex < 0 || engineIndex > 5)
        return;
    // The table swaps 3 and 4 and leaves the rest alone, so it also maps engine to page: engine 3
    // opens page 4, VINYL.
    page = pageToEngine[(size_t) engineIndex];
    if (context != nullptr)
    {
        const float on = context->engineEnabled[(size_t) engineIndex] ? 1.0f : 0.0f;
        // Blend and target are set together so the switch appears already at rest; setting the
        // target alone would make it slide when the page opens.
        enabledBlend[(size_t) page] = on;
        enabledTarget[(size_t) page] = on;
    }
    repaint();
}

void MorvelDeepView::readParameterValues()
{
    // Without parameters the view keeps its current values, so mode and WARM clicks still hold.
    if (context == nullptr || context->parameters == nullptr)
        return;
    auto& parameters = *context->parameters;
    const auto normalised = [&parameters] (const char* id)
    {
        auto* p = parameters.getParameter (id);
        return p != nullptr ? p->getValue() : 0.0f;
    };
    // The raw value is unnormalised, which is why the switches below are compared with exactly 1.
    // A missing parameter reads as 0, or off.
    const auto plain = [&parameters] (const char* id)
    {
        const auto* value = parameters.getRawParameterValue (id);
        return value != nullptr ? value->load() : 0.0f;
    };

    const auto p = (size_t) page;
    // The knob being dragged is skipped so that a read during the drag cannot overwrite the
    // position mouseDrag has just set. The array is shared by all pages, and entries past
    // knobCount keep what an earlier page left there.
    for (int i = 0; i < pages[p].knobCount; ++i)
        if (knobIds[p][(size_t) i] != nullptr && activeKnob != i)
            knobPositions[(size_t) i] = normalised (knobIds[p][(size_t) i]);
    // Second-row knobs are numbered from 10 in activeKnob, hence the offset.
    for (int j = 0; j < secondKnobCount (page); ++j)
        if (secondIds[p][(size_t) j] != nullptr && activeKnob != 10 + j)
            secondPositions[(size_t) j] = normalised (secondIds[p][(size_t) j]);
    modeOn[p] = plain (modeIds[p]) == 1.0f;
    if (page == echoPage)
        warmOn = plain (ids::echoPitchWarm) == 1.0f;
}

void MorvelDeepView::holdGesture (const char* id)
{
    // Any gesture still held is closed before another opens, so begin and end calls stay paired
    // even when the new id is null or unknown. mouseUp closes the one opened here.
    morvel::releaseHeldGesture (heldParameter);
    if (context == nullptr || context->parameters == nullptr || id == nullptr)
        return;
    if (auto* p = context->parameters->getParameter (id))
    {
        p->beginChangeGesture();
        heldParameter = p;
    }
}

// ownGesture is false during a drag, where holdGesture has already opened the gesture, and true
// for a single click that needs its own begin and end. Passing true inside a drag would nest two
// gestures on one parameter.
void MorvelDeepView::writeNormalised (const char* id, float value, bool ownGesture)
{
    if (context == nullptr || context->parameters == nullptr || id == nullptr)
        return;
    auto* p = context->parameters->getParameter (id);
    if (p == nullptr)
        return;
    if (ownGesture)
        p->beginChangeGesture();
    p->setValueNotifyingHost (juce::jlimit (0.0f, 1.0f, value));
    if (ownGesture)
        p->endChangeGesture();
}

void MorvelDeepView::mouseDown (const juce::MouseEvent& e)
{
    // Assigned on every press, so a flag left over from an earlier press is cleared by the next
    // left press.
    ignoreGesture = e.mods.isRightButtonDown();
    if (ignoreGesture)
        return;
    activeKnob = -1;
    mixDragging = false;

    const auto pt = e.position;
    const auto p = (size_t) page;
    // Records where the drag began. mouseDrag works from this start value and not from the
    // previous event, so small movements on a stepped knob add up instead of being rounded away.
    const auto startDrag = [this, &e] (int knob, float value, const char* id)
    {
        activeKnob = knob;
        dragStartValue = value;
        dragStartY = e.position.y;
        morvel::beginKnobDrag (knobDrag, e);
        holdGesture (id);
    };

    for (int i = 0; i < pages[p].knobCount; ++i)
        if (knobHit (i).contains (pt))
        {
            startDrag (i, knobPositions[(size_t) i], knobIds[p][(size_t) i]);
            return;
        }

    // The second row takes input just while the page's second mode is on, which matches its dimmed
    // drawing otherwise.
    if (modeOn[p])
        for (int j = 0; j < secondKnobCount (page); ++j)
            if (secondKnobHit (j).contains (pt))
            {
                startDrag (10 + j, secondPositions[(size_t) j], secondIds[p][(size_t) j]);
                return;
            }

    if (mixBarHit.contains (pt))
    {
        // The press opens the gesture but leaves the mix alone; the first drag event sets it from
        // the mouse position.
        mixDragging = true;
        holdGesture (mixIds[engine()]);
    }
}

void MorvelDeepView::mouseDrag (const juce::MouseEvent& e)
{
    if (ignoreGesture)
        return;

    if (mixDragging)
    {
        if (context != nullptr)
        {
            // The mix is absolute: a mouse a quarter of the way along the bar gives 0.25, and
            // positions beyond either end are held at 0 or 1. The context's copy is set directly
            // so that the next paint shows it.
            const float m = juce::jlimit (0.0f, 1.0f, (e.position.x - mixBarHit.getX()) / mixBarHit.getWidth());
            context->engineMix[(size_t) engine()] = m;
            writeNormalised (mixIds[engine()], m, false);
        }
        repaint (design (fx::kMixArea).getSmallestIntegerContainer().expanded (2));
        return;
    }

    if (activeKnob < 0)
        return;

    const float y = morvel::dragKnobValue (knobDrag, e);
    // Moving up raises the value. From 0.5, moving up 40 units adds 40 * 0.005 = 0.2 and gives
    // 0.7; on ECHO TIME that snaps to 6/9, shown as "1/8.".
    const float v = steppedKnobValue (page, activeKnob,
                                      juce::jlimit (0.0f, 1.0f, dragStartValue + (dragStartY - y) * dragPerUnit));
    const auto p = (size_t) page;
    if (activeKnob >= 10)
    {
        const auto j = (size_t) (activeKnob - 10);
        secondPositions[j] = v;
        writeNormalised (secondIds[p][j], v, false);
        repaint (design (geo::kSecondRowArea).getSmallestIntegerContainer().expanded (2));
    }
    else
    {
        knobPositions[(size_t) activeKnob] = v;
        writeNormalised (knobIds[p][(size_t) activeKnob], v, false);
        repaintKnob (activeKnob);
    }
}

void MorvelDeepView::repaintKnob (int i)
{
    // Grown by 2 to cover the margin that the knob's cached layer has in the drawing code.
    repaint (knobArea (i).getSmallestIntegerContainer().expanded (2));
}

juce::Rectangle<float> MorvelDeepView::knobArea (int i) const
{
    return design (knobX (page, i) - geo::kKnobAreaInset, geo::kKnobAreaY, geo::kKnobAreaWidth, geo::kKnobAreaHeight);
}

juce::Rectangle<float> MorvelDeepView::headerBand() const
{
    const auto& pg = pages[(size_t) page];
    // Spans from left of the switch to right of its text. The two x values are 117 apart on all
    // six pages, so the band moves between pages but keeps its width.
    return design (pg.toggleX - geo::kHeaderBandLead, geo::kHeaderBandY,
                   pg.onOffX + geo::kHeaderBandTail - (pg.toggleX - geo::kHeaderBandLead), geo::kHeaderBandHeight);
}

void MorvelDeepView::mouseUp (const juce::MouseEvent& e)
{
    if (ignoreGesture)
    {
        // Swallows this one release, so an ignored press cannot end as a click.
        ignoreGesture = false;
        return;
    }
    // Comes before the early return below so that mix and knob drags both close their gesture.
    morvel::releaseHeldGesture (heldParameter);

    // A press that began on a knob or the mix bar is never a click, even if the mouse did not
    // move. endKnobDrag is kept to knobs because the mix bar never called beginKnobDrag.
    if (mixDragging || activeKnob >= 0)
    {
        mixDragging = false;
        if (activeKnob >= 0)
        {
            morvel::endKnobDrag (knobDrag, e);
            activeKnob = -1;
        }
        return;
    }

    const auto pt = e.position;
    const auto p = (size_t) page;
    if (goBackBounds.contains (pt) && onBack)
    {
        onBack();
    }
    else if (enableBounds.contains (pt))
    {
        if (context == nullptr)
            return;
        // The parameter is a bypass, so its sense is inverted: an engine that is on now gets 1,
        // which turns it off. The switch itself moves when the timer sees engineEnabled change.
        context->setParameterValueWithGesture (bypassIds[engine()], context->engineEnabled[(size_t) engine()] ? 1.0f : 0.0f);
        if (context->onStateChanged)
            context->onStateChanged();
    }
    else if (modeBounds.contains (pt))
    {
        // Flipped locally first, so the page responds even without a context. The whole view is
        // repainted because the mode name and the second row both change.
        modeOn[p] = ! modeOn[p];
        if (context != nullptr)
            context->setParameterValueWithGesture (modeIds[p], modeOn[p] ? 1.0f : 0.0f);
        repaint();
    }
    else if (page == echoPage && modeOn[p] && warmBounds.contains (pt))
    {
        warmOn = ! warmOn;
        writeNormalised (ids::echoPitchWarm, warmOn ? 1.0f : 0.0f, true);
        repaint();
    }
}

void MorvelDeepView::mouseMove (const juce::MouseEvent& e)
{
    const auto pt = e.position;
    const auto p = (size_t) page;
    // Just the flags are set here; timerCallback eases the visible hover amounts towards them and
    // repaints.
    goBackHovered = goBackBounds.contains (pt);
    warmHovered = page == echoPage && modeOn[p] && warmBounds.contains (pt);

    bool overKnob = false;
    for (int i = 0; i < pages[p].knobCount; ++i)
        overKnob = overKnob || knobHit (i).contains (pt);
    if (modeOn[p])
        for (int j = 0; j < secondKnobCount (page); ++j)
            overKnob = overKnob || secondKnobHit (j).contains (pt);

    auto cursor = juce::MouseCursor::NormalCursor;
    if (overKnob)
        cursor = juce::MouseCursor::UpDownResizeCursor;
    else if (mixBarHit.contains (pt))
        cursor = juce::MouseCursor::LeftRightResizeCursor;
    else if (goBackHovered || enableBounds.contains (pt) || modeBounds.contains (pt) || warmHovered)
        cursor = juce::MouseCursor::PointingHandCursor;
    // Sets the cursor on a change and not on every mouse move.
    if (getMouseCursor() != juce::MouseCursor (cursor))
        setMouseCursor (cursor);
}

void MorvelDeepView::timerCallback()
{
    if (! isVisible())
    {
        stopTimer();
        return;
    }

    clock = morvel::advanceAnimationClock (clock);
    const bool goBackChanged = morvel::easeTowards (goBackHover, goBackHovered ? 1.0f : 0.0f, 0.22f, morvel::kHoverSnap);
    const bool warmChanged = morvel::easeTowards (warmHover, warmHovered ? 1.0f : 0.0f, 0.22f, morvel::kHoverSnap);

    // Blends are eased for all six pages, so hidden ones keep up with their engines, but a repaint
    // follows just for the page on show.
    if (context != nullptr)
        for (size_t pg = 0; pg < 6; ++pg)
            enabledTarget[pg] = context->engineEnabled[(size_t) pageToEngine[pg]] ? 1.0f : 0.0f;
    bool shownBlendChanged = false;
    for (size_t pg = 0; pg < 6; ++pg)
    {
        const bool changed = morvel::easeTowards (enabledBlend[pg], enabledTarget[pg], 0.28f, 0.004f);
        shownBlendChanged = shownBlendChanged || (changed && (int) pg == page);
    }

    const auto s = scopeArea();
    const int half = s.getHeight() / 2;
    // The scope moves with the clock and is repainted on every tick. The region reaches half the
    // scope's height plus 3 above and below: a scope 100 high gets 53 extra on each side. paint
    // tests its clip against the same margin, so the two must change together.
    repaint (s.getX() - 3, s.getY() - (half + 3), s.getWidth() + 6, s.getHeight() + 2 * (half + 3));

    if (goBackChanged)
        repaint (design (fx::kGoBackArea).getSmallestIntegerContainer());
    if (warmChanged)
        repaint (design (geo::kWarmArea).getSmallestIntegerContainer());
    if (shownBlendChanged)
        repaint (headerBand().getSmallestIntegerContainer());

    repaintChanged();
}

void MorvelDeepView::repaintChanged()
{
    // paint also reads the parameters, so knobPositions may already hold new values here. Changes
    // are therefore found against the last* copies, never by comparing before and after this read.
    readParameterValues();
    const bool enabled = context != nullptr ? context->engineEnabled[(size_t) engine()] : true;
    const float mix = engineMix();
    const auto p = (size_t) page;
    const auto& pg = pages[p];

    // A new page or mode alters most of the panel, so the whole snapshot is taken at once and one
    // repaint replaces the separate checks below. On the very first call, with lastPage still -1,
    // it is taken without a repaint.
    if (page != lastPage || modeOn[p] != lastModeOn)
    {
        const bool first = lastPage < 0;
        lastPage = page;
        lastModeOn = modeOn[p];
        lastWarmOn = warmOn;
        lastEnabled = enabled;
        lastMix = mix;
        lastKnobPositions = knobPositions;
        lastSecondPositions = secondPositions;
        if (! first)
            repaint (design (geo::kPanel).getSmallestIntegerContainer());
        return;
    }

    const auto grown = [] (juce::Rectangle<float> r) { return r.getSmallestIntegerContainer().expanded (2); };
    // Each knob is compared separately, so automation of one knob repaints that knob's area and
    // not the whole row.
    for (int i = 0; i < pg.knobCount; ++i)
        if (knobPositions[(size_t) i] != lastKnobPositions[(size_t) i])
        {
            lastKnobPositions[(size_t) i] = knobPositions[(size_t) i];
            repaintKnob (i);
        }
    if (secondPositions != lastSecondPositions)
    {
        lastSecondPositions = secondPositions;
        repaint (grown (design (geo::kSecondRowArea)));
    }
    if (warmOn != lastWarmOn)
    {
        lastWarmOn = warmOn;
        repaint (grown (design (geo::kWarmArea)));
    }
    if (enabled != lastEnabled)
    {
        lastEnabled = enabled;
        repaint (grown (headerBand()));
    }
    if (mix != lastMix)
    {
        lastMix = mix;
        repaint (grown (design (fx::kMixArea)));
    }
}

void MorvelDeepView::visibilityChanged()
{
    if (! isVisible())
    {
        stopTimer();
        // Flags and eased amounts are both cleared, so the page comes back with no highlight
        // fading out.
        goBackHovered = warmHovered = false;
        goBackHover = warmHover = 0.0f;
        releaseLayers();
        // A drag cut short by the page going away ends here, as its release would have; the
        // release itself, when it comes, is then no click.
        ignoreGesture = ignoreGesture || activeKnob >= 0 || mixDragging;
        // Must follow the ignoreGesture line, which reads activeKnob and mixDragging before they
        // are reset below.
        morvel::abandonKnobDrag (knobDrag, heldParameter);
        activeKnob = -1;
        mixDragging = false;
        return;
    }
    // About 60 ticks a second. The check avoids restarting a timer that is already running.
    if (! isTimerRunning())
        startTimer (16);
}
