#pragma once

#include "dsp/SharedDsp.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>
#include <vector>

// REVERSE: plays the input backwards in tempo-synced windows. Two voices half a window apart
// each read the window just recorded from its end to its start under a Hann weight; TONE,
// FEEDBACK into the recording and, in the PITCH mode, a transposed reading blended in by
// SHIMMER complete it. The right channel reads 8 ms further back. The output is fully wet.
class ReverseEngine
{
public:
    struct Voice
    {
        int anchor = 0;      // buffer index at which the current window ends
        double phase = 0.0;  // 0..1 through the window; the voice reads anchor - windowLength * phase
        float ratio = 0.0f;  // pitch ratio of the transposed reading in force (0 after reset)
        float prevRatio = 1.0f;
        float fade = 1.0f;   // 0..1 progress of the crossfade from prevRatio to ratio
    };

    // Sizes both recording buffers for sampleRate (Hz, > 0) and resets.
    void prepare (double sampleRate);
    // Clears the sound without reallocating; the parameter ramps keep their values.
    void reset() noexcept;

    // windowBeats 0.25..4; smooth, filter, feedback, shimmer 0..1; intervalRatio 0.5, 2 or 4;
    // mode 0 DEFAULT, 1 PITCH; bpm: host tempo (clamped to 40..300).
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  float windowBeats, float smooth, float filter, float feedback, float shimmer,
                  float intervalRatio, int mode, double bpm) noexcept;

    int currentWindowLength() const noexcept { return windowLength; }
    int longestWindow() const noexcept { return maxWindow; }
    int recordingLength() const noexcept { return bufferLength; }
    const Voice& voiceState (int index) const noexcept { return voices[(size_t) index]; }
    // How far behind the newest recorded sample the next reading of a voice lies, in samples,
    // for a reading at the given ratio (1 = the plain reading) on a channel.
    double readDepth (int voiceIndex, int channel, float ratio) const noexcept;

private:
    float readCubic (int channel, double position) const noexcept;
    // Steps a voice's crossfade and phase; true when the voice starts a new window.
    static bool advance (Voice& voice, float fadeInc, int windowLength) noexcept;

    double sampleRate = 44100.0;
    int bufferLength = 0;
    int maxWindow = 0;
    int writePos = 0;
    int windowLength = 0;
    int nextWindowLength = 0;
    double rightOffset = 0.0;
    float dcPole = 0.0f;
    std::array<std::vector<float>, 2> buffer;
    std::array<Voice, 2> voices {};
    std::array<float, 2> lastOut {};
    std::array<morvel::dsp::OnePole, 2> feedbackState {};
    std::array<morvel::dsp::OnePole, 2> toneState {};
    std::array<morvel::dsp::DcBlocker, 2> dcBlocker {};
    std::array<std::array<float, 2>, 2> pitchLowPass {}; // [channel][voice]
    juce::SmoothedValue<float> feelSmoother, toneSmoother, feedbackSmoother, shimmerSmoother;
};
