#pragma once

#include "editor/toolkit/LayerCache.h"
#include "editor/toolkit/ViewToolkit.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <array>
#include <cstdint>
#include <functional>

struct EditorContext;

// The main screen's loop panel: loop transport and settings, the engine tiles, the
// "OPEN FX ENGINE" strip and the preset-name area. The editor's lowest child, shown on the
// main page; it asks the editor for everything else through its callbacks. Input and state
// live in MorvelView.cpp, painting in MorvelViewDrawing.cpp. Message thread.
class MorvelView : public juce::Component,
                   public juce::Timer
{
public:
    MorvelView();
    ~MorvelView() override;

    void mouseMove (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;
    void visibilityChanged() override;
    void paint (juce::Graphics&) override;
    void timerCallback() override;

    // Polls parameters and callbacks into the fields below and marks what changed.
    void refreshState();
    // The clickable rectangle of button i (0 PLAY/PAUSE, 1 AUTOPLAY, 2 length, 3 REV, 4 FX,
    // 5 MUTE); empty for any other i.
    juce::Rectangle<float> buttonBounds (int i) const;
    // The shown rectangle of engine i's tile: its home plus the glide offsets.
    juce::Rectangle<float> tileBounds (int engine) const;

    // Set by the editor; each is called only when set.
    std::function<void()> onOpenFx;
    std::function<void (int)> onEngineHover;        // engine tile under the pointer, -1 none
    std::function<bool (int)> isEngineScopeShown;
    std::function<void (int)> onOpenEngine;
    std::function<void()> onOpenPresets;
    std::function<void (int)> onShapeStep;          // -1 or +1
    std::function<int()> getShapeIndex;             // 0..7
    std::function<void (int)> onRegionStep;         // -1 or +1
    std::function<int()> getCurrentRegion;          // 1-based
    std::function<int()> getRegionCount;            // 1..64
    std::function<juce::String()> getDragFilePath;  // WAV of the loop, empty on failure
    std::function<bool()> hasLoop;

    // The drag-out's file is written in the background from the press on, so that the drag
    // never waits for it: the press asks for it, the drag waits while it is pending (also
    // when getDragFilePath, finding it stale, had it written again), and a release without
    // a drag lets it go.
    std::function<void()> prepareDragFile;
    std::function<bool()> isDragFilePending;
    std::function<void()> discardDragFile;
    // Starts the external drag of one file; the system's drag and drop unless replaced.
    std::function<bool (const juce::String& path)> startFileDrag;

    juce::Image dragHandleImage;    // 139 x 80
    juce::Image recDotImage;        // 233 x 233
    juce::Image dragHandleDimImage; // the handle darkened, shown without a loop

    // Hover highlight 0..1 per control id: 0 PLAY/PAUSE, 1 AUTOPLAY, 2 length, 3 REV, 4 FX,
    // 5 MUTE, 10..12 SHAPE stepper, 13..15 REGION stepper, 16 LOW CUT.
    std::array<float, 24> hoverAmounts {};
    int hoveredControl = -1;
    float lengthCentreX = 0.0f;

    // Areas to repaint at the next tick.
    enum DirtyBits
    {
        upperStripDirty = 1,
        lowerStripDirty = 2,
        tileAreaDirty = 4
    };
    int dirtyFlags = upperStripDirty | lowerStripDirty | tileAreaDirty;

    int shownShapeIndex = -1, shownRegionCount = -1, shownRegion = -1;
    std::array<bool, 6> shownEngineEnabled {};
    float animClock = 0.0f; // +0.05 per tick; the REC dot's pulse

    // The value read-out the hardware strip feeds (written by the editor's callbacks).
    juce::String popupLabel, popupValue;
    float popupAlpha = 0.0f;
    float popupAge = 0.0f; // seconds since the read-out was released
    bool popupHeld = false;

    // Last polled loop_playing, loop_autoplay, freeze_reverse, freeze_fx_send, freeze_mute, hasLoop.
    bool loopPlaying = false, autoplayOn = true, reverseOn = false, fxSendOn = true, muteOn = false;
    bool loopAvailable = false;
    int lengthIndex = 3;           // freeze_length 0..6
    float pitchNormalised = 0.5f;  // (freeze_pitch + 12) / 24

    bool pitchDragging = false;
    float pitchDragStartValue = 0.0f;
    float pitchDragStartY = 0.0f;
    morvel::KnobDragState pitchKnobDrag;

    bool dragHandlePressed = false;
    bool dragOutWaiting = false; // the drag began while its file was still being written
    int hoveredTile = -1;
    bool fxStripHovered = false;

    // Written by paint, tested by the mouse handlers.
    juce::Rectangle<float> shapePrevBounds, shapeNextBounds, shapeValueBounds;
    float stepperEndX = 0.0f;
    bool lowCutOn = false;
    juce::Rectangle<float> lowCutBounds, regionPrevBounds, regionNextBounds, regionValueBounds;

    bool tileOffsetsSynced = false; // tiles snapped to the FX order since last shown

    EditorContext* context = nullptr;
    juce::RangedAudioParameter* heldParameter = nullptr; // the pitch knob's open gesture
    bool ignoreGesture = false;                          // the press was a right-button press

private:
    // The tile's target offset: its FX-order slot's home minus its own.
    juce::Point<float> tileTarget (int engine) const;
    int controlAt (juce::Point<float> p) const;
    float rawValue (const char* id) const;
    void toggleParameter (const char* id, bool polledOn);
    void repaintArea (juce::Rectangle<float> area);
    void endPitchDrag();
    void startDragOut();

    // Drawing (MorvelViewDrawing.cpp). Each section is a layer drawn once per state and
    // copied after that; only the REC dot is drawn on every paint.
    struct StepperPlace
    {
        float x = 0.0f, labelX = 0.0f, valueX = 0.0f, nextX = 0.0f; // left arrow, label, value, right arrow
    };
    // Where the steppers, LOW CUT and the read-out sit: it depends on their texts.
    struct SettingsPlaces
    {
        StepperPlace shape, region;
        bool regionShown = false, lowCutShown = false;
        float lowCutX = 0.0f, lowCutValueX = 0.0f, readoutX = 0.0f, readoutValueX = 0.0f;
        juce::Rectangle<int> area; // what they cover
    };
    std::uint64_t settingsKey() const;
    std::uint64_t tilesKey() const;
    void layOutSettings (std::uint64_t key);
    StepperPlace placeStepper (const juce::String& label, const juce::String& value, float x, juce::Rectangle<float>& prev,
                               juce::Rectangle<float>& valueBounds, juce::Rectangle<float>& next);
    void drawTransport (juce::Graphics&) const;
    void drawRecDot (juce::Graphics&) const;
    void drawSettings (juce::Graphics&) const;
    void drawStepper (juce::Graphics&, const StepperPlace&, const juce::String& label, const juce::String& value,
                      int firstId) const;
    void drawLowerStrip (juce::Graphics&) const;
    void drawTiles (juce::Graphics&) const;

    SettingsPlaces settingsPlaces;
    std::uint64_t placedKey = 0;
    bool placed = false;
    morvel::LayerCache transportLayer, recLayer, settingsLayer, lowerStripLayer, tilesLayer;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelView)
};
