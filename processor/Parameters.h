/*
 * Names the host parameters for the whole program and declares the functions that build their
 * layout. The text of an id matters beyond its label: isPresetParameter sorts ids into preset and
 * non-preset by how they begin, and preset trees store each value under the id itself. A renamed
 * id therefore no longer finds its value in a stored preset and falls back to its default, and a
 * new prefix can move it in or out of presets. The constants are declared in the order that
 * hostOrder repeats, so a new one belongs at the same place in both.
 */
#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The 99 host parameters. Each id is one constant with one address program-wide;
// the processor's parameter cache is keyed by that address, so always pass these
// constants, never a literal with the same text.
namespace morvel::ids
{
// The "grain_" prefix puts this group into presets. Four more grain ids stand near the end of the
// list because the declarations follow host order; the prefix test still finds them.
inline constexpr char grainPosition[] = "grain_position";
inline constexpr char grainSize[] = "grain_size";
inline constexpr char grainTexture[] = "grain_texture";
inline constexpr char grainWarmth[] = "grain_warmth";
inline constexpr char grainMix[] = "grain_mix";
inline constexpr char grainMutation[] = "grain_mutation";
inline constexpr char grainReverse[] = "grain_reverse";
// A value above 0.5 switches the engine out. Engine 0 in fxEnableMask, so it counts 1 in the mask
// while switched in.
inline constexpr char grainBypass[] = "grain_bypass";

inline constexpr char echoTime[] = "echo_time";
inline constexpr char echoFeedback[] = "echo_feedback";
inline constexpr char echoTone[] = "echo_tone";
inline constexpr char echoFlutter[] = "echo_flutter";
inline constexpr char echoMix[] = "echo_mix";
inline constexpr char echoMutation[] = "echo_mutation";
// Engine 1 in fxEnableMask, counting 2 while switched in.
inline constexpr char echoBypass[] = "echo_bypass";
inline constexpr char echoPitchInterval[] = "echo_pitch_interval";
inline constexpr char echoPitchFormant[] = "echo_pitch_formant";
inline constexpr char echoPitchWarm[] = "echo_pitch_warm";
inline constexpr char echoGlideInterval[] = "echo_glide_interval";
inline constexpr char echoGlideTime[] = "echo_glide_time";
inline constexpr char echoGlideDrift[] = "echo_glide_drift";

inline constexpr char spaceSize[] = "space_size";
inline constexpr char spaceDecay[] = "space_decay";
inline constexpr char spaceDiffusion[] = "space_diffusion";
inline constexpr char spaceColor[] = "space_color";
inline constexpr char spacePredelay[] = "space_predelay";
inline constexpr char spaceMix[] = "space_mix";
inline constexpr char spaceMutation[] = "space_mutation";
// Engine 2 in fxEnableMask, counting 4 while switched in.
inline constexpr char spaceBypass[] = "space_bypass";
inline constexpr char spaceAge[] = "space_age";
inline constexpr char spaceScatterRate[] = "space_scatter_rate";
inline constexpr char spaceScatterDepth[] = "space_scatter_depth";

inline constexpr char vinylDetune[] = "vinyl_detune";
inline constexpr char vinylChorus[] = "vinyl_chorus";
inline constexpr char vinylDegrade[] = "vinyl_degrade";
inline constexpr char vinylTape[] = "vinyl_tape";
inline constexpr char vinylAmount[] = "vinyl_amount";
inline constexpr char vinylTexture[] = "vinyl_texture";
inline constexpr char vinylMix[] = "vinyl_mix";
inline constexpr char vinylMutation[] = "vinyl_mutation";
// Engine 3 in fxEnableMask, counting 8. This switch also starts the fade that moves the vinyl
// latency between the dry path and the whole output.
inline constexpr char vinylBypass[] = "vinyl_bypass";

inline constexpr char reverseWindow[] = "reverse_window";
inline constexpr char reverseSmooth[] = "reverse_smooth";
inline constexpr char reverseFilter[] = "reverse_filter";
inline constexpr char reverseFeedback[] = "reverse_feedback";
inline constexpr char reverseStutter[] = "reverse_stutter";
inline constexpr char reverseInterval[] = "reverse_interval";
inline constexpr char reverseShimmer[] = "reverse_shimmer";
inline constexpr char reverseMix[] = "reverse_mix";
inline constexpr char reverseMutation[] = "reverse_mutation";
// Engine 4 in fxEnableMask, counting 16 while switched in.
inline constexpr char reverseBypass[] = "reverse_bypass";

inline constexpr char driveDrive[] = "drive_drive";
inline constexpr char driveCharacter[] = "drive_character";
inline constexpr char driveTone[] = "drive_tone";
inline constexpr char driveBoost[] = "drive_boost";
inline constexpr char driveMutation[] = "drive_mutation";
inline constexpr char driveFocus[] = "drive_focus";
inline constexpr char driveMix[] = "drive_mix";
// Engine 5 in fxEnableMask, counting 32 while switched in.
inline constexpr char driveBypass[] = "drive_bypass";
inline constexpr char driveWeight[] = "drive_weight";
inline constexpr char driveSubAmount[] = "drive_sub_amount";
inline constexpr char driveSubTone[] = "drive_sub_tone";

// No "freeze_" id passes isPresetParameter, so applying a preset leaves this whole group as it is.
inline constexpr char freezeEnabled[] = "freeze_enabled";
// Forces the loop layer gain to 0 whatever freeze_layer says; the loop engine still runs.
inline constexpr char freezeMute[] = "freeze_mute";
inline constexpr char freezeReverse[] = "freeze_reverse";
// Read as a choice index. A change puts the loop region back to 1 unless a restored region is
// waiting.
inline constexpr char freezeLength[] = "freeze_length";
inline constexpr char freezeLayer[] = "freeze_layer";
inline constexpr char freezeWash[] = "freeze_wash";
inline constexpr char freezeDrift[] = "freeze_drift";
inline constexpr char freezePitch[] = "freeze_pitch";
inline constexpr char freezeBlend[] = "freeze_blend";
inline constexpr char freezeFxSend[] = "freeze_fx_send";
inline constexpr char freezeAdsrEnabled[] = "freeze_adsr_enabled";

// The preset test uses "lfo" without an underscore, since the LFO number comes before it:
// "lfo1_depth" would fail a test for "lfo_".
inline constexpr char lfo1Depth[] = "lfo1_depth";
inline constexpr char lfo1Shape[] = "lfo1_shape";
inline constexpr char lfo1Sync[] = "lfo1_sync";
inline constexpr char lfo1Phase[] = "lfo1_phase";
inline constexpr char lfo2Depth[] = "lfo2_depth";
inline constexpr char lfo2Shape[] = "lfo2_shape";
inline constexpr char lfo2Sync[] = "lfo2_sync";
inline constexpr char lfo2Phase[] = "lfo2_phase";
inline constexpr char lfo3Depth[] = "lfo3_depth";
inline constexpr char lfo3Shape[] = "lfo3_shape";
inline constexpr char lfo3Sync[] = "lfo3_sync";
inline constexpr char lfo3Phase[] = "lfo3_phase";

// Matched by its full name for presets. The index is limited to 0..2, and a change is made at the
// bottom of a short fade.
inline constexpr char pathMode[] = "path_mode";
// In presets by its full name; the other "loop_" ids stay out, so a "loop_" prefix test would take
// in too much.
inline constexpr char loopFeedback[] = "loop_feedback";
inline constexpr char mix[] = "mix";
inline constexpr char fxPitch[] = "fx_pitch";
inline constexpr char fxHalftime[] = "fx_halftime";
// The audio thread may override this value through requestedLoopPlaying until the host has been
// told of an autoplay switch.
inline constexpr char loopPlaying[] = "loop_playing";
inline constexpr char loopAutoplay[] = "loop_autoplay";
inline constexpr char grainDensity[] = "grain_density";
inline constexpr char grainSpray[] = "grain_spray";
inline constexpr char grainInterval[] = "grain_interval";
inline constexpr char grainRegen[] = "grain_regen";
inline constexpr char masterFilter[] = "master_filter";
inline constexpr char vinylBassMono[] = "vinyl_bass_mono";
inline constexpr char loopLowcut[] = "loop_lowcut";

// Every id in host order.
inline constexpr const char* hostOrder[] = {
    grainPosition, grainSize, grainTexture, grainWarmth, grainMix, grainMutation, grainReverse, grainBypass,
    echoTime, echoFeedback, echoTone, echoFlutter, echoMix, echoMutation, echoBypass, echoPitchInterval,
    echoPitchFormant, echoPitchWarm, echoGlideInterval, echoGlideTime, echoGlideDrift, spaceSize, spaceDecay,
    spaceDiffusion, spaceColor, spacePredelay, spaceMix, spaceMutation, spaceBypass, spaceAge,
    spaceScatterRate, spaceScatterDepth, vinylDetune, vinylChorus, vinylDegrade, vinylTape, vinylAmount,
    vinylTexture, vinylMix, vinylMutation, vinylBypass, reverseWindow, reverseSmooth, reverseFilter,
    reverseFeedback, reverseStutter, reverseInterval, reverseShimmer, reverseMix, reverseMutation,
    reverseBypass, driveDrive, driveCharacter, driveTone, driveBoost, driveMutation, driveFocus, driveMix,
    driveBypass, driveWeight, driveSubAmount, driveSubTone, freezeEnabled, freezeMute, freezeReverse,
    freezeLength, freezeLayer, freezeWash, freezeDrift, freezePitch, freezeBlend, freezeFxSend,
    freezeAdsrEnabled, lfo1Depth, lfo1Shape, lfo1Sync, lfo1Phase, lfo2Depth, lfo2Shape, lfo2Sync, lfo2Phase,
    lfo3Depth, lfo3Shape, lfo3Sync, lfo3Phase, pathMode, loopFeedback, mix, fxPitch, fxHalftime, loopPlaying,
    loopAutoplay, grainDensity, grainSpray, grainInterval, grainRegen, masterFilter, vinylBassMono,
    loopLowcut,
};
// This counts entries and does not compare them: an id listed twice in place of another still
// gives 99.
static_assert (sizeof (hostOrder) / sizeof (hostOrder[0]) == 99);
} // namespace morvel::ids

namespace morvel
{
// A separate literal that nothing here ties to hostOrder, so change it together with the list and
// its assertion.
inline constexpr int numParameters = 99;

// The parameter layout in host order; called once by the processor's constructor.
juce::AudioProcessorValueTreeState::ParameterLayout createParameterLayout();

// Adds the depth, shape, sync and phase parameters of LFO number lfo (1 to 3).
void addLfoParameters (juce::AudioProcessorValueTreeState::ParameterLayout& layout, int lfo,
                       const char* depthId, const char* shapeId, const char* syncId, const char* phaseId,
                       float depthDefault, int shapeDefault);
} // namespace morvel
