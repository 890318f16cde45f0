#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <array>
#include <atomic>

// The three tempo-synced LFOs. Each runs all the time; its output only matters while a
// route points at a target and its depth is above 0. While the host plays and reports a
// position, every block re-aligns the phase to that position; otherwise the phase runs on.
class LfoBank
{
public:
    enum Shape { sine = 0, triangle = 1, square = 2, random = 3, organic = 4 };

    struct LfoState
    {
        double sampleRate = 44100.0;
        double phase = 0.0; // 0 <= phase < 1
        // Cycles per second, gliding exponentially over 80 ms.
        juce::SmoothedValue<float, juce::ValueSmoothingTypes::Multiplicative> rate { 1.0f };
        float lastValue = 0.0f;
    };

    // Takes the value pointers of the twelve LFO parameters (depth, shape, sync and phase of
    // LFOs 1 to 3), so the audio thread never looks a parameter up.
    explicit LfoBank (const juce::AudioProcessorValueTreeState& parameters);

    // Sample rate, glide length, phase 0, last value 0 and rate 0.01 Hz for each LFO.
    void prepare (double sampleRate);
    // Phase, last value, rate and the three outputs back to rest; the glide length is kept.
    void reset();

    // Audio thread: advances the three LFOs by numSamples and writes outputs. bpm is the
    // block's tempo (120 when the host gives none); ppq locks the phase only when the host
    // plays and positionValid says the position is real.
    void update (int numSamples, double bpm, double ppq, bool hostPlaying, bool positionValid) noexcept;

    // One LFO's advance by numSamples at rate (Hz) and its value for the block start of the
    // next block: shape 0..4, depth 0..1, phaseOffset 0..1 in cycles. Returns value x depth.
    static float shapeValue (LfoState& lfo, float rate, float depth, int shape, float phaseOffset, int numSamples) noexcept;

    // The bare shape at phase m (0..1); edge is the smoothing width of SQR and RND (0..0.25).
    static float waveform (int shape, float m, float edge) noexcept;

    // Length in beats of an lfoN_sync choice index (clamped to 0..6): 1/32 note to 2 bars.
    static double syncBeats (int index) noexcept;

    // Any thread: the phase (0 <= phase < 1) LFO lfo (0..2) reached at the end of the last
    // block; 0 for other indices.
    double currentPhase (int lfo) const noexcept;

    // The last value of each LFO times its depth, -depth..+depth.
    std::array<float, 3> outputs {};
    std::array<LfoState, 3> lfos;

private:
    struct Values
    {
        const std::atomic<float>* depth = nullptr;
        const std::atomic<float>* shape = nullptr;
        const std::atomic<float>* sync = nullptr;
        const std::atomic<float>* phase = nullptr;
    };

    std::array<Values, 3> values;
    // The audio thread's phases, published once per block for readers on other threads.
    std::array<std::atomic<double>, 3> publishedPhases {};

    void publishPhases() noexcept;
};
