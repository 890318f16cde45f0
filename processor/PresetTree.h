#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>

// The preset part of the processor's state: which parameters a preset stores, the
// "PARAMS" tree of the current values, and the mask of engines that are switched on.
namespace morvel
{
// The link of one LFO as a preset stores it.
struct PresetLfoLink
{
    int engine = -1;    // -1: not linked
    juce::String label; // knob label; empty: not linked
};

// True for ids beginning with "grain_", "echo_", "space_", "vinyl_", "reverse_", "drive_" or
// "lfo", and for "path_mode", "loop_feedback" and "mix" (82 of the 99 parameters).
bool isPresetParameter (const juce::String& id);

// A "PARAMS" tree: one attribute per preset parameter (normalised value, in parameter-list
// order), then FX_ORDER (slot0..slot5) and LFO_ROUTING (three LFO children).
juce::ValueTree buildPresetTree (const juce::Array<juce::AudioProcessorParameter*>& parameters,
                                 const std::array<int, 6>& order,
                                 const std::array<PresetLfoLink, 3>& lfoLinks);

// An "FX_ORDER" tree: slot0..slot5, the engine at each chain position.
juce::ValueTree makeFxOrderTree (const std::array<int, 6>& order);

// Reads an "FX_ORDER" tree into order, each slot clamped to 0..5; a missing slot (or a tree
// that is not valid) gives the default engine of its position. False, leaving order as it
// was, when an engine repeats.
bool readFxOrderTree (const juce::ValueTree& tree, std::array<int, 6>& order);

// Bit i set when engine i's bypass parameter is at most 0.5 (0 grain .. 5 drive); 63 = all on.
int fxEnableMask (const juce::AudioProcessorValueTreeState& parameters);
} // namespace morvel
