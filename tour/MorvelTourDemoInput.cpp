/*
 * Finds where on the demo editor each tour step points, and plays pointer gestures and search text
 * there without real input. Points are in the editor's own 1000 by 614 units, before its scaling.
 * Some rectangles are stored only while a view paints, so the lookups paint that view into an
 * image before reading them. A gesture runs mouseDown, mouseDrag, mouseUp: the press picks a
 * component and remembers position and time, and later calls address that component until the
 * release clears it. Without an editor no events are sent.
 */
#include "tour/MorvelTourDemoRig.h"

#include "editor/MorvelAudioProcessorEditor.h"
#include "editor/toolkit/ViewToolkit.h"
#include "processor/MorvelAudioProcessor.h"
#include "storage/PresetNames.h"

namespace
{
const juce::Point<float> noSpot { -1.0f, -1.0f };

juce::Point<float> centreOrNoSpot (juce::Rectangle<float> r)
{
    // An empty rectangle has a centre too, (0, 0) for a default one, which would pass for a real
    // target.
    return r.getWidth() > 0.0f && r.getHeight() > 0.0f ? r.getCentre() : noSpot;
}

// Paints a component once into a throw-away image, so the rectangles it stores while
// painting are current (also while it is hidden).
void paintOnce (juce::Component& c, bool clip)
{
    if (c.getWidth() > 0 && c.getHeight() > 0)
        c.createComponentSnapshot (c.getLocalBounds(), clip, 1.0f);
}

// The waveform draws the volume curve in this area (design units).
constexpr float curveX = 67.0f, curveY = 132.0f, curveWidth = 592.0f, curveHeight = 143.0f;
} // namespace

juce::Point<float> MorvelTourDemoRig::targetPoint (int id)
{
    if (demoEditor == nullptr || id < 0 || id > 17)
        return noSpot;

    const auto envelopePoint = [this] (int i) -> juce::Point<float>
    {
        // Envelope points are stored as fractions of the curve area: x 0.5 and y 0.5 become 0.5 *
        // 592 + 67 = 363 and 0.5 * 143 + 132 = 203.5.
        const auto& p = demoProcessor->envelopePoints[(size_t) i];
        return { p.x.load() * curveWidth + curveX, p.y.load() * curveHeight + curveY };
    };

    switch (id)
    {
        case 0: return { 190.0f, 348.0f };
        case 1:
        case 2:
        case 3:
        case 4: return centreOrNoSpot (tourMainViewRect (id - 1));
        case 5: return tourMainViewRect (4).getCentre();
        case 6: return { 188.0f, 41.4f };
        case 7: layoutPresetPage(); return centreOrNoSpot (demoEditor->presetView.searchBounds);
        case 8: return centreOrNoSpot (targetBounds (8));
        case 9: layoutPresetPage(); return centreOrNoSpot (demoEditor->presetView.clearBounds);
        case 10: return { 101.3f, 110.7f };
        case 11: return { 399.2f, 341.7f };
        case 12: return fxCardRect (firstEnabledFxSlot()).getCentre();
        case 13: return { 332.83585f, 154.72636f };
        case 14: return { 184.05473f, 272.63684f };
        case 15: return envelopePoint (1);
        case 16: return envelopePoint (2);
        case 17:
        {
            // A spot on the wave clear of the four inner curve points.
            float x = 300.0f;
            // The spot starts at half the curve's height, and each point closer than 24 units
            // moves it 48 to the right. With point 1 at (310, 203.5) the distance is 10, so x
            // becomes 348 and points 2 to 4 are tested against that. x reaches 492 at most, still
            // inside the curve, which ends at 659.
            for (int i = 1; i <= 4; ++i)
                if (envelopePoint (i).getDistanceFrom ({ x, 203.5f }) < 24.0f)
                    x += 48.0f;
            return { x, 203.5f };
        }
        default: return noSpot;
    }
}

juce::Rectangle<float> MorvelTourDemoRig::targetBounds (int id)
{
    if (id == 12)
        return fxCardRect (firstEnabledFxSlot());
    if (id != 8 || demoEditor == nullptr)
        return {};

    // The paint has to come before the row lookup, or the rectangle could date from an earlier
    // list or scroll position. A missing alternative preset gives index -1 and so an empty
    // rectangle, which targetPoint turns into noSpot.
    layoutPresetPage();
    const int index = findPresetIndex (alternativePresetName());
    const auto& rows = demoEditor->presetView.rowRects; // by preset index; empty for a preset not shown
    if (index < 0 || index >= (int) rows.size())
        return {};
    return rows[(size_t) index];
}

juce::Rectangle<float> MorvelTourDemoRig::tourMainViewRect (int kind)
{
    if (demoEditor == nullptr)
        return {};
    if (kind == 4)
        return { 719.5622f, 252.7728f, 189.7549f, 24.507132f };
    if (kind < 0 || kind > 3)
        return {};

    auto& view = demoEditor->mainView;
    paintOnce (view, true);
    switch (kind)
    {
        case 0: return view.shapeNextBounds;
        case 1: return view.shapeValueBounds;
        case 2: return view.regionNextBounds;
        default: return view.buttonBounds (3);
    }
}

void MorvelTourDemoRig::layoutPresetPage()
{
    if (demoEditor != nullptr)
        paintOnce (demoEditor->presetView, true);
}

juce::Component* MorvelTourDemoRig::componentAt (juce::Point<float> p)
{
    if (demoEditor == nullptr)
        return nullptr;
    // JUCE finds no component outside the editor's bounds or while the editor is hidden; the
    // editor itself then takes the event.
    auto* c = demoEditor->getComponentAt (juce::Point<int> (juce::roundToInt (p.x), juce::roundToInt (p.y)));
    return c != nullptr ? c : demoEditor.get();
}

juce::MouseEvent MorvelTourDemoRig::makeMouseEvent (juce::Component& c, juce::Point<float> p, bool buttonDown,
                                                    bool dragged) const
{
    // Handlers expect positions relative to their own component, so both points are converted from
    // editor units. The down position comes from the last press, which is why mouseDown stores it
    // before building its event.
    const auto local = c.getLocalPoint (demoEditor.get(), p);
    const auto downLocal = c.getLocalPoint (demoEditor.get(), pressPosition);
    return juce::MouseEvent (juce::Desktop::getInstance().getMainMouseSource(), local,
                             buttonDown ? juce::ModifierKeys (juce::ModifierKeys::leftButtonModifier) : juce::ModifierKeys(),
                             1.0f, 0.0f, 0.0f, 0.0f, 0.0f, &c, &c, juce::Time (juce::Time::currentTimeMillis()), downLocal,
                             juce::Time (pressTimeMs), 1, dragged);
}

// The events go straight to the components' handlers: no listener hears them, no focus
// changes, no double clicks, and the real pointer is left alone.
void MorvelTourDemoRig::mouseMove (juce::Point<float> p)
{
    if (demoEditor == nullptr)
        return;
    const morvel::ScopedSimulatedMouseInput simulated;
    auto* c = componentAt (p);
    // The old component hears its exit before the new one hears its enter, so two controls are not
    // lit at once. Moving within one component sends neither.
    if (auto* old = hoveredComponent.getComponent(); old != nullptr && old != c)
        old->mouseExit (makeMouseEvent (*old, p, false, false));
    if (c != nullptr && c != hoveredComponent.getComponent())
        c->mouseEnter (makeMouseEvent (*c, p, false, false));
    hoveredComponent = c;
    if (c != nullptr)
        c->mouseMove (makeMouseEvent (*c, p, false, false));
}

void MorvelTourDemoRig::mouseExit()
{
    const morvel::ScopedSimulatedMouseInput simulated;
    if (auto* old = hoveredComponent.getComponent(); old != nullptr && demoEditor != nullptr)
        old->mouseExit (makeMouseEvent (*old, { 500.0f, 600.0f }, false, false));
    hoveredComponent = nullptr;
}

void MorvelTourDemoRig::mouseDown (juce::Point<float> p)
{
    if (demoEditor == nullptr)
        return;
    // A real press is preceded by a hover, so the component gets its enter and move first and its
    // hover state matches the spot being pressed.
    mouseMove (p);
    const morvel::ScopedSimulatedMouseInput simulated;
    pressedComponent = componentAt (p);
    // Offline nothing else is sure to have painted the component, and its handler may test the
    // press against rectangles stored while painting.
    if (! realtime && pressedComponent != nullptr)
        paintOnce (*pressedComponent, false);
    pressPosition = p;
    pressTimeMs = juce::Time::currentTimeMillis();
    if (auto* c = pressedComponent.getComponent())
        c->mouseDown (makeMouseEvent (*c, p, true, false));
}

void MorvelTourDemoRig::mouseDrag (juce::Point<float> p)
{
    const morvel::ScopedSimulatedMouseInput simulated;
    // The drag stays with the pressed component even when the point has left it, as JUCE does with
    // a real button held; a knob can thus be turned past its edge.
    if (auto* c = pressedComponent.getComponent(); c != nullptr && demoEditor != nullptr)
        c->mouseDrag (makeMouseEvent (*c, p, true, true));
}

void MorvelTourDemoRig::mouseUp (juce::Point<float> p)
{
    const morvel::ScopedSimulatedMouseInput simulated;
    // The last argument says whether the pointer was dragged: a release exactly at the press
    // position counts as a click, and a shift in either coordinate counts as a drag.
    if (auto* c = pressedComponent.getComponent(); c != nullptr && demoEditor != nullptr)
        c->mouseUp (makeMouseEvent (*c, p, false, p.x != pressPosition.x || p.y != pressPosition.y));
    pressedComponent = nullptr;
}

void MorvelTourDemoRig::typeSearchText (const juce::String& text)
{
    if (demoEditor == nullptr)
        return;
    auto& page = demoEditor->presetView;
    page.syncFavourites();
    page.searchText = morvel::toPresetUpperCase (text);
    page.searchTyping = true;
    page.searchHover = false;
    page.searchGlow = 0.0f;
    page.listScroll = 0.0f;
    page.caretVisible = true;
    // Blank text selects no row, anything else the first result. The test trims but searchText
    // does not, so a lone space is kept as text and still highlights nothing.
    page.highlightedRow = text.trim().isEmpty() ? -1 : 0;
    page.repaint();
}
