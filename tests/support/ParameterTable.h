/*
 * Holds the host parameter list as plain rows, with the choice texts kept apart and shared by
 * name. A row's kind decides which of its fields carry meaning; for a choice, list is the key into
 * choiceLists and def an index into the texts found there. normalisedDefault joins the two tables
 * to bring a row's default onto the 0..1 scale. The position in parameterTable is the host index,
 * so a row put in the middle moves all rows after it.
 */
#pragma once

#include <map>
#include <string>
#include <vector>

// The 99 host parameters as data, in host order: what the host must see, written down
// independently of the code that builds the layout.
namespace morvel::test
{
// Decides how normalisedDefault reads def: as a value in the row's own range, as an index into a
// list, or as it stands.
enum class Kind { Float, Choice, Bool };

// One row of the host parameter table. Floats: range and default value.
// Choices: the list name and the default index in `def`. Bools: `def` 0 or 1.
struct Row
{
    // Points to a string literal, as name and list do in the table, so copying a row copies no
    // text.
    const char* id;
    const char* name;
    Kind kind;
    // Choice and bool rows leave min and max at 0, so the float formula must not be used on them:
    // it would divide by zero. For floats, def is in the parameter's own units, not normalised.
    float min, max, def;
    // For a choice, must match a key of choiceLists exactly, spaces and case included; float and
    // bool rows leave it empty.
    const char* list;
    // Stands before interval, so a row that gives an interval must give this first.
    int version;
    // Last and with a default, so rows can leave it out; only freeze_pitch and fx_pitch set it, to
    // 1.
    float interval = 0.0f;
};

// Short names keep each table row on one line. They belong to the whole namespace, so a file that
// includes this header cannot declare its own F, C or B directly in morvel::test.
inline constexpr Kind F = Kind::Float, C = Kind::Choice, B = Kind::Bool;

// The order within a list counts, because rows store an index: def 2 in "echo time" means 1/4, and
// a text put before it would change that default. The length counts too, since normalisedDefault
// divides by it less one. Rows can share a list, as the three LFOs do for shape and sync.
inline const std::map<std::string, std::vector<std::string>> choiceLists {
    { "pitch", { "DEFAULT", "PITCH" } },
    { "character", { "DEFAULT", "CHARACTER" } },
    { "dust", { "DEFAULT", "DUST" } },
    { "focus", { "DEFAULT", "FOCUS" } },
    { "echo time", { "1/16", "1/8", "1/4", "1/2", "1/1", "1/16.", "1/8.", "1/4.", "1/2.", "1/1." } },
    { "echo pitch interval", { "-OCT", "+5TH", "+OCT", "+OCT+5TH", "+2 OCT", "+5TH&OCT" } },
    { "glide interval", { "Free", "+7", "+12", "-7", "-12" } },
    { "glide time", { "1/32", "1/16", "1/8", "1/4" } },
    { "reverse length", { "1/16", "1/8", "1/4", "1/2", "1 BAR" } },
    { "pitch interval", { "-OCT", "+OCT", "+2 OCT" } },
    { "loop length", { "1/16 BAR", "1/8 BAR", "1/4 BAR", "1/2 BAR", "1 BAR", "2 BARS", "4 BARS" } },
    { "lfo shape", { "SINE", "TRI", "SQR", "RND", "ORG" } },
    { "lfo sync", { "1/32", "1/16", "1/8", "1/4", "1/2", "1/1", "2/1" } },
    { "signal flow", { "CHAIN", "PARALLEL", "SPIRAL" } },
};

// The host order, index 0 first.
inline const std::vector<Row> parameterTable {
    { "grain_position", "Grain Position", F, 0, 1, 0.75f, "", 0 },
    { "grain_size", "Grain Size", F, 0.07f, 1, 0.6745f, "", 0 },
    { "grain_texture", "Grain Shape", F, 0, 1, 0.75f, "", 0 },
    { "grain_warmth", "Grain Warmth", F, 0, 1, 0, "", 0 },
    { "grain_mix", "Grain Mix", F, 0, 1, 0.5f, "", 0 },
    { "grain_mutation", "Grain Mode", C, 0, 0, 0, "pitch", 0 },
    { "grain_reverse", "Grain Reverse", F, 0, 1, 0, "", 0 },
    { "grain_bypass", "Grain Bypass", B, 0, 0, 1, "", 0 },
    { "echo_time", "Echo Time", C, 0, 0, 2, "echo time", 0 },
    { "echo_feedback", "Echo Feedback", F, 0, 0.95f, 0.4275f, "", 0 },
    { "echo_tone", "Echo Tone", F, -1, 1, 0, "", 0 },
    { "echo_flutter", "Echo Flutter", F, 0, 1, 0.15f, "", 0 },
    { "echo_mix", "Echo Mix", F, 0, 1, 0.5f, "", 0 },
    { "echo_mutation", "Echo Mode", C, 0, 0, 0, "pitch", 0 },
    { "echo_bypass", "Echo Bypass", B, 0, 0, 1, "", 0 },
    { "echo_pitch_interval", "Echo Pitch Interval", C, 0, 0, 2, "echo pitch interval", 0 },
    { "echo_pitch_formant", "Echo Pitch Tape", B, 0, 0, 1, "", 0 },
    { "echo_pitch_warm", "Echo Pitch Warm", B, 0, 0, 0, "", 0 },
    { "echo_glide_interval", "Echo Glide Interval", C, 0, 0, 2, "glide interval", 0 },
    { "echo_glide_time", "Echo Glide Time", C, 0, 0, 2, "glide time", 0 },
    { "echo_glide_drift", "Echo Glide Drift", F, 0, 1, 0, "", 0 },
    { "space_size", "Space Size", F, 0, 1, 0.85f, "", 0 },
    { "space_decay", "Space Decay", F, 0, 1, 0.6f, "", 0 },
    { "space_diffusion", "Space Low Cut", F, 0, 1, 0.15f, "", 0 },
    { "space_color", "Space Color", F, 0, 1, 1, "", 0 },
    { "space_predelay", "Space Predelay", F, 0, 1, 0.1f, "", 0 },
    { "space_mix", "Space Mix", F, 0, 1, 0.5f, "", 0 },
    { "space_mutation", "Space Mode", C, 0, 0, 0, "character", 0 },
    { "space_bypass", "Space Bypass", B, 0, 0, 1, "", 0 },
    { "space_age", "Space Age", F, 0, 1, 0.5f, "", 0 },
    { "space_scatter_rate", "Space Scatter Rate", F, 0, 1, 0.5f, "", 0 },
    { "space_scatter_depth", "Space Scatter Depth", F, 0, 1, 0.5f, "", 0 },
    { "vinyl_detune", "Vinyl Detune", F, 0, 1, 0.3f, "", 0 },
    { "vinyl_chorus", "Vinyl Chorus", F, 0, 1, 0.24f, "", 0 },
    { "vinyl_degrade", "Vinyl Degrade", F, 0, 1, 0.4f, "", 0 },
    { "vinyl_tape", "Vinyl Tape", F, 0, 1, 0.6f, "", 0 },
    { "vinyl_amount", "Vinyl Dust Amount", F, 0, 1, 0.4f, "", 0 },
    { "vinyl_texture", "Vinyl Dust Texture", F, 0, 1, 0.35f, "", 0 },
    { "vinyl_mix", "Vinyl Mix", F, 0, 1, 1, "", 0 },
    { "vinyl_mutation", "Vinyl Mode", C, 0, 0, 0, "dust", 0 },
    { "vinyl_bypass", "Vinyl Bypass", B, 0, 0, 1, "", 0 },
    { "reverse_window", "Reverse Length", C, 0, 0, 2, "reverse length", 0 },
    { "reverse_smooth", "Reverse Feel", F, 0, 1, 0.9f, "", 0 },
    { "reverse_filter", "Reverse Tone", F, 0, 1, 0.7f, "", 0 },
    { "reverse_feedback", "Reverse Feedback", F, 0, 1, 0.3f, "", 0 },
    { "reverse_stutter", "Reverse Stutter", F, 0, 1, 0.4f, "", 0 },
    { "reverse_interval", "Reverse Pitch Interval", C, 0, 0, 1, "pitch interval", 1 },
    { "reverse_shimmer", "Reverse Shimmer", F, 0, 1, 0.35f, "", 1 },
    { "reverse_mix", "Reverse Mix", F, 0, 1, 0.5f, "", 0 },
    { "reverse_mutation", "Reverse Mode", C, 0, 0, 0, "pitch", 0 },
    { "reverse_bypass", "Reverse Bypass", B, 0, 0, 1, "", 0 },
    { "drive_drive", "Drive Amount", F, 0, 1, 0.4f, "", 0 },
    { "drive_character", "Drive Character", F, 0, 1, 0.15f, "", 0 },
    { "drive_tone", "Drive Tone", F, 0, 1, 1, "", 0 },
    { "drive_boost", "Drive Boost", F, 0, 1, 0, "", 0 },
    { "drive_mutation", "Drive Mode", C, 0, 0, 0, "focus", 0 },
    { "drive_focus", "Drive Focus", F, 0, 1, 0.5f, "", 0 },
    { "drive_mix", "Drive Mix", F, 0, 1, 1, "", 0 },
    { "drive_bypass", "Drive Bypass", B, 0, 0, 1, "", 0 },
    { "drive_weight", "Drive Weight", F, 0, 1, 0, "", 0 },
    { "drive_sub_amount", "Drive Sub Amount", F, 0, 1, 0.45f, "", 0 },
    { "drive_sub_tone", "Drive Sub Tone", F, 0, 1, 0.5f, "", 0 },
    { "freeze_enabled", "Loop", B, 0, 0, 0, "", 0 },
    { "freeze_mute", "Loop Mute", B, 0, 0, 0, "", 0 },
    { "freeze_reverse", "Loop Reverse", B, 0, 0, 0, "", 0 },
    { "freeze_length", "Loop Length", C, 0, 0, 4, "loop length", 0 },
    { "freeze_layer", "Loop Volume", F, 0, 1, 0.5f, "", 0 },
    { "freeze_wash", "Loop Wash", F, 0, 1, 0, "", 0 },
    { "freeze_drift", "Loop Drift", F, 0, 1, 0.5f, "", 0 },
    { "freeze_pitch", "Loop Pitch", F, -12, 12, 0, "", 1, 1.0f },
    { "freeze_blend", "Loop Dry/Wet", F, 0, 1, 0.5f, "", 0 },
    { "freeze_fx_send", "Loop FX", B, 0, 0, 0, "", 0 },
    { "freeze_adsr_enabled", "Loop ADSR", B, 0, 0, 1, "", 0 },
    { "lfo1_depth", "LFO 1 Depth", F, 0, 1, 0, "", 0 },
    { "lfo1_shape", "LFO 1 Shape", C, 0, 0, 0, "lfo shape", 0 },
    { "lfo1_sync", "LFO 1 Sync", C, 0, 0, 3, "lfo sync", 0 },
    { "lfo1_phase", "LFO 1 Phase", F, 0, 1, 0, "", 0 },
    { "lfo2_depth", "LFO 2 Depth", F, 0, 1, 0, "", 0 },
    { "lfo2_shape", "LFO 2 Shape", C, 0, 0, 1, "lfo shape", 0 },
    { "lfo2_sync", "LFO 2 Sync", C, 0, 0, 3, "lfo sync", 0 },
    { "lfo2_phase", "LFO 2 Phase", F, 0, 1, 0, "", 0 },
    { "lfo3_depth", "LFO 3 Depth", F, 0, 1, 0, "", 0 },
    { "lfo3_shape", "LFO 3 Shape", C, 0, 0, 0, "lfo shape", 0 },
    { "lfo3_sync", "LFO 3 Sync", C, 0, 0, 3, "lfo sync", 0 },
    { "lfo3_phase", "LFO 3 Phase", F, 0, 1, 0, "", 0 },
    { "path_mode", "Signal Flow", C, 0, 0, 0, "signal flow", 0 },
    { "loop_feedback", "Spiral Feedback", F, 0, 0.4f, 0, "", 0 },
    { "mix", "Mix", F, 0, 1, 1, "", 1 },
    { "fx_pitch", "FX Pitch", F, -12, 12, 0, "", 1, 1.0f },
    { "fx_halftime", "FX Halftime", B, 0, 0, 0, "", 0 },
    { "loop_playing", "Loop Play", B, 0, 0, 0, "", 0 },
    { "loop_autoplay", "Loop Autoplay", B, 0, 0, 1, "", 0 },
    { "grain_density", "Grain Density", F, 0, 1, 0.55f, "", 1 },
    { "grain_spray", "Grain Spray", F, 0, 1, 0.2f, "", 1 },
    { "grain_interval", "Grain Pitch Interval", C, 0, 0, 1, "pitch interval", 1 },
    { "grain_regen", "Grain Regen", F, 0, 1, 0.05f, "", 1 },
    { "master_filter", "Filter", F, 0, 1, 0, "", 1 },
    { "vinyl_bass_mono", "Vinyl Bass Mono", B, 0, 0, 0, "", 1 },
    { "loop_lowcut", "Loop Low Cut", B, 0, 0, 0, "", 1 },
};

// The normalised (0..1) default a host sees.
inline float normalisedDefault (const Row& row)
{
    switch (row.kind)
    {
        // Needs max above min, which the float rows here meet. grain_size gives (0.6745 - 0.07) /
        // (1 - 0.07) = 0.65, and freeze_pitch (0 + 12) / 24 = 0.5.
        case Kind::Float: return (row.def - row.min) / (row.max - row.min);
        // The last index maps to 1, hence size() - 1: echo_time has 10 texts and def 2, which
        // gives 2 / 9, about 0.222. A list needs at least two texts, or this divides by zero. An
        // unknown list name makes at() throw std::out_of_range.
        case Kind::Choice: return row.def / (float) (choiceLists.at (row.list).size() - 1);
        // Already on the 0..1 scale: grain_bypass gives 1.
        case Kind::Bool: return row.def;
    }
    // Reached only if kind holds none of the three values; it gives the function a return on every
    // path.
    return 0.0f;
}
} // namespace morvel::test
