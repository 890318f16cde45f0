#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

// What the tour overlay needs of the live demo it plays on: named spots for the virtual
// cursor, simulated mouse input, typing into the preset search, the demo's presets, page
// changes, a few state queries and, for a demo without its own clock, the advance of time.
// Points and rectangles are design units of the 1000 x 614 editor; (-1, -1) is no spot.
namespace morvel::tour
{
class Demo
{
public:
    virtual ~Demo() = default;

    // The demo editor, or null.
    virtual juce::Component* editor() = 0;
    // True when the demo renders from its own clock; false when advance drives it.
    virtual bool isRealtime() = 0;
    virtual void advance (double seconds) = 0;

    virtual juce::Point<float> targetPoint (int id) = 0;
    virtual juce::Rectangle<float> targetBounds (int id) = 0;

    virtual void mouseMove (juce::Point<float> p) = 0;
    virtual void mouseExit() = 0;
    virtual void mouseDown (juce::Point<float> p) = 0;
    virtual void mouseDrag (juce::Point<float> p) = 0;
    virtual void mouseUp (juce::Point<float> p) = 0;

    // Puts text into the demo preset page's search field.
    virtual void typeSearchText (const juce::String& text) = 0;
    // The preset the demo plays, and the one the PRESETS step loads; empty when missing.
    virtual juce::String showcasePresetName() = 0;
    virtual juce::String alternativePresetName() = 0;

    // EditorPage values 0..4.
    virtual void showPage (int page) = 0;
    virtual int currentPage() = 0;

    // The demo holds a captured loop.
    virtual bool hasLoop() = 0;
    // Position in the current 4/4 bar in beats, 0 <= value < 4.
    virtual double barPhase() = 0;
    // Engine index 0..5 of the first enabled effect in the chain.
    virtual int focusEngine() = 0;
    // Holds the waveform's region map lit while set.
    virtual void setWaveformFlag (bool on) = 0;
};
} // namespace morvel::tour
