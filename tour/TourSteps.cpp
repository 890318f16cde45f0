/*
 * Builds the tour's script: ten steps in playing order, each pairing a card and its spotlight with
 * lists of cursor actions. Small factories fill one TourAction per kind and leave the other fields
 * at their defaults. The order of the steps matters, because a step's entry actions start from the
 * page the step before it shows. Fixed spotlights are wrapped by makeTargetResolver, while the
 * deep page computes its own from the demo's state on each call.
 */
#include "tour/MorvelTourOverlay.h"

#include "editor/shell/EditorPage.h"

using namespace morvel::tour;

namespace
{
// The demo's named spots (targetPoint ids).
enum Spot : int
{
    // The values are the contract with the demo's targetPoint, so they are spelled out and must
    // change on both sides together; 1 is not used here.
    loopButton = 0,
    shapeValue = 2,
    regionNext = 3,
    reverseSwitch = 4,
    openFxStrip = 5,
    presetTitle = 6,
    searchField = 7,
    alternativeRow = 8,
    searchClear = 9,
    deepGoBack = 10,
    lfoButton = 11,
    firstEnabledCard = 12,
    firstCardDragBar = 13,
    signalFlowSelector = 14,
    envelopePoint1 = 15,
    envelopePoint2 = 16,
    waveClearSpot = 17
};

// The default pageAfter of -1 names no page, for clicks that stay where they are. Clicks that
// change the page pass the one expected after the release.
TourAction click (int target, bool followSpotlight = false, EditorPage pageAfter = (EditorPage) -1)
{
    TourAction a;
    a.kind = Click;
    a.targetId = target;
    a.followSpotlight = followSpotlight;
    a.pageAfter = (int) pageAfter;
    return a;
}

// For kinds that need no duration or movement. The default target 0 is also the id of loopButton,
// so kinds that fly somewhere should be given their spot explicitly.
TourAction simple (int kind, int target = 0)
{
    TourAction a;
    a.kind = kind;
    a.targetId = target;
    return a;
}

TourAction pause (double ms)
{
    TourAction a;
    a.kind = Pause;
    a.durationMs = ms;
    return a;
}

// Sets an absolute end height, which makes the drag vertical; endY must be at least 0, since a
// negative value means that dragDelta counts instead.
TourAction dragTo (int target, float endY, double ms)
{
    TourAction a;
    a.kind = Drag;
    a.targetId = target;
    a.dragEndY = endY;
    a.durationMs = ms;
    return a;
}

// Leaves dragEndY at -1, so the relative movement applies.
TourAction dragBy (int target, juce::Point<float> delta, double ms)
{
    TourAction a;
    a.kind = Drag;
    a.targetId = target;
    a.dragDelta = delta;
    a.durationMs = ms;
    return a;
}

// The header and knob area of each engine's deep page (x1, y1, x2, y2).
constexpr float deepPageAreas[6][4] = {
    { 338.7f, 117.7f, 923.7f, 275.0f }, { 339.3f, 118.0f, 923.0f, 275.7f }, { 338.0f, 118.0f, 923.3f, 275.0f },
    { 336.3f, 118.0f, 923.7f, 275.7f }, { 339.3f, 118.0f, 923.0f, 275.7f }, { 339.3f, 118.0f, 923.0f, 275.7f },
};

// Four corners, clockwise from the top left. The right side slants from x = 265.1 at the top to
// 344.9 at the bottom, and just the top right corner is rounded, so makeRectTarget cannot describe
// it.
Target loopButtonTarget()
{
    Target t;
    t.points = { 36.31841f, 321.0315f, 265.118f, 321.0315f, 344.94867f, 378.87564f, 36.31841f, 378.87564f };
    t.radii = { 0.0f, 45.273632f, 0.0f, 0.0f };
    t.margin = 5.0f;
    return t;
}
} // namespace

void MorvelTourOverlay::buildSteps()
{
    steps.clear();
    // Sized once up front: the references taken below point into this vector and would dangle if
    // it grew later.
    steps.resize (10);

    auto& loop = steps[0];
    loop.page = (int) EditorPage::Main;
    loop.target = makeTargetResolver (loopButtonTarget());
    loop.title = "LOOP";
    loop.text = "QUIRN is always listening. Hit LOOP and it loops the bar you just played, in time with your track, "
                "so you can layer it on top of your melody. Hit it again to delete the loop.";
    loop.placement = CardPlacement::Right;
    // With no pointer set, a card on the right points at cardY + 38, here y = 368, which lies
    // within the button's height of 321 to 379.
    loop.cardY = 330.0f;
    loop.cardWidth = 268.0f;
    // The cursor moves to the button before the beat wait, so the click can follow as soon as the
    // phase passes 2.9, late in the bar. The next wait lets the loop appear before the step ends.
    loop.demoActions = { simple (Move, loopButton), simple (WaitForBeat), click (loopButton), simple (WaitUntil),
                         pause (500) };

    auto& shape = steps[1];
    shape.page = (int) EditorPage::Main;
    shape.target = makeTargetResolver (shapeTarget);
    shape.title = "SHAPE";
    shape.text = "SHAPE gives your loop a volume curve. Click SHAPE to try all 8, or drag the dots to draw your own.";
    shape.placement = CardPlacement::Right;
    shape.cardY = 97.0f;
    shape.cardWidth = 238.0f;
    // SHAPE acts on a loop, so the script waits for one first; the wait is bounded and the actions
    // go on without it. Both dots are dragged to heights inside the target, which spans y = 107 to
    // 272.
    shape.demoActions = { simple (WaitUntil), simple (Move, shapeValue), click (shapeValue), pause (650),
                          click (shapeValue), pause (600), dragTo (envelopePoint1, 141.0f, 1000), pause (200),
                          dragTo (envelopePoint2, 172.0f, 900) };

    auto& region = steps[2];
    region.page = (int) EditorPage::Main;
    region.target = makeTargetResolver (regionTarget);
    region.title = "REGION";
    region.text = "QUIRN keeps the last 4 bars, the strip under the wave shows them. REGION steps back to an earlier "
                  "bar. Or grab the wave and slide it.";
    region.placement = CardPlacement::Right;
    region.cardY = 97.0f;
    region.cardWidth = 238.0f;
    region.waveformFlag = true;
    // Two single steps with REGION come first, then a slide of the wave 110 units to the right, so
    // both ways named in the text are shown.
    region.demoActions = { simple (WaitUntil), click (regionNext), pause (700), click (regionNext), pause (700),
                           dragBy (waveClearSpot, { 110.0f, 0.0f }, 1100), pause (500) };

    auto& change = steps[3];
    change.page = (int) EditorPage::Main;
    change.target = makeTargetResolver (loopRowTarget);
    change.title = "CHANGE THE LOOP";
    change.text = "This row changes your loop. Pitch it up or down, make it longer or shorter, or play it backwards. "
                  "Drag the wave icon into your DAW to get a WAV file.";
    change.placement = CardPlacement::Above;
    change.cardWidth = 268.0f;
    // cardX stays 0, which right-aligns the card to the outline. The pointer at x = 905 still
    // falls on the target, whose right edge is at 935.8.
    change.pointer = 905.0f;
    change.demoActions = { click (reverseSwitch), pause (600) };

    auto& effects = steps[4];
    effects.page = (int) EditorPage::Fx;
    effects.target = makeTargetResolver (makeRectTarget (326.0f, 110.7f, 928.7f, 277.3f, 5.97f, 9.0f));
    effects.title = "SIX EFFECTS";
    effects.text = "They work on everything you play through QUIRN. Click a switch to turn an effect on or off, click "
                   "a card to open it. Drag the colored bar to change the order.";
    effects.placement = CardPlacement::Below;
    // Lines the card up with the outline's left edge: 326 less the margin of 9.
    effects.cardX = 317.0f;
    effects.cardWidth = 268.0f;
    effects.pointer = 360.0f;
    effects.entryActions = { click (openFxStrip, true, EditorPage::Fx) };
    effects.demoActions = { dragBy (firstCardDragBar, { 211.3f, 0.0f }, 950), pause (500) };

    auto& flow = steps[5];
    flow.page = (int) EditorPage::Fx;
    flow.target = makeTargetResolver (signalFlowTarget);
    flow.title = "SIGNAL FLOW";
    flow.text = "Pick how the effects connect: one after another (CHAIN), side by side (PARALLEL), or in a loop that "
                "keeps growing (SPIRAL).";
    flow.placement = CardPlacement::Right;
    // Puts the card's top level with the outline's, 139.75 - 10 = 129.75. This reads a
    // namespace-scope object of another source file, so buildSteps must not run during static
    // initialization. The step has no entry actions because the one before already shows the Fx
    // page.
    flow.cardY = signalFlowTarget.points[1] - signalFlowTarget.margin;
    flow.cardWidth = 238.0f;
    flow.demoActions = { simple (Move, signalFlowSelector), click (signalFlowSelector), pause (950),
                         click (signalFlowSelector), pause (950), click (signalFlowSelector), pause (500) };

    auto& inside = steps[6];
    inside.page = (int) EditorPage::Deep;
    // Resolved on each call rather than fixed here, since dragging a card in the SIX EFFECTS step
    // can change which enabled effect comes first. The clamp keeps the index inside the six rows
    // of deepPageAreas; without a demo, row 1 is used.
    inside.target = [this]
    {
        const int e = demo != nullptr ? juce::jlimit (0, 5, demo->focusEngine()) : 1;
        const auto* r = deepPageAreas[e];
        return makeRectTarget (r[0], r[1], r[2], r[3], 4.0f, 10.0f);
    };
    inside.title = "INSIDE AN EFFECT";
    inside.text = "Turn the knobs to shape the sound. Every effect also has a second mode: click MODE, top right, to "
                  "switch.";
    inside.placement = CardPlacement::Left;
    inside.cardY = 108.0f;
    inside.cardWidth = 238.0f;
    inside.pointer = 146.0f;
    inside.entryActions = { click (firstEnabledCard, true, EditorPage::Deep) };

    auto& lfos = steps[7];
    lfos.page = (int) EditorPage::Lfo;
    lfos.target = makeTargetResolver (makeRectTarget (317.4f, 113.4f, 936.3f, 277.3f, 5.97f, 5.0f));
    lfos.title = "THREE LFOS";
    lfos.text = "An LFO turns a knob for you, in time with your track. Each box is one LFO with its own shape, speed "
                "and depth.";
    lfos.placement = CardPlacement::Left;
    lfos.cardY = 108.4f;
    lfos.cardWidth = 238.0f;
    lfos.pointer = 146.0f;
    // Two clicks in this order: the way from the deep page to the LFO page leads back through Fx,
    // and each click names the page it must reach.
    lfos.entryActions = { click (deepGoBack, true, EditorPage::Fx), click (lfoButton, true, EditorPage::Lfo) };

    auto& hardware = steps[8];
    hardware.page = (int) EditorPage::Lfo;
    hardware.target = makeTargetResolver (makeRectTarget (167.5f, 402.5f, 837.5f, 565.8f, 17.5f, 5.0f));
    hardware.title = "THE HARDWARE";
    hardware.text = "These work on every page. LOOP VOL: how loud your loop is. FILTER: a high cut on everything. "
                    "MIX: how much of the effects you hear.";
    hardware.placement = CardPlacement::Above;
    // Above 0, so this is the card's left edge: it spans x = 372 to 640 with the pointer at 420
    // inside.
    hardware.cardX = 372.0f;
    hardware.cardWidth = 268.0f;
    hardware.pointer = 420.0f;

    auto& presets = steps[9];
    presets.page = (int) EditorPage::Presets;
    presets.target = makeTargetResolver (presetsTarget);
    presets.altTarget = makeTargetResolver (presetsAltTarget);
    presets.title = "PRESETS";
    presets.text = "Click a preset to load it, even while your track plays. To search, point at PRESETS and type.";
    presets.placement = CardPlacement::Left;
    presets.cardY = 100.7f;
    presets.cardWidth = 238.0f;
    presets.pointer = 146.0f;
    presets.entryActions = { click (presetTitle, true, EditorPage::Presets) };
    // Typing comes first so that the search can bring up the row to click. ShowAltTarget relies on
    // altTarget, which no other step sets, and ShowMainTarget undoes it after the search is
    // cleared.
    presets.demoActions = { simple (Type, searchField), pause (250), simple (ShowAltTarget), click (alternativeRow),
                            pause (1000), click (searchClear), simple (ShowMainTarget), pause (400) };

    // Entry i of both vectors belongs to step i, so they take their size from steps; assign also
    // clears what an earlier build left.
    demoQueued.assign (steps.size(), false);
    useAltTarget.assign (steps.size(), false);
}
