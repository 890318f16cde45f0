/*
 * Adds start, end and double-click callbacks, a triangular hit area and its own drawing to JUCE's
 * resizable corner.
 */
#include "editor/shell/MorvelResizeGrip.h"

MorvelResizeGrip::MorvelResizeGrip (juce::Component* editor, juce::ComponentBoundsConstrainer* constrainer)
    : juce::ResizableCornerComponent (editor, constrainer)
{
    setName ("MorvelResizeGrip");
}

MorvelResizeGrip::~MorvelResizeGrip()
{
    onDoubleClick = nullptr;
    onResizeEnd = nullptr;
    onResizeStart = nullptr;
}

void MorvelResizeGrip::mouseDown (const juce::MouseEvent& e)
{
    // Runs before the base class starts the drag, so whatever the callback changes is in place by
    // then.
    if (onResizeStart)
        onResizeStart();
    juce::ResizableCornerComponent::mouseDown (e);
}

void MorvelResizeGrip::mouseUp (const juce::MouseEvent& e)
{
    juce::ResizableCornerComponent::mouseUp (e); // the constrainer's resizeEnd
    if (onResizeEnd)
        onResizeEnd();
}

void MorvelResizeGrip::mouseDoubleClick (const juce::MouseEvent&)
{
    // Both clicks also pass through mouseDown and mouseUp, so the start and end callbacks have
    // fired by now.
    if (onDoubleClick)
        onDoubleClick();
}

bool MorvelResizeGrip::hitTest (int x, int y)
{
    return x + y >= getWidth();
}

void MorvelResizeGrip::paint (juce::Graphics& g)
{
    const float c = scale;
    const float w = (float) getWidth(), h = (float) getHeight();

    // Only the area beyond the artwork's rounded corner (radius 75 artwork pixels) is drawn on.
    const float r = 24.875622f * c;
    juce::Path clip;
    clip.addRectangle (0.0f, 0.0f, w, h);
    // With the even-odd rule the overlap of both shapes drops out, leaving the sliver outside the
    // rounded corner. At 4r wide, the other three corners stay outside a grip of up to 3r.
    clip.addRoundedRectangle (w - 4.0f * r, h - 4.0f * r, 4.0f * r, 4.0f * r, r);
    clip.setUsingNonZeroWinding (false);
    g.reduceClipRegion (clip);

    g.setColour (juce::Colour (isMouseOverOrDragging() ? 0xffaaa6a1 : 0xff6c6966));
    for (const float length : { 3.0f, 6.5f, 10.0f })
        g.drawLine (w - length * c, h, w, h - length * c, c);
}
