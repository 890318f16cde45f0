#pragma once

#include "editor/main/FrameArchive.h"
#include "editor/main/LoopGlowLayer.h"
#include "editor/main/ReelMotion.h"
#include "editor/toolkit/LayerCache.h"
#include "editor/toolkit/ViewToolkit.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <functional>

struct EditorContext;

// The hardware strip laid over every page: the LOOP button with its reel, three knobs
// (LOOP VOL, FILTER, MIX), the loop dry/wet fader, the preset title with its steppers and the
// output meter. It covers the whole editor and takes clicks only on its controls; elsewhere
// they fall through to the page below. Design units; message thread.
class MorvelChassisControls : public juce::Component,
                              public juce::Timer
{
public:
    MorvelChassisControls();
    ~MorvelChassisControls() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    bool hitTest (int x, int y) override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // One animation step of dt seconds: press flash, loop fade, reel, parameter mirror, meter.
    // The timer calls it every 16 ms; the tour's demo rig calls it with 1/60 s.
    void advanceAnimation (double dt);
    // Mirrors the knob and fader parameters and the selected preset into what is drawn,
    // except for a control being dragged; true when anything was repainted.
    bool syncFromParameters();
    // Loads the previous (-1) or next (+1) preset, in the browser's shuffled order while that
    // is in force, else in name order; wraps at both ends.
    void stepPreset (int direction);
    // Reads the knob and fader parameters into knobValues and faderValue, except for a control
    // being dragged.
    void readParameterValues();

    // Set by the editor; each is called only when set.
    std::function<void()> onPresetButton;
    std::function<void (const juce::String& label, int percent)> onValuePopup;
    std::function<void()> onValuePopupEnd;
    std::function<void (int knob)> onKnobChanged;   // knob 0..2 changed by a drag
    std::function<bool()> hasLoop;
    std::function<bool()> isCapturePending;
    std::function<bool()> isLoopActive;
    std::function<double()> getHostPosition;        // quarter notes while the host plays, else -1

    EditorContext* context = nullptr;

    juce::Image knobPanel, loopPressedImage, loopPressedLoopImage, loopReleasedImage, loopReleasedLoopImage,
        knobCaps, cablePlug, faderSlot;
    std::array<FrameArchive, 3> knobPointerFrames;
    FrameArchive faderFrames;
    std::array<FramePlacementTable, 3> knobPlacement;
    FramePlacementTable faderPlacement;
    std::array<juce::Rectangle<int>, 3> knobRepaintBounds;
    juce::Rectangle<int> faderRepaintBounds;

    juce::RangedAudioParameter* heldParameter = nullptr; // the parameter whose gesture is open
    bool ignoreGesture = false;                          // the press was made with the right button

    juce::Rectangle<float> prevStepperBounds, nextStepperBounds; // written by paint
    int hoveredStepper = -1;                                     // -1 none, 0 previous, 1 next

    float faderValue = 0.5f;
    bool faderDragging = false;
    float meterLevel = 0.0f;
    int meterLitCount = -1;
    int lastPresetIndex = -2;
    std::array<float, 3> knobValues { 0.5f, 0.5f, 0.5f };
    std::array<float, 3> lastKnobValues { -1.0f, -1.0f, -1.0f };
    float lastFaderValue = -1.0f;
    int activeKnob = -1;
    float dragStartValue = 0.0f, dragStartY = 0.0f;
    morvel::KnobDragState knobDrag;
    bool loopPressed = false;
    float pressFlash = 1.0f; // 0 while LOOP is held, eases back to 1 after the release

    LoopGlowLayer pressedGlow, releasedGlow;
    ReelMotion reel;
    double lastTickSeconds = 0.0;
    float loopFade = 0.0f; // 0 no loop .. 1 loop available

    // Design-unit constants the tour and the tests rely on.
    static juce::Point<float> knobCentre (int knob);
    static const float knobHitRadius;
    static const juce::Rectangle<float> faderBounds, loopButtonBounds, presetTitleBounds, loopRepaintArea,
        titleRepaintArea, meterArea;
    // The fader value for a pointer x: snapped to 0.5 near the centre, else clamped 0..1.
    static float faderValueAt (float x);
    // Where a new reel frame shows: the reel cells of both glow layers.
    juce::Rectangle<int> reelRepaintArea() const;
    // Memory the drawing caches take.
    std::size_t drawingCacheBytes() const noexcept;

private:
    void holdGesture (const char* id);
    void setHoveredStepper (int stepper);
    float readPlain (const char* id) const;
    void applyFader (float x);
    void toggleLoop();
    void endDragState();
    void loadArt();

    // Drawing, in the order paint uses them.
    void paintPresetTitle (juce::Graphics&);
    void paintLoopButton (juce::Graphics&);
    void paintMeter (juce::Graphics&);
    void paintControls (juce::Graphics&);

    // What paint draws, each kept at the device pixels it is shown at from the first paint that
    // shows it: the eight images (the four LOOP button faces, knob panel, knob caps, cable plug,
    // fader slot), the knob pointers and fader cap at their frames, and the texts.
    struct ArtLayer
    {
        const juce::Image* image = nullptr;
        juce::Rectangle<float> rect; // drawn stretched into it, design units
        juce::Rectangle<int> area;   // where its visible pixels land
        morvel::LayerCache cache;
    };
    std::array<ArtLayer, 8> artLayers;
    void prepareArtLayers(); // once the images are loaded
    void drawArt (juce::Graphics&, int layer, float opacity);
    // Drops the copies of the pressed look after a press, or of the colour a fade has left.
    void releaseHiddenLayers (bool pressEnded, bool fadeEnded);
    std::array<morvel::LayerCache, 3> knobPointerLayers;
    morvel::LayerCache faderCapLayer, titleLayer, faderLabelLayer, knobLabelLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelChassisControls)
};
