/*
 * Builds the table of parameters the plugin exposes to its host, each with an id, a display name,
 * a range and a default. Small helpers wrap one JUCE parameter type apiece and append to a layout
 * passed by reference, and one public function runs through them in a fixed sequence and returns
 * the filled layout. Choice parameters take their entries from shared string lists, where the
 * position of an entry is the value that the processor reads. Ids, ranges, list order and call
 * order are therefore all relied on outside this code, by hosts as well as by saved states.
 */
#include "processor/Parameters.h"

namespace morvel
{
namespace
{
using Layout = juce::AudioProcessorValueTreeState::ParameterLayout;

// Parameters added after the first release carry version hint 1.
juce::ParameterID pid (const char* id, int version = 0) { return { id, version }; }

// def is in the parameter's own units, not normalised, and must lie within min..max. The range is
// linear and has no step, so a host's normalised value n becomes min + n * (max - min).
void addFloat (Layout& layout, const char* id, const char* name, float min, float max, float def, int version = 0)
{
    // The layout takes ownership. The id must be unique in the whole layout, since the value tree
    // state looks parameters up by it.
    layout.add (std::make_unique<juce::AudioParameterFloat> (pid (id, version), name,
                                                             juce::NormalisableRange<float> (min, max), def));
}

// Whole semitones from -12 to +12.
void addSemitones (Layout& layout, const char* id, const char* name, int version)
{
    // The third range argument is the step: 3.4 snaps to 3. The default of 0 semitones sits at
    // normalised 0.5, and one semitone is 1/24 of the host's range.
    layout.add (std::make_unique<juce::AudioParameterFloat> (pid (id, version), name,
                                                             juce::NormalisableRange<float> (-12.0f, 12.0f, 1.0f), 0.0f));
}

// def is an index into choices, and the parameter's plain value is that index as a float, which
// the processor casts back to int. Hosts see index / (size - 1), so even appending an entry shifts
// recorded automation: with seven entries index 4 is 4/6, with eight it would be 4/7.
void addChoice (Layout& layout, const char* id, const char* name, const juce::StringArray& choices, int def, int version = 0)
{
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (id, version), name, choices, def));
}

// The plain value is 0 or 1, which the processor tests against 0.5.
void addBool (Layout& layout, const char* id, const char* name, bool def, int version = 0)
{
    layout.add (std::make_unique<juce::AudioParameterBool> (pid (id, version), name, def));
}

// In this and the next three mode lists index 0 is DEFAULT and index 1 the alternative. These
// lists are namespace-scope objects built during static initialisation, so a layout must not be
// created from another file's static initialiser, which could run before them.
const juce::StringArray modePitch { "DEFAULT", "PITCH" };
const juce::StringArray modeCharacter { "DEFAULT", "CHARACTER" };
const juce::StringArray modeDust { "DEFAULT", "DUST" };
const juce::StringArray modeFocus { "DEFAULT", "FOCUS" };
// Five plain lengths, then the same five dotted, so dotted is plain + 5: 1/8 is index 1 and 1/8.
// is index 6. MorvelAudioProcessor::echoTimeBeats takes these indices, 0 to 9.
const juce::StringArray echoTimes { "1/16", "1/8", "1/4", "1/2", "1/1", "1/16.", "1/8.", "1/4.", "1/2.", "1/1." };
// The order must match the intervalIndex cases of processEchoPitchStage: -12, +7, +12, +19 and +24
// semitones, then +7 and +12 together.
const juce::StringArray echoPitchIntervals { "-OCT", "+5TH", "+OCT", "+OCT+5TH", "+2 OCT", "+5TH&OCT" };
const juce::StringArray glideIntervals { "Free", "+7", "+12", "-7", "-12" };
const juce::StringArray glideTimes { "1/32", "1/16", "1/8", "1/4" };
const juce::StringArray reverseLengths { "1/16", "1/8", "1/4", "1/2", "1 BAR" };
// Used by both the grain and the reverse interval. +OCT is index 1 here but index 2 in
// echoPitchIntervals, so an index can't be carried from one list to the other.
const juce::StringArray pitchIntervals { "-OCT", "+OCT", "+2 OCT" };
// Each entry doubles the one before: index i stands for 2^(i - 4) bars, so 0 is 1/16 bar and 6 is
// 4 bars.
const juce::StringArray loopLengths { "1/16 BAR", "1/8 BAR", "1/4 BAR", "1/2 BAR", "1 BAR", "2 BARS", "4 BARS" };
const juce::StringArray lfoShapes { "SINE", "TRI", "SQR", "RND", "ORG" };
const juce::StringArray lfoSyncs { "1/32", "1/16", "1/8", "1/4", "1/2", "1/1", "2/1" };
const juce::StringArray signalFlows { "CHAIN", "PARALLEL", "SPIRAL" };
} // namespace

// Adds depth, shape, sync and phase for one LFO, in that order. lfo is only used in the display
// names and counts from 1, whereas the processor's link methods count LFOs from 0. The four ids
// are passed in whole, not derived from the number.
void addLfoParameters (Layout& layout, int lfo,
                       const char* depthId, const char* shapeId, const char* syncId, const char* phaseId,
                       float depthDefault, int shapeDefault)
{
    const juce::String prefix = "LFO " + juce::String (lfo) + " ";
    layout.add (std::make_unique<juce::AudioParameterFloat> (pid (depthId), prefix + "Depth",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), depthDefault));
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (shapeId), prefix + "Shape", lfoShapes, shapeDefault));
    // Index 3 is 1/4, the starting rate for every LFO.
    layout.add (std::make_unique<juce::AudioParameterChoice> (pid (syncId), prefix + "Sync", lfoSyncs, 3));
    layout.add (std::make_unique<juce::AudioParameterFloat> (pid (phaseId), prefix + "Phase",
                                                             juce::NormalisableRange<float> (0.0f, 1.0f), 0.0f));
}

// Display names often differ from the id constants, as with spaceDiffusion shown as "Space Low
// Cut" or the freeze ids shown as "Loop". Lookups go by id, so a label can change without touching
// them. The bypass switches of all six engines default to on.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout()
{
    using namespace ids;
    Layout layout;

    // The order of addition is the host order; later additions sit at the end.
    addFloat (layout, grainPosition, "Grain Position", 0.0f, 1.0f, 0.75f);
    // The default is normalised 0.65: 0.07 + 0.65 * 0.93 = 0.6745.
    addFloat (layout, grainSize, "Grain Size", 0.07f, 1.0f, 0.6745f);
    addFloat (layout, grainTexture, "Grain Shape", 0.0f, 1.0f, 0.75f);
    addFloat (layout, grainWarmth, "Grain Warmth", 0.0f, 1.0f, 0.0f);
    addFloat (layout, grainMix, "Grain Mix", 0.0f, 1.0f, 0.5f);
    addChoice (layout, grainMutation, "Grain Mode", modePitch, 0);
    addFloat (layout, grainReverse, "Grain Reverse", 0.0f, 1.0f, 0.0f);
    addBool (layout, grainBypass, "Grain Bypass", true);

    addChoice (layout, echoTime, "Echo Time", echoTimes, 2);
    // The top of the range is 0.95, so the default is normalised 0.45, not 0.4275.
    addFloat (layout, echoFeedback, "Echo Feedback", 0.0f, 0.95f, 0.4275f);
    addFloat (layout, echoTone, "Echo Tone", -1.0f, 1.0f, 0.0f);
    addFloat (layout, echoFlutter, "Echo Flutter", 0.0f, 1.0f, 0.15f);
    addFloat (layout, echoMix, "Echo Mix", 0.0f, 1.0f, 0.5f);
    addChoice (layout, echoMutation, "Echo Mode", modePitch, 0);
    addBool (layout, echoBypass, "Echo Bypass", true);
    addChoice (layout, echoPitchInterval, "Echo Pitch Interval", echoPitchIntervals, 2);
    addBool (layout, echoPitchFormant, "Echo Pitch Tape", true);
    addBool (layout, echoPitchWarm, "Echo Pitch Warm", false);
    // Index 2 is +12. Index 0 is "Free" rather than an interval, so code that maps this choice to
    // semitones has to treat it apart.
    addChoice (layout, echoGlideInterval, "Echo Glide Interval", glideIntervals, 2);
    addChoice (layout, echoGlideTime, "Echo Glide Time", glideTimes, 2);
    addFloat (layout, echoGlideDrift, "Echo Glide Drift", 0.0f, 1.0f, 0.0f);

    addFloat (layout, spaceSize, "Space Size", 0.0f, 1.0f, 0.85f);
    addFloat (layout, spaceDecay, "Space Decay", 0.0f, 1.0f, 0.6f);
    addFloat (layout, spaceDiffusion, "Space Low Cut", 0.0f, 1.0f, 0.15f);
    addFloat (layout, spaceColor, "Space Color", 0.0f, 1.0f, 1.0f);
    addFloat (layout, spacePredelay, "Space Predelay", 0.0f, 1.0f, 0.1f);
    addFloat (layout, spaceMix, "Space Mix", 0.0f, 1.0f, 0.5f);
    addChoice (layout, spaceMutation, "Space Mode", modeCharacter, 0);
    addBool (layout, spaceBypass, "Space Bypass", true);
    addFloat (layout, spaceAge, "Space Age", 0.0f, 1.0f, 0.5f);
    addFloat (layout, spaceScatterRate, "Space Scatter Rate", 0.0f, 1.0f, 0.5f);
    addFloat (layout, spaceScatterDepth, "Space Scatter Depth", 0.0f, 1.0f, 0.5f);

    addFloat (layout, vinylDetune, "Vinyl Detune", 0.0f, 1.0f, 0.3f);
    addFloat (layout, vinylChorus, "Vinyl Chorus", 0.0f, 1.0f, 0.24f);
    addFloat (layout, vinylDegrade, "Vinyl Degrade", 0.0f, 1.0f, 0.4f);
    addFloat (layout, vinylTape, "Vinyl Tape", 0.0f, 1.0f, 0.6f);
    addFloat (layout, vinylAmount, "Vinyl Dust Amount", 0.0f, 1.0f, 0.4f);
    addFloat (layout, vinylTexture, "Vinyl Dust Texture", 0.0f, 1.0f, 0.35f);
    addFloat (layout, vinylMix, "Vinyl Mix", 0.0f, 1.0f, 1.0f);
    addChoice (layout, vinylMutation, "Vinyl Mode", modeDust, 0);
    addBool (layout, vinylBypass, "Vinyl Bypass", true);

    addChoice (layout, reverseWindow, "Reverse Length", reverseLengths, 2);
    addFloat (layout, reverseSmooth, "Reverse Feel", 0.0f, 1.0f, 0.9f);
    addFloat (layout, reverseFilter, "Reverse Tone", 0.0f, 1.0f, 0.7f);
    addFloat (layout, reverseFeedback, "Reverse Feedback", 0.0f, 1.0f, 0.3f);
    addFloat (layout, reverseStutter, "Reverse Stutter", 0.0f, 1.0f, 0.4f);
    addChoice (layout, reverseInterval, "Reverse Pitch Interval", pitchIntervals, 1, 1);
    addFloat (layout, reverseShimmer, "Reverse Shimmer", 0.0f, 1.0f, 0.35f, 1);
    addFloat (layout, reverseMix, "Reverse Mix", 0.0f, 1.0f, 0.5f);
    addChoice (layout, reverseMutation, "Reverse Mode", modePitch, 0);
    addBool (layout, reverseBypass, "Reverse Bypass", true);

    addFloat (layout, driveDrive, "Drive Amount", 0.0f, 1.0f, 0.4f);
    addFloat (layout, driveCharacter, "Drive Character", 0.0f, 1.0f, 0.15f);
    addFloat (layout, driveTone, "Drive Tone", 0.0f, 1.0f, 1.0f);
    addFloat (layout, driveBoost, "Drive Boost", 0.0f, 1.0f, 0.0f);
    addChoice (layout, driveMutation, "Drive Mode", modeFocus, 0);
    addFloat (layout, driveFocus, "Drive Focus", 0.0f, 1.0f, 0.5f);
    addFloat (layout, driveMix, "Drive Mix", 0.0f, 1.0f, 1.0f);
    addBool (layout, driveBypass, "Drive Bypass", true);
    addFloat (layout, driveWeight, "Drive Weight", 0.0f, 1.0f, 0.0f);
    addFloat (layout, driveSubAmount, "Drive Sub Amount", 0.0f, 1.0f, 0.45f);
    addFloat (layout, driveSubTone, "Drive Sub Tone", 0.0f, 1.0f, 0.5f);

    addBool (layout, freezeEnabled, "Loop", false);
    addBool (layout, freezeMute, "Loop Mute", false);
    addBool (layout, freezeReverse, "Loop Reverse", false);
    // Index 4, one bar.
    addChoice (layout, freezeLength, "Loop Length", loopLengths, 4);
    addFloat (layout, freezeLayer, "Loop Volume", 0.0f, 1.0f, 0.5f);
    addFloat (layout, freezeWash, "Loop Wash", 0.0f, 1.0f, 0.0f);
    addFloat (layout, freezeDrift, "Loop Drift", 0.0f, 1.0f, 0.5f);
    addSemitones (layout, freezePitch, "Loop Pitch", 1);
    addFloat (layout, freezeBlend, "Loop Dry/Wet", 0.0f, 1.0f, 0.5f);
    addBool (layout, freezeFxSend, "Loop FX", false);
    addBool (layout, freezeAdsrEnabled, "Loop ADSR", true);

    addLfoParameters (layout, 1, lfo1Depth, lfo1Shape, lfo1Sync, lfo1Phase, 0.0f, 0);
    addLfoParameters (layout, 2, lfo2Depth, lfo2Shape, lfo2Sync, lfo2Phase, 0.0f, 1);
    addLfoParameters (layout, 3, lfo3Depth, lfo3Shape, lfo3Sync, lfo3Phase, 0.0f, 0);

    // 0 is CHAIN, 1 PARALLEL and 2 SPIRAL.
    addChoice (layout, pathMode, "Signal Flow", signalFlows, 0);
    addFloat (layout, loopFeedback, "Spiral Feedback", 0.0f, 0.4f, 0.0f);
    addFloat (layout, mix, "Mix", 0.0f, 1.0f, 1.0f, 1);
    addSemitones (layout, fxPitch, "FX Pitch", 1);
    addBool (layout, fxHalftime, "FX Halftime", false);
    // Not only the user moves this one: the audio thread can request a switch when following the
    // transport, and publishHostUpdates passes it to the host from the message thread.
    addBool (layout, loopPlaying, "Loop Play", false);
    addBool (layout, loopAutoplay, "Loop Autoplay", true);
    // The four grain parameters from here on stay apart from the grain group above, because moving
    // them there would push every parameter in between four places down the host order.
    addFloat (layout, grainDensity, "Grain Density", 0.0f, 1.0f, 0.55f, 1);
    addFloat (layout, grainSpray, "Grain Spray", 0.0f, 1.0f, 0.2f, 1);
    addChoice (layout, grainInterval, "Grain Pitch Interval", pitchIntervals, 1, 1);
    addFloat (layout, grainRegen, "Grain Regen", 0.0f, 1.0f, 0.05f, 1);
    addFloat (layout, masterFilter, "Filter", 0.0f, 1.0f, 0.0f, 1);
    addBool (layout, vinylBassMono, "Vinyl Bass Mono", false, 1);
    addBool (layout, loopLowcut, "Loop Low Cut", false, 1);

    // The layout holds its parameters by unique_ptr, so it can be moved out but not copied.
    return layout;
}
} // namespace morvel
