#pragma once

#include <juce_audio_basics/juce_audio_basics.h>


// The ECHO effect: a stereo tape-style delay with feedback, a tone control on the
// repeats and a three-sine flutter. Small time changes glide, large ones crossfade
// between the old and new read positions; in the PITCH mode the output tap is moved
// earlier by the pitch shifter's latency so the echoes stay on the beat.
class EchoEngine
{
public:
    EchoEngine();

    // Sizes the rings for 9 s plus the flutter swing at this rate (Hz, > 0) and resets everything.
    void prepare (double sampleRate);

    // Clears the rings, positions and tone states; ramps, flutter phases and a running
    // time crossfade are kept.
    void reset();

    // Writes the delayed signal of input's first one or two channels into output.
    // timeMs 1..9000 (clamped), feedback 0..0.95, tone -1..1 (clamped; below 0 darker
    // repeats, above 0 thinner), flutter 0..1, pitchLatencySamples >= 0.
    void process (const juce::AudioBuffer<float>& input, juce::AudioBuffer<float>& output,
                  float timeMs, float feedback, float tone, float flutter, float pitchLatencySamples);

    // Four-point Lagrange read of a ring at a fractional position, 0 <= position < ringSize.
    static float readCubic (const float* ring, int ringSize, double position) noexcept;

    int getRingSize() const noexcept { return ringSize; }
    float getCurrentTimeMs() const noexcept { return timeSmoother.getCurrentValue(); }
    bool isTimeCrossfading() const noexcept { return jumpFade < 1.0f; }

private:
    float readTap (int channel, double delay) const noexcept;
    double clampDelay (double delay) const noexcept;

    double sampleRate = 44100.0;
    int ringSize = 0;
    // Zero-filled by the allocator, so an echo that never plays never makes them resident;
    // ringWritten says whether a reset has anything to clear.
    juce::HeapBlock<float> ringLeft, ringRight;
    bool ringWritten = false;
    int writePos[2] {};
    float toneState[2] {};
    float flutterPhase[2][3];
    float lastTime = 300.0f;
    float previousTime = 300.0f;
    float jumpFade = 1.0f;
    float jumpFadeStep = 1.0f;
    float latency = -1.0f;
    float previousLatency = 0.0f;
    float latencyFade = 1.0f;
    juce::SmoothedValue<float> timeSmoother { 300.0f };
    juce::SmoothedValue<float> feedbackSmoother { 0.4f };
    juce::SmoothedValue<float> flutterSmoother { 0.0f };
    juce::SmoothedValue<float> toneSmoother { 0.0f };
};
