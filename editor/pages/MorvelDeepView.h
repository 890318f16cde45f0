#pragma once

#include "editor/pages/DisplayGlass.h"
#include "editor/toolkit/LayerCache.h"
#include "editor/toolkit/ViewToolkit.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

struct EditorContext;

// The deep edit page: one engine in full (header with on/off and mode switch, scope, knobs,
// the second mode's row, mix bar). Engines appear in page order GRAIN, ECHO, SPACE, REVERSE,
// VINYL, DRIVE. Input and state here, drawing in MorvelDeepViewDrawing.cpp. Design units.
class MorvelDeepView : public juce::Component,
                       public juce::Timer
{
public:
    MorvelDeepView();
    ~MorvelDeepView() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Shows engine index 0..5 with its on/off switch at the context's state; others ignored.
    void showEngine (int engine);

    // Page index of an engine index and back (the table is its own inverse).
    static constexpr std::array<int, 6> pageToEngine { 0, 1, 2, 4, 3, 5 };

    // What one page shows.
    struct DeepEnginePage
    {
        juce::uint32 colour;
        const char* name;
        float toggleX, onOffX; // artwork x of the on/off switch and of its ON/OFF text
        int knobCount;
        std::array<const char*, 6> knobLabels;
        const char* modeName;  // the second mode, also the second row's title
        int secondRowKind;     // 0 VINYL/DRIVE, 1 ECHO, 3 GRAIN, 4 REVERSE, 5 SPACE
        std::array<const char*, 2> secondLabels;
    };
    static const std::array<DeepEnginePage, 6> pages;
    static const std::array<std::array<const char*, 6>, 6> knobIds;
    static const std::array<std::array<const char*, 2>, 6> secondIds;
    static const std::array<const char*, 6> modeIds;

    // Knob value to its read-out: ECHO TIME, REVERSE LENGTH, the pitch intervals and AGE.
    static juce::String echoTimeText (float value);
    static juce::String reverseLengthText (float value);
    static juce::String echoIntervalText (float value);
    static juce::String pitchIntervalText (float value);
    static int ageYear (float value);
    // A knob's value after a drag: ECHO TIME in ninths, REVERSE LENGTH in quarters, the
    // intervals in fifths (ECHO) or halves (GRAIN, REVERSE); others continuous. activeKnob as
    // the member (0..5 main, 10 or 11 second row).
    static float steppedKnobValue (int page, int knob, float value);

    // Artwork x of main knob i on a page.
    static float knobX (int page, int i);
    // Number of second-row knobs of a page (REVERSE 2, every other 1).
    static int secondKnobCount (int page);
    // Artwork x of second-row knob j of a page.
    static float secondKnobX (int page, int j);

    // Reads the shown page's knob positions, modes and WARM from the parameters.
    void readParameterValues();

    std::function<void()> onBack; // set by the editor

    juce::Image knobImage, backArrowImage;
    std::array<juce::Image, 6> modeMarkerIcons; // per page; null for VINYL and DRIVE

    float clock = 0.0f; // seconds, whole 1/60 s ticks, wrapped hourly
    float goBackHover = 0.0f;
    bool goBackHovered = false;
    juce::Rectangle<float> goBackBounds, modeBounds, enableBounds, warmBounds; // stored by paint

    int page = 0; // 0..5, page order
    std::array<bool, 6> modeOn {};
    bool warmOn = false, warmHovered = false;
    float warmHover = 0.0f;

    EditorContext* context = nullptr;
    juce::AudioProcessorParameter* heldParameter = nullptr;
    bool ignoreGesture = false; // the rest of this press is ignored: a right-button press, or a drag cut short by hiding

    std::array<float, 6> enabledBlend { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f };
    std::array<float, 6> enabledTarget { 1.0f, 1.0f, 1.0f, 1.0f, 0.0f, 0.0f };
    std::array<float, 6> knobPositions { 0.67f, 0.67f, 0.67f, 0.67f, 0.67f, 0.04f };
    std::array<float, 2> secondPositions { 0.7f, 0.7f };
    int activeKnob = -1; // 0..5 main knob, 10 or 11 second-row knob, -1 none
    bool mixDragging = false;
    float dragStartValue = 0.0f, dragStartY = 0.0f;
    morvel::KnobDragState knobDrag;

    // What was last repainted.
    int lastPage = -1;
    bool lastModeOn = false, lastWarmOn = false, lastEnabled = false;
    float lastMix = -1.0f;
    std::array<float, 6> lastKnobPositions {};
    std::array<float, 2> lastSecondPositions {};

    // Frees the page's drawn layers (done while the page is hidden); the next paint draws them
    // again. layerBytes is what they hold now.
    void releaseLayers() noexcept;
    std::size_t layerBytes() const noexcept;

private:
    morvel::DisplayGlassCover glassCover;

    // The page's blocks, each drawn once and copied until what it shows changes.
    morvel::LayerCache goBackLayer, nameLayer, switchLayer, modeLayer, knobLabelLayer, secondRowLayer, mixLayer,
        mixLabelLayer;
    std::array<morvel::LayerCache, 6> knobLayers;

    int engine() const { return pageToEngine[(size_t) page]; }
    bool isEngineEnabled() const;
    float engineMix() const;
    juce::Rectangle<int> scopeArea() const;
    juce::Rectangle<float> headerBand() const;     // the on/off switch with its ON/OFF text
    juce::Rectangle<float> knobArea (int i) const; // main knob i with its read-out
    juce::Rectangle<float> knobHit (int i) const;
    juce::Rectangle<float> secondKnobHit (int j) const;
    void holdGesture (const char* id);
    void writeNormalised (const char* id, float value, bool ownGesture);
    void repaintChanged();
    void repaintKnob (int i);

    void drawHeader (juce::Graphics&);
    void drawModeSwitch (juce::Graphics&);
    void drawMainKnobs (juce::Graphics&);
    void drawSecondRow (juce::Graphics&);
    void drawSecondRowContent (juce::Graphics&);
    void drawModeMarker (juce::Graphics&, const juce::String& text, float x);
    void drawModeMarkerAt (juce::Graphics&, float markerX);

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelDeepView)
};
