// The loop engine with its render thread and a message thread at work while the audio
// thread plays. Run under ThreadSanitizer by tools/tsan.sh; in the ordinary builds these
// check that the output stays clean and the hand-overs complete.
#include "tests/loop/FreezeTestRig.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

using morvel::test::FreezeRig;

namespace
{
constexpr double rate = 48000.0;
constexpr int block = 256;

FreezeRig::Signal tone (double frequency)
{
    return [frequency] (int64_t i, int ch) {
        return 0.1f * (float) std::sin (2.0 * juce::MathConstants<double>::pi * frequency * (double) i / rate + ch);
    };
}

bool blockIsFinite (const FreezeProcessor& engine, int n)
{
    for (int ch = 0; ch < 2; ++ch)
        for (int i = 0; i < n; ++i)
            if (! std::isfinite (engine.loopOutput.getSample (ch, i)))
                return false;
    return true;
}

// Pitch, window, direction and captures change while renders run and are handed over.
TEST (FreezeThreads, PlaybackWithBackgroundRenders)
{
    FreezeRig rig (rate, block);
    rig.dry = tone (330.0);
    rig.wet = tone (440.0);
    rig.params.lengthIndex = 3; // half a bar: one second at 120 BPM
    rig.params.blend = 0.5f;
    rig.captureWhilePlaying (-8.0, 0.0);

    // waitForCopy: play on until the pitched copy has taken over (renders are much slower
    // under the sanitizer, hence no fixed time).
    struct Step { float pitch; int region; bool reverse; bool recapture; bool waitForCopy; };
    const Step steps[] = {
        { 7.0f, 1, false, false, false }, { 7.0f, 1, false, false, true },  { 3.0f, 2, false, false, false },
        { -5.0f, 2, true, false, false }, { -5.0f, 3, true, false, true },  { 12.0f, 1, false, true, false },
        { 0.0f, 1, false, false, false }, { 4.0f, 1, false, true, true },   { 4.0f, 2, false, false, true },
    };
    int stepsWithCopy = 0;
    bool clean = true;
    for (const auto& s : steps)
    {
        rig.params.pitch = s.pitch;
        rig.params.region = s.region;
        rig.params.reverse = s.reverse;
        if (s.recapture)
        {
            rig.params.loopOn = false;
            rig.step (block);
            rig.params.loopOn = true;
        }
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (120);
        bool copyPlayed = false;
        for (int blocks = 0; blocks < 60 || (s.waitForCopy && ! copyPlayed); ++blocks)
        {
            rig.step (block);
            clean = clean && blockIsFinite (*rig.engine, block);
            copyPlayed = copyPlayed || rig.engine->cacheBlend >= 1.0f;
            if (blocks % 8 == 7)
                std::this_thread::sleep_for (std::chrono::milliseconds (2));
            if (std::chrono::steady_clock::now() > deadline)
                break;
        }
        if (copyPlayed)
            ++stepsWithCopy;
        if (s.waitForCopy)
        {
            EXPECT_TRUE (copyPlayed) << s.pitch;
        }
    }
    EXPECT_TRUE (clean);
    EXPECT_GE (stepsWithCopy, 4);
}

// Snapshots are taken and restored on another thread while the audio thread plays.
TEST (FreezeThreads, SnapshotsAndRestoresWhileAudioRuns)
{
    FreezeRig rig (rate, block);
    rig.dry = rig.wet = tone (330.0);
    rig.params.lengthIndex = 4;
    rig.params.pitch = 5.0f;
    rig.captureWhilePlaying (-8.0, 0.0);
    ASSERT_TRUE (rig.engine->frozen);

    std::atomic<bool> stop { false };
    std::atomic<bool> clean { true };
    std::atomic<int> blocks { 0 };
    std::thread audio ([&] {
        while (! stop.load())
        {
            rig.step (block);
            if (! blockIsFinite (*rig.engine, block))
                clean = false;
            ++blocks;
        }
    });

    auto& engine = *rig.engine;
    for (int round = 0; round < 12; ++round)
    {
        juce::MemoryBlock dry, wet;
        bool isFrozen = false;
        int start = 0, content = 0, length = 0, back = 0, position = 0;
        engine.captureStateSnapshot (dry, wet, isFrozen, start, content, length, back, position);
        if (isFrozen && content > 0)
        {
            engine.restoreStateSnapshot (dry, wet, true, start, length, position, round % 2 == 0 ? rate : 44100.0,
                                         4.0f, content, back);
            engine.restoreAnchorBeats (0.25 * round);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (30));
    }
    stop = true;
    audio.join();

    EXPECT_TRUE (clean.load());
    EXPECT_GT (blocks.load(), 12);
    EXPECT_TRUE (engine.frozen);
}

// Switching the host between real-time and offline rendering while renders run.
TEST (FreezeThreads, OfflineSwitchesDuringBackgroundRenders)
{
    FreezeRig rig (rate, block);
    rig.dry = rig.wet = tone (330.0);
    rig.params.lengthIndex = 4;
    rig.params.pitch = 7.0f;
    rig.captureWhilePlaying (-8.0, 0.0);

    bool clean = true;
    for (int round = 0; round < 6; ++round)
    {
        rig.engine->offlineRequested = round % 2 == 1;
        rig.params.pitch = 7.0f - (float) round;
        for (int b = 0; b < 200; ++b)
        {
            rig.step (block);
            clean = clean && blockIsFinite (*rig.engine, block);
        }
        if (rig.engine->offlineRequested)
        {
            EXPECT_TRUE (rig.engine->cachePublished.load());
            EXPECT_EQ (rig.engine->cacheBlend, 1.0f);
        }
        std::this_thread::sleep_for (std::chrono::milliseconds (50));
    }
    EXPECT_TRUE (clean);
}
} // namespace
