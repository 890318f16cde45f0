#pragma once

#include "processor/PresetTree.h"

#include <array>
#include <cstddef>
#include <memory>

namespace morvel
{
// The knobs the LFO page offers per link target (GRAIN, ECHO, SPACE, VINYL, REVERSE, DRIVE;
// DRY IN and WET OUT offer none), by the labels presets store; null ends a row.
inline constexpr std::array<std::array<const char*, 7>, 8> lfoKnobLabels { {
    { "POSITION", "SIZE", "DENSITY", "SPRAY", "SHAPE", "REGEN", "MIX" },
    { "FEEDBACK", "TONE", "FLUTTER", "MIX" },
    { "SIZE", "DECAY", "LOW CUT", "COLOR", "PREDELAY", "MIX" },
    { "DETUNE", "CHORUS", "DEGRADE", "TAPE", "MIX" },
    { "FEEL", "TONE", "FEEDBACK", "SHIMMER", "MIX" },
    { "DRIVE", "CHARACTER", "TONE", "BOOST", "MIX" },
    {},
    {},
} };
} // namespace morvel

// What one LFO is linked to, as the LFO page shows it and a preset stores it.
using LfoSlot = morvel::PresetLfoLink;

// The three LFO links, readable on any thread while another replaces them (a host may restore
// its state on its own thread while the editor paints). Every change publishes a new immutable
// table, so a reader always holds a whole copy and never a label being written. Writers are
// serialised by the processor (setLfoTarget, clearLfoTarget); the audio thread never reads it.
class LfoSlotTable
{
public:
    using Slots = std::array<LfoSlot, 3>;

    LfoSlotTable();

    // Any thread: the current links; the copy stays whole however they change afterwards.
    std::shared_ptr<const Slots> load() const;
    // Any thread: one LFO's link (lfo 0..2), by value; other indices read as unlinked.
    const LfoSlot operator[] (size_t lfo) const;

private:
    friend class MorvelAudioProcessor;

    // Replaces one LFO's link; callers hold the processor's slot lock.
    void store (size_t lfo, const LfoSlot& slot);

    std::shared_ptr<const Slots> current;
};
