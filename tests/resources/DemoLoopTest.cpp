/*
 * Checks the demo loop's format, level, bandwidth, loop point and rhythm on its decoded samples.
 * The fixture decodes the embedded bytes once for the suite, and the tests share the reader and
 * the buffer without changing them, so they can run in any order. Positions are plain sample
 * counts that assume 24 kHz, one channel and 384000 samples, which the first test pins.
 */
#include "resources/Resources.h"

#include <juce_audio_formats/juce_audio_formats.h>
#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

// The tour's demo loop (resource 31), read as the demo rig reads it: JUCE's FLAC reader on
// the embedded bytes.
namespace
{
class DemoLoop : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const auto loop = morvel::resources::get (morvel::resources::demoLoop);
        ASSERT_FALSE (loop.isEmpty());
        juce::FlacAudioFormat flac;
        // The stream reads the embedded bytes in place, as false asks for no copy, and the reader
        // takes the stream over. The final true has it deleted if no reader can be made.
        reader.reset (flac.createReaderFor (new juce::MemoryInputStream (loop.data, loop.size, false), true));
        ASSERT_NE (reader, nullptr);
        audio = std::make_unique<juce::AudioBuffer<float>> ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (audio.get(), 0, audio->getNumSamples(), 0, true, true);
    }

    static void TearDownTestSuite()
    {
        audio.reset();
        reader.reset();
    }

    static const float* samples() { return audio->getReadPointer (0); }
    static int length() { return audio->getNumSamples(); }

    static inline std::unique_ptr<juce::AudioFormatReader> reader;
    static inline std::unique_ptr<juce::AudioBuffer<float>> audio;
};

TEST_F (DemoLoop, IsEightBarsOfMono16BitAt24kHz)
{
    EXPECT_STREQ (morvel::resources::get (morvel::resources::demoLoop).name, "demo-loop.flac");
    EXPECT_EQ (reader->sampleRate, 24000.0);
    EXPECT_EQ (reader->numChannels, 1u);
    EXPECT_EQ (reader->bitsPerSample, 16u);
    EXPECT_EQ (reader->lengthInSamples, 384000); // 16 s: eight bars of 4/4 at 120 BPM
}

TEST_F (DemoLoop, PeaksAtAboutMinus3dBFSAndNeverFallsSilent)
{
    const auto peak = audio->getMagnitude (0, 0, length());
    EXPECT_NEAR (juce::Decibels::gainToDecibels (peak), -3.0f, 0.5f);

    const int window = 6000; // a quarter of a second, half a beat
    // 384000 / 6000 is exactly 64 windows, so the last one ends on the last sample. A length that
    // is no multiple of the window would make it read past the end.
    for (int start = 0; start < length(); start += window)
    {
        const auto rms = audio->getRMSLevel (0, start, window);
        EXPECT_GT (juce::Decibels::gainToDecibels (rms), -40.0f) << "at " << start / 24000.0 << " s";
    }
}

TEST_F (DemoLoop, HasNothingAbove11kHz)
{
    constexpr int order = 13, size = 1 << order;
    juce::dsp::FFT fft (order);
    juce::dsp::WindowingFunction<float> window (size, juce::dsp::WindowingFunction<float>::hann, false);
    // The transform works in place and needs room for twice its input size.
    std::vector<float> data (2 * size);
    double total = 0.0, above = 0.0;
    // A bin is 24000 / 8192, about 2.93 Hz, so 11 kHz falls at 3754.67 and bin 3755 is the first
    // one counted as above.
    const int firstAbove = (int) std::ceil (11000.0 * size / 24000.0);
    for (int start = 0; start + size <= length(); start += size / 2)
    {
        // The previous transform left its output here, so the whole buffer is cleared before the
        // next window goes in.
        std::fill (data.begin(), data.end(), 0.0f);
        std::copy (samples() + start, samples() + start + size, data.begin());
        // The Hann window keeps strong low frequencies from leaking into the bins above 11 kHz.
        // Its scale is not normalised, but that cancels out in the ratio.
        window.multiplyWithWindowingTable (data.data(), size);
        fft.performFrequencyOnlyForwardTransform (data.data());
        for (int bin = 0; bin <= size / 2; ++bin)
        {
            const double energy = (double) data[(size_t) bin] * data[(size_t) bin];
            total += energy;
            above += bin >= firstAbove ? energy : 0.0;
        }
    }
    // A ratio of 1.0e-6 in energy is -60 dB.
    EXPECT_LT (above / total, 1.0e-6) << 10.0 * std::log10 (above / total) << " dB";
}

TEST_F (DemoLoop, WrapsWithoutASeam)
{
    std::vector<float> steps;
    for (int i = 1; i < length(); ++i)
        steps.push_back (std::abs (samples()[i] - samples()[i - 1]));
    std::sort (steps.begin(), steps.end());
    // Of 383999 sorted steps this takes index 364799. The jump from the last sample back to the
    // first may be no larger than that.
    const auto typical = steps[steps.size() * 95 / 100];
    const auto wrap = std::abs (samples()[0] - samples()[length() - 1]);
    EXPECT_LE (wrap, typical) << "wrap step " << wrap << ", 95th percentile of the steps " << typical;
}

TEST_F (DemoLoop, StartsOnADownbeatAndEveryBarDiffers)
{
    // The energy of the first 50 ms of each beat against the 50 ms before it: the transients
    // sit on the beat grid, strongest on the downbeats, and the loop's first sample is one.
    const int beat = 12000, attack = 1200;
    const auto energy = [&] (int start) {
        double sum = 0.0;
        for (int i = 0; i < attack; ++i)
        {
            // Adding the length keeps the index from going negative: before beat 0, start is -1200
            // and the sum covers the loop's last 50 ms, as heard when it repeats.
            const auto x = samples()[(start + i + length()) % length()];
            sum += (double) x * x;
        }
        return sum;
    };
    for (int b = 0; b < length() / beat; ++b)
    {
        SCOPED_TRACE ("beat " + std::to_string (b));
        // Every fourth beat needs more than twice the energy before it, about 3 dB; the others
        // only have to rise.
        EXPECT_GT (energy (b * beat), (b % 4 == 0 ? 2.0 : 1.0) * energy (b * beat - attack));
    }

    const int bar = 4 * beat;
    for (int a = 0; a < 8; ++a)
        for (int b = a + 1; b < 8; ++b)
        {
            double difference = 0.0, power = 0.0;
            for (int i = 0; i < bar; ++i)
            {
                const auto x = samples()[a * bar + i], y = samples()[b * bar + i];
                difference += (double) (x - y) * (x - y);
                power += (double) x * x;
            }
            // Identical bars give a difference of 0 and fail. Unrelated bars of equal power would
            // come to about twice that power, so 0.2 still allows much shared material.
            EXPECT_GT (difference, 0.2 * power) << "bars " << a + 1 << " and " << b + 1 << " are alike";
        }
}
} // namespace
