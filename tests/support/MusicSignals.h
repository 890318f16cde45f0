#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Short stretches of music made from a seed, for listening tests of whole presets: the same
// samples on every run and every machine. Stereo, 120 BPM, 4/4.
namespace morvel::test
{
enum class MusicKind
{
    phrase,  // a plucked melodic phrase over a plucked bass note per bar
    drums,   // a drum loop: kick, snare, hats, a fill every fourth bar
    pad,     // sustained chords with slow attack and release
    held,    // nearly pure low notes (A2, C3, E3, A3) with a slow vibrato, each held for a bar
    plucked, // the same notes, each struck twice and left to ring
};

const char* musicName (MusicKind kind);

// seconds of music at sampleRate; peaks lie at -6 dBFS (-7 for the pad and the held notes). The
// held and plucked notes are mono, the same in both channels.
juce::AudioBuffer<float> makeMusic (MusicKind kind, double sampleRate, double seconds, juce::uint32 seed = 1);
} // namespace morvel::test
