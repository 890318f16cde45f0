#pragma once

#include "processor/PresetTree.h"

#include <juce_data_structures/juce_data_structures.h>

#include <array>
#include <map>
#include <vector>

// The factory bank's writer: reads the bank table (bank.json), checks it, and turns every row
// into the preset file the preset library reads, through the same tree builders the user's
// own presets are saved with.
namespace morvel::factory
{
inline constexpr const char* bankAuthor = "WEXMOOR";
inline constexpr int maxPresetNameLength = 17;

// One LFO link of a row: which LFO, what it turns, and how.
struct LfoSpec
{
    int lfo = 0;            // 0..2
    int target = -1;        // engine index 0..5, 6 DRY IN, 7 WET OUT
    juce::String label;     // the LFO page's knob label ("DRY IN" / "WET OUT" for 6 and 7)
    juce::String shape;     // "SINE", "TRI", "SQR", "RND", "ORG"
    juce::String sync;      // "1/32" .. "2/1"
    double depth = 0.0;
    double phase = 0.0;
};

// One row of the table: a preset as the sound designer wrote it.
struct PresetSpec
{
    juce::String name;
    juce::String sound;                 // one line on what it is for
    std::vector<int> categories;        // one or two of 2..23
    int pathMode = 0;                   // 0 CHAIN, 1 PARALLEL, 2 SPIRAL
    std::array<int, 6> order { 0, 1, 2, 3, 4, 5 };
    std::array<bool, 6> engineOn {};    // by engine index
    std::map<juce::String, double> values; // parameter id -> normalised value (0..1)
    std::vector<LfoSpec> lfos;
};

struct BankTable
{
    int revision = 0;
    std::vector<PresetSpec> presets;
};

// Parses the table's JSON text. Every fault (unknown parameter or engine, a value out of its
// range, a parameter no preset stores, a bad name, a category outside 2..23, an LFO link to a
// knob the LFO page does not offer or to an engine that is off) is added to errors; the table
// is usable only when errors stays empty.
BankTable parseBankTable (const juce::String& jsonText, juce::StringArray& errors);
BankTable readBankTable (const juce::File& jsonFile, juce::StringArray& errors);

// The "MORVEL_PRESET" tree of one row, as the preset reader reads it.
juce::ValueTree makeFactoryPresetTree (const PresetSpec& preset);

// Every file of the shipped bank folder, by file name: one ".quirnpreset" per row and
// "bank.stamp", whose text names the revision and a digest of the preset files.
std::map<juce::String, juce::String> renderFactoryBank (const BankTable& table);

// Writes renderFactoryBank into folder (created when missing) and deletes preset files there
// that the table no longer has. False with errors when a write fails.
bool writeFactoryBank (const BankTable& table, const juce::File& folder, juce::StringArray& errors);

// File name of a row: its name and ".quirnpreset" (the key the tour looks up is the name).
juce::String factoryPresetFileName (const PresetSpec& preset);

// Normalised value of a parameter as a preset row stores it: the row's value or the default.
double presetValue (const PresetSpec& preset, const juce::String& parameterId);
} // namespace morvel::factory
