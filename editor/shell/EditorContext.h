#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>
#include <functional>
#include <vector>

// What the editor's views share. The editor owns it, points it at the processor's fields
// and fills its callbacks; every view that needs it keeps a pointer to it. Message thread.
struct EditorContext
{
    // By engine slot: 0 grain, 1 echo, 2 space, 3 vinyl, 4 reverse, 5 drive.
    std::array<bool, 6> engineEnabled {};               // not bypassed
    std::array<float, 6> engineMix { 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f };
    int currentPresetIndex = -1;                        // -1 none

    juce::AudioProcessorValueTreeState* parameters = nullptr;
    std::atomic<int>* presetIndex = nullptr;            // the processor's selected preset
    juce::BigInteger* favourites = nullptr;             // read and written only under favouritesLock
    juce::SpinLock* favouritesLock = nullptr;           // shared with the processor's state code
    std::array<std::atomic<int>, 6>* engineOrder = nullptr; // engine index per chain position
    const std::atomic<double>* hostBpm = nullptr;       // tempo of the last block, 0 when none
    const std::atomic<float>* outputPeak = nullptr;     // output peak of the last block

    std::function<void()> onStateChanged; // a view changed engine state: refresh and repaint
    std::function<void()> notifyHost;     // non-parameter state changed

    // Glide offsets of the main screen's engine tiles: x for engines 0..5, then y; design units.
    std::array<float, 12> tileOffsets {};

    std::function<int()> presetCount;
    std::function<juce::String (int)> presetName;
    std::function<void (int)> loadPreset;

    std::vector<int> presetOrderCache; // shuffled order of all presets; empty in name order
    int presetOrderGeneration = -1;    // presetListGeneration the cache was built for
    std::function<int()> presetListGeneration;
    std::function<void (int, bool)> setFavourite;

    // The shuffled order still matches the preset list.
    bool isPresetOrderCacheValid() const;

    // Writes a plain value (snapped to the parameter's range) without a change gesture.
    // Unknown ids and a missing value-tree state are ignored.
    void setParameterValue (const juce::String& id, float plainValue);
    // The same inside one begin/end gesture, so the host records one automation gesture.
    void setParameterValueWithGesture (const juce::String& id, float plainValue);
};
