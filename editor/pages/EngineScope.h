#pragma once

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_basics/juce_gui_basics.h>

#include <array>

// Engine scopes: small animated curves that picture each effect engine at its current
// settings. A curve is a closed-form picture of position, time, tempo and the engine's
// normalised parameters; no audio is read. Drawn over the main screen's tiles, on the
// effect-chain cards and on the deep edit page.
namespace morvel
{
// The parameter snapshot a curve reads: normalised values 0..1 (echo slot 0: echo time in
// bars). Which parameter feeds which slot is readEngineScopeParams's table.
struct EngineScopeParams
{
    std::array<float, 8> slots {};
};

// Fills out for engine 0..5 from the parameters' normalised values; any other index leaves
// it zero. A missing parameter reads 0.
void readEngineScopeParams (juce::AudioProcessorValueTreeState& parameters, int engine, EngineScopeParams& out);

// The parameters behind one engine's record, looked up once: read fills the record as
// readEngineScopeParams does, without looking the ids up again. The parameters must outlive it.
class EngineScopeParamSource
{
public:
    EngineScopeParamSource() = default;
    EngineScopeParamSource (juce::AudioProcessorValueTreeState& parameters, int engine);
    void read (EngineScopeParams& out) const;

private:
    int engine = -1;
    std::array<juce::RangedAudioParameter*, 7> slots {}; // slots 0..6; null where no parameter feeds one
    const std::atomic<float>* echoTime = nullptr;
};

// The snapshot each curve uses without a record.
EngineScopeParams defaultEngineScopeParams (int engine);

// One sample of each engine's curve at x 0..1 across the scope. tau is the curve time
// (elapsed beats / 8); params may be null for the defaults.
float grainScopeCurve (float x, float tau, const EngineScopeParams* params);
float echoScopeCurve (float x, float clockSeconds, float tau, float bpm, const EngineScopeParams* params);
float spaceScopeCurve (float x, float tau, const EngineScopeParams* params);
float vinylScopeCurve (float x, float tau, const EngineScopeParams* params);
float reverseScopeCurve (float x, float tau, const EngineScopeParams* params);
float driveScopeCurve (float x, float tau, const EngineScopeParams* params);

// The curve of engine 0..5 (0 for any other index).
float engineScopeCurve (int engine, float x, float clockSeconds, float tau, float bpm, const EngineScopeParams* params);

// Echo taps drawn for an echo time in bars: one per repeat that fits the scope, 4 to 16.
int echoScopeTapCount (float echoTimeBars);

// A tempo the scopes animate at: bpm, or 120 below 20 BPM (a host that reports none gives 0).
float scopeTempo (float bpm);
// Curve time for a clock in seconds at a tempo: elapsed beats / 8.
float scopeTau (float clockSeconds, float bpm);

// Draws engine's curve into area: two faint trails and the main stroke with a fill below
// it. Draws nothing for an area narrower or lower than 2. Keeps no state.
void drawEngineScope (juce::Graphics& g, juce::Rectangle<int> area, int engine, juce::Colour colour,
                      float clockSeconds, float intensity, float bpm, float amplitudeScale, float alphaScale,
                      const EngineScopeParams* params);

// The eight-pointed edit mark that replaces a tile's curve after the hover dwell: amount 0..1
// grows and turns it into place, level 0..1 dims it for a bypassed engine.
void drawScopeEditMark (juce::Graphics& g, juce::Rectangle<float> rect, juce::Colour colour, float amount, float level);
} // namespace morvel
