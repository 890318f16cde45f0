#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

struct EditorContext;

// The main screen's loop panel: loop transport and settings, the engine tiles, the
// "OPEN FX ENGINE" strip and the preset-name area. The editor's lowest child, shown on the
// main page; it asks the editor for everything else through its callbacks.
class MorvelView : public juce::Component,
                   public juce::Timer
{
public:
    MorvelView();
    ~MorvelView() override;

    void paint (juce::Graphics&) override;
    void timerCallback() override;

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

    // The value read-out the hardware strip feeds (written by the editor's callbacks).
    juce::String popupLabel, popupValue;
    float popupAlpha = 0.0f;
    float popupAge = 0.0f; // seconds since the read-out was released
    bool popupHeld = false;

    bool loopAvailable = false; // last polled hasLoop

    EditorContext* context = nullptr;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MorvelView)
};
