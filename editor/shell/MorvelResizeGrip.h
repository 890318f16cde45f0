#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

// The editor's bottom-right resize grip: three short lines drawn on the black beyond the
// artwork's rounded corner. Dragging resizes the editor through its constrainer (size
// limits and fixed aspect ratio); only the triangle below the diagonal takes the mouse.
class MorvelResizeGrip : public juce::ResizableCornerComponent
{
public:
    MorvelResizeGrip (juce::Component* editor, juce::ComponentBoundsConstrainer* constrainer);
    ~MorvelResizeGrip() override;

    void mouseDown (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void mouseDoubleClick (const juce::MouseEvent&) override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;

    std::function<void()> onResizeStart;
    std::function<void()> onResizeEnd;
    std::function<void()> onDoubleClick;

    // The editor's current scale, written by the editor's resized; the painter's unit.
    float scale = 1.0f;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelResizeGrip)
};
