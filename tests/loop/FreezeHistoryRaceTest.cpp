// Readers of the frozen history on one thread while another prepares the engine at new
// rates, which replaces the history buffers, and restores a new loop after each prepare.
// Run under ThreadSanitizer by tools/tsan.sh and under AddressSanitizer in the sanitizer
// build: a read of freed memory or past the buffers read fails there.
#include "loop/FreezeProcessor.h"
#include "tests/support/ScopedEnv.h"
#include "tests/support/TempFolder.h"

#include <gtest/gtest.h>
#include <juce_audio_formats/juce_audio_formats.h>

#include <atomic>
#include <cmath>
#include <functional>
#include <thread>

namespace
{
constexpr double rates[] = { 22050.0, 48000.0, 32000.0, 44100.0 };
constexpr int rounds = 12;

// Every loop restored holds one value k throughout: dry k, wet -k, k = 1 .. rounds + 1.
void restoreMarkedLoop (FreezeProcessor& engine, int k)
{
    const double rate = engine.sampleRate;
    const int frames = (int) (2.0 * rate);
    juce::MemoryBlock dry ((size_t) frames * 2 * sizeof (float)), wet ((size_t) frames * 2 * sizeof (float));
    auto* d = static_cast<float*> (dry.getData());
    auto* w = static_cast<float*> (wet.getData());
    for (int i = 0; i < 2 * frames; ++i)
    {
        d[i] = (float) k;
        w[i] = -(float) k;
    }
    engine.restoreStateSnapshot (dry, wet, true, frames, (int) rate, frames, rate, 2.0f, frames, 0);
}

// The marker a value stands for, 0 when it is none.
int markerOf (float value)
{
    const auto k = (int) std::lround (value);
    return k >= 1 && k <= rounds + 1 && std::abs (value - (float) k) < 1.0e-3f ? k : 0;
}

// A prepare at a new rate resamples the loop it keeps; the resampler's first frames are not
// the constant, so reads skip the oldest few.
constexpr int resamplerEdge = 8;

class FreezeHistoryRace : public testing::Test
{
protected:
    void SetUp() override
    {
        engine.prepare (48000.0, 512);
        restoreMarkedLoop (engine, 1);
        ASSERT_TRUE (engine.frozen);
    }

    // Runs reader on this thread until the other thread has prepared at a new rate and
    // restored a new loop `rounds` times, then once more with nothing racing it.
    void raceWithPrepare (const std::function<void()>& reader)
    {
        std::atomic<bool> done { false };
        std::thread preparer ([&] {
            for (int r = 0; r < rounds; ++r)
            {
                engine.prepare (rates[r % 4], 512);
                restoreMarkedLoop (engine, r + 2);
            }
            done = true;
        });
        while (! done.load())
            reader();
        preparer.join();
        reader();
    }

    FreezeProcessor engine;
};

TEST_F (FreezeHistoryRace, ReadsThatSucceedSeeOneWholeLoop)
{
    int succeeded = 0, torn = 0;
    raceWithPrepare ([&] {
        int first = -1;
        bool whole = true;
        int64_t samples = 0;
        const bool ok = engine.readFrozenHistory ([&] (const FreezeProcessor::FrozenHistory& h) {
            first = -1;
            whole = h.capturedSamples > resamplerEdge && h.capturedSamples <= h.size;
            samples = 0;
            for (int64_t i = h.freezeStart - h.capturedSamples + resamplerEdge; i < h.freezeStart && whole; ++i)
                for (int ch = 0; ch < 2; ++ch)
                {
                    const int k = markerOf (h.sample (false, ch, i));
                    if (first < 0)
                        first = k;
                    whole = whole && k != 0 && k == first && markerOf (-h.sample (true, ch, i)) == k;
                    ++samples;
                }
        });
        if (ok && whole && samples > 0)
            ++succeeded;
        else if (ok)
            ++torn;
    });
    EXPECT_EQ (torn, 0);
    EXPECT_GT (succeeded, 0);
    // The last read, alone, saw the last loop.
    int last = 0;
    ASSERT_TRUE (engine.readFrozenHistory ([&] (const FreezeProcessor::FrozenHistory& h) {
        last = markerOf (h.sample (false, 0, h.freezeStart - 1));
    }));
    EXPECT_EQ (last, rounds + 1);
}

TEST_F (FreezeHistoryRace, ExportsWrittenMeanwhileHoldOneWholeLoop)
{
    const auto folder = morvel::test::uniqueTempFolder ("quirn-history-race-");
    const morvel::test::ScopedEnv env ("MORVEL_EXPORT_DIR", folder.getFullPathName().toRawUTF8());

    int files = 0, mixed = 0;
    juce::WavAudioFormat wav;
    raceWithPrepare ([&] {
        // Dry only, no envelope, no stages: one loop gives one value throughout the file.
        const auto path = engine.exportLoopToWav (false, 0.0f, 0.0f, 0.0f, 0.0f, false, FreezeProcessor::defaultEnvelope,
                                                  0.5f, false, 0.0f, 0.0f, false);
        if (path.isEmpty())
            return;
        ++files;
        std::unique_ptr<juce::AudioFormatReader> reader (
            wav.createReaderFor (new juce::FileInputStream (juce::File (path)), true));
        ASSERT_NE (reader, nullptr);
        juce::AudioBuffer<float> audio (2, (int) reader->lengthInSamples);
        reader->read (&audio, 0, audio.getNumSamples(), 0, true, true);
        const float first = audio.getSample (0, 0);
        bool whole = first > 0.0f;
        for (int ch = 0; ch < 2; ++ch)
            for (int i = 0; i < audio.getNumSamples() && whole; ++i)
                whole = std::abs (audio.getSample (ch, i) - first) <= 1.0e-4f * first;
        if (! whole)
            ++mixed;
        juce::File (path).deleteFile();
    });
    folder.deleteRecursively();
    EXPECT_GT (files, 0);
    EXPECT_EQ (mixed, 0);
}
} // namespace
