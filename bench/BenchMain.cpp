/*
 * Pushes seeded stereo noise through one processor block by block and times the whole loop, noise
 * generation included.
 */
#include "processor/MorvelAudioProcessor.h"

#include <chrono>
#include <cstdio>

// Runs the processor over a fixed amount of audio and prints ns per sample and
// the real-time factor.
int main()
{
    // Declared first so that JUCE's message manager outlives the processor.
    juce::ScopedJuceInitialiser_GUI juce;

    constexpr double sampleRate = 48000.0;
    constexpr int blockSize = 512;
    constexpr int seconds = 20;

    MorvelAudioProcessor processor;
    processor.prepareToPlay (sampleRate, blockSize);
    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    juce::Random random (1);

    // Exactly 1875 blocks; the cast drops a partial block, so the real-time factor relies on a
    // whole division.
    const int blocks = (int) (seconds * sampleRate / blockSize);
    const auto start = std::chrono::steady_clock::now();
    for (int b = 0; b < blocks; ++b)
    {
        // Refilled every pass because processBlock works in place; values span -0.25 to 0.25.
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < blockSize; ++i)
                buffer.setSample (ch, i, random.nextFloat() * 0.5f - 0.25f);
        processor.processBlock (buffer, midi);
    }
    const double elapsed = std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    // Counts stereo frames, not channel values: 960000.
    const double samples = (double) blocks * blockSize;
    std::printf ("%-40s %10.2f ns/sample  %8.1fx real time\n", "defaults", elapsed * 1e9 / samples, seconds / elapsed);
    return 0;
}
