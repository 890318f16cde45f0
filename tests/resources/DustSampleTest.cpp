/*
 * Checks the resource table's lookups and then the embedded dust sample: its header bytes, its
 * level and DC, its mix of hiss, clicks and pops, and its loop point. The fixture decodes the WAV
 * once for the suite into a buffer that the tests only read, while the header test goes back to
 * the undecoded bytes. Durations are sample counts at 44.1 kHz, so 441 samples are 10 ms.
 */
#include "resources/Resources.h"
#include "tests/dsp/Measure.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

namespace
{
using morvel::resources::Resource;
using morvel::test::toDb;

TEST (ResourceTable, FindsEntriesByIndexAndName)
{
    ASSERT_GE (morvel::resources::count(), 1);
    const auto dust = morvel::resources::get (morvel::resources::dustSample);
    EXPECT_STREQ (dust.name, "dust.wav");
    EXPECT_FALSE (dust.isEmpty());
    // Compares pointers, not contents: both lookups have to reach the same stored bytes.
    EXPECT_EQ (morvel::resources::find ("dust.wav").data, dust.data);

    // Each kind of failed lookup has to give an empty resource: an index below 0, one past the
    // last, an unknown name and a null name.
    EXPECT_TRUE (morvel::resources::get (-1).isEmpty());
    EXPECT_TRUE (morvel::resources::get (morvel::resources::count()).isEmpty());
    EXPECT_TRUE (morvel::resources::find ("missing.wav").isEmpty());
    EXPECT_TRUE (morvel::resources::find (nullptr).isEmpty());
}

// Reads a little-endian number of up to four bytes, starting from the highest so that each shift
// makes room for the next lower one. The bytes 44 AC 00 00 become 0xac and then 0xac44, which is
// 44100. The caller has to make sure that offset + bytes lies within the resource.
uint32_t readLe (const Resource& r, size_t offset, int bytes)
{
    const auto* p = static_cast<const uint8_t*> (r.data) + offset;
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

class DustSample : public testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        const auto dust = morvel::resources::get (morvel::resources::dustSample);
        // Format and reader are needed only here: once the samples are in the buffer, both can go.
        juce::WavAudioFormat wav;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::MemoryInputStream (dust.data, dust.size, false), true));
        ASSERT_NE (reader, nullptr);
        samples = std::make_unique<juce::AudioBuffer<float>> ((int) reader->numChannels, (int) reader->lengthInSamples);
        reader->read (samples.get(), 0, samples->getNumSamples(), 0, true, true);
    }
    static void TearDownTestSuite() { samples.reset(); }

    static const float* channel (int ch) { return samples->getReadPointer (ch); }
    static int frames() { return samples->getNumSamples(); }

    static inline std::unique_ptr<juce::AudioBuffer<float>> samples;
};

TEST_F (DustSample, IsSixteenBitStereoPcmAt44100WithTheExpectedLength)
{
    const auto dust = morvel::resources::get (morvel::resources::dustSample);
    // Fatal because the header reads below depend on the size: 44 header bytes plus 903168 of
    // audio. At 4 bytes per stereo frame that makes 225792 frames, or 5.12 s.
    ASSERT_EQ (dust.size, 903212u);
    EXPECT_EQ (std::memcmp (dust.data, "RIFF", 4), 0);
    EXPECT_EQ (std::memcmp (static_cast<const char*> (dust.data) + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ (readLe (dust, 20, 2), 1u);      // PCM
    EXPECT_EQ (readLe (dust, 22, 2), 2u);      // channels
    EXPECT_EQ (readLe (dust, 24, 4), 44100u);  // rate
    EXPECT_EQ (readLe (dust, 34, 2), 16u);     // bits
    EXPECT_EQ (readLe (dust, 40, 4), 903168u); // data bytes
    ASSERT_EQ (samples->getNumChannels(), 2);
    EXPECT_EQ (frames(), 225792);
}

TEST_F (DustSample, PeaksNearMinusOneDbfsWithNoDc)
{
    const float peak = std::max (samples->getMagnitude (0, 0, frames()), samples->getMagnitude (1, 0, frames()));
    EXPECT_NEAR (toDb (peak), -1.0, 0.3);
    for (int ch = 0; ch < 2; ++ch)
    {
        double sum = 0.0;
        for (int i = 0; i < frames(); ++i)
            sum += channel (ch)[i];
        // A mean of 1.0e-4 is 80 dB below full scale.
        EXPECT_LT (std::abs (sum / frames()), 1.0e-4) << "channel " << ch;
    }
}

TEST_F (DustSample, IsFaintHissWithSparseClicksThatDifferBetweenChannels)
{
    const int block = 441; // 10 ms
    int oneSided = 0;
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        std::vector<double> blockRms;
        for (int start = 0; start + block <= frames(); start += block)
            blockRms.push_back (samples->getRMSLevel (ch, start, block));
        // The median block stands for the hiss, since the loud blocks with clicks would pull a
        // mean upwards. nth_element puts just that one value in place without sorting the rest.
        std::nth_element (blockRms.begin(), blockRms.begin() + (long) blockRms.size() / 2, blockRms.end());
        EXPECT_NEAR (toDb (blockRms[blockRms.size() / 2]), -50.0, 3.0) << "the hiss level";

        // sinceLoud starts far above 882 so that the first loud sample counts as an event, yet low
        // enough that adding every frame cannot overflow an int.
        int loud = 0, events = 0, sinceLoud = 1 << 30;
        for (int i = 0; i < frames(); ++i)
        {
            const float here = std::abs (channel (ch)[i]);
            const float other = std::abs (channel (1 - ch)[i]);
            const bool isLoud = here > 0.0316f; // -30 dBFS
            loud += isLoud ? 1 : 0;
            // 0.01 is -40 dBFS, so the other channel is at least 10 dB quieter at that instant.
            // The count adds up over both channels.
            oneSided += isLoud && other < 0.01f ? 1 : 0;
            // An event is a loud sample after 20 ms without one.
            events += isLoud && sinceLoud > 882 ? 1 : 0;
            // Updated after the event test, which needs the gap before this sample; resetting it
            // first would leave no events at all.
            sinceLoud = isLoud ? 0 : sinceLoud + 1;
        }
        EXPECT_LT (loud, frames() / 10) << "loud samples are rare";
        EXPECT_GE (events, 10);
        EXPECT_LE (events, 150) << "a few dozen crackles, not a crackling carpet";
    }
    EXPECT_GT (oneSided, 20) << "some clicks sound in one channel only";
}

TEST_F (DustSample, HasPopsWithALowThump)
{
    // A 100 Hz one-pole low-pass keeps the thumps and hides the clicks' and the hiss' energy.
    const float coef = 1.0f - std::exp (-juce::MathConstants<float>::twoPi * 100.0f / 44100.0f);
    // The coefficient is about 0.0141, so a lone full-scale sample lifts low by only that much, or
    // -37 dB, which is under the -30 dB limit. Passing takes energy that lasts.
    float low = 0.0f, lowPeak = 0.0f;
    for (int i = 0; i < frames(); ++i)
    {
        low += (channel (0)[i] - low) * coef;
        lowPeak = std::max (lowPeak, std::abs (low));
    }
    EXPECT_GT (toDb (lowPeak), -30.0);
}

TEST_F (DustSample, WrapsFromItsEndIntoItsStartWithoutASeam)
{
    for (int ch = 0; ch < 2; ++ch)
    {
        SCOPED_TRACE (ch);
        const float* x = channel (ch);
        std::vector<float> steps;
        for (int i = 1; i < frames(); ++i)
            steps.push_back (std::abs (x[i] - x[i - 1]));
        // Only the 99th percentile has to be in place: index 223533 of the 225791 steps between
        // neighbours.
        std::nth_element (steps.begin(), steps.begin() + (long) (steps.size() * 99 / 100), steps.end());
        const float wrapStep = std::abs (x[0] - x[frames() - 1]);
        EXPECT_LE (wrapStep, steps[steps.size() * 99 / 100]) << "the step across the wrap is an ordinary one";

        // The hiss runs through the wrap: no fade to silence and no doubled level.
        const int span = 441;
        const double before = samples->getRMSLevel (ch, frames() - span, span);
        const double after = samples->getRMSLevel (ch, 0, span);
        EXPECT_GT (toDb (before), -56.0);
        EXPECT_GT (toDb (after), -56.0);
        // The ratio in dB is the difference between the two levels, so either side may be up to
        // about twice the other.
        EXPECT_NEAR (toDb (before / after), 0.0, 6.0);
    }
}
} // namespace
