#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

class MorvelAudioProcessor;

// The main screen's waveform: the live output or the captured loop, with the loop's
// editable volume curve. It reads the processor directly (set by the editor).
class MorvelWaveform : public juce::Component,
                       public juce::Timer
{
public:
    MorvelWaveform();
    ~MorvelWaveform() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Copies the six curve points from and to the processor's envelopePoints (when set).
    void pullShapeFromProcessor();
    void pushShapeToProcessor();
    // Steps the built-in shape by -1 or +1 with wrap and morphs the handles to it.
    void stepShape (int direction);
    // A loop exists and editing is enabled; called with the loop engine's frozen flag.
    void setLoopAvailable (bool available);

    MorvelAudioProcessor* processor = nullptr;
    bool loopAvailable = false;

    // The volume curve in plot fractions: x along the loop, y downward (gain 1 - y).
    std::array<juce::Point<float>, 6> points { { { 0.0f, 1.0f }, { 0.02f, 0.15f }, { 0.12f, 0.35f },
                                                 { 0.7f, 0.4f }, { 0.92f, 0.6f }, { 1.0f, 1.0f } } };
    int hoverPoint = -1;
    int dragPoint = -1;       // handle 1..4 being dragged, -1 none
    bool regionHover = false;
    bool regionDragging = false;

    float clockSeconds = 0.0f; // +1/60 per tick

    // The shape change in progress: handles 1..4 from and to, and its start on the clock.
    std::array<juce::Point<float>, 4> morphFrom {}, morphTo {};
    double morphStart = -1.0; // -1 when no morph runs

    bool drivenExternally = false; // the tour's demo rig drives the timer

    // Handles 1..4 of the eight built-in shapes.
    static const std::array<std::array<juce::Point<float>, 4>, 8> shapes;

private:
    void stepMorph();

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelWaveform)
};
